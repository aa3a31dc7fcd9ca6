"""The native Linux saver under Xvfb: its picture on -root, -window-id and in
--window against the tool's render, the cycling direction and rate, the end on
input and on SIGTERM, and its music (a WAV file, no device, no soundfont);
one table of hostile command lines; 16-bit and 30-bit screens; a display
reached over TCP, whose server refuses shared memory."""

import ctypes
import os
import resource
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
                         read_palette, rendered_rgb, settings_file)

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
        # Played or written: no music is made, and an audio file there stays as it was.
        old = os.path.join(self.directory, "kept.wav")
        with open(old, "wb") as out:
            out.write(b"not to be replaced")
        for extra in ([], ["--audio-file", old]):
            with self.subTest(extra=extra):
                process = self.start("-root", "-sound", "--soundfont", "/nonexistent/gm.sf2",
                                     "--seconds", "1", *extra)
                code, err = self.finish(process)
                self.assertEqual(code, 0)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn("/nonexistent/gm.sf2", err)
                self.assertIn("silent", err)
                with open(old, "rb") as data:
                    self.assertEqual(data.read(), b"not to be replaced")

    def test_sigterm_while_playing_ends_with_0(self):
        process = self.start("-root", "-sound")
        time.sleep(2)
        self.assertIsNone(process.poll())
        self.assertEqual(self.terminate(process), "")


class BadValuesTest(LinuxSaverCase):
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


# Hostile command lines, one row each: what runs, what the saver must answer.
#   args      the command line; "{dir}" is the row's own directory, "{window}"
#             a foreign window of the row's `window` size, "{palettes}" the
#             built palettes, "{soundfont}" a copy of the soundfont in {dir}
#   status    the exit status
#   line      a part of the one line on standard error, or None for none
#   usage     the usage follows the line, as for an option the saver does not know
#   files     name in {dir} -> its state afterwards: "same" (as before the run),
#             "absent", or "wav" (a whole WAV: its header's sizes are the file's)
#   before    name in {dir} -> bytes it holds before the run
#   env       changes to the environment (None removes a variable)
#   signal    sent after `after` seconds; fsize: a file-size limit in bytes
# A run that does not end within a minute fails its row: an unusable command
# line must never become an endless run.
OLD = b"the old file, which must survive\n" * 100
SETTINGS = b"[Tessivar]\nRedraw Speed=5\n"
HOSTILE = [
    dict(args=["-root", "--seconds=1", "-speed=5"], status=0, line=None),
    dict(args=["-root", "--seconds", "2x"], status=1, line="option '--seconds': bad value '2x'"),
    dict(args=["-root", "--seconds", "0"], status=1, line="option '--seconds': bad value '0'"),
    dict(args=["-root", "--seconds", "-1"], status=1, line="option '--seconds': bad value '-1'"),
    dict(args=["-root", "--seconds", "nan"], status=1, line="option '--seconds': bad value 'nan'"),
    dict(args=["-root", "--seconds", "inf"], status=1, line="option '--seconds': bad value 'inf'"),
    dict(args=["-root", "--seconds"], status=1, line="option '--seconds' needs a value N"),
    dict(args=["-root", "-speed", "fast", "--seconds", "1"], status=1,
         line="option '-speed': bad value 'fast'"),
    dict(args=["-root", "-mute=yes", "--seconds", "1"], status=1,
         line="option '-mute' takes no value"),
    dict(args=["-root", "--audio-file", "--seconds", "2"], status=1,
         line="option '--audio-file' needs a value OUT.wav, not the option '--seconds'",
         files={"--seconds": "absent"}),
    dict(args=["-root", "--ini", "--seconds", "2"], status=1,
         line="option '--ini' needs a value FILE, not the option '--seconds'"),
    dict(args=["-root", "-sound", "--audio-file", "{dir}/a.wav", "--audio-file", "{dir}/b.wav",
               "--seconds", "1"], status=1, line="option '--audio-file' is given twice",
         files={"a.wav": "absent", "b.wav": "absent"}),
    dict(args=["-h"], status=0, line=None, stdout="Usage: quorvane-saver"),
    dict(args=["-no-such-option"], status=1, line="unknown option '-no-such-option'", usage=True),
    dict(args=["-root", "stray", "--seconds", "1"], status=1, line="unexpected argument 'stray'",
         usage=True),
    dict(args=["--seconds", "1"], env={"XSCREENSAVER_WINDOW": "garbage"}, status=1,
         line="XSCREENSAVER_WINDOW: 'garbage' is not a window id"),
    # An output that is one of the run's inputs.
    dict(args=["-root", "-sound", "--soundfont", "{soundfont}", "--audio-file", "{soundfont}",
               "--seconds", "1"], status=1, line="is the file of --soundfont",
         files={"gm.sf2": "same"}),
    dict(args=["-root", "-sound", "--ini", "{dir}/out.wav", "--audio-file", "{dir}/out.wav",
               "--seconds", "1"], before={"out.wav": SETTINGS}, status=1,
         line="is the file of --ini", files={"out.wav": "same"}),
    dict(args=["-sound", "--palettes", "{dir}/out.wav", "--audio-file", "{dir}/out.wav",
               "-root", "--seconds", "1"], before={"out.wav": b""}, copy_palettes="out.wav",
         status=1, line="is the file of --palettes", files={"out.wav": "same"}),
    # Failed writes: the system's reason, status 1, the old file whole.
    dict(args=["-root", "-sound", "--audio-file", "/dev/full", "--seconds", "1"], status=1,
         line="cannot write '/dev/full': No space left on device"),
    dict(args=["-root", "-sound", "--audio-file", "{dir}/old.wav", "--seconds", "3"],
         before={"old.wav": OLD}, fsize=65536, status=1,
         line="cannot write '{dir}/old.wav': File too large", files={"old.wav": "same"}),
    # Signals that end a run: a whole file, as on input.
    dict(args=["-root", "-sound", "--audio-file", "{dir}/hup.wav"], before={"hup.wav": OLD},
         signal=signal.SIGHUP, after=3, status=0, line=None, files={"hup.wav": "wav"}),
    dict(args=["-root", "-sound", "--audio-file", "{dir}/quit.wav"], signal=signal.SIGQUIT,
         after=3, status=0, line=None, files={"quit.wav": "wav"}),
    dict(args=["-root", "-sound", "--audio-file", "{dir}/usr1.wav"], signal=signal.SIGUSR1,
         after=3, status=0, line=None, files={"usr1.wav": "wav"}),
    # No display: one line of ours, none of the libraries', and no run unseen.
    dict(args=["--seconds", "5"], env={"DISPLAY": None, "WAYLAND_DISPLAY": None,
                                       "XDG_RUNTIME_DIR": None},
         status=1, line="cannot open the display: DISPLAY is not set"),
    dict(args=["--window", "--seconds", "5"], env={"DISPLAY": ":4999", "XDG_RUNTIME_DIR": None},
         status=1, line="cannot open the display ':4999'"),
    dict(args=["-sound", "--audio-file", "{dir}/old.wav", "--seconds", "5"],
         env={"DISPLAY": None, "WAYLAND_DISPLAY": None, "XDG_RUNTIME_DIR": None},
         before={"old.wav": OLD}, status=1, line="cannot open the display",
         files={"old.wav": "same"}),
    # No sound card: our one line, none of ALSA's.
    dict(args=["-root", "-sound", "--seconds", "1"],
         env={"SDL_AUDIODRIVER": "alsa", "ALSA_CARD": "no-such-card"}, status=0,
         line="no audio device"),
    # No HOME: never the settings file under the current directory (here a
    # directory, which could not be read).
    dict(args=["-root", "-mute", "--seconds", "1"], cwd_settings=True,
         env={"HOME": None, "XDG_CONFIG_HOME": None}, status=0, line=None),
    # A huge window: bounded memory, one line, and the run goes on.
    dict(args=["-window-id", "{window}", "-mute", "--seconds", "1"], window=(32767, 32767),
         status=0, line="the window (32767x32767) is larger than the saver draws",
         max_rss=1 << 30),
]


class HostileCommandLineTest(LinuxSaverCase):
    def test_each_row(self):
        # QUORVANE_HOSTILE_ROW=N runs row N alone (to try a row against another build).
        only = os.environ.get("QUORVANE_HOSTILE_ROW")
        for number, row in enumerate(HOSTILE):
            if only is not None and str(number) != only:
                continue
            with self.subTest(row=number, args=" ".join(row["args"])):
                self.check(row)

    def check(self, row):
        directory = tempfile.mkdtemp(dir=self.directory)
        values = {"dir": directory, "palettes": PALETTES,
                  "soundfont": os.path.join(directory, "gm.sf2")}
        if "{soundfont}" in " ".join(row["args"]):
            shutil.copyfile(os.path.realpath(SOUNDFONT), values["soundfont"])
        for name, data in row.get("before", {}).items():
            with open(os.path.join(directory, name), "wb") as out:
                out.write(data)
        if row.get("copy_palettes"):
            shutil.copyfile(PALETTES, os.path.join(directory, row["copy_palettes"]))
        if row.get("cwd_settings"):
            os.makedirs(os.path.join(directory, ".config", "quorvane", "qvrn.ini"))
        if row.get("window"):
            holder = subprocess.Popen([sys.executable, "-c", WINDOW_HOLDER, "0", "0",
                                       *map(str, row["window"])], env=self.env(),
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            self.started.append(holder)
            values["window"] = holder.stdout.readline().decode().strip()
        before = {name: self.content(directory, name) for name in row.get("files", {})}
        env = self.env()
        for key, value in row.get("env", {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        args = [a.format(**values) for a in row["args"]]
        if "--palettes" not in args:
            args = ["--palettes", PALETTES, *args]
        limit = row.get("fsize")

        def limits():
            if limit:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        usage_before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        process = subprocess.Popen([SAVER, *args], env=env, cwd=directory, preexec_fn=limits,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.started.append(process)
        if row.get("signal"):
            time.sleep(row["after"])
            self.assertIsNone(process.poll(), "ended before the signal")
            process.send_signal(row["signal"])
        try:
            out, err = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            self.fail("the saver did not end")
        out, err = out.decode(), err.decode()
        self.assertEqual(process.returncode, row["status"], err)
        lines = err.splitlines()
        if row["line"] is None:
            self.assertEqual(err, "")
        else:
            self.assertTrue(lines, "no line")
            self.assertIn(row["line"].format(**values), lines[0])
            self.assertTrue(lines[0].startswith("quorvane-saver: "), lines[0])
            if row.get("usage"):
                self.assertTrue(lines[1].startswith("Usage: quorvane-saver"), err)
            else:
                self.assertEqual(len(lines), 1, err)
        if row.get("stdout"):
            self.assertTrue(out.startswith(row["stdout"]), out)
        else:
            self.assertEqual(out, "")
        for name, state in row.get("files", {}).items():
            after = self.content(directory, name)
            if state == "same":
                self.assertEqual(after, before[name], name)
            elif state == "absent":
                self.assertIsNone(after, name)
            else:
                self.assertWholeWav(after, name)
        # No temporary file stays beside an output.
        self.assertEqual([n for n in os.listdir(directory) if n.endswith(".tmp")], [])
        if row.get("max_rss"):
            # Kilobytes; the largest child so far, which no earlier row comes near.
            peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
            self.assertLess(peak, row["max_rss"], f"peak {peak} bytes, {usage_before} KiB before")

    @staticmethod
    def content(directory, name):
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as data:
            return data.read()

    def assertWholeWav(self, data, name):
        self.assertIsNotNone(data, name)
        self.assertGreater(len(data), 44 + 44100 * 4, f"{name}: under a second of music")
        riff, = struct.unpack_from("<I", data, 4)
        size, = struct.unpack_from("<I", data, 40)
        self.assertEqual((data[:4], data[8:12], data[36:40]), (b"RIFF", b"WAVE", b"data"), name)
        self.assertEqual((riff, size), (len(data) - 8, len(data) - 44), name)
        self.assertEqual(size % 4, 0, name)


class DepthTest(LinuxSaverCase):
    """16-bit and 30-bit screens: the picture is converted to the visual, not refused."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.deep = {depth: Display(WIDTH, HEIGHT, depth) for depth in (16, 30)}

    @classmethod
    def tearDownClass(cls):
        for display in cls.deep.values():
            display.close()
        super().tearDownClass()

    def test_draws_on_16_and_30_bit_screens(self):
        # Each pixel is the rendered colour, rounded to the visual's bits.
        ini = self.ini({"Redraw Speed": NO_TICKS})
        wanted = rendered_rgb(WIDTH, HEIGHT, PALETTES, ini)
        for depth, display in self.deep.items():
            tolerance = 9 if depth == 16 else 1
            with self.subTest(depth=depth):
                process = self.start("-root", ini=ini, env=self.env(DISPLAY=display.name))

                def drawn():
                    self.assertIsNone(process.poll(), "the saver ended early")
                    shot = display.screenshot()
                    return max(abs(a - b) for a, b in zip(shot, wanted)) <= tolerance
                self.wait_until(drawn, timeout=30, message=f"the picture at {depth} bits")
                self.assertEqual(self.terminate(process), "")


# Attaches a 0600 segment as the saver does and prints the X error it gets (0: none).
SHM_PROBE = textwrap.dedent("""
    import ctypes
    x, ext = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXext.so.6")
    libc = ctypes.CDLL(None)
    class Segment(ctypes.Structure):
        _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int),
                    ("shmaddr", ctypes.c_void_p), ("readOnly", ctypes.c_int)]
    class ErrorEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("resourceid", ctypes.c_ulong), ("serial", ctypes.c_ulong),
                    ("error_code", ctypes.c_ubyte), ("request_code", ctypes.c_ubyte),
                    ("minor_code", ctypes.c_ubyte)]
    codes = []
    handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ErrorEvent))(
        lambda display, event: codes.append(event.contents.error_code) or 0)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    ext.XShmQueryExtension.argtypes = [ctypes.c_void_p]
    ext.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.POINTER(Segment)]
    libc.shmat.restype = ctypes.c_void_p
    libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    display = x.XOpenDisplay(None)
    x.XSetErrorHandler(handler)
    assert ext.XShmQueryExtension(display), "no MIT-SHM"
    segment = Segment()
    segment.shmid = libc.shmget(0, 4096, 0o1000 | 0o600)  # IPC_PRIVATE, IPC_CREAT, 0600
    segment.shmaddr = libc.shmat(segment.shmid, None, 0)
    ext.XShmAttach(display, ctypes.byref(segment))
    x.XSync(display, 0)
    libc.shmctl(segment.shmid, 0, None)  # IPC_RMID
    print(codes[0] if codes else 0)
""")
BAD_ACCESS = 10


def shared_segments(pid):
    """The System V shared memory segments that process made, as (id, attachments)."""
    with open("/proc/sysvipc/shm") as table:
        rows = [line.split() for line in table.readlines()[1:]]
    # key shmid perms size cpid lpid nattch ...
    return [(int(row[1]), int(row[6])) for row in rows if int(row[4]) == pid]


class RemoteDisplayTest(LinuxSaverCase):
    """A display reached over TCP, as one on another machine: the server
    refuses the saver's shared memory, and the saver draws with plain images."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.remote = Display(WIDTH, HEIGHT, tcp=True)

    @classmethod
    def tearDownClass(cls):
        cls.remote.close()
        super().tearDownClass()

    def shm_error(self, display_name):
        result = subprocess.run([sys.executable, "-c", SHM_PROBE], capture_output=True, text=True,
                                env=self.env(DISPLAY=display_name), timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        return int(result.stdout)

    def test_the_server_refuses_shared_memory_over_tcp_only(self):
        # What the other tests stand on: the same server, reached two ways.
        self.assertEqual(self.shm_error(self.remote.remote_name), BAD_ACCESS)
        self.assertEqual(self.shm_error(self.remote.name), 0)

    def picture_on(self, display, process, ini):
        def shown():
            self.assertIsNone(process.poll(), "the saver ended early")
            shot = display.screenshot()
            shift = find_picture_shift(shot, WIDTH, HEIGHT, PALETTES, self.palette, ini)
            return shift is not None and (shift, shot)
        return self.wait_until(shown, timeout=30, message="the picture")

    def test_draws_the_picture_of_shared_memory_with_plain_images(self):
        ini = self.ini({"Redraw Speed": NO_TICKS, "Coloring Algorithm": 3,
                        "Mandebrot Constant": "-0.74543-0.11301i"})
        # A picture no other test draws, so that nothing left on a screen passes for it.
        shots = {}
        for name, display, env in (
                ("plain", self.remote, self.env(DISPLAY=self.remote.remote_name)),
                ("shared", self.display, self.env(DISPLAY=self.display.name))):
            with self.subTest(memory=name):
                process = self.start("-root", ini=ini, env=env)
                shift, shots[name] = self.picture_on(display, process, ini)
                self.assertEqual(shift, 0)
                segments = shared_segments(process.pid)
                if name == "shared":
                    # The control: the image lies in a segment both sides have attached.
                    self.assertEqual([count for _, count in segments], [2], segments)
                else:
                    # The refused segment is gone, not left behind in the system.
                    self.assertEqual(segments, [])
                self.assertEqual(self.terminate(process), "")
        self.assertEqual(shots.get("plain"), shots.get("shared"))

    def test_cycles_and_follows_a_window_with_plain_images(self):
        ini = self.ini({"Redraw Speed": 11})  # a step every 100 ms
        process = self.start("-root", ini=ini, env=self.env(DISPLAY=self.remote.remote_name))
        first, _ = self.picture_on(self.remote, process, ini)
        later = self.wait_until(lambda: (self.picture_on(self.remote, process, ini)[0] - first)
                                % 256 > 5, timeout=30, message="cycling steps")
        self.assertTrue(later)
        self.assertEqual(shared_segments(process.pid), [])
        self.assertEqual(self.terminate(process), "")
        # XScreenSaver's window, made and resized over TCP too: each new size
        # makes a new image, plain again.
        env = self.env(DISPLAY=self.remote.remote_name)
        holder = subprocess.Popen([sys.executable, "-c", WINDOW_HOLDER, "40", "30", "200", "150"],
                                  env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.started.append(holder)
        window = int(holder.stdout.readline())
        still = self.ini({"Redraw Speed": NO_TICKS})
        process = self.start("-window-id", str(window), ini=still, env=env)
        for width, height in ((200, 150), (120, 90)):
            if width == 120:
                subprocess.run(["xdotool", "windowsize", str(window), str(width), str(height)],
                               env=env, check=True, timeout=30)

            def drawn():
                self.assertIsNone(process.poll(), "the saver ended early")
                shot = crop(self.remote.screenshot(), WIDTH, 40, 30, width, height)
                return find_picture_shift(shot, width, height, PALETTES, self.palette,
                                          still) == 0
            self.wait_until(drawn, timeout=30, message=f"the {width}x{height} picture")
        self.assertEqual(shared_segments(process.pid), [])
        self.assertEqual(self.terminate(process), "")
        holder.stdin.close()
        holder.wait(timeout=10)


if __name__ == "__main__":
    unittest.main(verbosity=2)
