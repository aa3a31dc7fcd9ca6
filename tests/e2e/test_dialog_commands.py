"""The configuration dialog's commands and scroll bars under wine, each checked
by what it changes: the controls, the pictures against the tool's renders, the
settings file after "Apply", and nothing written when the dialog is left any
other way."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from dialog_support import (BN_CLICKED, CBN_SELCHANGE, LARGE_HEIGHT,  # noqa: E402
                            SB_ENDSCROLL, SB_LEFT, SB_LINELEFT, SB_LINERIGHT,
                            SB_PAGELEFT, SB_PAGERIGHT, SB_RIGHT, SB_THUMBPOSITION, SB_THUMBTRACK,
                            DialogTestCase)
from e2e_support import IDCANCEL, IDOK, WM_CLOSE, native_tool, settings_file  # noqa: E402
from resource_ids import (IDC_ALGORITHM, IDC_ANTI_ALIAS, IDC_APPLY, IDC_CONSTANT,  # noqa: E402
                          IDC_CYCLE_BACKWARD, IDC_CYCLE_FORWARD, IDC_DISCARD, IDC_HOME,
                          IDC_INSTRUMENT, IDC_MASTER_TEMPO, IDC_MUTE, IDC_PALETTES, IDC_PLAY_SAMPLE,
                          IDC_PROGRESS, IDC_REDRAW_SPEED, IDC_SWAP)

PRESET = "-0.74543-0.11301i"
JULIA_HOME = "-1.57500000-1.10000000i,+1.57500000+1.10000000i"
PLANE_HOME = "-2.00000000-1.00000000i,+0.50000000+1.00000000i"


class DialogCommandsTest(DialogTestCase):

    # -- the LargeView against the tool

    def test_large_view_is_the_tools_render_and_follows_algorithm_and_palette(self):
        # Escape Angle and Statistic call no atan or log that could differ by a bit.
        settings = {"Mandebrot Constant": PRESET, "Palette Index": 2}
        self.start_dialog(settings)
        self.assert_large_view(settings, "the first picture")
        self.check_table([(("select", IDC_ALGORITHM, 4),
                           {("combo", IDC_ALGORITHM): {"cursel": 4}})])
        self.assert_large_view(dict(settings, **{"Coloring Algorithm": 4}), "the Statistic picture")
        self.check_table([(("select", IDC_PALETTES, 5), {("list", IDC_PALETTES): {"cursel": 5}})])
        self.assert_large_view(dict(settings, **{"Coloring Algorithm": 4, "Palette Index": 5}),
                               "the picture in palette 5")
        # A palette change re-colours: the progress bar did not move again.
        self.expect({("progress", IDC_PROGRESS): {"pos": LARGE_HEIGHT}})
        self.discard()

    def test_an_algorithm_outside_the_list_warns_and_changes_nothing(self):
        self.start_dialog({"Coloring Algorithm": 1})
        self.act(("setsel", IDC_ALGORITHM, -1))
        outcome = self.driver.command(self.dialog.hwnd, IDC_ALGORITHM, CBN_SELCHANGE)
        self.assertIn("blocked", outcome)
        self.assertEqual(self.read("boxes"), [("Quorvane", "Algorithm not implemented yet!")])
        self.driver.box_ok(outcome["blocked"])
        self.wait_until(lambda: not self.boxes(), message="the box to close")
        saved = self.apply()
        self.assertEqual(saved["Coloring Algorithm"], "-1")

    # -- Apply and the other ways out

    def test_apply_saves_every_value_as_edited(self):
        self.start_dialog({"Redraw Speed": 3, "Master Tempo": 300, "Cycle Offset": -3})
        constants = self.driver.combo(self.dialog.hwnd, IDC_CONSTANT)["items"]
        self.check_table([
            (("select", IDC_CONSTANT, constants.index(PRESET)),
             {("combo", IDC_CONSTANT): {"edit": PRESET}}),
            (("select", IDC_ALGORITHM, 5), {}),
            (("select", IDC_PALETTES, 3), {}),
            (("scroll", IDC_REDRAW_SPEED, SB_LINERIGHT),
             {("scroll", IDC_REDRAW_SPEED): {"pos": 4}}),
            (("scroll", IDC_MASTER_TEMPO, SB_PAGELEFT),
             {("scroll", IDC_MASTER_TEMPO): {"pos": 299}}),
            (("click", IDC_CYCLE_BACKWARD),
             {("check", IDC_CYCLE_FORWARD): 0, ("check", IDC_CYCLE_BACKWARD): 1}),
        ])
        self.assertEqual(self.apply(), {
            "Redraw Speed": "4", "Master Tempo": "299", "Instrument": "0",
            "Mandebrot Constant": "-0.74543000-0.11301000i", "Julia Window": JULIA_HOME,
            "Coloring Algorithm": "5", "Palette Index": "3",
            "Cycling Direction": "1",  # from the radio buttons at that moment
            "Mute": "1", "Cycle Offset": "253"})

    def test_swap_and_home(self):
        self.start_dialog({"Julia Window": "-0.1-0.1i,+0.1+0.1i"})
        self.check_table([
            (("click", IDC_HOME), {("enabled", IDC_ANTI_ALIAS): True}),
            (("click", IDC_SWAP), {("enabled", IDC_ANTI_ALIAS): False}),
            (("click", IDC_SWAP), {("enabled", IDC_ANTI_ALIAS): True}),
            (("click", IDC_SWAP), {("enabled", IDC_ANTI_ALIAS): False}),
        ])
        # One window serves both states: swapped, it is the parameter plane's.
        self.assertEqual(self.apply()["Julia Window"], PLANE_HOME)

    def test_nothing_is_written_unless_apply(self):
        original = "[Tessivar]\r\nRedraw Speed=7\r\n; a comment kept as it is\r\n"
        path = self.wine.settings_path
        ways_out = [("discard", ("click", IDC_DISCARD)), ("close", None)]
        for name, action in ways_out:
            with self.subTest(way=name):
                self.start_dialog({})
                with open(path, "w", newline="") as out:
                    out.write(original)
                self.act(("select", IDC_ALGORITHM, 2))
                self.act(("scroll", IDC_REDRAW_SPEED, SB_RIGHT))
                # Enter and Esc do nothing at all.
                for key in (IDOK, IDCANCEL):
                    self.driver.must("send", self.dialog.hwnd, 0x0111, key, 0)
                self.assertTrue(self.driver.visible(self.dialog.hwnd, 0))
                if action:
                    self.act(action)
                else:
                    self.driver.must("send", self.dialog.hwnd, WM_CLOSE, 0, 0)
                self.assertEqual(self.wait_ended(), 0)
                with open(path, newline="") as data:
                    self.assertEqual(data.read(), original)

    def test_apply_with_an_unwritable_settings_file_keeps_the_dialog(self):
        self.start_dialog({})
        # A folder where the file should be: no profile write can succeed.
        path = self.wine.settings_path
        os.remove(path)
        os.mkdir(path)
        try:
            self.apply_refused()
        finally:
            os.rmdir(path)

    def apply_refused(self):
        outcome = self.driver.click(self.dialog.hwnd, IDC_APPLY)
        self.assertIn("blocked", outcome)
        self.assertEqual(self.read("boxes"),
                         [("Quorvane", "The settings could not be saved to C:\\windows\\qvrn.ini.")])
        self.driver.box_ok(outcome["blocked"])
        self.wait_until(lambda: not self.boxes(), message="the box to close")
        self.assertTrue(self.driver.visible(self.dialog.hwnd, 0))
        self.assertIsNone(self.dialog.process.poll())
        self.discard()

    # -- scroll bars

    def test_scroll_requests_move_and_clamp_both_bars(self):
        self.start_dialog({"Redraw Speed": 50, "Master Tempo": 250})
        rows = [
            # The loaded 50 stays until the first request on its bar clamps it.
            (("scroll", IDC_REDRAW_SPEED, SB_THUMBTRACK, 3),
             {("scroll", IDC_REDRAW_SPEED): {"pos": 20}}),
            (("scroll", IDC_REDRAW_SPEED, SB_LINELEFT),
             {("scroll", IDC_REDRAW_SPEED): {"pos": 20}}),
            (("scroll", IDC_REDRAW_SPEED, SB_LINELEFT),
             {("scroll", IDC_REDRAW_SPEED): {"pos": 19}}),
            (("scroll", IDC_REDRAW_SPEED, SB_PAGERIGHT),
             {("scroll", IDC_REDRAW_SPEED): {"pos": 20}}),
            (("scroll", IDC_REDRAW_SPEED, SB_LEFT), {("scroll", IDC_REDRAW_SPEED): {"pos": 1}}),
            (("scroll", IDC_REDRAW_SPEED, SB_LINELEFT), {("scroll", IDC_REDRAW_SPEED): {"pos": 1}}),
            (("scroll", IDC_REDRAW_SPEED, SB_THUMBPOSITION, 12),
             {("scroll", IDC_REDRAW_SPEED): {"pos": 12}}),
            (("scroll", IDC_REDRAW_SPEED, SB_ENDSCROLL),
             {("scroll", IDC_REDRAW_SPEED): {"pos": 12}}),
            (("scroll", IDC_REDRAW_SPEED, 9), {("scroll", IDC_REDRAW_SPEED): {"pos": 12}}),
            (("scroll", IDC_MASTER_TEMPO, SB_RIGHT), {("scroll", IDC_MASTER_TEMPO): {"pos": 400}}),
            (("scroll", IDC_MASTER_TEMPO, SB_LINERIGHT),
             {("scroll", IDC_MASTER_TEMPO): {"pos": 400}}),
            (("scroll", IDC_MASTER_TEMPO, SB_THUMBPOSITION, 65535),
             {("scroll", IDC_MASTER_TEMPO): {"pos": 400}}),
            (("scroll", IDC_MASTER_TEMPO, SB_LEFT), {("scroll", IDC_MASTER_TEMPO): {"pos": 130}}),
            (("scroll", IDC_MASTER_TEMPO, SB_PAGERIGHT),
             {("scroll", IDC_MASTER_TEMPO): {"pos": 131}}),
        ]
        self.check_table(rows)
        saved = self.apply()
        self.assertEqual((saved["Redraw Speed"], saved["Master Tempo"]), ("12", "131"))

    def test_drag_and_end_of_scroll_keep_an_out_of_range_value(self):
        self.start_dialog({"Redraw Speed": 50})
        for code in (SB_THUMBTRACK, SB_ENDSCROLL):
            self.act(("scroll", IDC_REDRAW_SPEED, code, 5))
        self.assertEqual(self.apply()["Redraw Speed"], "50")


class DialogMusicTest(DialogTestCase):
    """With the recording winmm the MIDI output opens, and the music controls work."""

    midi_recorder = True

    def recorded(self):
        if not os.path.exists(self.midi_log):
            return []
        with open(self.midi_log) as lines:
            return [line.strip() for line in lines]

    def test_set_up_sends_the_instrument_unless_muted(self):
        for mute, instrument, sent in [(0, 121, [f"c{ch:x} 79 00" for ch in range(16)]),
                                       (1, 121, [])]:
            with self.subTest(mute=mute):
                if os.path.exists(self.midi_log):
                    os.remove(self.midi_log)
                dialog = self.start_dialog({"Mute": mute, "Instrument": instrument})
                self.assertEqual(dialog.startup_boxes, [])
                self.expect({("check", IDC_MUTE): mute, ("enabled", IDC_MUTE): True,
                             ("enabled", IDC_PLAY_SAMPLE): not mute,
                             ("enabled", IDC_INSTRUMENT): not mute,
                             ("enabled", IDC_MASTER_TEMPO): not mute})
                self.discard()
                lines = self.recorded()
                self.assertEqual(lines[0], "open -1")
                self.assertEqual([line[len("short "):] for line in lines
                                  if line.startswith("short")], sent)
                self.assertEqual(lines[-1], "close")

    def sample_messages(self, settings, ticks):
        """What the tool says a freshly started sequencer sends in its first ticks."""
        with tempfile.TemporaryDirectory() as scratch:
            dump = native_tool("music", "--ini", settings_file(scratch, settings), "--ticks",
                               ticks, "--dump").stdout.decode()
        return [" ".join(line.split()[1:]) for line in dump.splitlines()
                if not line.startswith("setup")]

    def test_play_sample_stop_mute_and_instrument(self):
        settings = {"Mute": 0, "Master Tempo": 130, "Mandebrot Constant": PRESET}
        self.start_dialog(settings)
        self.check_table([(("click", IDC_PLAY_SAMPLE), {("text", IDC_PLAY_SAMPLE): "Stop"})])
        expected = self.sample_messages(settings, 8)
        played = lambda: [line[len("short "):] for line in self.recorded()[17:]  # noqa: E731
                          if line.startswith("short")]
        self.wait_until(lambda: len(played()) >= len(expected), timeout=20,
                        message="eight ticks of the sample")
        self.assertEqual(played()[:len(expected)], expected)
        # Muting leaves the sample playing with its button disabled; unmuting
        # gives "Stop" back.
        self.check_table([
            (("click", IDC_MUTE),
             {("enabled", IDC_PLAY_SAMPLE): False, ("enabled", IDC_INSTRUMENT): False,
              ("enabled", IDC_MASTER_TEMPO): False, ("text", IDC_PLAY_SAMPLE): "Stop"}),
            (("command", IDC_MUTE, BN_CLICKED),
             {("enabled", IDC_PLAY_SAMPLE): True, ("enabled", IDC_INSTRUMENT): True,
              ("enabled", IDC_MASTER_TEMPO): True}),
        ])
        before = len(self.recorded())
        self.act(("select", IDC_INSTRUMENT, 96))  # program 120
        changes = [line for line in self.recorded()[before:] if line.startswith("short c")]
        self.assertEqual(changes, [f"short c{ch:x} 78 00" for ch in range(16)])
        self.check_table([(("click", IDC_PLAY_SAMPLE), {("text", IDC_PLAY_SAMPLE): "Play Sample"})])
        self.assertEqual(self.recorded()[-1], "reset")
        saved = self.apply()
        self.assertEqual((saved["Instrument"], saved["Mute"]), ("120", "0"))
        self.assertEqual(self.recorded()[-1], "close")


if __name__ == "__main__":
    unittest.main()
