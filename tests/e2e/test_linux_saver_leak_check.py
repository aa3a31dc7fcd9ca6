"""The sanitized Linux saver's leak check: a short run ends clean for root and
for a user who is not root, and a leak that comes from a library loaded and
closed while the saver runs is still reported, by that library's name, while
memory that such a library keeps in its own globals is not taken for a leak."""

import os
import re
import shutil
import subprocess
import tempfile
import textwrap
import unittest

from e2e_support import NATIVE_DIR, Display

SAVER = os.path.join(NATIVE_DIR, "quorvane-saver")
PALETTES = os.path.join(NATIVE_DIR, "palettes.bin")

# A library that keeps 32 bytes in a global of its own and loses 48.
LIBRARY = textwrap.dedent("""
    #include <stdlib.h>
    void* volatile kept;
    void* volatile lost;
    void keep_and_lose(void) {
      kept = malloc(32);
      lost = malloc(48);
      lost = 0;
    }
""")
# Preloaded into the saver: loads the library, calls it and closes it again,
# as SDL, Xlib and Mesa do with theirs.
OPENER = textwrap.dedent("""
    #include <dlfcn.h>
    #include <stdlib.h>
    __attribute__((constructor)) static void open_call_close(void) {
      void* library = dlopen(getenv("PROBE_LIBRARY"), RTLD_NOW);
      if (!library) abort();
      void (*keep_and_lose)(void) = (void (*)(void))dlsym(library, "keep_and_lose");
      if (!keep_and_lose) abort();
      keep_and_lose();
      dlclose(library);
    }
""")


def sanitizer_runtime():
    """The path of the AddressSanitizer runtime the saver links, or None."""
    if not os.path.exists(SAVER):
        return None
    result = subprocess.run(["ldd", SAVER], capture_output=True, text=True, timeout=60)
    found = re.search(r"libasan\.so\S* => (\S+)", result.stdout)
    return found.group(1) if found else None


def reachable_by(user, *paths):
    return all(subprocess.run(["test", "-r", path], user=user, timeout=30).returncode == 0
               for path in paths)


@unittest.skipUnless(sanitizer_runtime(), "needs the sanitized quorvane-saver")
@unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
class SaverLeakCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display()
        cls.directory = tempfile.mkdtemp(prefix="quorvane-leaks-")
        os.chmod(cls.directory, 0o755)  # readable by the other user too

    @classmethod
    def tearDownClass(cls):
        cls.display.close()
        shutil.rmtree(cls.directory, ignore_errors=True)

    def run_saver(self, user=None, preload=None, extra=None):
        env = {key: value for key, value in os.environ.items()
               if key not in ("DBUS_SESSION_BUS_ADDRESS", "LD_PRELOAD")}
        # No session bus: SDL then asks libdbus to find one, as on a bare machine.
        env.update(DISPLAY=self.display.name, HOME=self.directory,
                   XDG_CONFIG_HOME=self.directory, SDL_AUDIODRIVER="dummy", **(extra or {}))
        if preload:
            env["LD_PRELOAD"] = preload
        return subprocess.run([SAVER, "--palettes", PALETTES, "--window", "--mute",
                               "--seconds", "0.3"], env=env, user=user, capture_output=True,
                              text=True, timeout=120)

    def test_a_short_run_ends_clean_for_each_user(self):
        users = [None]
        if os.geteuid() == 0 and reachable_by("nobody", SAVER, PALETTES):
            users.append("nobody")  # a user's own way to the GL driver
        for user in users:
            with self.subTest(user=user or "the one running the tests"):
                result = self.run_saver(user=user)
                self.assertEqual((result.returncode, result.stderr), (0, ""))

    @unittest.skipUnless(shutil.which("cc"), "needs a C compiler")
    def test_a_closed_librarys_leak_is_reported_by_its_name(self):
        library = os.path.join(self.directory, "libquorvane-probe.so")
        opener = os.path.join(self.directory, "libquorvane-opener.so")
        for source, output in ((LIBRARY, library), (OPENER, opener)):
            subprocess.run(["cc", "-shared", "-fPIC", "-fno-omit-frame-pointer", "-o", output,
                            "-x", "c", "-"], input=source, text=True, check=True, timeout=120)
        result = self.run_saver(preload=f"{sanitizer_runtime()} {opener}",
                                extra={"PROBE_LIBRARY": library})
        self.assertNotEqual(result.returncode, 0, result.stderr)
        # Exactly the 48 lost bytes; the 32 the library still holds are no leak.
        self.assertIn("Direct leak of 48 byte(s) in 1 object(s)", result.stderr)
        self.assertIn("SUMMARY: AddressSanitizer: 48 byte(s) leaked in 1 allocation(s).",
                      result.stderr)
        frame = re.search(r"#1 0x[0-9a-f]+ .*", result.stderr)
        self.assertIsNotNone(frame, result.stderr)
        self.assertIn(f"({library}+0x", frame.group(0))


if __name__ == "__main__":
    unittest.main()
