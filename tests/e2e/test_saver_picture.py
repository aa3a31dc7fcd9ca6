"""The full-screen saver under wine: its window, its picture against the native
tool's render of the same settings, the cycling direction, the second erase."""

import os
import shutil
import unittest

from e2e_support import (WM_KEYDOWN, WM_TIMER, SaverTestCase, find_picture_shift,
                         grey_palette, read_palette, rendered_rgb, settings_file)

WIDTH, HEIGHT = 320, 240
# A speed so low that the cycle timer never fires during a test (10 x 100021 ms):
# the test's own timer messages are then the only cycle ticks.
NO_TICKS = -100000


class PictureTest(SaverTestCase):
    screen = (WIDTH, HEIGHT)

    def start(self):
        process = self.wine.start_saver("/s")
        hwnd, pid = self.wine.wait_saver_window()
        return process, hwnd, pid

    def stop(self, process, hwnd):
        self.wine.driver("send", hwnd, WM_KEYDOWN, 0x41, 0)
        self.assertEqual(self.wait_exit(process), 0)

    def wait_for_picture(self, palettes, palette, ini=None):
        """Polls the screen until it shows the tool's render at some cycling shift."""
        def matches():
            shift = find_picture_shift(self.display.screenshot(), WIDTH, HEIGHT, palettes,
                                       palette, ini)
            return shift is not None and (shift,)
        return self.wait_until(matches, timeout=20, message="the rendered picture")[0]

    def wait_for_screen(self, expected, message):
        self.wait_until(lambda: self.display.screenshot() == expected, timeout=10,
                        message=message)

    def test_default_settings_show_the_rendered_picture(self):
        process, hwnd, pid = self.start()
        info = self.wine.window_info(hwnd)
        self.assertEqual(info["title"], "Screen Saver")
        self.assertEqual(info["rect"], f"0 0 {WIDTH} {HEIGHT}")  # the whole virtual screen
        self.assertTrue(int(info["exstyle"], 16) & 0x8, "topmost")
        self.assertEqual(int(info["style"], 16) & 0x80000000, 0x80000000, "a popup")
        # Every pixel agrees with the tool's picture, at the shift the cycling reached.
        self.wait_for_picture(self.wine.palette_file, read_palette(self.wine.palette_file))
        self.assertEqual(self.wine.boxes(pid), [])
        self.stop(process, hwnd)
        self.assertFalse(os.path.exists(self.wine.settings_path),
                         "the saver wrote a settings file")

    def test_missing_palette_file_gives_the_grey_picture_silently(self):
        saved = self.wine.palette_file + ".away"
        shutil.move(self.wine.palette_file, saved)
        try:
            process, hwnd, pid = self.start()
            self.wait_for_picture("/nonexistent/palettes.bin", grey_palette())
            self.assertEqual(self.wine.boxes(pid), [])
            self.stop(process, hwnd)
        finally:
            shutil.move(saved, self.wine.palette_file)

    def test_cycling_direction(self):
        # 0 steps forward; 1 and any other value step backward.
        for direction, sign in ((0, 1), (1, -1), (2, -1), (-1, -1)):
            with self.subTest(direction=direction):
                self.wine.write_settings({"Redraw Speed": NO_TICKS,
                                          "Cycling Direction": direction})
                process, hwnd, _ = self.start()
                self.wine.driver("redraw", hwnd)  # the view exists from here on
                self.wine.driver("send", hwnd, WM_TIMER, 1, 0, 3)
                self.wait_for_screen(
                    rendered_rgb(WIDTH, HEIGHT, self.wine.palette_file, cycle=3 * sign),
                    f"three steps with direction {direction}")
                self.stop(process, hwnd)

    def test_first_tick_shows_the_picture_and_a_second_erase_keeps_its_colours(self):
        self.wine.write_settings({"Redraw Speed": NO_TICKS})
        ini = settings_file(self.wine.directory, {"Redraw Speed": NO_TICKS})
        palettes = self.wine.palette_file
        black = bytes(WIDTH * HEIGHT * 3)
        process, hwnd, _ = self.start()
        # The erase renders into the view only: the screen stays black until a tick.
        self.wine.driver("redraw", hwnd)
        self.wait_for_screen(black, "the black erase")
        self.wine.driver("send", hwnd, WM_TIMER, 1, 0)
        self.wait_for_screen(rendered_rgb(WIDTH, HEIGHT, palettes, ini, cycle=1),
                             "the picture after the first tick")
        self.wine.driver("send", hwnd, WM_TIMER, 1, 0, 4)
        self.wait_for_screen(rendered_rgb(WIDTH, HEIGHT, palettes, ini, cycle=5),
                             "the picture after five ticks")
        # A fresh render continues from the cycling position it had reached.
        self.wine.driver("redraw", hwnd)
        self.wait_for_screen(black, "the black erase")
        self.wine.driver("send", hwnd, WM_TIMER, 1, 0)
        self.wait_for_screen(rendered_rgb(WIDTH, HEIGHT, palettes, ini, cycle=6),
                             "the picture after the second erase and one tick")
        self.stop(process, hwnd)


if __name__ == "__main__":
    unittest.main(verbosity=2)
