"""Every colouring algorithm renders the same index image in the Windows build
of the tool (under wine, with the Windows C runtime) as in the native build,
and in the Windows build every instruction set's kernels (--isa) render the
same image as the scalar ones, byte for byte.

Escape Time, Statistic, Gaussian Integers and Finite Attractors use only
+, -, *, / and sqrt, which are exact IEEE operations on both sides, so their
pictures must agree byte for byte. Escape Angle, Distance Estimation and
Curvature Estimation call atan or log, which may differ in the last bit
between the two C runtimes; a last-bit difference can move a value across an
integer only where it sits on the edge, so those pictures may differ in a few
pixels, each by one step of the value."""
import sys
import unittest

from e2e_support import WineConsole

ALGORITHMS = {
    0: "Escape Time",
    1: "Escape Angle",
    2: "Distance Estimation",
    3: "Curvature Estimation",
    4: "Statistic",
    5: "Gaussian Integers",
    6: "Finite Attractors",
}
EXACT = {0, 4, 5, 6}
# Largest share of pixels an atan/log algorithm may differ in, each by one step.
# Measured under wine 8.0: no pixel differs, neither in these 29590 per
# algorithm nor in 1.2 million at 640x480. A real divergence (another rule,
# scan or constant) changes a large part of the picture, far above this.
MAX_DIFFERING_SHARE = 0.001

# (Mandebrot Constant, Julia Window, Cycle Offset)
SCENES = {
    "spirals": ("-0.8+0.156i", "-1.575-1.1i,+1.575+1.1i", 0),
    "zoomed": ("0.285+0.01i", "-0.4-0.3i,+0.2+0.1i", 77),
    "basilica": ("-1.0+0.0i", "-1.6-1.0i,+1.6+1.0i", -1),
    "circle": ("0.0+0.0i", "-2.0-2.0i,+2.0+2.0i", 300),
    "dendrite": ("0.0+1.0i", "-0.3-0.2i,+0.5+1.2i", 129),
}
SIZES = ("97x61", "1x1")


def settings_text(algorithm, scene):
    constant, window, offset = SCENES[scene]
    return ("[Tessivar]\r\nMandebrot Constant=%s\r\nJulia Window=%s\r\n"
            "Coloring Algorithm=%d\r\nCycle Offset=%d\r\n" % (constant, window, algorithm, offset))


def cyclic_distance(a, b):
    d = (a - b) % 256
    return min(d, 256 - d)


class AlgorithmsWindowsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.console = WineConsole()
        cls.addClassCleanup(cls.console.close)
        cls.native = {}
        cls.windows = {}
        for algorithm in ALGORITHMS:
            for scene in SCENES:
                name = "a%d_%s" % (algorithm, scene)
                cls.console.write(name + ".ini", settings_text(algorithm, scene))
                for size in SIZES:
                    key = (algorithm, scene, size)
                    cls.native[key] = cls.render(cls.console.native, name, size)
                    cls.windows[key] = cls.render(cls.console.windows, name, size)

    @classmethod
    def render(cls, tool, name, size):
        out = "%s.%s.idx" % (name, size)
        result = tool("render", "--ini", name + ".ini", "--size", size, "--indices", out)
        if result.returncode != 0:
            raise AssertionError("%s failed (%d): %s" % (
                name, result.returncode, result.stderr.decode(errors="replace")))
        return cls.console.read(out)

    def test_images_have_the_requested_size(self):
        for key, image in list(self.native.items()) + list(self.windows.items()):
            w, h = (int(v) for v in key[2].split("x"))
            self.assertEqual(len(image), w * h, key)

    def test_each_algorithm_draws_its_own_picture(self):
        # Agreement means nothing if both sides fell back to one routine.
        for scene in SCENES:
            pictures = {a: self.native[(a, scene, "97x61")] for a in ALGORITHMS}
            for a in ALGORITHMS:
                self.assertGreater(len(set(pictures[a])), 2, (ALGORITHMS[a], scene))
                for b in ALGORITHMS:
                    if a < b:
                        self.assertNotEqual(pictures[a], pictures[b],
                                            (ALGORITHMS[a], ALGORITHMS[b], scene))

    def test_windows_agrees_with_native(self):
        report = []
        for algorithm, label in ALGORITHMS.items():
            differing = 0
            total = 0
            for scene in SCENES:
                for size in SIZES:
                    key = (algorithm, scene, size)
                    native, windows = self.native[key], self.windows[key]
                    self.assertEqual(len(native), len(windows), key)
                    pixels = [i for i in range(len(native)) if native[i] != windows[i]]
                    total += len(native)
                    differing += len(pixels)
                    with self.subTest(algorithm=label, scene=scene, size=size):
                        if algorithm in EXACT:
                            self.assertEqual(pixels, [], "exact algorithm differs")
                        # A last-bit difference moves a value by one step at most.
                        for i in pixels:
                            self.assertEqual(cyclic_distance(native[i], windows[i]), 1,
                                             "pixel %d: %d vs %d" % (i, native[i], windows[i]))
            report.append("%-21s %4d of %d pixels differ" % (label, differing, total))
            with self.subTest(algorithm=label):
                self.assertLessEqual(differing, MAX_DIFFERING_SHARE * total)
        sys.stderr.write("\nWindows vs native:\n  " + "\n  ".join(report) + "\n")


# Widths with every remainder of every vector width (2, 4 and 8 lanes), each
# with another scene, and a single pixel.
KERNEL_SIZES = ["%dx3" % width for width in range(9, 17)] + ["1x1", "97x61"]
VECTOR_ISAS = ("sse2", "avx2", "avx512")


class KernelsWindowsTest(unittest.TestCase):
    """The Windows tool's vector kernels against its scalar ones, through --isa."""

    @classmethod
    def setUpClass(cls):
        cls.console = WineConsole()
        cls.addClassCleanup(cls.console.close)
        cls.isas = []
        for isa in VECTOR_ISAS:
            result = cls.console.windows("render", "--size", "1x1", "--isa", isa, "--indices",
                                         "probe.idx")
            if result.returncode == 0:
                cls.isas.append(isa)
            elif b"does not run" not in result.stderr:
                raise AssertionError("--isa %s failed: %s" % (isa, result.stderr.decode(errors="replace")))
        scenes = list(SCENES)
        cls.cases = []
        for algorithm in ALGORITHMS:
            for k, size in enumerate(KERNEL_SIZES):
                scene = scenes[(algorithm + k) % len(scenes)]
                name = "k%d_%s" % (algorithm, scene)
                cls.console.write(name + ".ini", settings_text(algorithm, scene))
                cls.cases.append((algorithm, scene, size, name))

    def render(self, name, size, isa):
        out = "%s.%s.%s.idx" % (name, size, isa)
        result = self.console.windows("render", "--ini", name + ".ini", "--size", size, "--isa", isa,
                                      "--indices", out)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        return self.console.read(out)

    def test_the_processor_runs_sse2_at_least(self):
        self.assertIn("sse2", self.isas)
        sys.stderr.write("\nWindows tool runs: scalar %s\n" % " ".join(self.isas))

    def test_every_kernel_matches_the_scalar_kernel(self):
        for algorithm, scene, size, name in self.cases:
            scalar = self.render(name, size, "scalar")
            w, h = (int(v) for v in size.split("x"))
            self.assertEqual(len(scalar), w * h)
            for isa in self.isas:
                with self.subTest(algorithm=ALGORITHMS[algorithm], scene=scene, size=size, isa=isa):
                    self.assertEqual(self.render(name, size, isa), scalar)


if __name__ == "__main__":
    unittest.main(verbosity=2)
