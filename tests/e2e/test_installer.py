"""The Windows installer under wine: a silent install into a fresh prefix puts
the saver where it runs from, makes a settings file the dialog can write and
sets the screen-saver choice when asked; the uninstaller takes back exactly
what was added, keeping a settings file the user changed unless told."""

import os
import subprocess
import time
import unittest

from dialog_support import CAPTION, Driver
from e2e_support import (NATIVE_DIR, WM_KEYDOWN, SaverTestCase, find_picture_shift,
                         read_palette)
from resource_ids import IDC_APPLY

SETUP = os.path.join(NATIVE_DIR, "..", "dist", "quorvane-setup.exe")
UNINSTALLER = "C:\\Program Files\\Quorvane\\uninstall.exe"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quorvane"
DESKTOP_KEY = "HKCU\\Control Panel\\Desktop"
WIDTH, HEIGHT = 320, 240
# Places wine itself writes to while programs run.
VOLATILE = ("users/root/Temp", "users/root/AppData/Local/Temp", "windows/temp")


class InstallerTest(SaverTestCase):
    screen = (WIDTH, HEIGHT)

    def setUp(self):
        if not os.path.exists(SETUP):
            self.fail(f"no installer at {SETUP}: make dist")
        # A fresh machine: no saver, no palettes, no settings.
        for path in (self.wine.palette_file, self.wine.settings_path):
            if os.path.exists(path):
                os.remove(path)

    def tearDown(self):
        super().tearDown()
        self.run_uninstaller("/S", "/REMOVESETTINGS")

    # -- places and states

    def installed(self, name):
        return os.path.join(self.wine.windows_dir, "system32", name)

    def files(self):
        root = os.path.join(self.wine.prefix, "drive_c")
        found = set()
        for directory, _, names in os.walk(root):
            relative = os.path.relpath(directory, root)
            if relative.startswith(VOLATILE):
                continue
            found.update(os.path.join(relative, name) for name in names)
            found.add(relative + "/")
        return found

    def registry(self, key, value=None):
        arguments = ["reg", "query", key] + (["/v", value] if value else [])
        result = self.wine.run(arguments)
        return result.stdout if result.returncode == 0 else None

    def saver_choice(self):
        answer = self.registry(DESKTOP_KEY, "SCRNSAVE.EXE")
        return answer and answer.split("REG_SZ")[1].strip()

    # -- running the installers

    def run_setup(self, *options):
        result = self.wine.run([SETUP, "/S", *options], timeout=120)
        self.assertEqual(result.returncode, 0)

    def run_uninstaller(self, *options):
        if not os.path.exists(os.path.join(self.wine.prefix, "drive_c", "Program Files",
                                           "Quorvane", "uninstall.exe")):
            return
        self.wine.run([UNINSTALLER, *options], timeout=120)
        # The uninstaller runs on from a copy of itself and returns at once;
        # its last step removes the folder.
        folder = os.path.join(self.wine.prefix, "drive_c", "Program Files", "Quorvane")
        self.wait_until(lambda: not os.path.exists(folder), timeout=30,
                        message="the uninstaller to finish")
        time.sleep(0.5)

    # -- tests

    def test_install_run_configure_and_uninstall_leave_the_prefix_as_it_was(self):
        files_before = self.files()
        choice_before = self.saver_choice()
        self.run_setup()
        for name in ("quorvane.scr", "palettes.bin"):
            self.assertTrue(os.path.exists(self.installed(name)), name)
        with open(self.wine.settings_path, newline="") as ini:
            self.assertTrue(ini.read().startswith("[Tessivar]\r\nRedraw Speed=10\r\n"))
        self.assertEqual(self.saver_choice(), "C:\\windows\\System32\\quorvane.scr")
        entry = self.registry(UNINSTALL_KEY)
        self.assertIn("Quorvane Screen Saver", entry)
        self.assertIn("uninstall.exe\" /S", entry)

        # The saver runs from where it was installed, with the installed palettes.
        saver = self.wine.start([self.installed_path("quorvane.scr"), "/s"])
        hwnd, _ = self.wine.wait_saver_window()
        palettes = self.installed("palettes.bin")
        self.wait_until(lambda: find_picture_shift(self.display.screenshot(), WIDTH, HEIGHT,
                                                   palettes, read_palette(palettes)) is not None,
                        timeout=20, message="the saver's picture")
        self.wine.driver("send", hwnd, WM_KEYDOWN, 0x41, 0)
        self.assertEqual(self.wait_exit(saver), 0)

        # The dialog of the installed saver saves into the settings file the installer made.
        self.apply_in_dialog()
        with open(self.wine.settings_path) as ini:
            self.assertIn("Mute=1", ini.read())

        self.run_uninstaller("/S", "/REMOVESETTINGS")
        self.assertEqual(self.files() - files_before, set(), "left behind")
        self.assertEqual(files_before - self.files(), set(), "removed")
        self.assertIsNone(self.registry(UNINSTALL_KEY))
        self.assertEqual(self.saver_choice(), choice_before)

    def test_the_screen_saver_choice_only_when_asked(self):
        self.run_setup("/SAVER=0")
        self.assertIsNone(self.saver_choice())
        self.assertTrue(os.path.exists(self.installed("quorvane.scr")))

    def test_settings_the_user_changed_stay_unless_asked(self):
        cases = [("unchanged", False, (), False),
                 ("changed", True, (), True),
                 ("changed, removal asked", True, ("/REMOVESETTINGS",), False)]
        for name, change, options, kept in cases:
            with self.subTest(case=name):
                self.run_setup()
                if change:
                    with open(self.wine.settings_path, "a", newline="") as ini:
                        ini.write("Palette Index=3\r\n")
                self.run_uninstaller("/S", *options)
                self.assertEqual(os.path.exists(self.wine.settings_path), kept)
                if os.path.exists(self.wine.settings_path):
                    os.remove(self.wine.settings_path)

    def test_a_settings_file_that_was_there_is_never_touched(self):
        original = "[Tessivar]\r\nRedraw Speed=3\r\n"
        with open(self.wine.settings_path, "w", newline="") as ini:
            ini.write(original)
        self.run_setup()
        self.run_uninstaller("/S", "/REMOVESETTINGS")
        with open(self.wine.settings_path, newline="") as ini:
            self.assertEqual(ini.read(), original)

    def test_the_module_tells_its_name_version_icons_and_dpi_awareness(self):
        result = self.wine.run([self.wine.program("saver_driver.exe"), "module-info",
                                self.wine.windows_path("quorvane.scr")])
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.splitlines()
        self.assertIn("version ProductName Quorvane", lines)
        # The one version, which the tool reports too.
        version = subprocess.run([os.path.join(NATIVE_DIR, "quorvane"), "--version"],
                                 capture_output=True, text=True, check=True).stdout.split()[1]
        self.assertIn(f"version ProductVersion {version}.0", lines)
        self.assertIn(f"manifest-version {version}.0", lines)
        icons = sorted(int(line.split()[1]) for line in lines if line.startswith("icon "))
        self.assertEqual(icons, [16, 20, 24, 32, 40, 48, 64, 96, 128, 256])
        self.assertIn("manifest 1", lines)
        self.assertIn("dpi-aware 1", lines)

    # -- helpers

    def installed_path(self, name):
        return "C:\\windows\\system32\\" + name

    def apply_in_dialog(self):
        driver = Driver(self.wine)
        self.addCleanup(driver.close)
        process = self.wine.start([self.installed_path("quorvane.scr"), "/c"])
        # wine has no MIDI output: the box comes first.
        found = driver.wait_window("#32770", "MIDI ERROR", 20000)
        self.assertIsNotNone(found)
        driver.box_ok(found[0])
        dialog = driver.wait_window("#32770", CAPTION, 20000)
        self.assertIsNotNone(dialog)
        self.wait_until(lambda: driver.visible(dialog[0], 0), message="the dialog")
        self.assertNotIn("blocked", driver.click(dialog[0], IDC_APPLY))
        self.assertEqual(process.wait(timeout=20), 0)


if __name__ == "__main__":
    unittest.main()
