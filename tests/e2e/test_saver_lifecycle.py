"""The timers the saver asks for, and destruction as the mirror of creation.

Wine reports neither a window's timer intervals nor another process's GDI
objects, so these run in saver_probe: the same library and saver window
objects as quorvane.scr, in a process whose imports of SetTimer and KillTimer
pass through recorders, and which counts its own GDI objects (the PEB's handle
table), its C heap (_heapwalk) and the module state after each saver run."""

import json
import unittest

from e2e_support import SaverTestCase

# The speed the dialog stores (1..20), and hand-edited values around it.
INTERVALS = {
    1: 200, 10: 110, 20: 10,
    21: 10, 25: 10, 1000: 10,  # 0 ms or less: as fast as speed 20
    0: 210,
}
RELEASED = {"width": 0, "height": 0, "index_capacity": 0, "pixel_capacity": 0, "palette": 0,
            "saver_palette": 0, "view_dc": 0, "view_bitmap": 0, "palette_path_heap": 0,
            "saver_window": 0}


class LifecycleTest(SaverTestCase):
    def rounds(self, count, width=160, height=120, run_ms=0, failure="none"):
        result = self.wine.run([self.wine.program("saver_probe.exe"), "rounds", count, width,
                                height, run_ms, failure], timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        rounds = [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]
        self.assertEqual(len(rounds), count, result.stdout)
        for run in rounds:
            self.assertFalse(run["timed_out"], run)
            self.assertEqual(run["exit"], 0)
        return rounds

    def timer_calls(self, run):
        return [(t["call"], t["id"], t["interval"] if t["call"] == "set" else t["result"])
                for t in run["timers"]]

    def test_cycle_interval_follows_redraw_speed(self):
        for speed, interval in INTERVALS.items():
            with self.subTest(speed=speed):
                self.wine.write_settings({"Redraw Speed": speed})
                run, = self.rounds(1, 64, 48)
                self.assertEqual(self.timer_calls(run), [("set", 1, interval), ("kill", 1, 1)])
        with self.subTest("no settings file"):
            self.wine.remove_settings()
            run, = self.rounds(1, 64, 48)
            self.assertEqual(self.timer_calls(run), [("set", 1, 110), ("kill", 1, 1)])

    def assert_mirrored(self, rounds, held=3):
        first = rounds[0]
        for run in rounds:
            self.assertEqual(run["state"], RELEASED)
            # The memory DC, the splash and the view bitmap while it runs ...
            self.assertGreaterEqual(run["gdi_during"] - run["gdi_after"], held)
        for run in rounds[1:]:
            # ... and nothing once it has ended. The first run's own lasting
            # objects (cached DCs, fonts) are the baseline.
            self.assertEqual(run["gdi_before"], first["gdi_after"])
            self.assertEqual(run["gdi_after"], first["gdi_after"])
            self.assertEqual(run["heap_after"], first["heap_after"])

    def test_muted_saver_gives_back_everything(self):
        self.wine.write_settings({"Mute": 1, "Redraw Speed": 20})
        rounds = self.rounds(4)
        self.assert_mirrored(rounds)
        for run in rounds:
            self.assertEqual(self.timer_calls(run), [("set", 1, 10), ("kill", 1, 1)])

    def test_empty_window_renders_nothing_and_allocates_nothing(self):
        # Cycle ticks every 10 ms for half a second in a window without area.
        self.wine.write_settings({"Redraw Speed": 20})
        for width, height in ((0, 50), (50, 0)):
            with self.subTest(size=(width, height)):
                run, = self.rounds(1, width, height, run_ms=500)
                self.assertEqual(run["state"], RELEASED)
                self.assertEqual(run["gdi_during"], run["gdi_after"], "a drawing object was made")
                self.assertEqual(self.timer_calls(run), [("set", 1, 10), ("kill", 1, 1)])

    def test_a_view_that_cannot_be_made_whole_gives_back_what_was_made(self):
        # One of the view's objects refused at each erase: without a memory DC
        # or a DIB section the saver runs on without a picture and holds none of
        # the view's objects (the splash and the DC made before a refused DIB
        # section go back at once); without the splash it shows the picture.
        self.wine.write_settings({"Mute": 1, "Redraw Speed": 20})
        for failure, held in (("dc", 0), ("dib", 0), ("splash", 2)):
            with self.subTest(failure=failure):
                rounds = self.rounds(3, run_ms=300, failure=failure)
                self.assert_mirrored(rounds, held)
                for run in rounds:
                    if not held:
                        self.assertEqual(run["gdi_during"], run["gdi_after"])
                    self.assertEqual(self.timer_calls(run), [("set", 1, 10), ("kill", 1, 1)])

    def test_saver_with_music_gives_back_everything(self):
        self.wine.use_midi_recorder()
        try:
            self.wine.write_settings({"Mute": 0, "Redraw Speed": 20, "Master Tempo": 130})
            rounds = self.rounds(4)
        finally:
            self.wine.extra_env.clear()
        self.assert_mirrored(rounds)
        for run in rounds:
            self.assertEqual(run["mute"], 0)
            self.assertEqual(run["midi_open_handles"], 0)  # opened at creation, closed at the end
            self.assertEqual(self.timer_calls(run), [("set", 2, 130), ("set", 1, 10),
                                                     ("kill", 1, 1), ("kill", 2, 1)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
