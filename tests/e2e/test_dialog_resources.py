"""The configuration dialog gives back everything it made.

Wine counts GDI objects only inside the process that holds them, so this runs
dialog_probe: dialog IDD_CONFIGURE with our dialog procedure, run through our screen
saver library again and again in one process, each run driven from inside
(Swap, Home, Swap, the anti-aliased preview, an algorithm, a palette and a c
picked with their notifications, both scroll bars, Play Sample and Stop, then
Discard). The level before the first run is taken after a warm-up dialog of
the probe's own, which makes the system's one-time objects."""

import json
import unittest

from dialog_support import DialogTestCase

MUSIC = {"Mute": 0, "Master Tempo": 130}
LARGE_VIEW_HEIGHT = 549


class DialogResourcesTest(DialogTestCase):
    def tearDown(self):
        super().tearDown()
        self.wine.extra_env.clear()  # the recording winmm is ignored without its override

    def runs(self, count):
        result = self.wine.run([self.wine.program("dialog_probe.exe"), "runs", count],
                               timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        levels = [json.loads(line) for line in result.stdout.splitlines()
                  if line.startswith("{")]
        self.assertEqual([level["run"] for level in levels], list(range(count + 1)),
                         result.stdout)
        for run in levels:
            self.assertTrue(run["finished"], run)
            self.assertFalse(run["timed_out"], run)
            self.assertEqual(run["exit"], 0, run)
        return levels[0], levels[1:]

    def assert_given_back(self, before, runs):
        for run in runs:
            with self.subTest(run=run["run"]):
                # The counters see the dialog: its two memory bitmaps and their
                # device contexts, and the picture buffers (an index, a pixel and
                # an anti-aliasing image of the large view at least).
                self.assertGreaterEqual(run["gdi_during"] - run["gdi"], 4, run)
                self.assertGreater(run["heap_during"] - run["heap"],
                                   9 * 700 * LARGE_VIEW_HEIGHT, run)
                self.assertEqual(run["gdi"], before["gdi"], "GDI objects left behind")
                self.assertEqual(run["heap"], before["heap"], "heap bytes left behind")

    def test_dialog_with_music_gives_back_everything(self):
        self.wine.use_midi_recorder()
        self.wine.write_settings(MUSIC)
        before, runs = self.runs(3)
        self.assert_given_back(before, runs)
        for run in runs:
            self.assertEqual(run["boxes"], 0, run)
            self.assertEqual(run["notes"], ["Stop", "Play Sample"], "the sample did not play")

    def test_dialog_without_midi_output_gives_back_everything(self):
        # No MIDI device: one error box at each set-up, mute forced on.
        self.wine.write_settings(MUSIC)
        before, runs = self.runs(3)
        self.assert_given_back(before, runs)
        for run in runs:
            self.assertEqual(run["boxes"], 1, run)
            self.assertEqual(run["notes"], ["Play Sample", "Play Sample"], run)


if __name__ == "__main__":
    unittest.main(verbosity=2)
