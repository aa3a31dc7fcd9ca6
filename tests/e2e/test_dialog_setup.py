"""The configuration dialog's set-up under wine, from crafted settings files:
where it sits, what every control shows, the MIDI output that cannot open
here, settings outside their ranges, and palette files it cannot use."""

import os
import shutil
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from dialog_support import DialogTestCase  # noqa: E402
from e2e_support import NATIVE_DIR  # noqa: E402
from resource_ids import (IDC_ALGORITHM, IDC_ANTI_ALIAS, IDC_CONSTANT,  # noqa: E402
                          IDC_CYCLE_BACKWARD, IDC_CYCLE_FORWARD, IDC_INSTRUMENT, IDC_MASTER_TEMPO,
                          IDC_MUTE, IDC_PALETTES, IDC_PLAY_SAMPLE, IDC_PROGRESS, IDC_REDRAW_SPEED)

PRESETS = ["0.1+0.7i", "-0.74543-0.11301i", "-0.12+0.74i", "-0.15652-1.03225i", "-0.194+0.6557i",
           "0.3325+0.5753176i", "-1.756+0.000i", "-1.1416+0.2434i", "0.2617+0.0014i",
           "0.3760+0.1481i", "0.40566+0.33679i", "-0.3737+0.6597i", "-0.581+0.6i", "-0.687+0.312i",
           "-0.7543+0.113i", "0.11+0.66i", "-0.11+0.6557i", "0.27334+0.00742i", "-0.391-0.587i",
           "0.0+0.0i", "-0.80350195-0.17592593i"]
ALGORITHMS = ["Escape Time", "Escape Angle", "Distance Estimation", "Curvature Estimation",
              "Statistic", "Gaussian Integers", "Finite Attractors"]
BST_CHECKED, BST_UNCHECKED = 1, 0


def shipped_palette_count():
    with open(os.path.join(NATIVE_DIR, "palettes.bin"), "rb") as data:
        return struct.unpack("<i", data.read(4))[0]


def palette_file(count, blocks):
    return struct.pack("<i", count) + bytes(range(256)) * 4 * blocks


class DialogSetupTest(DialogTestCase):

    def test_defaults_fill_every_control(self):
        dialog = self.start_dialog(None)
        # wine has no MIDI output: one box, then "Mute" forced on and the music disabled.
        self.assertEqual([box.caption for box in dialog.startup_boxes], ["MIDI ERROR"])
        info = self.driver.must("info", dialog.hwnd)
        left, top, right, bottom = (int(v) for v in info["rect"].split())
        self.assertEqual((left, top, right - left), (0, 0, 1024))
        self.assertEqual(bottom - top, 612 + self.caption_height())
        count = shipped_palette_count()
        self.expect({
            ("check", IDC_CYCLE_FORWARD): BST_CHECKED, ("check", IDC_CYCLE_BACKWARD): BST_UNCHECKED,
            ("check", IDC_MUTE): BST_CHECKED, ("enabled", IDC_MUTE): False,
            ("enabled", IDC_PLAY_SAMPLE): False, ("enabled", IDC_INSTRUMENT): False,
            ("enabled", IDC_MASTER_TEMPO): False,
            ("enabled", IDC_ANTI_ALIAS): True,
            ("scroll", IDC_REDRAW_SPEED): {"pos": 10, "min": 1, "max": 20},
            ("scroll", IDC_MASTER_TEMPO): {"pos": 250, "min": 130, "max": 400},
            ("combo", IDC_CONSTANT): {"count": 21, "edit": "+0.00000000+1.00000000i"},
            ("combo", IDC_ALGORITHM): {"count": 7, "cursel": 0, "items": ALGORITHMS},
            ("combo", IDC_INSTRUMENT): {"count": 104, "cursel": 0},
            ("list", IDC_PALETTES): {"count": count, "cursel": 0},
            ("progress", IDC_PROGRESS): {"min": 0, "max": 549, "pos": 549},
            ("text", IDC_PLAY_SAMPLE): "Play Sample",
        })
        self.assertEqual(sorted(self.driver.combo(dialog.hwnd, IDC_CONSTANT)["items"]),
                         sorted(PRESETS))
        instruments = self.driver.combo(dialog.hwnd, IDC_INSTRUMENT)["items"]
        self.assertEqual(instruments[0], "Acoustic grand piano")
        labels = self.driver.list(dialog.hwnd, IDC_PALETTES)["items"]
        self.assertEqual(labels, [(format(k, "x"), True) for k in range(count)])
        self.assertEqual(self.discard(), 0)

    def test_values_out_of_range_show_at_the_ends_and_are_kept(self):
        settings = {"Redraw Speed": 50, "Master Tempo": 100, "Instrument": 121,
                    "Coloring Algorithm": 7, "Palette Index": 999, "Cycling Direction": 1,
                    "Mandebrot Constant": "-0.5+0.25i", "Mute": 0, "Cycle Offset": 300}
        dialog = self.start_dialog(settings)
        self.assertEqual([box.caption for box in dialog.startup_boxes], ["MIDI ERROR"])
        self.expect({
            ("check", IDC_CYCLE_FORWARD): BST_UNCHECKED, ("check", IDC_CYCLE_BACKWARD): BST_CHECKED,
            ("scroll", IDC_REDRAW_SPEED): {"pos": 20}, ("scroll", IDC_MASTER_TEMPO): {"pos": 130},
            ("combo", IDC_CONSTANT): {"edit": "-0.50000000+0.25000000i"},
            ("combo", IDC_ALGORITHM): {"cursel": -1},
            ("combo", IDC_INSTRUMENT): {"cursel": 97},  # program 121 sits at position 97
            ("list", IDC_PALETTES): {"cursel": -1},
        })
        saved = self.apply()
        self.assertEqual(saved, {
            "Redraw Speed": "50", "Master Tempo": "100", "Instrument": "121",
            "Mandebrot Constant": "-0.50000000+0.25000000i",
            "Julia Window": "-1.57500000-1.10000000i,+1.57500000+1.10000000i",
            "Coloring Algorithm": "7", "Palette Index": "999", "Cycling Direction": "1",
            "Mute": "1",  # forced on: there is no MIDI output
            "Cycle Offset": "44"})

    def test_a_program_without_a_list_position_selects_no_instrument(self):
        dialog = self.start_dialog({"Instrument": 100, "Coloring Algorithm": -1})
        self.expect({("combo", IDC_INSTRUMENT): {"cursel": -1},
                     ("combo", IDC_ALGORITHM): {"cursel": -1}})
        self.assertEqual(self.discard(), 0)
        self.assertTrue(dialog.process.returncode == 0)

    def test_palette_file_labels_count_in_hexadecimal(self):
        self.use_palette_file(palette_file(17, 17) + b"trailing bytes change nothing")
        self.start_dialog({"Palette Index": 16})
        listing = self.driver.list(self.dialog.hwnd, IDC_PALETTES)
        self.assertEqual([text for text, _ in listing["items"]],
                         [format(k, "x") for k in range(16)] + ["10"])
        self.assertEqual(listing["cursel"], 16)
        self.discard()

    def test_a_count_beyond_the_blocks_lists_the_whole_ones(self):
        self.use_palette_file(palette_file(5, 3) + bytes(1000))
        self.start_dialog({})
        self.assertEqual(self.driver.list(self.dialog.hwnd, IDC_PALETTES)["count"], 3)
        self.discard()

    def test_without_palettes_the_dialog_says_so_and_the_program_ends(self):
        for name, content in [("missing", None), ("empty", palette_file(0, 0)),
                              ("short", palette_file(2, 0) + bytes(1023))]:
            with self.subTest(file=name):
                self.use_palette_file(content)
                dialog = self.start_dialog({})
                self.assertEqual([(box.caption, box.text) for box in dialog.startup_boxes],
                                 [("MIDI ERROR", dialog.startup_boxes[0].text),
                                  ("Quorvane", "Palette data not found!")])
                self.assertEqual(self.wait_ended(), 1)

    # -- helpers

    def caption_height(self):
        return int(self.driver.must("metrics")["caption"])

    def use_palette_file(self, content):
        """Replaces the palette file for one test (None: no file)."""
        path = self.wine.palette_file
        backup = path + ".kept"
        if not os.path.exists(backup):
            shutil.copy(path, backup)
            self.addCleanup(shutil.move, backup, path)
        if os.path.exists(path):
            os.remove(path)
        if content is not None:
            with open(path, "wb") as out:
                out.write(content)


if __name__ == "__main__":
    unittest.main()
