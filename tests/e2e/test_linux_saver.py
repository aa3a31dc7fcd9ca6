"""The native Linux saver under Xvfb: its picture on -root, -window-id and in
--window against the tool's render, the cycling direction and rate, the end on
input and on SIGTERM, and its music (a WAV file, no device, no soundfont)."""

import ctypes
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
import wave

from e2e_support import (NATIVE_DIR, Display, WaitingTestCase, crop, find_picture_shift,
                         read_palette, settings_file)

SAVER = os.path.join(NATIVE_DIR, "quorvane-saver")
PALETTES = os.path.join(NATIVE_DIR, "palettes.bin")
SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2"
WIDTH, HEIGHT = 320, 240
# A speed so low that no cycling step comes during a test (10 x 100021 ms).
NO_TICKS = -100000

# A window of our own on the display, for -window-id: made through libX11 in a
# child process that keeps its connection (and so the window) until stdin closes.
WINDOW_HOLDER = textwrap.dedent("""
    import ctypes, sys
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                      ctypes.c_ulong]
    x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    d = x.XOpenDisplay(None)
    left, top, w, h = map(int, sys.argv[1:5])
    window = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), left, top, w, h, 0, 0, 0)
    x.XMapWindow(d, window)
    x.XSync(d, 0)
    print(window, flush=True)
    sys.stdin.read()
""")


def missing():
    needed = [SAVER, PALETTES, os.path.join(NATIVE_DIR, "quorvane")]
    lacking = [path for path in needed if not os.path.exists(path)]
    lacking += [tool for tool in ("Xvfb", "import", "xdotool") if shutil.which(tool) is None]
    return ", ".join(lacking)


class LinuxSaverCase(WaitingTestCase):
    screen = (WIDTH, HEIGHT)

    @classmethod
    def setUpClass(cls):
        lacking = missing()
        if lacking:
            raise unittest.SkipTest("the Linux saver's tests need: " + lacking)
        cls.display = Display(*cls.screen)
        cls.directory = tempfile.mkdtemp(prefix="quorvane-linux-")
        cls.palette = read_palette(PALETTES)

    @classmethod
    def tearDownClass(cls):
        cls.display.close()
        shutil.rmtree(cls.directory, ignore_errors=True)

    def setUp(self):
        self.started = []

    def tearDown(self):
        for process in self.started:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)

    def env(self, **extra):
        env = dict(os.environ, DISPLAY=self.display.name,
                   XDG_CONFIG_HOME=os.path.join(self.directory, "config"))
        env.pop("XSCREENSAVER_WINDOW", None)
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        env.update(extra)
        return env

    def ini(self, values):
        return settings_file(self.directory, values)

    def start(self, *arguments, env=None, ini=None):
        command = [SAVER, "--palettes", PALETTES, *arguments]
        if ini:
            command += ["--ini", ini]
        process = subprocess.Popen(command, env=env or self.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.started.append(process)
        return process

    def finish(self, process, timeout=30):
        """Exit code and stderr text of a process that ends by itself."""
        try:
            _, err = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.fail("the saver did not end")
        return process.returncode, err.decode()

    def terminate(self, process):
        process.send_signal(signal.SIGTERM)
        code, err = self.finish(process)
        self.assertEqual(code, 0, err)
        return err

    def shift_in(self, x, y, width, height, ini):
        shot = crop(self.display.screenshot(), self.screen[0], x, y, width, height)
        return find_picture_shift(shot, width, height, PALETTES, self.palette, ini)

    def wait_for_picture(self, x, y, width, height, ini, process):
        def matches():
            self.assertIsNone(process.poll(), "the saver ended early")
            shift = self.shift_in(x, y, width, height, ini)
            return shift is not None and (shift,)
        return self.wait_until(matches, timeout=30, message=f"the {width}x{height} picture")[0]


class ForeignWindowTest(LinuxSaverCase):
    def test_root_shows_the_rendered_picture_and_sigterm_ends_with_0(self):
        ini = self.ini({"Redraw Speed": NO_TICKS, "Coloring Algorithm": 2,
                        "Mandebrot Constant": "-0.8+0.156i"})
        process = self.start("-root", ini=ini)
        self.assertEqual(self.wait_for_picture(0, 0, WIDTH, HEIGHT, ini, process), 0)
        self.assertEqual(self.terminate(process), "")

    def test_options_override_the_settings_file(self):
        ini = self.ini({"Redraw Speed": NO_TICKS, "Coloring Algorithm": 0})
        wanted = self.ini({"Redraw Speed": NO_TICKS, "Coloring Algorithm": 4,
                           "Mandebrot Constant": "0.285+0.01i"})
        process = self.start("-root", "-algorithm", "4", "-constant", "0.285+0.01i", ini=ini)
        self.wait_for_picture(0, 0, WIDTH, HEIGHT, wanted, process)
        self.terminate(process)

    def test_window_id_and_the_variable_draw_into_that_window_and_follow_its_size(self):
        ini = self.ini({"Redraw Speed": NO_TICKS})
        for how in ("option", "decimal", "variable"):
            with self.subTest(how=how):
                holder = subprocess.Popen([sys.executable, "-c", WINDOW_HOLDER, "40", "30", "200",
                                           "150"], env=self.env(), stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE)
                self.started.append(holder)
                window = int(holder.stdout.readline())
                if how == "variable":
                    process = self.start(env=self.env(XSCREENSAVER_WINDOW=hex(window)), ini=ini)
                else:
                    text = hex(window) if how == "option" else str(window)
                    process = self.start("-window-id", text, ini=ini)
                self.wait_for_picture(40, 30, 200, 150, ini, process)
                subprocess.run(["xdotool", "windowsize", str(window), "120", "90"],
                               env=self.env(), check=True, timeout=30)
                self.wait_for_picture(40, 30, 120, 90, ini, process)
                self.terminate(process)
                holder.stdin.close()
                holder.wait(timeout=10)

    def test_cycles_in_the_set_direction_at_the_set_speed(self):
        # Speed 11: a step every 100 ms.
        for direction, sign in (("-forward", 1), ("-backward", -1)):
            with self.subTest(direction=direction):
                ini = self.ini({"Redraw Speed": 1})
                process = self.start("-root", direction, "-speed", "11", ini=ini)
                self.wait_for_picture(0, 0, WIDTH, HEIGHT, ini, process)
                shots = []
                for _ in range(2):
                    before = time.monotonic()
                    shot = self.display.screenshot()
                    shots.append((before, time.monotonic(), shot))
                    time.sleep(1.5)
                self.terminate(process)
                wanted = self.ini({"Redraw Speed": 11})
                (b1, a1, s1), (b2, a2, s2) = shots[0], shots[1]
                k1 = find_picture_shift(s1, WIDTH, HEIGHT, PALETTES, self.palette, wanted)
                k2 = find_picture_shift(s2, WIDTH, HEIGHT, PALETTES, self.palette, wanted)
                self.assertIsNotNone(k1)
                self.assertIsNotNone(k2)
                steps = (sign * (k2 - k1)) % 256
                low, high = int((b2 - a1) / 0.1) - 2, int((a2 - b1) / 0.1) + 2
                self.assertTrue(low <= steps <= high, f"{steps} steps, wanted {low}..{high}")


class OwnWindowTest(LinuxSaverCase):
    screen = (800, 600)

    def window_of(self, process):
        def found():
            self.assertIsNone(process.poll(), "the saver ended early")
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Quorvane"],
                                    env=self.env(), capture_output=True, text=True, timeout=30)
            return result.stdout.split()
        return int(self.wait_until(found, timeout=30, message="the saver's window")[0])

    def geometry(self, window):
        result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)],
                                env=self.env(), capture_output=True, text=True, timeout=30,
                                check=True)
        values = dict(line.split("=") for line in result.stdout.split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def test_window_shows_the_picture_and_renders_again_on_resize(self):
        ini = self.ini({"Redraw Speed": NO_TICKS})
        process = self.start("--window", ini=ini)
        window = self.window_of(process)
        x, y, width, height = self.geometry(window)
        self.wait_for_picture(x, y, width, height, ini, process)
        subprocess.run(["xdotool", "windowsize", str(window), "300", "200"], env=self.env(),
                       check=True, timeout=30)
        self.wait_until(lambda: self.geometry(window)[2:] == (300, 200), timeout=10,
                        message="the new size")
        x, y, _, _ = self.geometry(window)
        self.wait_for_picture(x, y, 300, 200, ini, process)
        # Input does not end a window.
        subprocess.run(["xdotool", "mousemove", str(x + 10), str(y + 10), "click", "1", "key", "a"],
                       env=self.env(), check=True, timeout=30)
        time.sleep(1)
        self.assertIsNone(process.poll(), "the window closed on input")
        self.terminate(process)

    def full_screen(self):
        subprocess.run(["xdotool", "mousemove", "500", "400"], env=self.env(), check=True,
                       timeout=30)
        ini = self.ini({"Redraw Speed": NO_TICKS})
        process = self.start(ini=ini)
        self.wait_for_picture(0, 0, *self.screen, ini, process)
        return process

    def test_full_screen_shows_the_picture_and_ends_on_input(self):
        for name, action in (("key", ["key", "a"]), ("button", ["click", "1"])):
            with self.subTest(input=name):
                process = self.full_screen()
                subprocess.run(["xdotool", *action], env=self.env(), check=True, timeout=30)
                code, err = self.finish(process, timeout=10)
                self.assertEqual((code, err), (0, ""))

    def test_full_screen_ends_on_mouse_travel_beyond_4_pixels(self):
        process = self.full_screen()
        for x, y in ((502, 402), (496, 400), (500, 396), (501, 403)):
            subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=self.env(), check=True,
                           timeout=30)
        time.sleep(1)
        self.assertIsNone(process.poll(), "ended within 4 pixels")
        subprocess.run(["xdotool", "mousemove", "503", "402"], env=self.env(), check=True,
                       timeout=30)
        code, err = self.finish(process, timeout=10)
        self.assertEqual((code, err), (0, ""))


class MusicTest(LinuxSaverCase):
    def setUp(self):
        super().setUp()
        if not os.path.exists(SOUNDFONT):
            self.skipTest("no General MIDI soundfont at " + SOUNDFONT)

    def test_audio_file_holds_the_asked_length_with_sound_from_the_first_tick(self):
        # A view whose first column already sounds: the music starts at the first tick.
        out = os.path.join(self.directory, "music.wav")
        ini = self.ini({"Master Tempo": 200, "Julia Window": "-0.5-0.5i,0.5+0.5i",
                        "Mandebrot Constant": "-0.8+0.156i"})
        process = self.start("-root", "-no-mute", "--audio-file", out, "--seconds", "3", ini=ini)
        code, err = self.finish(process)
        self.assertEqual((code, err), (0, ""))
        samples = self.read_wav(out)
        self.assertEqual(len(samples), 2 * 3 * 44100)
        first = next((i for i, v in enumerate(samples) if v != 0), len(samples)) // 2
        self.assertLess(first, 200 * 44100 // 1000, "no sound in the first tick's interval")
        # The same music as the tool's 15 ticks of it, sample for sample.
        reference = os.path.join(self.directory, "reference.wav")
        subprocess.run([os.path.join(NATIVE_DIR, "quorvane"), "music", "--ini", ini, "--ticks",
                        "15", "--wav", reference], check=True, capture_output=True, timeout=120)
        self.assertEqual(samples, self.read_wav(reference)[:len(samples)])

    @staticmethod
    def read_wav(path):
        with wave.open(path) as wav:
            assert (wav.getnchannels(), wav.getsampwidth(), wav.getframerate()) == (2, 2, 44100)
            return struct.unpack(f"<{2 * wav.getnframes()}h", wav.readframes(wav.getnframes()))

    def test_muted_run_writes_no_audio(self):
        out = os.path.join(self.directory, "muted.wav")
        process = self.start("-root", "-mute", "--audio-file", out, "--seconds", "1")
        code, _ = self.finish(process)
        self.assertEqual(code, 0)
        self.assertFalse(os.path.exists(out))

    def test_no_audio_device_runs_on_silent_with_one_line(self):
        process = self.start("-root", "-sound", "--seconds", "2",
                             env=self.env(SDL_AUDIODRIVER="no-such-driver"))
        started = time.monotonic()
        code, err = self.finish(process)
        self.assertEqual(code, 0)
        self.assertGreater(time.monotonic() - started, 1.5, "it did not run on")
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("no audio device", err)

    def test_missing_soundfont_is_one_clear_line(self):
        process = self.start("-root", "-sound", "--soundfont", "/nonexistent/gm.sf2",
                             "--seconds", "1")
        code, err = self.finish(process)
        self.assertEqual(code, 0)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("/nonexistent/gm.sf2", err)
        self.assertIn("silent", err)

    def test_sigterm_while_playing_ends_with_0(self):
        process = self.start("-root", "-sound")
        time.sleep(2)
        self.assertIsNone(process.poll())
        self.assertEqual(self.terminate(process), "")


class BadValuesTest(LinuxSaverCase):
    def test_bad_values_give_one_line_each_and_the_run_goes_on(self):
        process = self.start("-root", "-algorithm", "99", "-speed", "fast", "--seconds", "1")
        code, err = self.finish(process)
        self.assertEqual(code, 0)
        lines = err.splitlines()
        self.assertEqual(len(lines), 2, err)
        self.assertIn("-algorithm", lines[0])
        self.assertIn("-speed", lines[1])

    def test_missing_palette_file_gives_the_grey_picture_and_one_line(self):
        ini = self.ini({"Redraw Speed": NO_TICKS})
        command = [SAVER, "-root", "--palettes", "/nonexistent/palettes.bin", "--ini", ini]
        process = subprocess.Popen(command, env=self.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.started.append(process)
        grey = [(i, i, i) for i in range(256)]
        self.wait_until(lambda: find_picture_shift(self.display.screenshot(), WIDTH, HEIGHT,
                                                   "/nonexistent/palettes.bin", grey, ini)
                        is not None, timeout=30, message="the grey picture")
        err = self.terminate(process)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("grey", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
