"""The Debian package: scripts/deb.sh builds it, lintian reports nothing, it
holds the files it should, and its Depends name the synthesizer's library and
a General MIDI soundfont.

Environment: QUORVANE_SOURCE_DIR (the checkout). The package's Release build
tree (build/deb-build) is reused from run to run.
"""

import gzip
import os
import re
import shutil
import subprocess
import unittest

SOURCE_DIR = os.environ.get("QUORVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
OUT_DIR = os.path.join(SOURCE_DIR, "build", "deb")

TOOL_FILES = [
    "./usr/bin/quorvane",
    "./usr/libexec/quorvane/quorvane-media",
    "./usr/share/quorvane/palettes.bin",
    "./usr/share/man/man1/quorvane.1.gz",
    "./usr/share/doc/quorvane/copyright",
    "./usr/share/doc/quorvane/changelog.gz",
]
SAVER_FILES = [
    "./usr/bin/quorvane-saver",
    "./usr/libexec/xscreensaver/quorvane-saver",
    "./usr/libexec/xscreensaver/quorvane",
    "./usr/share/xscreensaver/config/quorvane-saver.xml",
    "./usr/share/man/man6/quorvane-saver.6.gz",
]
NEEDED = ["dpkg-deb", "dpkg-shlibdeps", "lintian", "cmake", "strip"]


@unittest.skipUnless(all(shutil.which(tool) for tool in NEEDED),
                     "needs " + ", ".join(NEEDED))
class DebPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        result = subprocess.run(["bash", os.path.join(SOURCE_DIR, "scripts", "deb.sh")],
                                capture_output=True, text=True, timeout=3000)
        if result.returncode != 0:
            raise AssertionError("deb.sh failed:\n" + result.stdout + result.stderr)
        cls.script_errors = result.stderr
        built = re.search(r"^deb: (\S+\.deb)$", result.stdout, re.M)
        assert built, result.stdout
        cls.deb = built.group(1)
        version = subprocess.run([os.path.join(SOURCE_DIR, "build", "deb-build", "quorvane"), "--version"],
                                 capture_output=True, text=True, check=True).stdout.split()[1]
        cls.version = version
        cls.contents = subprocess.run(["dpkg-deb", "-c", cls.deb], capture_output=True, text=True,
                                      check=True).stdout
        cls.paths = {line.split()[5] for line in cls.contents.splitlines()}
        cls.saver_built = "./usr/bin/quorvane-saver" in cls.paths

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True, text=True,
                              check=True).stdout.strip()

    def test_the_file_is_named_by_the_one_version(self):
        self.assertEqual(os.path.basename(self.deb), f"quorvane_{self.version}_amd64.deb")
        self.assertEqual(self.field("Version"), self.version)
        self.assertEqual(os.path.dirname(self.deb), os.path.realpath(OUT_DIR))

    def test_lintian_reports_nothing(self):
        # At lintian's default level: no error and no warning.
        result = subprocess.run(["lintian", "--tag-display-limit", "0", self.deb],
                                capture_output=True, text=True, timeout=600)
        self.assertEqual(result.stdout, "")
        tags = [line for line in result.stderr.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(tags, [], result.stderr)

    def test_it_holds_the_programs_data_and_documents(self):
        for path in TOOL_FILES:
            self.assertIn(path, self.paths)
        if not self.saver_built:
            # The script names what it left out rather than passing it over.
            self.assertIn("quorvane-saver", self.script_errors)
            for path in SAVER_FILES:
                self.assertNotIn(path, self.paths)
            self.skipTest("quorvane-saver is not built yet: its files are left out")
        for path in SAVER_FILES:
            self.assertIn(path, self.paths)
        # The hack by its name, and by the name older hack lists give it.
        for name in ("quorvane-saver", "quorvane"):
            hack = [line for line in self.contents.splitlines()
                    if line.split()[5] == "./usr/libexec/xscreensaver/" + name][0]
            self.assertTrue(hack.startswith("l"), hack)
            self.assertTrue(hack.endswith("-> ../../bin/quorvane-saver"), hack)

    def test_files_are_owned_by_root_and_programs_stripped(self):
        for line in self.contents.splitlines():
            self.assertEqual(line.split()[1], "root/root", line)
        unpacked = os.path.join(OUT_DIR, "root", "usr", "bin")
        for name in os.listdir(unpacked):
            described = subprocess.run(["file", "-b", os.path.join(unpacked, name)],
                                       capture_output=True, text=True).stdout
            self.assertIn("stripped", described)
            self.assertNotIn("not stripped", described)

    def test_depends_name_the_synthesizer_and_a_soundfont(self):
        depends = [part.strip() for part in self.field("Depends").split(",")]
        self.assertTrue(any(part.startswith("libfluidsynth") for part in depends), depends)
        self.assertTrue(any(part.startswith("libc6") for part in depends), depends)
        self.assertIn("timgm6mb-soundfont | fluid-soundfont-gm", depends)
        self.assertEqual(self.field("Recommends"), "xscreensaver")

    def test_the_man_pages_are_compressed_reproducibly_and_carry_the_version(self):
        # gzip -n: no name and no time in the header, so the bytes follow the text alone.
        # Each page names the package's version, the project's one.
        version = self.field("Version")
        for page in ("usr/share/man/man1/quorvane.1.gz", "usr/share/man/man6/quorvane-saver.6.gz"):
            path = os.path.join(OUT_DIR, "root", page)
            if not os.path.exists(path):
                continue
            with open(path, "rb") as f:
                header = f.read(10)
            self.assertEqual(header[3] & 0x08, 0, page)
            self.assertEqual(header[4:8], b"\0\0\0\0", page)
            with gzip.open(path, "rt") as text:
                self.assertIn(f'"quorvane {version}"', text.readline(), page)


if __name__ == "__main__":
    unittest.main()
