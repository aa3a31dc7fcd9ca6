"""The full-screen saver covers every monitor: two heads of 640 x 480 side by
side with the main one on the right, so the virtual screen starts at x = -640.

Xvfb alone cannot give wine two monitors; a stand-in libXinerama (built here
from driver/xinerama_heads.c) reports the heads, and wine's XRandR use is off."""

import os
import subprocess
import tempfile
import unittest

from e2e_support import (SOURCE_DIR, SaverTestCase, find_picture_shift, read_palette)

HEADS = "640x480+640+0,640x480+0+0"  # the first is the main monitor


class MonitorsTest(SaverTestCase):
    screen = (1280, 480)

    @classmethod
    def session_env(cls):
        cls.library_dir = tempfile.mkdtemp(prefix="quorvane-heads-")
        subprocess.run(["cc", "-shared", "-fPIC", "-o",
                        os.path.join(cls.library_dir, "libXinerama.so.1"),
                        os.path.join(SOURCE_DIR, "tests", "e2e", "driver", "xinerama_heads.c")],
                       check=True, timeout=120)
        return {"LD_LIBRARY_PATH": cls.library_dir, "QUORVANE_HEADS": HEADS}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.wine.set_registry(r"HKCU\Software\Wine\X11 Driver", "UseXRandR", "REG_SZ", "N")

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        subprocess.run(["rm", "-rf", cls.library_dir], timeout=60)

    def test_saver_window_covers_the_virtual_screen(self):
        _, screen = self.wine.driver("screen")
        self.assertEqual(screen["monitors"], "2")
        self.assertEqual(screen["virtual"], "-640 0 1280 480")
        process = self.wine.start_saver("/s")
        hwnd, _ = self.wine.wait_saver_window()
        self.assertEqual(self.wine.window_info(hwnd)["rect"], "-640 0 640 480")

        def whole_picture():
            shift = find_picture_shift(self.display.screenshot(), 1280, 480,
                                       self.wine.palette_file,
                                       read_palette(self.wine.palette_file))
            return shift is not None
        # One picture over both monitors, as the tool renders it at 1280 x 480.
        self.wait_until(whole_picture, timeout=30, message="the picture over both monitors")
        process.kill()


if __name__ == "__main__":
    unittest.main(verbosity=2)
