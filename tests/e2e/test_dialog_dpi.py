"""The dialog and the saver at 100 %, 125 % and 150 % display scaling under
wine: the controls grow with the dialog font and the pictures grow with them,
so that nothing overlaps, everything stays inside the dialog, and the pictures
still map the same planes; the saver fills the screen at each setting."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from dialog_support import DialogTestCase  # noqa: E402
from resource_ids import (IDC_ALGORITHM, IDC_CONSTANT, IDC_PROGRESS, IDC_STATUS,  # noqa: E402
                          IDC_UNNAMED)

DESKTOP_KEY = "HKCU\\Control Panel\\Desktop"
GROUP_BOX = 0x7
BS_TYPEMASK = 0xF
# The design: 4 dialog units across are 6 pixels and 8 down are 13 (Windows at 96 DPI).
DESIGN_ACROSS, DESIGN_DOWN = 6, 13
# Under wine at 96 DPI a dialog unit is 1.5 pixels high (13/8 on Windows), so these
# controls reach into the pictures placed for Windows; no larger setting may add any.
WINE_96_OVERLAPS = {("small map", IDC_UNNAMED), ("small map", IDC_ALGORITHM),
                    ("large view", IDC_PROGRESS), ("large view", IDC_STATUS),
                    ("large view", IDC_UNNAMED)}


def scaled(pixels, measured, design):
    """The dialog's rule: grow with the units, never shrink, rounded to nearest."""
    if measured <= design:
        return pixels
    return (2 * pixels * measured + design) // (2 * design)


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class DialogScalingTest(DialogTestCase):
    screen = (1600, 1000)

    def use_dpi(self, dpi):
        self.driver.close()
        if dpi == 96:
            self.wine.run(["reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f"])
            self.wine.set_registry(DESKTOP_KEY, "LogPixels", "REG_DWORD", "96")
        else:
            self.wine.set_registry(DESKTOP_KEY, "LogPixels", "REG_DWORD", str(dpi))

    def test_pictures_and_controls_stay_apart_at_every_scaling(self):
        for dpi in (96, 120, 144):
            with self.subTest(dpi=dpi):
                self.use_dpi(dpi)
                self.check_layout(dpi)

    def check_layout(self, dpi):
        base = self.driver.template_rects(self.wine.windows_path("quorvane.scr"))["base"]
        across, down = base
        if dpi > 96:
            self.assertGreater(across, DESIGN_ACROSS, "the font grows with the setting")
        dialog = self.start_dialog({})
        info = self.driver.must("info", dialog.hwnd)
        left, top, right, bottom = (int(v) for v in info["rect"].split())
        caption = int(self.driver.must("metrics")["caption"])
        self.assertEqual((left, top, right - left), (0, 0, scaled(1024, across, DESIGN_ACROSS)))
        self.assertEqual(bottom - top, caption + scaled(612, down, DESIGN_DOWN))
        client = [int(v) for v in info["client"].split()]
        client_width, client_height = client[2], client[3]

        small = (scaled(9, across, DESIGN_ACROSS), scaled(32, down, DESIGN_DOWN))
        small = small + (small[0] + scaled(257, across, DESIGN_ACROSS),
                         small[1] + scaled(213, down, DESIGN_DOWN))
        large_top = scaled(7, down, DESIGN_DOWN)
        large = (scaled(270, across, DESIGN_ACROSS), large_top,
                 client_width - scaled(2, across, DESIGN_ACROSS),
                 large_top + scaled(549, down, DESIGN_DOWN))
        pictures = {"small map": small, "large view": large}
        for rect in pictures.values():
            self.assertTrue(0 <= rect[0] < rect[2] <= client_width and
                            0 <= rect[1] < rect[3] <= client_height, rect)

        controls = self.driver.controls(dialog.hwnd)
        found = set()
        for control in controls:
            self.assertTrue(0 <= control.rect[0] and control.rect[2] <= client_width and
                            0 <= control.rect[1] and control.rect[3] <= client_height,
                            f"{control.id} {control.text!r} {control.rect} outside the client")
            for name, rect in pictures.items():
                if overlap(control.rect, rect):
                    found.add((name, control.id))
        self.assertLessEqual(found, WINE_96_OVERLAPS if dpi == 96 else set())
        # Controls overlap no other control, group boxes around them aside.
        plain = [c for c in controls if not (c.cls.lower() == "button"
                                             and c.style & BS_TYPEMASK == GROUP_BOX)]
        for number, a in enumerate(plain):
            for b in plain[number + 1:]:
                self.assertFalse(overlap(a.rect, b.rect), f"{a.id} {a.text!r} and {b.id} {b.text!r}")

        # The SmallMap's top-left pixel is still -2 + 1i.
        self.pointer(small[0], small[1], 1)
        self.wait_until(lambda: self.driver.combo(dialog.hwnd, IDC_CONSTANT)["edit"] ==
                        "-2.00000000+1.00000000i", message="the pick at the corner")
        self.discard()

    def test_the_saver_fills_the_screen_at_every_scaling(self):
        for dpi in (120, 144, 96):
            with self.subTest(dpi=dpi):
                self.use_dpi(dpi)
                process = self.wine.start_saver("/s")
                hwnd, _ = self.driver.wait_window("WindowsScreenSaverClass", "Screen Saver",
                                                  20000)
                info = self.driver.must("info", hwnd)
                self.assertEqual(info["rect"], f"0 0 {self.screen[0]} {self.screen[1]}")
                self.assertEqual(info["client"], f"0 0 {self.screen[0]} {self.screen[1]}")
                self.driver.must("send", hwnd, 0x0100, 0x41, 0)  # a key ends it
                self.assertEqual(process.wait(timeout=20), 0)


if __name__ == "__main__":
    unittest.main()
