"""The configuration dialog's commands and scroll bars under wine, each checked
by what it changes: the controls, the pictures against the tool's renders, the
settings file after "Apply", and nothing written when the dialog is left any
other way."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from dialog_support import (BN_CLICKED, CBN_SELCHANGE, IDCANCEL, IDOK,  # noqa: E402
                            LARGE_HEIGHT, SB_ENDSCROLL, SB_LEFT, SB_LINELEFT, SB_LINERIGHT,
                            SB_PAGELEFT, SB_PAGERIGHT, SB_RIGHT, SB_THUMBPOSITION, SB_THUMBTRACK,
                            WM_CLOSE, DialogTestCase)
from e2e_support import native_tool, settings_file  # noqa: E402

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
        self.check_table([(("select", 1004, 4), {("combo", 1004): {"cursel": 4}})])
        self.assert_large_view(dict(settings, **{"Coloring Algorithm": 4}), "the Statistic picture")
        self.check_table([(("select", 1006, 5), {("list", 1006): {"cursel": 5}})])
        self.assert_large_view(dict(settings, **{"Coloring Algorithm": 4, "Palette Index": 5}),
                               "the picture in palette 5")
        # A palette change re-colours: the progress bar did not move again.
        self.expect({("progress", 1017): {"pos": LARGE_HEIGHT}})
        self.discard()

    def test_an_algorithm_outside_the_list_warns_and_changes_nothing(self):
        self.start_dialog({"Coloring Algorithm": 1})
        self.act(("setsel", 1004, -1))
        outcome = self.driver.command(self.dialog.hwnd, 1004, CBN_SELCHANGE)
        self.assertIn("blocked", outcome)
        self.assertEqual(self.read("boxes"), [("Quorvane", "Algorithm not implemented yet!")])
        self.driver.box_ok(outcome["blocked"])
        self.wait_until(lambda: not self.boxes(), message="the box to close")
        saved = self.apply()
        self.assertEqual(saved["Coloring Algorithm"], "-1")

    # -- Apply and the other ways out

    def test_apply_saves_every_value_as_edited(self):
        self.start_dialog({"Redraw Speed": 3, "Master Tempo": 300, "Cycle Offset": -3})
        constants = self.driver.combo(self.dialog.hwnd, 1001)["items"]
        self.check_table([
            (("select", 1001, constants.index(PRESET)),
             {("combo", 1001): {"edit": PRESET}}),
            (("select", 1004, 5), {}),
            (("select", 1006, 3), {}),
            (("scroll", 2007, SB_LINERIGHT), {("scroll", 2007): {"pos": 4}}),
            (("scroll", 1014, SB_PAGELEFT), {("scroll", 1014): {"pos": 299}}),
            (("click", 1005), {("check", 1002): 0, ("check", 1005): 1}),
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
            (("click", 1018), {("enabled", 1011): True}),
            (("click", 1016), {("enabled", 1011): False}),
            (("click", 1016), {("enabled", 1011): True}),
            (("click", 1016), {("enabled", 1011): False}),
        ])
        # One window serves both states: swapped, it is the parameter plane's.
        self.assertEqual(self.apply()["Julia Window"], PLANE_HOME)

    def test_nothing_is_written_unless_apply(self):
        original = "[Tessivar]\r\nRedraw Speed=7\r\n; a comment kept as it is\r\n"
        path = os.path.join(self.wine.windows_dir, "qvrn.ini")
        ways_out = [("discard", ("click", 1013)), ("close", None)]
        for name, action in ways_out:
            with self.subTest(way=name):
                self.start_dialog({})
                with open(path, "w", newline="") as out:
                    out.write(original)
                self.act(("select", 1004, 2))
                self.act(("scroll", 2007, SB_RIGHT))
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
        path = os.path.join(self.wine.windows_dir, "qvrn.ini")
        os.remove(path)
        os.mkdir(path)
        try:
            self.apply_refused()
        finally:
            os.rmdir(path)

    def apply_refused(self):
        outcome = self.driver.click(self.dialog.hwnd, 1012)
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
            (("scroll", 2007, SB_THUMBTRACK, 3), {("scroll", 2007): {"pos": 20}}),
            (("scroll", 2007, SB_LINELEFT), {("scroll", 2007): {"pos": 20}}),
            (("scroll", 2007, SB_LINELEFT), {("scroll", 2007): {"pos": 19}}),
            (("scroll", 2007, SB_PAGERIGHT), {("scroll", 2007): {"pos": 20}}),
            (("scroll", 2007, SB_LEFT), {("scroll", 2007): {"pos": 1}}),
            (("scroll", 2007, SB_LINELEFT), {("scroll", 2007): {"pos": 1}}),
            (("scroll", 2007, SB_THUMBPOSITION, 12), {("scroll", 2007): {"pos": 12}}),
            (("scroll", 2007, SB_ENDSCROLL), {("scroll", 2007): {"pos": 12}}),
            (("scroll", 2007, 9), {("scroll", 2007): {"pos": 12}}),
            (("scroll", 1014, SB_RIGHT), {("scroll", 1014): {"pos": 400}}),
            (("scroll", 1014, SB_LINERIGHT), {("scroll", 1014): {"pos": 400}}),
            (("scroll", 1014, SB_THUMBPOSITION, 65535), {("scroll", 1014): {"pos": 400}}),
            (("scroll", 1014, SB_LEFT), {("scroll", 1014): {"pos": 130}}),
            (("scroll", 1014, SB_PAGERIGHT), {("scroll", 1014): {"pos": 131}}),
        ]
        self.check_table(rows)
        saved = self.apply()
        self.assertEqual((saved["Redraw Speed"], saved["Master Tempo"]), ("12", "131"))

    def test_drag_and_end_of_scroll_keep_an_out_of_range_value(self):
        self.start_dialog({"Redraw Speed": 50})
        for code in (SB_THUMBTRACK, SB_ENDSCROLL):
            self.act(("scroll", 2007, code, 5))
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
                self.expect({("check", 1009): mute, ("enabled", 1009): True,
                             ("enabled", 1007): not mute, ("enabled", 1015): not mute,
                             ("enabled", 1014): not mute})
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
        self.check_table([(("click", 1007), {("text", 1007): "Stop"})])
        expected = self.sample_messages(settings, 8)
        played = lambda: [line[len("short "):] for line in self.recorded()[17:]  # noqa: E731
                          if line.startswith("short")]
        self.wait_until(lambda: len(played()) >= len(expected), timeout=20,
                        message="eight ticks of the sample")
        self.assertEqual(played()[:len(expected)], expected)
        # Muting leaves the sample playing with its button disabled; unmuting
        # gives "Stop" back.
        self.check_table([
            (("click", 1009), {("enabled", 1007): False, ("enabled", 1015): False,
                               ("enabled", 1014): False, ("text", 1007): "Stop"}),
            (("command", 1009, BN_CLICKED), {("enabled", 1007): True, ("enabled", 1015): True,
                                             ("enabled", 1014): True}),
        ])
        before = len(self.recorded())
        self.act(("select", 1015, 96))  # program 120
        changes = [line for line in self.recorded()[before:] if line.startswith("short c")]
        self.assertEqual(changes, [f"short c{ch:x} 78 00" for ch in range(16)])
        self.check_table([(("click", 1007), {("text", 1007): "Play Sample"})])
        self.assertEqual(self.recorded()[-1], "reset")
        saved = self.apply()
        self.assertEqual((saved["Instrument"], saved["Mute"]), ("120", "0"))
        self.assertEqual(self.recorded()[-1], "close")


if __name__ == "__main__":
    unittest.main()
