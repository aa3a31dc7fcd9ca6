"""The Windows build of the tool under wine agrees with the native build.

The same settings files go through the real profile functions on one side and
our own INI rules on the other, and through both toolchains' core."""
import os
import shutil
import sys
import unittest

from e2e_support import NATIVE_DIR, WineConsole, decode_png, pixels_to_rgb

# Settings files that exercise the profile rules: case, spacing, quotes, odd
# integers, duplicates, comments, long values, line endings.
SETTINGS_FILES = {
    "empty.ini": "",
    "typical.ini": (
        "[Tessivar]\r\nRedraw Speed=3\r\nMaster Tempo=180\r\nInstrument=124\r\n"
        "Mandebrot Constant=-0.74543-0.11301i\r\n"
        "Julia Window=-0.9-0.6i,+0.9+0.6i\r\nColoring Algorithm=0\r\nPalette Index=3\r\n"
        "Cycling Direction=1\r\nMute=0\r\nCycle Offset=77\r\n"),
    "case_and_space.ini": (
        "; comment line\n[tessivar]\n  redraw speed  =  12abc  \nMASTER TEMPO=-1\n"
        "instrument=4294967297\ncycle offset=-257\npalette index=\"2\"\nmute=\n"
        "cycling direction=x\nColoring Algorithm=9\n"),
    "texts.ini": (
        "[Tessivar]\nMandebrot Constant=\"0.3+0.5i\"\n"
        "Julia Window=  +1.5+1.0i,-1.5-1.0i\nCycle Offset=300\n"),
    "exponent_and_no_comma.ini": (
        "[Tessivar]\nMandebrot Constant=1e-3+2i\nJulia Window=-1.2-0.8i\n"
        "Cycle Offset=2147483647\n"),
    "duplicates.ini": (
        "Mute=0\n[Other]\nPalette Index=5\n[Tessivar]\nPalette Index=1\npalette index=4\n"
        "NoEquals\nRedraw Speed\n[TESSIVAR]\nInstrument=9\n"),
    "long_value.ini": (
        "[Tessivar]\nJulia Window=-1.0" + "0" * 300 + "-1.0i,+1+1i\n"
        "Mandebrot Constant=   0.1 0.7i\nRedraw Speed=\t7\n"),
    "tabs_and_lf.ini": "[Tessivar]\nMaster Tempo =\t400\t\nCycle Offset=\t-1\n",
    "odd_lines.ini": (
        "\ufeff[Tessivar]\nInstrument = 0x1F\nPalette Index=   -0\nRedraw Speed=+-3\n"
        "Mandebrot Constant=0.25=0.5i\n[Tessivar\nMaster Tempo=333\n"),
}

# Encodings, line ends and brackets, as bytes: what the Windows reader takes
# (UTF-16 with a byte-order mark, a lone CR, white space inside the brackets)
# and its near misses (UTF-16 without a mark, a "]" after the name).
READ_KEYS = "[Tessivar]{0}Redraw Speed=3{0}Palette Index=5{0}Mute=0{0}"


def utf16(text, order, mark=True):
    return ((b"\xff\xfe" if order == "le" else b"\xfe\xff") if mark else b"") + text.encode(
        "utf-16-" + order)


ENCODED_FILES = {
    "utf16le_mark.ini": utf16(READ_KEYS.format("\r\n"), "le"),
    "utf16be_mark.ini": utf16(READ_KEYS.format("\r\n"), "be"),
    "utf16le_mark_cr_odd.ini": utf16(READ_KEYS.format("\r"), "le") + b"x",
    "utf16le_no_mark.ini": utf16(READ_KEYS.format("\r\n"), "le", mark=False),
    "utf16be_no_mark.ini": utf16(READ_KEYS.format("\r\n"), "be", mark=False),
    "utf16le_wide_values.ini": utf16(
        "[ Tessivar ]\r\nRedraw Speed=\uff15\r\nMandebrot Constant=0.5\u00e9\r\n"
        "Julia Window=\u20ac1+1i,2+2i\r\nMut\u00e9=0\r\nCycle Offset=4\x005\r\n", "le"),
    "mark_before_8bit.ini": b"\xff\xfe" + READ_KEYS.format("\r\n").encode(),
    "cr_only.ini": READ_KEYS.format("\r").encode(),
    "utf8_mark_cr_only.ini": b"\xef\xbb\xbf" + READ_KEYS.format("\r").encode(),
    "mixed_ends.ini": (b"[Tessivar]\rRedraw Speed=3\nPalette Index=5\r\n\n\rMute=0\r"
                       b"Mandebrot Constant=0.1\r+0.2i\r\n"),
    "spaced_brackets.ini": READ_KEYS.format("\r\n").replace("[Tessivar]", "  [ Tessivar\t]  ")
    .encode(),
    "odd_space_brackets.ini": READ_KEYS.format("\n").replace("[Tessivar]", "[\x0b\x1aTessivar\x0c]")
    .encode(),
    "last_bracket.ini": READ_KEYS.format("\n").replace("[Tessivar]", "[Tessivar] ]").encode(),
    "bracket_comment.ini": READ_KEYS.format("\n").replace("[Tessivar]", "[Tessivar] ; c").encode(),
    "nul_bytes.ini": b"[Tessivar]\r\nMute\x00x=0\r\nMandebrot Constant=0.5\x00+0.7i\r\n",
}
# Of those, the files the Windows reader takes every key from.
READ_WHOLE = ("utf16le_mark.ini", "utf16be_mark.ini", "utf16le_mark_cr_odd.ini", "cr_only.ini",
              "utf8_mark_cr_only.ini", "mixed_ends.ini", "spaced_brackets.ini",
              "odd_space_brackets.ini", "bracket_comment.ini")

SIZES = ("1x1", "0x3", "3x0", "45x29")


class WindowsToolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.console = WineConsole()
        cls.addClassCleanup(cls.console.close)
        for name, text in SETTINGS_FILES.items():
            cls.console.write(name, text)
        for name, data in ENCODED_FILES.items():
            with open(cls.console.path(name), "wb") as out:
                out.write(data)
        shutil.copy(os.path.join(NATIVE_DIR, "palettes.bin"), cls.console.path("palettes.bin"))

    def both(self, *args):
        """Runs the tool natively and under wine; returns both outputs."""
        native, windows = self.console.native(*args), self.console.windows(*args)
        self.assertEqual(native.returncode, 0, native.stderr)
        self.assertEqual(windows.returncode, 0, windows.stderr)
        return native.stdout, windows.stdout

    def test_settings_text_agrees(self):
        for name in [*SETTINGS_FILES, *ENCODED_FILES, "absent.ini"]:
            with self.subTest(ini=name):
                native, windows = self.both("settings", "--ini", name)
                self.assertEqual(native.decode(), windows.decode())
                if name in READ_WHOLE:
                    for line in ("Redraw Speed=3", "Palette Index=5", "Mute=0"):
                        self.assertIn(line, windows.decode())

    def test_index_and_pixel_images_agree(self):
        for name in SETTINGS_FILES:
            for size in SIZES:
                # Pixels once per file, at the largest size; indices at every size.
                kinds = [("--indices", "0")] + ([("--pixels", "-5")] if size == SIZES[-1] else [])
                for kind, cycle in kinds:
                    with self.subTest(ini=name, size=size, kind=kind):
                        common = ["render", "--ini", name, "--palettes", "palettes.bin",
                                  "--size", size, "--cycle", cycle]
                        native_run = self.console.native(*common, kind, "native.out")
                        windows_run = self.console.windows(*common, kind, "windows.out")
                        self.assertEqual(native_run.returncode, 0, native_run.stderr)
                        self.assertEqual(windows_run.returncode, 0, windows_run.stderr)
                        native = self.console.read("native.out")
                        windows = self.console.read("windows.out")
                        w, h = (int(v) for v in size.split("x"))
                        self.assertEqual(len(native), w * h * (1 if kind == "--indices" else 4))
                        self.assertEqual(native, windows)

    def test_png_decodes_to_the_pixel_picture(self):
        # Both tools write their PNGs through the same zlib writer: the same
        # picture, indexed where the native tool's is, and the very same file.
        w, h = 300, 250  # runs that cross rows, colour rows up-filtered
        for flags, colour_type in [((), 3), (("--cycle", "-5"), 3), (("--antialias",), 2)]:
            with self.subTest(flags=flags):
                common = ["render", "--ini", "typical.ini", "--palettes", "palettes.bin",
                          "--size", f"{w}x{h}", *flags]
                pixels_run = self.console.native(*common, "--pixels", "native.out")
                png_run = self.console.windows(*common, "--png", "windows.png")
                self.assertEqual(pixels_run.returncode, 0, pixels_run.stderr)
                self.assertEqual(png_run.returncode, 0, png_run.stderr)
                expected = pixels_to_rgb(self.console.read("native.out"), w, h)
                self.assertEqual(decode_png(self.console.read("windows.png")),
                                 (w, h, colour_type, expected))
                native_png_run = self.console.native(*common, "--png", "native.png")
                self.assertEqual(native_png_run.returncode, 0, native_png_run.stderr)
                self.assertEqual(self.console.read("windows.png"), self.console.read("native.png"))

    def test_windows_tool_reports_errors_like_the_native_one(self):
        result = self.console.windows("render", "--size", "axb", "--png", "x")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"quorvane: bad size 'axb'", result.stderr)

    def test_windows_tool_replaces_an_output_whole_and_says_why_a_write_fails(self):
        self.console.write("old.png", "old " * 100)
        for _ in range(2):  # a new file, then one over it
            result = self.console.windows("render", "--size", "3x2", "--png", "old.png")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(self.console.read("old.png")[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual([n for n in os.listdir(self.console.work) if n.endswith(".tmp")], [])
        result = self.console.windows("render", "--size", "3x2", "--png", "no/such/x.png")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"quorvane: cannot write 'no/such/x.png': No such file or directory",
                      result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
