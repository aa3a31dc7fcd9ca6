"""The XScreenSaver config file: every option xscreensaver-settings can put on
the saver's command line is one the saver takes, with a value it accepts; the
palette menu is the palette file's; the hack's name opens the saver's man page.

Environment: QUORVANE_SOURCE_DIR (the checkout), QUORVANE_NATIVE_DIR (a build
tree: its quorvane-face-texts makes the configs of the checks; the config made
there from the built palettes.bin is checked too, and when it holds
quorvane-saver, the saver is asked to run each option).
"""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

SOURCE_DIR = os.environ.get("QUORVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
NATIVE_DIR = os.environ.get("QUORVANE_NATIVE_DIR", "")
TEMPLATE = os.path.join(SOURCE_DIR, "linux", "quorvane-saver.xml.in")
GENERATOR = os.path.join(NATIVE_DIR, "quorvane-face-texts") if NATIVE_DIR else ""
NAMES = os.path.join(SOURCE_DIR, "resources", "palettes.txt")
BUILT_CONFIG = os.path.join(NATIVE_DIR, "quorvane-saver.xml") if NATIVE_DIR else ""
BUILT_PALETTES = os.path.join(NATIVE_DIR, "palettes.bin") if NATIVE_DIR else ""
# The fixture palette file of the checks below: this many palettes.
PALETTE_COUNT = 5


def palette_file(path, count, blocks):
    with open(path, "wb") as out:
        out.write(struct.pack("<i", count) + bytes(1024 * blocks))


def make_config(palettes, directory):
    """The config as the build makes it from a palette file."""
    output = os.path.join(directory, "quorvane-saver.xml")
    subprocess.run([GENERATOR, "xscreensaver", TEMPLATE, palettes, NAMES, output],
                   check=True, capture_output=True, timeout=60)
    return output


def palettes_in(path):
    """The palettes a palette file holds: its count, of whole blocks only."""
    with open(path, "rb") as data:
        count, = struct.unpack("<i", data.read(4))
    return max(0, min(count, (os.path.getsize(path) - 4) // 1024))

# The saver's options: name -> the values it accepts (None: a switch).
INTEGER = re.compile(r"-?[0-9]+\Z")
SAVER_OPTIONS = {
    "-root": None,
    "-constant": re.compile(r"[-+]?[0-9.]+(e[-+]?[0-9]+)?[-+][0-9.]+(e[-+]?[0-9]+)?i\Z"),
    "-algorithm": range(0, 7),
    "-palette": range(0, PALETTE_COUNT),
    "-speed": range(1, 21),
    "-forward": None,
    "-backward": None,
    "-mute": None,
    "-no-mute": None,
    "-instrument": range(0, 128),
    "-tempo": range(130, 401),
    "-motion": range(0, 3),
    "-motion-speed": range(1, 21),
    "-fps": None,
}
ALGORITHMS = ["Escape Time", "Escape Angle", "Distance Estimation", "Curvature Estimation",
              "Statistic", "Gaussian Integers", "Finite Attractors"]
# What the string field's % stands for in the checks below.
SAMPLE_CONSTANT = "-0.74543-0.11301i"


def command_lines(root):
    """Every argument list one setting of the dialog can add, as xscreensaver-settings
    forms them: a number at its ends and default, each entry of a menu, the string."""
    lines = []
    for element in root.iter():
        if element.tag == "command":
            lines.append(element.get("arg").split())
        elif element.tag == "number":
            for value in {element.get("low"), element.get("high"), element.get("default")}:
                lines.append(element.get("arg").replace("%", value).split())
        elif element.tag == "string":
            lines.append(element.get("arg").replace("%", SAMPLE_CONSTANT).split())
        elif element.tag in ("option", "boolean"):
            for key in ("arg-set", "arg-unset"):
                if element.get(key):
                    lines.append(element.get(key).split())
    return lines


def options_of(line):
    """(name, value or None) pairs of one argument list, by the saver's table."""
    pairs = []
    words = iter(line)
    for word in words:
        if word not in SAVER_OPTIONS:
            pairs.append((word, None))
        elif SAVER_OPTIONS[word] is None:
            pairs.append((word, None))
        else:
            pairs.append((word, next(words, None)))
    return pairs


def accepts(name, value):
    rule = SAVER_OPTIONS.get(name, False)
    if rule is False:
        return False
    if rule is None:
        return value is None
    if value is None:
        return False
    if isinstance(rule, range):
        return bool(INTEGER.match(value)) and int(value) in rule
    return bool(rule.match(value))


def find_saver():
    for place in ("quorvane-saver", os.path.join("linux", "quorvane-saver")):
        path = os.path.join(NATIVE_DIR, place)
        if NATIVE_DIR and os.access(path, os.X_OK):
            return path
    return None


@unittest.skipUnless(GENERATOR and os.access(GENERATOR, os.X_OK),
                     "quorvane-face-texts is not built in this tree yet")
class XScreenSaverConfigTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        palettes = os.path.join(cls.scratch.name, "palettes.bin")
        palette_file(palettes, PALETTE_COUNT, PALETTE_COUNT)
        cls.config = make_config(palettes, cls.scratch.name)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def setUp(self):
        self.root = ET.parse(self.config).getroot()

    def test_the_hack_is_named_and_runs_on_the_root_window(self):
        self.assertEqual(self.root.tag, "screensaver")
        self.assertEqual(self.root.get("name"), "quorvane-saver")
        self.assertEqual(self.root.get("_label"), "Quorvane")
        self.assertEqual([c.get("arg") for c in self.root.iter("command")], ["-root"])

    def test_documentation_opens_the_savers_own_man_page(self):
        # xscreensaver-settings runs "man NAME" for the hack's program name.
        page = os.path.join(SOURCE_DIR, "linux", self.root.get("name") + ".6.in")
        with open(page) as text:
            self.assertTrue(text.readline().startswith(".TH QUORVANE\\-SAVER 6"), page)

    def test_as_the_stock_hacks_have_it(self):
        self.assertIsNotNone(self.root.find("xscreensaver-updater"))
        fps = self.root.find(".//boolean[@id='showfps']")
        self.assertEqual((fps.get("_label"), fps.get("arg-set")), ("Show frame rate", "-fps"))
        # The description is plain text: xscreensaver-settings escapes it itself.
        description = self.root.find("_description").text
        self.assertIn("z^2 + c", description)
        self.assertFalse(set("<>&") & set(description), description)

    def test_the_palette_menu_is_the_palette_files(self):
        # Exactly the palettes a file holds: its count, and only whole blocks.
        for count, blocks, offered in ((PALETTE_COUNT, PALETTE_COUNT, PALETTE_COUNT), (9, 3, 3),
                                       (2, 40, 2)):
            with self.subTest(count=count, blocks=blocks), tempfile.TemporaryDirectory() as scratch:
                palettes = os.path.join(scratch, "palettes.bin")
                palette_file(palettes, count, blocks)
                root = ET.parse(make_config(palettes, scratch)).getroot()
                menu = root.find(".//select[@id='palette']")
                self.assertEqual([o.get("arg-set") for o in menu][1:],
                                 [f"-palette {k}" for k in range(offered)])
                self.assertIsNone(menu[0].get("arg-set"))
        labels = [o.get("_label") for o in self.root.find(".//select[@id='palette']")]
        self.assertEqual(labels[:3], ["Palette from the settings file", "Palette 0: Aurora",
                                      "Palette 1: Ember"])

    @unittest.skipUnless(BUILT_CONFIG and os.path.exists(BUILT_CONFIG), "no config built yet")
    def test_the_built_config_offers_the_built_palettes(self):
        menu = ET.parse(BUILT_CONFIG).getroot().find(".//select[@id='palette']")
        self.assertEqual([o.get("arg-set") for o in menu][1:],
                         [f"-palette {k}" for k in range(palettes_in(BUILT_PALETTES))])

    def test_every_option_is_one_the_saver_takes_with_a_value_it_accepts(self):
        lines = command_lines(self.root)
        self.assertTrue(lines)
        for line in lines:
            for name, value in options_of(line):
                self.assertTrue(accepts(name, value), f"{name} {value!r} from {' '.join(line)}")

    def test_the_check_refuses_what_the_saver_does_not_take(self):
        for name, value in [("-colour", None), ("-speed", "0"), ("-speed", "21"),
                            ("-tempo", "129"), ("-algorithm", "7"),
                            ("-palette", str(PALETTE_COUNT)),
                            ("-instrument", "x"), ("-mute", "1"), ("-constant", "i")]:
            self.assertFalse(accepts(name, value), f"{name} {value!r}")

    def test_the_menus_and_ranges_are_the_settings_own(self):
        algorithm = self.root.find(".//select[@id='algorithm']")
        chosen = [(o.get("_label"), o.get("arg-set")) for o in algorithm if o.get("arg-set")]
        self.assertEqual(chosen, [(name, f"-algorithm {i}") for i, name in enumerate(ALGORITHMS)])
        ranges = {n.get("arg").split()[0]: (n.get("type"), n.get("_label"), int(n.get("low")),
                                           int(n.get("high")), int(n.get("default")))
                  for n in self.root.iter("number")}
        self.assertEqual(ranges, {
            "-speed": ("slider", "Redraw Speed", 1, 20, 10),
            "-tempo": ("slider", "Master Tempo", 130, 400, 250),
            "-instrument": ("spinbutton", "Instrument (General MIDI program)", 0, 127, 0),
            "-motion-speed": ("slider", "Motion Speed", 1, 20, 10),
        })
        produced = {word for line in command_lines(self.root) for word in line if word.startswith("-")
                    and not INTEGER.match(word) and word != SAMPLE_CONSTANT}
        self.assertEqual(produced, set(SAVER_OPTIONS))

    def test_a_menu_has_at_most_one_entry_without_an_option(self):
        # xscreensaver-settings shows that entry when the command line names none.
        for select in self.root.iter("select"):
            bare = [o.get("id") for o in select if not o.get("arg-set")]
            self.assertLessEqual(len(bare), 1, select.get("id"))


@unittest.skipUnless(find_saver(), "quorvane-saver is not built in this tree yet")
@unittest.skipUnless(BUILT_CONFIG and os.path.exists(BUILT_CONFIG), "no config built yet")
@unittest.skipUnless(shutil.which("Xvfb"), "no Xvfb")
class SaverTakesTheConfigOptionsTest(unittest.TestCase):
    """The built saver runs every argument list of the built config for no time at all."""

    @classmethod
    def setUpClass(cls):
        cls.saver = find_saver()
        cls.home = tempfile.TemporaryDirectory()
        cls.display = ":%d" % (200 + os.getpid() % 500)
        cls.xvfb = subprocess.Popen(["Xvfb", cls.display, "-screen", "0", "320x240x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait(timeout=10)
        cls.home.cleanup()

    def run_saver(self, arguments):
        env = dict(os.environ, DISPLAY=self.display, XDG_CONFIG_HOME=self.home.name,
                   SDL_AUDIODRIVER="dummy")
        # A short run: --seconds takes positive numbers only.
        return subprocess.run([self.saver, "--window", *arguments, "--seconds", "0.2",
                               "--palettes", BUILT_PALETTES], env=env,
                              capture_output=True, text=True, timeout=60)

    def test_each_argument_list_is_accepted(self):
        for line in command_lines(ET.parse(BUILT_CONFIG).getroot()):
            if line == ["-root"]:
                continue  # the root window belongs to the window manager here
            with self.subTest(line=line):
                result = self.run_saver(line)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn(line[0], result.stderr)

    def test_an_unknown_option_is_refused_with_the_usage(self):
        # The control for the test above, as the stock hacks do it: the usage, status 1.
        result = self.run_saver(["-no-such-option"])
        lines = result.stderr.splitlines()
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("-no-such-option", lines[0])
        self.assertTrue(lines[1].startswith("Usage: quorvane-saver"), result.stderr)

    def test_h_and_help_print_the_help(self):
        for option in ("-h", "--help", "-help"):
            with self.subTest(option=option):
                result = subprocess.run([self.saver, option], capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertTrue(result.stdout.startswith("Usage: quorvane-saver"), result.stdout)
                self.assertIn("-fps", result.stdout)


if __name__ == "__main__":
    unittest.main()
