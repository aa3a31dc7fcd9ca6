"""The native command-line tool as a user meets it: its outputs and its errors."""
import os
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from e2e_support import ScratchTestCase, decode_png, pixels_to_rgb
from hostile_table import SIGNALS, HostileTable, Row, content, same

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


def run_fed(feed, *args, cwd=None):
    """The tool with its standard input fed by a shell command (a pipe, maybe endless)."""
    return subprocess.run(["bash", "-c", feed + ' | "$@"', "feed", os.path.abspath(TOOL), *args],
                          capture_output=True, text=True, timeout=120, cwd=cwd)


ENDLESS_PALETTES = "{ printf '\\377\\377\\377\\177'; cat /dev/zero; }"  # count 2^31-1, then zeros


def run_limited(file_size, *args, cwd=None):
    """The tool allowed to write files of at most file_size bytes, as on a disk that fills up."""
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
    return subprocess.run([os.path.abspath(TOOL), *args], capture_output=True, text=True,
                          timeout=120, cwd=cwd, preexec_fn=limit)


def peak_memory(*args):
    """The most memory (bytes) the tool held over one run, measured in a child of its own."""
    measure = ("import resource, subprocess, sys\n"
               "code = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL).returncode\n"
               "print(code, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    result = subprocess.run([sys.executable, "-c", measure, os.path.abspath(TOOL), *args],
                            capture_output=True, text=True, timeout=600, check=True)
    code, kilobytes = result.stdout.split()
    assert code == "0", result.stderr
    return int(kilobytes) * 1024


def escape_count(x, y, c_re, c_im):
    """The escape iteration written out plainly (Python floats are IEEE doubles)."""
    for n in range(84):
        xx, yy = x * x, y * y
        if xx + yy > 4.0:
            return n
        x, y = (xx - yy) + c_re, (x + x) * y + c_im
    return 84


def sample_grid(re_min, im_min, step_re, step_im, width, height):
    """Sample points in render order, positions by repeated addition."""
    res = [re_min]
    for _ in range(width - 1):
        res.append(res[-1] + step_re)
    im = im_min
    for _ in range(height):
        for re in res:
            yield re, im
        im += step_im


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    return struct.unpack(">II", head[16:24])


class CliTest(ScratchTestCase):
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
            ("render", "--threads", "0", "--indices", "x"),
            ("render", "--threads", "257", "--indices", "x"),
            ("render", "--threads", "two", "--indices", "x"),
            ("render", "--threads", "-1", "--indices", "x"),
            ("splash", "--threads", "", "--bmp", "x.bmp"),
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

    def render_bytes(self, *args):
        out = self.path("out")
        result = run("render", "--palettes", PALETTES, *args, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            return f.read()

    def test_png_decodes_to_the_pixel_picture_and_is_indexed_where_it_can_be(self):
        ini = self.path("png.ini")
        with open(ini, "w") as f:
            f.write("[Tessivar]\nCycle Offset=9\nColoring Algorithm=2\nPalette Index=3\n")
        w, h = 37, 23  # odd sizes: rows are not a multiple of any block
        cases = [
            ((), 3),                        # plain: palette-indexed
            (("--cycle", "7"), 3),          # cycled: still 256 colours
            (("--cycle", "-300"), 3),
            (("--antialias",), 2),          # mean colours: true colour
            (("--antialias", "--cycle", "5"), 2),
            (("--swapped",), 2),            # the grey plane is drawn as pixels
        ]
        for flags, colour_type in cases:
            with self.subTest(flags=flags):
                common = ("--ini", ini, "--size", f"{w}x{h}", *flags)
                expected = pixels_to_rgb(self.render_bytes(*common, "--pixels"), w, h)
                self.assertEqual(decode_png(self.render_bytes(*common, "--png")),
                                 (w, h, colour_type, expected))

    def test_png_of_every_algorithm_made_band_by_band_is_the_pixel_picture(self):
        # Wide enough for a PNG's rows to be made in several bands (the last one
        # short): every algorithm's picture is the whole render's, cycled too.
        w, h = 2100, 260
        for algorithm in range(7):
            ini = self.path(f"band{algorithm}.ini")
            with open(ini, "w") as f:
                f.write(f"[Tessivar]\nColoring Algorithm={algorithm}\nPalette Index=3\n")
            for flags in ((), ("--cycle", "-3")):
                with self.subTest(algorithm=algorithm, flags=flags):
                    common = ("--ini", ini, "--size", f"{w}x{h}", *flags)
                    expected = pixels_to_rgb(self.render_bytes(*common, "--pixels"), w, h)
                    self.assertEqual(decode_png(self.render_bytes(*common, "--png")),
                                     (w, h, 3, expected))

    def test_an_independent_decoder_reads_the_pngs_as_the_pixel_picture(self):
        # ImageMagick's own reader, not ours: indexed and true colour, in
        # several bands, each the picture that --pixels gives.
        convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else shutil.which("convert")
        if convert is None:
            self.skipTest("ImageMagick's convert is missing")
        w, h = 1100, 37
        for flags in ((), ("--antialias",)):
            with self.subTest(flags=flags):
                common = ("--size", f"{w}x{h}", *flags)
                png = self.path("independent.png")
                with open(png, "wb") as f:
                    f.write(self.render_bytes(*common, "--png"))
                decoded = subprocess.run([convert, png, "-depth", "8", "rgb:-"],
                                         capture_output=True, check=True, timeout=60).stdout
                expected = pixels_to_rgb(self.render_bytes(*common, "--pixels"), w, h)
                self.assertEqual(decoded, expected)

    def test_every_thread_count_gives_the_same_files(self):
        # More threads than processors too; Curvature Estimation carries its
        # chain across the bands, Statistic's PNG is made band by band.
        w, h = 333, 211
        for algorithm in (3, 4):
            ini = self.path(f"threads{algorithm}.ini")
            with open(ini, "w") as f:
                f.write(f"[Tessivar]\nColoring Algorithm={algorithm}\nPalette Index=2\n"
                        "Mandebrot Constant=-0.74543-0.11301i\n")
            for kind in (("--indices",), ("--pixels",), ("--png",), ("--antialias", "--pixels"),
                         ("--swapped", "--pixels")):
                common = ("--ini", ini, "--size", f"{w}x{h}", "--cycle", "5")
                one = self.render_bytes(*common, "--threads", "1", *kind)
                for threads in ((), ("--threads", "2"), ("--threads", "3"), ("--threads", "7")):
                    with self.subTest(algorithm=algorithm, kind=kind, threads=threads):
                        self.assertEqual(self.render_bytes(*common, *threads, *kind), one)
        splash = {}
        for threads in ("1", "7"):
            out = self.path(f"splash{threads}.bmp")
            result = run("splash", "--palettes", PALETTES, "--threads", threads, "--bmp", out)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out, "rb") as f:
                splash[threads] = f.read()
        self.assertEqual(splash["1"], splash["7"])

    def test_big_png_is_one_image_of_many_compressed_rows(self):
        w, h = 1200, 700
        png = self.render_bytes("--size", f"{w}x{h}", "--png")
        expected = pixels_to_rgb(self.render_bytes("--size", f"{w}x{h}", "--pixels"), w, h)
        self.assertEqual(decode_png(png), (w, h, 3, expected))
        self.assertLess(len(png), w * h // 2)  # compressed, not stored

    def test_swapped_render_is_the_grey_parameter_plane_over_the_view(self):
        ini = self.path("plane.ini")
        with open(ini, "w") as f:
            f.write("[Tessivar]\n"
                    "Julia Window=-2.00000000-1.00000000i,+0.50000000+1.00000000i\n"
                    "Mandebrot Constant=-0.74543000-0.11301000i\n")
        w, h = 40, 30
        common = ("--ini", ini, "--size", f"{w}x{h}")
        pixels = self.render_bytes(*common, "--swapped", "--pixels")
        expected = bytearray()
        for re, im in sample_grid(-2.0, -1.0, 2.5 / w, 2.0 / h, w, h):
            grey = 255 - 3 * escape_count(re, im, re, im)  # the orbit starts at p
            expected += bytes((grey, grey, grey, 0))
        self.assertEqual(pixels, bytes(expected))
        # The map leaves the index image as the plain render made it, and cycling
        # re-colours the picture from that image: the Julia set again.
        plain_indices = self.render_bytes(*common, "--indices")
        self.assertEqual(self.render_bytes(*common, "--swapped", "--indices"), plain_indices)
        self.assertIn(252, set(plain_indices))
        self.assertEqual(self.render_bytes(*common, "--swapped", "--cycle", "3", "--pixels"),
                         self.render_bytes(*common, "--cycle", "3", "--pixels"))
        # Swapped wins over the 2x request, as in the dialog.
        self.assertEqual(self.render_bytes(*common, "--antialias", "--swapped", "--pixels"), pixels)
        png = self.path("plane.png")
        self.assertEqual(run("render", *common, "--swapped", "--png", png).returncode, 0)
        self.assertEqual(png_size(png), (w, h))

    def test_antialiased_render_averages_four_samples_per_pixel(self):
        ini = self.path("offset.ini")
        with open(ini, "w") as f:
            f.write("[Tessivar]\nCycle Offset=5\n")
        with open(PALETTES, "rb") as f:
            block = f.read()[4:4 + 1024]
        palette = [block[4 * i:4 * i + 4] for i in range(256)]
        w, h = 24, 16
        common = ("--ini", ini, "--size", f"{w}x{h}")
        pixels = self.render_bytes(*common, "--antialias", "--pixels")
        # The 2x grid: half steps from the same corner; c = 0 + 1i by default.
        fine = [(3 * escape_count(re, im, 0.0, 1.0) + 5) % 256
                for re, im in sample_grid(-1.575, -1.1, 3.15 / w * 0.5, 2.2 / h * 0.5, 2 * w,
                                          2 * h)]
        expected = bytearray()
        for y in range(h):
            for x in range(w):
                at = 2 * y * 2 * w + 2 * x
                block4 = [palette[fine[i]] for i in (at, at + 1, at + 2 * w, at + 2 * w + 1)]
                expected += bytes(sum(s[b] for s in block4) >> 2 for b in range(3)) + b"\0"
        self.assertEqual(pixels, bytes(expected))
        plain = self.render_bytes(*common, "--pixels")
        self.assertNotEqual(pixels, plain)
        # The indices stay those of the plain render; one cycling step shows the plain picture.
        self.assertEqual(self.render_bytes(*common, "--antialias", "--indices"),
                         self.render_bytes(*common, "--indices"))
        for k in ("1", "-2"):
            self.assertEqual(self.render_bytes(*common, "--antialias", "--cycle", k, "--pixels"),
                             self.render_bytes(*common, "--cycle", k, "--pixels"), k)
        png = self.path("smooth.png")
        self.assertEqual(run("render", *common, "--antialias", "--png", png).returncode, 0)
        self.assertEqual(png_size(png), (w, h))

    def test_flags_of_empty_views(self):
        for flag in ("--swapped", "--antialias"):
            for size in ("0x5", "5x0"):
                self.assertEqual(self.render_bytes("--size", size, flag, "--pixels"), b"", flag)

    def assert_one_line_failure(self, result, *fragments):
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("quorvane: "), lines[0])
        for fragment in fragments:
            self.assertIn(fragment, lines[0])

    def test_palette_sheets_stop_at_the_size_limit(self):
        # 350 000 palettes (a sparse file of zeros) made the sheet's size wrap.
        sparse = self.path("many.bin")
        with open(sparse, "wb") as f:
            f.write(struct.pack("<i", 350000))
            f.truncate(4 + 1024 * 350000)
        png = self.path("sheet.png")
        self.assert_one_line_failure(run("palettes", "show", sparse, "--png", png),
                                     "at most 2048")
        self.assertFalse(os.path.exists(png))
        # 2048 palettes make the tallest sheet; a huge count with three blocks shows three.
        for count, blocks, height in ((2048, 2048, 32768), (0x7FFFFFFF, 3, 48)):
            with open(sparse, "wb") as f:
                f.write(struct.pack("<i", count) + bytes(1024 * blocks))
            result = run("palettes", "show", sparse, "--png", png)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(png_size(png), (256, height))

    def test_output_that_cannot_be_written_is_a_failure(self):
        for args in (("settings",), ("music", "--ticks", "3", "--dump"), ("--help",)):
            with self.subTest(args=args), open("/dev/full", "w") as full:
                result = subprocess.run([os.path.abspath(TOOL), *args], stdout=full,
                                        stderr=subprocess.PIPE, text=True, timeout=120,
                                        cwd=self.tmp)
                self.assert_one_line_failure(result, "cannot write to standard output")

    def test_settings_from_a_pipe_read_every_key(self):
        text = DEFAULT_SETTINGS.replace("Redraw Speed=10", "Redraw Speed=3").replace(
            "Mute=1", "Mute=0").replace("Cycle Offset=0", "Cycle Offset=7")
        result = run_fed("printf '%s' '" + text + "'", "settings", "--ini", "/dev/stdin")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, text)

    def test_odd_and_endless_inputs_end_with_one_clear_line(self):
        os.mkdir(self.path("folder"))
        with open(self.path("big.ini"), "w") as f:
            f.write("[Tessivar]\nPalette Index=2000000000\n")
        with open(self.path("nul.txt"), "wb") as f:
            f.write(b"Name: 0 #000000, 9 #00\x0000 end of line\n")
        cases = [
            (None, ("settings", "--ini", ""), "--ini needs a value"),
            (None, ("render", "--palettes", "", "--indices", "x"), "--palettes needs a value"),
            (None, ("settings", "--ini", "/dev/zero"), "larger than any settings file"),
            (None, ("settings", "--ini", "folder"), "cannot read 'folder'"),
            (None, ("palettes", "build", "folder", "-o", "x.bin"), "cannot read 'folder'"),
            (None, ("palettes", "build", "/dev/zero", "-o", "x.bin"), "larger than any palette"),
            (None, ("palettes", "build", "nul.txt", "-o", "x.bin"),
             "'9 #00\\x0000 end of line'"),
            (None, ("palettes", "show", "folder", "--png", "x.png"), "cannot read 'folder'"),
            (ENDLESS_PALETTES, ("palettes", "show", "/dev/stdin", "--png", "x.png"),
             "at most 2048"),
            (ENDLESS_PALETTES, ("render", "--ini", "big.ini", "--palettes", "/dev/stdin",
                                "--size", "4x4", "--indices", "x"), "Palette Index 2000000000"),
            ("yes", ("render", "--ini", "/dev/stdin", "--size", "4x4", "--indices", "x"),
             "larger than any settings file"),
        ]
        for feed, args, fragment in cases:
            with self.subTest(args=args):
                result = run_fed(feed, *args, cwd=self.tmp) if feed else run(*args, cwd=self.tmp)
                self.assert_one_line_failure(result, fragment)

    def test_huge_and_non_finite_settings_render_and_play(self):
        # Every algorithm and branch on views and constants no picture can show:
        # a picture of the right size and a music dump, never a failure (the
        # sanitized tool stops on any overflowing conversion).
        texts = [
            "Mandebrot Constant=nan+infi\nJulia Window=-inf-nani,+inf+nani",
            "Mandebrot Constant=1e300-1e300i\nJulia Window=-1e308-1e308i,+1e308+1e308i",
            "Julia Window=1-1i,1+1i\nCycle Offset=2147483647",  # a view of no width
        ]
        ini = self.path("odd.ini")
        for text in texts:
            for algorithm in range(7):
                with open(ini, "w") as f:
                    f.write(f"[Tessivar]\n{text}\nColoring Algorithm={algorithm}\n")
                for flag in ((), ("--antialias",), ("--swapped",)):
                    with self.subTest(text=text, algorithm=algorithm, flag=flag):
                        self.assertEqual(len(self.render_bytes("--ini", ini, "--size", "16x12",
                                                               *flag, "--indices")), 16 * 12)
            result = run("music", "--ini", ini, "--ticks", "40", "--dump")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.count("setup"), 16)

    def test_a_failed_write_keeps_the_old_file_whole(self):
        old = b"old " * 5000
        source = os.path.join(os.environ.get("QUORVANE_SOURCE_DIR", "."), "resources",
                              "palettes.txt")
        cases = [
            ("render", "--size", "300x200", "--png"),
            ("render", "--size", "100x100", "--indices"),
            ("render", "--size", "40x40", "--pixels"),
            ("palettes", "build", source, "-o"),
            ("palettes", "show", PALETTES, "--png"),
            ("music", "--ticks", "2000", "--midi"),
            ("splash", "--palettes", PALETTES, "--bmp"),
            ("splash", "--palettes", PALETTES, "--ico"),
        ]
        for args in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as work:
                target = os.path.join(work, "out")
                with open(target, "wb") as f:
                    f.write(old)
                # Only the first 4096 bytes of any file fit, like a disk that fills up.
                result = run_limited(4096, *args, "out", cwd=work)
                self.assert_one_line_failure(result, "cannot write 'out': File too large")
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), old)
                self.assertEqual(os.listdir(work), ["out"])  # no temporary file left
                # Without the limit the new file takes the old one's place, keeps its
                # permissions, and a link to it stays a link.
                os.chmod(target, 0o640)
                os.symlink("out", os.path.join(work, "link"))
                result = run(*args, "link", cwd=work)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.islink(os.path.join(work, "link")))
                self.assertEqual(os.stat(target).st_mode & 0o777, 0o640)
                with open(target, "rb") as f:
                    self.assertNotEqual(f.read(), old)
                self.assertEqual(sorted(os.listdir(work)), ["link", "out"])
        self.assert_one_line_failure(run("render", "--size", "2x2", "--png", "/dev/full"),
                                     "cannot write '/dev/full': No space left on device")
        self.assert_one_line_failure(
            run("render", "--size", "2x2", "--png", self.path("no/such/dir.png")),
            "cannot write '" + self.path("no/such/dir.png") + "': No such file or directory")

    def test_the_default_settings_file_is_read_like_an_explicit_one(self):
        default = self.path("qvrn.ini")
        cases = [
            (lambda: os.symlink("/dev/zero", default), "larger than any settings file (1 MiB)"),
            (lambda: os.mkdir(default), "cannot read './qvrn.ini': Is a directory"),
            (lambda: os.symlink("qvrn.ini", default),
             "cannot read './qvrn.ini': Too many levels of symbolic links"),
        ]
        for make, fragment in cases:
            with self.subTest(fragment=fragment):
                make()
                self.assert_one_line_failure(run("settings", cwd=self.tmp), fragment)
                self.assert_one_line_failure(
                    run("render", "--size", "2x2", "--indices", "x", cwd=self.tmp), fragment)
                self.assertFalse(os.path.exists(self.path("x")))
                (os.rmdir if os.path.isdir(default) and not os.path.islink(default)
                 else os.remove)(default)
        with open(default, "w") as f:
            f.write("[Tessivar]\nPalette Index=7\n" + "; padding\n" * (2 << 17))
        self.assert_one_line_failure(run("settings", cwd=self.tmp), "larger than any settings")
        with open(default, "w") as f:
            f.write("[Tessivar]\nPalette Index=7\n")
        result = run("settings", cwd=self.tmp)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Palette Index=7\n", result.stdout)

    def test_option_names_are_no_values_and_each_output_is_named_once(self):
        cases = [
            (("render", "--size", "2x2", "--png", "--antialias"),
             "--png needs a value, not the option '--antialias'"),
            (("render", "--indices", "--size", "2x2"),
             "--indices needs a value, not the option '--size'"),
            (("music", "--midi", "--dump"), "--midi needs a value, not the option '--dump'"),
            (("settings", "--ini", "--ini"), "--ini needs a value, not the option '--ini'"),
            (("splash", "--ico", "--bmp", "s.bmp"), "--ico needs a value, not the option '--bmp'"),
            (("render", "--size", "2x2", "--png", "a.png", "--png", "b.png"),
             "--png is given twice"),
            (("music", "--midi", "a.mid", "--midi", "b.mid"), "--midi is given twice"),
            (("palettes", "build", "src.txt", "-o", "a.bin", "-o", "b.bin"), "-o is given twice"),
            (("splash", "--bmp", "s.bmp", "--ico", "s.bmp"), "--bmp and --ico name the same file"),
            (("splash", "--bmp", "s.bmp", "--ico", "./sub/../s.bmp"),
             "--bmp and --ico name the same file"),
        ]
        for args, fragment in cases:
            with self.subTest(args=args):
                self.assert_one_line_failure(run(*args, cwd=self.tmp), fragment)
                self.assertEqual(os.listdir(self.tmp), [])
        # A value that only starts with a dash is still a value.
        result = run("render", "--size", "2x2", "--png", "-dash.png", cwd=self.tmp)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(png_size(self.path("-dash.png")), (2, 2))
        os.symlink("-dash.png", self.path("other.png"))  # the same file by another name
        self.assert_one_line_failure(
            run("splash", "--bmp", "-dash.png", "--ico", "other.png", cwd=self.tmp),
            "name the same file")

    def test_refused_command_lines_say_exactly_why_and_write_nothing(self):
        # Each command's table refuses the same faults in the same words; video
        # and music --wav are refused by quorvane-media, which the tool starts.
        cases = [
            (("music", "--midi", "--wav", "x.wav"), "--midi needs a value, not the option '--wav'"),
            (("music", "--wav", "--midi", "x.mid"), "--wav needs a value, not the option '--midi'"),
            (("video", "--out", "--threads", "2"), "--out needs a value, not the option '--threads'"),
            (("video", "--size", "64x48", "--out", "a.mp4", "--out", "b.mp4"),
             "--out is given twice; each output is named once"),
            (("video", "--out", "-h"), "--out needs a value, not the option '-h'"),
            (("splash", "--bmp", "a.bmp", "--bmp", "b.bmp"),
             "--bmp is given twice; each output is named once"),
            (("palettes", "show", "in.bin", "--png", "a.png", "--png", "b.png"),
             "--png is given twice; each output is named once"),
            (("palettes", "build", "-o", "out.bin"),
             "palettes build needs SOURCE, not the option '-o'"),
            (("palettes", "show", "in.bin", "--png", "--help"),
             "--png needs a value, not the option '--help'"),
            (("render", "--threads", "--png", "x.png"),
             "--threads needs a value, not the option '--png'"),
            (("render", "--size", "2x2"), "render needs exactly one of --png, --indices or --pixels"),
            (("music", "--ticks", "5"), "music needs exactly one of --dump, --midi or --wav"),
            (("music", "--ticks", "1000001", "--dump"),
             "bad tick count '1000001': expected 0 to 1000000"),
            (("video", "--fps", "ten", "--out", "a.mp4"), "bad frame rate 'ten': expected an integer"),
            (("splash",), "splash needs --bmp OUT or --ico OUT"),
            (("video",), "video needs --out FILE (.mp4, .webm or .mkv)"),
            (("palettes", "show", "in.bin"), "palettes show needs --png OUT"),
            (("render", "--png=a.png"), "unexpected argument '--png=a.png' (try quorvane --help)"),
            (("render", "--bogus", "--help"), "unexpected argument '--bogus' (try quorvane --help)"),
            (("frobnicate", "--help"), "unknown command 'frobnicate' (try quorvane --help)"),
        ]
        for args, line in cases:
            with self.subTest(args=args):
                result = run(*args, cwd=self.tmp)
                self.assertEqual((result.returncode, result.stderr, result.stdout),
                                 (1, f"quorvane: {line}\n", ""))
                self.assertEqual(os.listdir(self.tmp), [])

    def test_help_of_each_command_comes_in_place_of_its_run(self):
        usage = run("--help")
        self.assertEqual((usage.returncode, usage.stderr), (0, ""))
        self.assertEqual(run("-h").stdout, usage.stdout)
        bare = run()
        self.assertEqual((bare.returncode, bare.stdout, bare.stderr), (2, "", usage.stdout))
        for args, head in ((("render", "--help"), "usage: quorvane render "),
                           (("render", "--size", "2x2", "-h", "--png"), "usage: quorvane render "),
                           (("music", "--dump", "--help"), "usage: quorvane music "),
                           (("video", "--help"), "usage: quorvane video "),
                           (("settings", "-h"), "usage: quorvane settings "),
                           (("splash", "--help"), "usage: quorvane splash "),
                           (("palettes", "--help"), "usage: quorvane palettes build "),
                           (("palettes", "show", "-h"), "usage: quorvane palettes show ")):
            with self.subTest(args=args):
                result = run(*args, cwd=self.tmp)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertTrue(result.stdout.startswith(head), result.stdout)
                self.assertIn("\n  -h, --help ", result.stdout)
                # Every option the usage names for the command has its line.
                synopsis = result.stdout.split("\n\n")[0]
                options = {word.strip("[]()") for word in synopsis.split()
                           if word.startswith(("[-", "(-", "-"))}
                self.assertTrue(options, synopsis)
                for option in options:
                    self.assertIn("\n  " + option, result.stdout)
                self.assertEqual(os.listdir(self.tmp), [])

    def test_cycling_by_any_count_is_one_step_of_the_count_mod_256(self):
        common = ("--size", "9x7", "--palettes", PALETTES)
        plain = self.render_bytes(*common, "--indices")
        for k, shift in (("1000", 1000 % 256), ("-1000", -1000 % 256), ("-255", 1),
                         ("9223372036854775807", 255), ("-9223372036854775808", 0)):
            with self.subTest(k=k):
                self.assertEqual(self.render_bytes(*common, "--cycle", k, "--indices"),
                                 bytes((x + shift) % 256 for x in plain))
                self.assertEqual(self.render_bytes(*common, "--cycle", k, "--pixels"),
                                 self.render_bytes(*common, "--cycle", str(shift), "--pixels"))
        # A whole number of turns leaves even the anti-aliased picture as it is.
        smooth = self.render_bytes(*common, "--antialias", "--pixels")
        self.assertEqual(self.render_bytes(*common, "--antialias", "--cycle", "-512", "--pixels"),
                         smooth)

    def test_big_renders_hold_only_their_pictures(self):
        # 4096 x 4096: 16 MiB of indices and 64 MiB of pixels. A copy of the
        # pixels (a recorded upload, a byte buffer for the file) would add 64 MiB.
        base = peak_memory("render", "--size", "1x1", "--indices", self.path("tiny"))
        pictures = 4096 * 4096 * 5
        for kind in ("--indices", "--pixels"):
            with self.subTest(kind=kind):
                peak = peak_memory("render", "--size", "4096x4096", kind, self.path("big"))
                self.assertLess(peak - base, pictures * 1.25, (peak, base))

    def test_palette_builds_stop_at_the_count_that_show_reads(self):
        source = self.path("many.txt")
        for count in (2048, 2049):
            with open(source, "w") as f:
                f.write("".join(f"P{i}: 0 #{i:06x}\n" for i in range(count)))
            out = self.path(f"{count}.bin")
            result = run("palettes", "build", source, "-o", out)
            if count == 2049:
                self.assert_one_line_failure(result, "many.txt:2049", "at most 2048")
                self.assertFalse(os.path.exists(out))
                continue
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(os.path.getsize(out), 4 + 1024 * count)
            result = run("palettes", "show", out, "--png", self.path("sheet.png"))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(png_size(self.path("sheet.png")), (256, 16 * count))

    def test_an_index_the_count_rules_out_gives_the_grey_ramp_however_far(self):
        grey = self.render_bytes("--size", "4x4", "--palettes", self.path("absent.bin"),
                                 "--ini", self.path("absent.ini"), "--pixels")
        ini = self.path("far.ini")
        with open(ini, "w") as f:
            f.write("[Tessivar]\nPalette Index=65535\n")
        out = self.path("far.px")
        # Counts 0, 5 and -1, then zeros without end: far more than 64 MiB.
        for count in ("\\0\\0\\0\\0", "\\5\\0\\0\\0", "\\377\\377\\377\\377"):
            with self.subTest(count=count):
                result = run_fed("{ printf '" + count + "'; cat /dev/zero; }", "render", "--ini",
                                 ini, "--palettes", "/dev/stdin", "--size", "4x4", "--pixels", out)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), grey)


def render_rows():
    """A render stopped part way, by a signal it catches or by a kill: the old
    file stays as it was and nothing is left beside it."""
    # Long enough on one thread that the signal comes while it renders.
    big = ["--palettes", os.path.abspath(PALETTES), "--size", "8000x8000", "--threads", "1"]
    old = {"old.out": content("old")}
    rows = []
    for name, output in (("SIGINT", "--png"), ("SIGTERM", "--pixels"), ("SIGTERM", "--png"),
                         ("SIGINT", "--indices")):
        number = SIGNALS[name]
        rows.append(Row(f"{name} while rendering {output}", [*big, output, "old.out"], 1,
                        f"stopped by signal {number}; nothing written$", files=dict(old),
                        after=[same("old.out")], signal=number))
    rows.append(Row("SIGINT while rendering a new file",
                    [*big[:3], "4000x4000", *big[4:], "--antialias", "--png", "new.png"],
                    1, f"stopped by signal {SIGNALS['SIGINT']}; nothing written$",
                    signal=SIGNALS["SIGINT"]))
    rows.append(Row("SIGKILL while rendering --pixels", [*big, "--pixels", "old.out"],
                    -SIGNALS["SIGKILL"], "", files=dict(old), after=[same("old.out")],
                    signal=SIGNALS["SIGKILL"]))
    return rows


class HostileRenderTest(unittest.TestCase):
    def test_a_stopped_render_leaves_the_old_file_and_no_trace(self):
        HostileTable(self, os.path.abspath(TOOL), "render").check(render_rows(), "")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
