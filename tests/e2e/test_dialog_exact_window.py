"""The exact window beside "Julia Window" under the real dialog: the dialog
shows the view it holds, and "Apply" (which writes only the dialog's ten keys)
keeps its line byte for byte; once the dialog has saved another window, the
key no longer applies and the tool draws the dialog's window."""

import cmath
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from dialog_support import (LARGE_HEIGHT, LARGE_LEFT, LARGE_TOP, DialogTestCase,  # noqa: E402
                            format_complex, tool_picture, window_text)
from e2e_support import NATIVE_DIR, rendered_rgb  # noqa: E402

C = (-0.74543, -0.11301)
# A window 3e-7 wide about the repelling fixed point of z^2 + c, which lies on
# the Julia set: a picture with detail, whose corners the eight decimals of
# "Julia Window" move by many of its pixels.
BETA = (1 + cmath.sqrt(1 - 4 * complex(*C))) / 2
HALF = 1.5e-7
DEEP = (BETA.real - HALF, BETA.imag - HALF * 1.1 / 1.575, BETA.real + HALF,
        BETA.imag + HALF * 1.1 / 1.575)


def exact_text(window):
    """The exact key's value: the shortest digits of each double."""
    def number(re, im):
        return repr(re) + ("" if repr(im).startswith("-") else "+") + repr(im) + "i"
    return number(window[0], window[1]) + "," + number(window[2], window[3])


EXACT_LINE = "Exact Julia Window=" + exact_text(DEEP)
SETTINGS = {"Mandebrot Constant": format_complex(*C),
            "Julia Window": window_text(DEEP, exact=False),
            "Exact Julia Window": exact_text(DEEP),
            "Motion": "slow ; kept as it is"}


class ExactWindowDialogTest(DialogTestCase):
    subject = "the exact window under the dialog"

    def saved_text(self):
        with open(self.wine.settings_path, newline="", encoding="latin-1") as data:
            return data.read()

    def tool_render_of_file(self, width):
        """The tool's picture of the settings file the dialog wrote, as is."""
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "saved.ini")
            with open(path, "w", newline="") as out:
                out.write(self.saved_text())
            return rendered_rgb(width, LARGE_HEIGHT, os.path.join(NATIVE_DIR, "palettes.bin"),
                                path, 0, ())

    def test_apply_without_a_zoom_keeps_the_key_and_its_view(self):
        self.start_dialog(SETTINGS)
        width = self.large_view_width()
        exact = {"Mandebrot Constant": SETTINGS["Mandebrot Constant"],
                 "Julia Window": window_text(DEEP)}
        rounded = dict(exact, **{"Julia Window": SETTINGS["Julia Window"]})
        self.assertNotEqual(tool_picture(width, LARGE_HEIGHT, exact),
                            tool_picture(width, LARGE_HEIGHT, rounded),
                            "the eight decimals alone draw another picture")
        self.assert_large_view(exact, "the dialog shows the exact view")
        self.apply()
        text = self.saved_text()
        self.assertIn("\r\n" + EXACT_LINE + "\r\n", text)
        self.assertIn("\r\nMotion=slow ; kept as it is\r\n", text)
        self.assertEqual(self.wine.read_settings()["Julia Window"], SETTINGS["Julia Window"])
        self.assertEqual(self.tool_render_of_file(width),
                         tool_picture(width, LARGE_HEIGHT, exact), "the key still applies")

    def test_after_a_zoom_the_dialogs_window_wins(self):
        self.start_dialog(SETTINGS)
        width = self.large_view_width()
        before = self.shown_large_view()
        self.pointer(LARGE_LEFT + 200, LARGE_TOP + 150, 1)
        self.wait_until(lambda: self.shown_large_view() != before, timeout=10,
                        message="the zoom to show")
        saved = self.apply()
        self.assertNotEqual(saved["Julia Window"], SETTINGS["Julia Window"])
        text = self.saved_text()
        self.assertIn("\r\n" + EXACT_LINE + "\r\n", text, "the key is kept byte for byte")
        dialogs = {"Mandebrot Constant": SETTINGS["Mandebrot Constant"],
                   "Julia Window": saved["Julia Window"]}
        self.assertEqual(self.tool_render_of_file(width), tool_picture(width, LARGE_HEIGHT, dialogs),
                         "the tool draws the window the dialog saved, not the stale key's")


if __name__ == "__main__":
    unittest.main()
