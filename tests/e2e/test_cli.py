"""The native command-line tool as a user meets it: its outputs and its errors."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

NATIVE = os.environ.get("QUORVANE_NATIVE_DIR", "build/native")
TOOL = os.path.join(NATIVE, "quorvane")
PALETTES = os.path.join(NATIVE, "palettes.bin")

DEFAULT_SETTINGS = (
    "[Tessivar]\n"
    "Redraw Speed=10\n"
    "Master Tempo=250\n"
    "Instrument=0\n"
    "Mandebrot Constant=+0.00000000+1.00000000i\n"
    "Julia Window=-1.57500000-1.10000000i,+1.57500000+1.10000000i\n"
    "Coloring Algorithm=0\n"
    "Palette Index=0\n"
    "Cycling Direction=0\n"
    "Mute=1\n"
    "Cycle Offset=0\n"
)


def run(*args, cwd=None):
    return subprocess.run([os.path.abspath(TOOL), *args], capture_output=True, text=True,
                          timeout=120, cwd=cwd)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", head[16:24])


class CliTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.tmp, name)

    def test_settings_of_missing_and_empty_files_are_the_defaults(self):
        open(self.path("empty.ini"), "w").close()
        for ini in ("empty.ini", "absent.ini"):
            result = run("settings", "--ini", self.path(ini))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout, DEFAULT_SETTINGS)

    def test_default_render_shows_the_julia_set_in_palette_0(self):
        out = self.path("default.png")
        result = run("render", "--ini", self.path("absent.ini"), "--palettes", PALETTES,
                     "--png", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(png_size(out), (640, 480))
        # The raw pixels are palette 0 entries: check against the file itself.
        pixels = self.path("default.pixels")
        indices = self.path("default.indices")
        run("render", "--palettes", PALETTES, "--ini", self.path("absent.ini"), "--pixels", pixels)
        run("render", "--palettes", PALETTES, "--ini", self.path("absent.ini"), "--indices", indices)
        with open(PALETTES, "rb") as f:
            block = f.read()[4:4 + 1024]
        with open(indices, "rb") as f:
            index_bytes = f.read()
        with open(pixels, "rb") as f:
            pixel_bytes = f.read()
        self.assertEqual(len(index_bytes), 640 * 480)
        self.assertEqual(len(pixel_bytes), 4 * 640 * 480)
        for at in range(0, len(index_bytes), 997):
            i = index_bytes[at]
            self.assertEqual(pixel_bytes[4 * at:4 * at + 4], block[4 * i:4 * i + 4])
        # Escape Time without offset: multiples of 3; c = i has points that never escape.
        self.assertTrue(all(b % 3 == 0 for b in set(index_bytes)))
        self.assertIn(252, set(index_bytes))

    def test_bad_input_gives_one_line_and_a_failure_exit(self):
        with open(self.path("src.txt"), "w") as f:
            f.write("Broken 0 #000000\n")
        cases = [
            (),
            ("frobnicate",),
            ("settings", "--bogus"),
            ("settings", "--ini"),
            ("render", "--size", "640x480"),                       # no output named
            ("render", "--png", "a.png", "--indices", "b.idx"),    # two outputs
            ("render", "--size", "axb", "--indices", "x"),
            ("render", "--size", "-3x4", "--indices", "x"),
            ("render", "--size", "100000x100000", "--indices", "x"),
            ("render", "--cycle", "1.5", "--indices", "x"),
            ("render", "--cycle", "99999999999999999999", "--indices", "x"),
            ("render", "--indices", os.path.join(self.tmp, "no", "such", "dir")),
            ("render", "--size", "0x4", "--png", "empty.png"),
            ("palettes", "build", "src.txt", "-o", "out.bin"),
            ("palettes", "build", "missing.txt", "-o", "out.bin"),
            ("palettes", "show", "missing.bin", "--png", "x.png"),
            ("palettes", "melt"),
        ]
        for args in cases:
            with self.subTest(args=args):
                result = run(*args, cwd=self.tmp)
                self.assertIn(result.returncode, (1, 2), result.stderr)
                lines = result.stderr.strip().splitlines()
                self.assertTrue(lines, "no message")
                if args:
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertTrue(lines[0].startswith("quorvane: "), lines[0])
        self.assertIn("src.txt:1", run("palettes", "build", "src.txt", "-o", "o.bin",
                                       cwd=self.tmp).stderr)

    def test_empty_sizes_and_cycling_are_exact(self):
        for size in ("0x5", "5x0", "0x0"):
            out = self.path("e.idx")
            result = run("render", "--size", size, "--indices", out)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(os.path.getsize(out), 0)
        base, cycled = self.path("base"), self.path("cycled")
        run("render", "--size", "7x5", "--indices", base)
        for k, shift in (("3", 3), ("-2", -2), ("259", 3), ("-256", 0)):
            run("render", "--size", "7x5", "--cycle", k, "--indices", cycled)
            with open(base, "rb") as a, open(cycled, "rb") as b:
                self.assertEqual(bytes((x + shift) % 256 for x in a.read()), b.read(), k)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
