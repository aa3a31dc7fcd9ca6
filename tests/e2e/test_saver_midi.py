"""Music in the running saver: wine's missing MIDI device gives one error box
and a silent saver that still cycles; a recording stand-in for winmm hears the
instrument set-up and the notes, compared with the native tool's music dump of
the same settings."""

import os
import subprocess
import time
import unittest

from e2e_support import (WM_CLOSE, WM_COMMAND, WM_KEYDOWN, IDOK, SaverTestCase,
                         cycle_shifts, native_tool, read_palette, rendered_indices,
                         settings_file)

MUSIC = {"Mute": 0, "Instrument": 124, "Master Tempo": 130}


class MidiTest(SaverTestCase):
    def tearDown(self):
        super().tearDown()
        self.wine.extra_env.clear()

    def test_no_midi_device_one_error_box_then_silent_cycling(self):
        code, expected = self.wine.driver("midi-error")
        self.assertNotEqual(expected["code"], "0", "this wine has a MIDI device")
        self.wine.write_settings(MUSIC)
        process = self.wine.start_saver("/s")
        code, out = self.wine.driver("wait-window", "#32770", "MIDI ERROR", 20000)
        self.assertEqual(code, 0, "no MIDI ERROR box")
        pid = int(out["window"].split(" pid ")[1])
        boxes = self.wine.boxes(pid)
        self.assertEqual(len(boxes), 1)
        box, caption, text = boxes[0]
        self.assertEqual((caption, text), ("MIDI ERROR", expected["text"]))
        self.wine.driver("post", box, WM_COMMAND, IDOK, 0)

        hwnd, _ = self.wine.wait_saver_window()
        width, height = self.display.width, self.display.height
        palette = read_palette(self.wine.palette_file)
        indices = rendered_indices(width, height)

        def current_shift():
            found = cycle_shifts(self.display.screenshot(), indices, palette)
            return found[0] if found else None
        first = self.wait_until(lambda: (current_shift(),) if current_shift() is not None
                                else None, timeout=20, message="the picture")[0]
        self.wait_until(lambda: current_shift() not in (None, first), timeout=20,
                        message="cycling")
        self.assertEqual(self.wine.boxes(pid), [], "a second box")
        self.wine.driver("send", hwnd, WM_KEYDOWN, 0x41, 0)
        self.assertEqual(self.wait_exit(process), 0)
        # The forced mute lasts for the run only: the settings file is as it was.
        with open(self.wine.settings_path) as ini:
            self.assertIn("Mute=0", ini.read())

    def expected_music(self, ticks):
        """The tool's messages: the set-up, then one list per tick."""
        ini = settings_file(self.wine.directory, MUSIC)
        dump = native_tool("music", "--ini", ini, "--ticks", ticks, "--dump").stdout.decode()
        setup, per_tick = [], [[] for _ in range(ticks)]
        for line in dump.splitlines():
            when, message = line.split(" ", 1)
            (setup if when == "setup" else per_tick[int(when)]).append(message)
        return setup, per_tick

    def recorded(self, log):
        with open(log) as lines:
            return [line.strip() for line in lines]

    def assert_music(self, lines, setup, per_tick, least_ticks):
        self.assertEqual(lines[0], "open -1")  # the MIDI mapper
        self.assertEqual(lines[-1], "close")
        self.assertEqual(lines.count("open -1"), 1)
        self.assertEqual(lines.count("close"), 1)
        self.assertFalse([line for line in lines if "bad-handle" in line])
        sent = [line[len("short "):] for line in lines if line.startswith("short ")]
        self.assertEqual(sent[:16], setup)
        self.assertEqual(setup, [f"c{channel:x} 7c 00" for channel in range(16)])
        notes = sent[16:]
        flat = [message for tick in per_tick for message in tick]
        self.assertEqual(notes, flat[:len(notes)], "the notes differ from the tool's")
        self.assertGreaterEqual(len(notes), sum(len(tick) for tick in per_tick[:least_ticks]))

    def test_recorder_hears_the_instrument_and_the_notes(self):
        log = self.wine.use_midi_recorder()
        self.wine.write_settings(MUSIC)
        process = self.wine.start_saver("/s")
        hwnd, pid = self.wine.wait_saver_window()
        setup, per_tick = self.expected_music(200)
        # A few ticks of 130 ms: the first ones hold the first note-off burst.
        self.wait_until(lambda: len(self.recorded(log)) > 17 + sum(map(len, per_tick[:4])),
                        timeout=20, message="four ticks of music")
        self.assertEqual(self.wine.boxes(pid), [])
        self.wine.driver("send", hwnd, WM_KEYDOWN, 0x41, 0)
        self.assertEqual(self.wait_exit(process), 0)
        self.assert_music(self.recorded(log), setup, per_tick, 4)

    def test_preview_plays_music_too(self):
        log = self.wine.use_midi_recorder()
        self.wine.write_settings(MUSIC)
        host = subprocess.Popen(
            ["wine", self.wine.program("saver_driver.exe"), "preview-host", "152", "112",
             self.wine.windows_path("quorvane.scr"), "popup", "0", "0"],
            env=self.wine.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.wine.started.append(host)
        parent = host.stdout.readline().split()[1]
        setup, per_tick = self.expected_music(200)
        self.wait_until(lambda: os.path.exists(log) and
                        len(self.recorded(log)) > 17 + sum(map(len, per_tick[:3])),
                        timeout=20, message="three ticks of music")
        self.wine.driver("send", parent, WM_CLOSE, 0, 0)
        self.assertEqual(host.wait(timeout=20), 0)
        time.sleep(0.2)
        self.assert_music(self.recorded(log), setup, per_tick, 3)


if __name__ == "__main__":
    unittest.main(verbosity=2)
