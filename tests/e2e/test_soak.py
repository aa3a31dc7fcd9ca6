"""The saver and the configuration dialog over a long run: what each process
holds stays flat, and neither crashes nor hangs.

Wine counts GDI objects only inside the process that holds them, so the real
saver and dialog code run in soak_probe: on one display the full-screen saver
at Redraw Speed 20 with music on (through the recording winmm), on another, at
the same time, the dialog driven round a loop of all its commands, zooms, swaps
and sample playback. The suite runs a short soak; `make soak MINUTES=N` runs
this file for N minutes (QUORVANE_SOAK_MINUTES) and prints the figures.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import unittest

from e2e_support import WineDesk, missing_prerequisites, win64_program

MINUTES = float(os.environ.get("QUORVANE_SOAK_MINUTES", "1"))
SECONDS = max(20, round(MINUTES * 60))
SAMPLE_MS = max(2000, SECONDS * 1000 // 60)  # about 60 samples of the saver
SETTINGS = {"Redraw Speed": 20, "Mute": 0, "Master Tempo": 130, "Coloring Algorithm": 0}
# The C heap may move by what the system's own caches hold (fonts, cached
# device contexts, the winmm stand-in's file buffer); anything that grows with
# each tick or each loop passes this within a few minutes.
HEAP_SLACK = 64 * 1024


def start_probe(desk, mode, *arguments):
    """soak_probe in its prefix with the recording winmm; returns (process, output path)."""
    wine = desk.wine
    shutil.copy(win64_program("soak_probe.exe"), wine.programs)
    wine.use_midi_recorder()
    wine.write_settings(SETTINGS)
    output = os.path.join(wine.directory, mode + ".jsonl")
    with open(output, "w") as out:
        process = subprocess.Popen(
            ["wine", wine.program("soak_probe.exe"), mode, *map(str, arguments)],
            env=wine.env(), stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL)
    wine.started.append(process)
    return process, output


def records(path):
    with open(path) as lines:
        return [json.loads(line) for line in lines if line.startswith("{")]


def spread(values):
    return max(values) - min(values) if values else 0


class SoakTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        missing = missing_prerequisites()
        if missing or not os.path.exists(win64_program("soak_probe.exe")):
            raise unittest.SkipTest(f"the soak needs: {missing or 'soak_probe.exe'}")
        cls.desks = [WineDesk(640, 480), WineDesk(1100, 720)]
        saver_desk, dialog_desk = cls.desks
        saver, saver_out = start_probe(saver_desk, "saver", SECONDS, SAMPLE_MS)
        dialog, dialog_out = start_probe(dialog_desk, "dialog", SECONDS)
        cls.exits = {}
        for name, process in (("saver", saver), ("dialog", dialog)):
            try:
                cls.exits[name] = process.wait(timeout=SECONDS + 240)
            except subprocess.TimeoutExpired:
                process.kill()
                cls.exits[name] = "hung"
        cls.saver, cls.dialog = records(saver_out), records(dialog_out)
        cls.report()

    @classmethod
    def tearDownClass(cls):
        for desk in cls.desks:
            desk.close()

    @classmethod
    def report(cls):
        samples = [r for r in cls.saver if "end" not in r]
        loops = [r for r in cls.dialog if "end" not in r]
        print(f"\nsoak of {SECONDS} s", file=sys.stderr)
        for r in samples:
            print(f"  saver  t={r['t'] / 1000:7.1f}s gdi={r['gdi']} heap={r['heap']} "
                  f"cycles={r['cycles']} music_steps={r['music_steps']}", file=sys.stderr)
        for r in loops:
            print(f"  dialog t={r['t'] / 1000:7.1f}s loop={r['loop']} gdi={r['gdi']} "
                  f"heap={r['heap']}", file=sys.stderr)
        for r in cls.saver[-1:] + cls.dialog[-1:]:
            print(f"  end {r}", file=sys.stderr)

    def split(self, rows):
        self.assertTrue(rows and rows[-1].get("end"), f"no end record: {rows[-3:]}")
        return rows[:-1], rows[-1]

    def test_saver_runs_throughout_and_holds_flat(self):
        self.assertEqual(self.exits["saver"], 0)
        samples, end = self.split(self.saver)
        self.assertTrue(end["closed_by_probe"], end)
        # From the first cycling step on the picture exists and everything is made.
        level = [s for s in samples if s["cycles"] > 0]
        self.assertGreaterEqual(len(level), 5, samples)
        # Every interval cycled the colours and played music: no hang, no silence.
        for before, after in zip(level, level[1:]):
            self.assertGreater(after["cycles"], before["cycles"], (before, after))
            self.assertGreater(after["music_steps"], before["music_steps"], (before, after))
            self.assertEqual(after["mute"], 0, after)
            self.assertEqual(after["midi_open"], 1, after)
        self.assertEqual(spread([s["gdi"] for s in level]), 0, "GDI objects changed")
        self.assertLessEqual(spread([s["heap"] for s in level]), HEAP_SLACK, "the heap moved")
        self.assertEqual(end["midi_open"], 0, "the MIDI output was left open")

    def test_dialog_runs_every_loop_and_holds_flat(self):
        self.assertEqual(self.exits["dialog"], 0)
        loops, end = self.split(self.dialog)
        self.assertGreaterEqual(len(loops), 3, loops)
        self.assertEqual(end["loops"], len(loops))
        for loop in loops:
            self.assertEqual(loop["boxes"], 0, loop)
            self.assertEqual(loop["mouse_misses"], 0, loop)
            self.assertEqual(loop["swapped"], 0, loop)
            self.assertEqual(loop["playing"], 0, loop)
            self.assertEqual(loop["sample_notes"], loop["loop"] + 1, "the sample did not play")
            self.assertEqual(loop["midi_open"], 1, loop)
        # The first loop makes what every later one reuses.
        level = loops[1:]
        self.assertEqual(spread([l["gdi"] for l in level]), 0, "GDI objects changed")
        heaps = [l["heap"] for l in level]
        self.assertLessEqual(spread(heaps), HEAP_SLACK, "the heap moved")
        # No drift either: the later half no higher than the earlier half.
        half = len(heaps) // 2
        if half:
            self.assertLessEqual(statistics.median(heaps[half:]),
                                 statistics.median(heaps[:half]) + 4096, heaps)
        self.assertEqual(end["midi_open"], 0, "the MIDI output was left open")


if __name__ == "__main__":
    unittest.main(verbosity=2)
