"""The preview inside another program's window, and the other roles of the
command line.

Wine does not show what one process draws into a child window of another
process's window, so the preview's pixels are read in-process: saver_probe
runs the same library and saver window objects as quorvane.scr in a parent
window of its own and reads the window back after a chosen blit."""

import json
import os
import struct
import subprocess
import unittest

from e2e_support import (NATIVE_DIR, WM_CLOSE, SaverTestCase, rendered_rgb)


def splash_rgb():
    """The splash bitmap of the build as top-down RGB rows, and its side."""
    with open(os.path.join(NATIVE_DIR, "splash.bmp"), "rb") as data:
        raw = data.read()
    offset, = struct.unpack("<I", raw[10:14])
    width, height, _, bits = struct.unpack("<iiHH", raw[18:30])
    assert bits == 24 and width == height
    stride = (width * 3 + 3) & ~3
    rows = []
    for row in range(height - 1, -1, -1):
        line = raw[offset + row * stride:offset + row * stride + width * 3]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::3], line[1::3], line[0::3]
        rows.append(bytes(rgb))
    return rows, width


class PreviewTest(SaverTestCase):
    def host_preview(self, width, height, x=20, y=30):
        """A parent window of the driver with the saver's preview in it."""
        host = subprocess.Popen(
            ["wine", self.wine.program("saver_driver.exe"), "preview-host", str(width),
             str(height), self.wine.windows_path("quorvane.scr"), "popup", str(x), str(y)],
            env=self.wine.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.wine.started.append(host)
        lines = {}
        for _ in range(3):
            key, _, value = host.stdout.readline().strip().partition(" ")
            lines[key] = value
        return host, lines

    def snapshot(self, width, height, blit):
        path = os.path.join(self.wine.programs, "snapshot.rgb")
        result = self.wine.run([self.wine.program("saver_probe.exe"), "snapshot", width, height,
                                blit, self.wine.windows_path("snapshot.rgb")])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr[-2000:])
        with open(path, "rb") as data:
            pixels = data.read()
        os.remove(path)
        return json.loads(result.stdout.strip().splitlines()[-1]), pixels

    def test_preview_fills_the_parent_and_ends_with_it(self):
        host, lines = self.host_preview(150, 110)
        parent = lines["parent"]

        def preview():
            _, out = self.wine.driver("children", parent)
            return out.get("child")
        child = self.wait_until(preview, message="the preview window").split()[0]
        info = self.wine.window_info(child)
        self.assertEqual(info["class"], "WindowsScreenSaverClass")
        self.assertEqual(info["title"], "Preview")
        self.assertEqual(info["parent"], parent)
        self.assertEqual(info["pid"], lines["saver-pid"])
        self.assertEqual(int(info["style"], 16) & 0x50000000, 0x50000000, "a visible child")
        self.assertEqual(info["client"], lines["client"])  # the parent's whole client area
        # Closing the parent takes the preview with it, and the saver ends.
        self.wine.driver("send", parent, WM_CLOSE, 0, 0)
        self.assertEqual(host.stdout.read().strip(), "saver-exit 0")
        self.assertEqual(host.wait(timeout=20), 0)

    def test_preview_renders_and_cycles(self):
        palettes = self.wine.palette_file
        for blit in (2, 5):  # the first cycle tick, and the fourth
            with self.subTest(blit=blit):
                shot, pixels = self.snapshot(150, 110, blit)
                self.assertEqual((shot["x"], shot["y"], shot["width"], shot["height"]),
                                 (0, 0, 150, 110))
                self.assertEqual(shot["cycle_offset"], blit - 1)
                self.assertEqual(pixels, rendered_rgb(150, 110, palettes, cycle=blit - 1))

    def test_splash_is_centred_with_truncating_division_and_clipped(self):
        rows, side = splash_rgb()
        near_black = bytes((4, 0, 0))
        # (99 - 128) / 2 and (77 - 128) / 2 truncate to -14 and -25 (not -15 and -26).
        for width, height, x, y in ((99, 77, -14, -25), (201, 151, 36, 11)):
            with self.subTest(size=(width, height)):
                shot, pixels = self.snapshot(width, height, 1)
                self.assertEqual((shot["x"], shot["y"], shot["width"], shot["height"]),
                                 (x, y, side, side))
                expected = bytearray()
                for row in range(height):
                    for col in range(width):
                        sx, sy = col - x, row - y
                        inside = 0 <= sx < side and 0 <= sy < side
                        expected += rows[sy][3 * sx:3 * sx + 3] if inside else near_black
                self.assertEqual(pixels, bytes(expected))

    def test_other_roles_end_at_once(self):
        # "a": no password of ours to change; a preview without a parent window has
        # nowhere to live and fails.
        for arguments, code in ((["/a"], 0), (["-A"], 0), (["/p", "0"], 1), (["/p", "987654"], 1),
                                (["/l"], 1)):
            with self.subTest(arguments=arguments):
                result = self.wine.run([self.wine.program("quorvane.scr")] + arguments, timeout=30)
                self.assertEqual(result.returncode, code)


if __name__ == "__main__":
    unittest.main(verbosity=2)
