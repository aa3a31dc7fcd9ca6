"""Shared helpers of the end-to-end tests under wine.

Each test gets its own X display (Xvfb) and its own copy of the wine prefix, so
tests run side by side; every wine call has a timeout, and closing a session
ends its wine server and display.

Environment: QUORVANE_NATIVE_DIR (native build tree: the quorvane tool,
palettes.bin), QUORVANE_WIN64_DIR (Windows build tree: quorvane.scr, the test
programs), QUORVANE_SOURCE_DIR, and QUORVANE_PREFIX (the prefix template; by
default build/wineprefix beside the native tree).
"""

import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
from collections import namedtuple

NATIVE_DIR = os.environ.get("QUORVANE_NATIVE_DIR", "")
WIN64_DIR = os.environ.get("QUORVANE_WIN64_DIR", "")
SOURCE_DIR = os.environ.get("QUORVANE_SOURCE_DIR", "")

# Messages the tests send.
WM_CLOSE = 0x0010
WM_TIMER = 0x0113
WM_KEYDOWN = 0x0100
WM_LBUTTONDOWN = 0x0201
WM_COMMAND = 0x0111
IDOK, IDCANCEL = 1, 2

# A message box as the driver reports it.
Box = namedtuple("Box", "hwnd caption text shown")


def prefix_template():
    return os.environ.get("QUORVANE_PREFIX") or os.path.join(NATIVE_DIR, "..", "wineprefix")


def win64_program(name):
    return os.path.join(WIN64_DIR, name)


def missing_prerequisites():
    """What the tests need and cannot find, or None."""
    needed = [
        os.path.join(NATIVE_DIR, "quorvane"),
        os.path.join(NATIVE_DIR, "palettes.bin"),
        win64_program("quorvane.scr"),
        win64_program("saver_driver.exe"),
        os.path.join(prefix_template(), "system.reg"),
    ]
    missing = [path for path in needed if not os.path.exists(path)]
    for tool in ("wine", "wineserver", "Xvfb", "import"):
        if shutil.which(tool) is None:
            missing.append(tool)
    return ", ".join(missing) or None


class Display:
    """A private Xvfb screen of width x height at 24 bits (or depth).

    With tcp, the server also listens on TCP, and remote_name reaches it there
    as a display on another machine is reached: the server cannot tell who the
    client is, so it refuses the client's shared memory. The server's host list
    still admits only this machine's own addresses."""

    def __init__(self, width=320, height=240, depth=24, tcp=False):
        self.width, self.height = width, height
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x{depth}",
             *(["-listen", "tcp"] if tcp else ["-nolisten", "tcp"]), "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()
        self.remote_name = "127.0.0.1" + self.name if tcp else None

    def screenshot(self):
        """The whole screen as top-down RGB bytes."""
        result = subprocess.run(
            ["import", "-display", self.name, "-window", "root", "-depth", "8", "rgb:-"],
            capture_output=True, timeout=30, check=True)
        expected = self.width * self.height * 3
        if len(result.stdout) != expected:
            raise RuntimeError(f"screenshot has {len(result.stdout)} bytes, not {expected}")
        return result.stdout

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


class WineSession:
    """A private copy of the prefix on a display, with the programs in C:\\quorvane."""

    def __init__(self, display, extra_env=None):
        self.display = display
        self.directory = tempfile.mkdtemp(prefix="quorvane-e2e-")
        self.prefix = os.path.join(self.directory, "prefix")
        subprocess.run(["cp", "-a", prefix_template(), self.prefix], check=True, timeout=120)
        self.programs = os.path.join(self.prefix, "drive_c", "quorvane")
        os.makedirs(self.programs)
        for name in ("quorvane.scr", "saver_driver.exe", "saver_probe.exe", "dialog_probe.exe"):
            if os.path.exists(win64_program(name)):
                shutil.copy(win64_program(name), self.programs)
        self.started = []
        self.extra_env = dict(extra_env or {})
        # A server that stays up makes each program start in a fraction of a second.
        subprocess.run(["wineserver", "-p"], env=self.env(), timeout=30, check=True)

    # -- places

    @property
    def windows_dir(self):
        return os.path.join(self.prefix, "drive_c", "windows")

    @property
    def palette_file(self):
        return os.path.join(self.windows_dir, "system32", "palettes.bin")

    def program(self, name):
        return os.path.join(self.programs, name)

    def windows_path(self, name):
        return "C:\\quorvane\\" + name

    @property
    def settings_path(self):
        """qvrn.ini in the Windows directory, where the saver reads it."""
        return os.path.join(self.windows_dir, "qvrn.ini")

    def write_settings(self, values, section="Tessivar"):
        lines = [f"[{section}]"] + [f"{key}={value}" for key, value in values.items()]
        with open(self.settings_path, "w", newline="\r\n") as out:
            out.write("\n".join(lines) + "\n")

    def read_settings(self, section="Tessivar"):
        """The settings file as {key: text}; {} when there is none or no such section."""
        if not os.path.exists(self.settings_path):
            return {}
        values, current = {}, None
        with open(self.settings_path, encoding="latin-1") as ini:
            for raw in ini:
                line = raw.strip()
                if line.startswith("[") and line.endswith("]"):
                    current = line[1:-1]
                elif current == section and "=" in line:
                    key, _, value = line.partition("=")
                    values.setdefault(key.strip(), value.strip())
        return values

    def remove_settings(self):
        if os.path.exists(self.settings_path):
            os.remove(self.settings_path)

    def use_midi_recorder(self):
        """Puts the recording winmm.dll beside the programs; returns its log path."""
        shutil.copy(win64_program(os.path.join("winmm_recorder", "winmm.dll")), self.programs)
        log = os.path.join(self.directory, "midi.log")
        if os.path.exists(log):
            os.remove(log)
        self.extra_env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winmm=n"
        self.extra_env["QUORVANE_MIDI_LOG"] = log
        return log

    def set_registry(self, key, name, kind, data):
        """A registry value; the server restarts so that the next program reads it."""
        # A reg started while the last server is still going down can fail to reach
        # one; the write is the same each time, so it is tried again.
        for _ in range(3):
            result = self.run(["reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"])
            if result.returncode == 0:
                break
            time.sleep(1)
        else:
            raise RuntimeError(f"reg add {key} {name} failed ({result.returncode}): "
                               f"{result.stderr.strip()}")
        subprocess.run(["wineserver", "-k"], env=self.env(), timeout=60)
        subprocess.run(["wineserver", "-p"], env=self.env(), timeout=30, check=True)

    # -- running

    def env(self):
        env = dict(os.environ)
        env.update({"WINEPREFIX": self.prefix, "WINEDEBUG": "-all", "DISPLAY": self.display.name,
                    "WINEDLLOVERRIDES": "mscoree,mshtml="})
        env.update(self.extra_env)
        return env

    def run(self, args, timeout=60):
        # Output through files, not pipes: wine's helper processes (services, the desktop)
        # inherit the handles and would hold a pipe open long after the program ended.
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            result = subprocess.run(["wine"] + [str(a) for a in args], env=self.env(), stdout=out,
                                    stderr=err, stdin=subprocess.DEVNULL, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(result.args, result.returncode, out.read(),
                                               err.read())

    def start(self, args):
        process = subprocess.Popen(["wine"] + list(args), env=self.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(process)
        return process

    def start_saver(self, *arguments):
        return self.start([self.program("quorvane.scr")] + list(arguments))

    def driver(self, *arguments, timeout=60):
        """Runs the driver; returns (exit code, {first word: rest of line}) of its output."""
        result = self.run([self.program("saver_driver.exe")] + [str(a) for a in arguments],
                          timeout=timeout)
        lines = {}
        for line in result.stdout.splitlines():
            key, _, rest = line.strip().partition(" ")
            lines.setdefault(key, rest)
        return result.returncode, lines

    def wait_saver_window(self, title="Screen Saver", timeout_ms=20000):
        code, out = self.driver("wait-window", "WindowsScreenSaverClass", title, timeout_ms)
        if code != 0:
            raise AssertionError(f"no saver window '{title}' appeared")
        return parse_window(out["window"])

    def window_info(self, hwnd):
        return self.driver("info", hwnd)[1]

    def boxes(self, pid):
        result = self.run([self.program("saver_driver.exe"), "boxes", str(pid)], timeout=60)
        return [box[:3] for box in parse_boxes(result.stdout.splitlines())]

    def close(self):
        for process in self.started:
            if process.poll() is None:
                process.kill()
        subprocess.run(["wineserver", "-k"], env=self.env(), timeout=60)
        for process in self.started:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        shutil.rmtree(self.directory, ignore_errors=True)


_DRIVER_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}


def driver_text(field):
    """A text as the driver writes it (\\ \\n \\r \\t and \\xHH escaped) as it was."""
    return re.sub(r"\\(x[0-9a-fA-F]{2}|[nrt\\])",
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x"
                  else _DRIVER_ESCAPES[m.group(1)], field)


def parse_window(field):
    """The driver's "HWND pid PID" of a window it found as (hwnd, pid)."""
    hwnd, _, pid = field.partition(" pid ")
    return int(hwnd), int(pid)


def parse_boxes(lines):
    """The driver's "box HWND shown=S caption=C text=T" lines as Boxes."""
    boxes = []
    for line in lines:
        if line.startswith("box "):
            hwnd, shown, rest = line[4:].split(" ", 2)
            caption, _, text = rest.partition(" text=")
            boxes.append(Box(int(hwnd), driver_text(caption[len("caption="):]),
                             driver_text(text.strip()), shown == "shown=1"))
    return boxes


class WineDesk:
    """A display of its own with a private prefix on it, closed together."""

    def __init__(self, width, height, extra_env=None):
        self.display = Display(width, height)
        try:
            self.wine = WineSession(self.display, extra_env)
        except BaseException:
            self.display.close()
            raise

    def close(self):
        try:
            self.wine.close()
        finally:
            self.display.close()


class WineConsole:
    """The Windows build of the command-line tool under wine, beside the native
    one: a private copy of the prefix, one wine server for all runs, and a
    scratch directory both tools work in (relative paths resolve there)."""

    def __init__(self):
        for needed in (win64_program("quorvane.exe"), os.path.join(prefix_template(), "system.reg"),
                       os.path.join(NATIVE_DIR, "quorvane")):
            if not os.path.exists(needed):
                raise unittest.SkipTest("the Windows tool's tests need " + needed)
        if shutil.which("wine") is None or shutil.which("wineserver") is None:
            raise unittest.SkipTest("the Windows tool's tests need wine")
        self.directory = tempfile.mkdtemp(prefix="quorvane-console-")
        self.prefix = os.path.join(self.directory, "prefix")
        self.work = os.path.join(self.directory, "work")
        os.makedirs(self.work)
        subprocess.run(["cp", "-a", prefix_template(), self.prefix], check=True, timeout=120)
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all")
        self.env.pop("DISPLAY", None)  # a console program makes no window
        subprocess.run(["wineserver", "-p"], env=self.env, timeout=60, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, text):
        with open(self.path(name), "w", newline="") as out:
            out.write(text)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def _run(self, command, env, timeout):
        # Output through files, not pipes: the services wine starts with the first
        # program outlive it and would hold a pipe open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            result = subprocess.run(command, cwd=self.work, env=env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(command, result.returncode, out.read(), err.read())

    def windows(self, *arguments, timeout=120):
        """quorvane.exe under wine; stdout and stderr as bytes."""
        command = ["wine", os.path.abspath(win64_program("quorvane.exe")), *arguments]
        result = self._run(command, self.env, timeout)
        if result.returncode == 1 and not result.stderr:
            # The tool never fails without a line on stderr; a silent 1 is wine's
            # launcher failing to start it (seen once in many thousands of runs
            # while other wine programs started beside it). Once more, then as it is.
            result = self._run(command, self.env, timeout)
        return result

    def native(self, *arguments, timeout=120):
        """The native quorvane in the same directory."""
        return self._run([os.path.abspath(os.path.join(NATIVE_DIR, "quorvane")), *arguments], None,
                         timeout)

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        shutil.rmtree(self.directory, ignore_errors=True)


class ScratchTestCase(unittest.TestCase):
    """A test with a scratch directory of its own, gone after the test."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = self.dir.name

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.tmp, name)


class WaitingTestCase(unittest.TestCase):
    def wait_until(self, condition, timeout=10.0, message="condition"):
        """The first true value of condition(), polled until timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                self.fail(f"timed out waiting for {message}")
            time.sleep(0.05)


class DeskTestCase(WaitingTestCase):
    """One display and one prefix for the test class; a fresh copy per class."""

    screen = (320, 240)
    # What the skip reason names, and the tools the class needs beyond wine's.
    subject = "these tests"
    tools = ()

    @classmethod
    def session_env(cls):
        """Environment of every wine program of the class."""
        return {}

    @classmethod
    def setUpClass(cls):
        missing = [missing_prerequisites()] + [t for t in cls.tools if shutil.which(t) is None]
        missing = ", ".join(filter(None, missing))
        if missing:
            raise unittest.SkipTest(f"{cls.subject} need: {missing}")
        cls.desk = WineDesk(*cls.screen, cls.session_env())
        cls.display, cls.wine = cls.desk.display, cls.desk.wine

    @classmethod
    def tearDownClass(cls):
        cls.desk.close()

    def tearDown(self):
        # Whatever a test left running ends before the next one starts.
        for process in self.wine.started:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
        self.wine.started.clear()
        self.wine.remove_settings()

    def wait_exit(self, process, timeout=10.0, what="the saver"):
        """The program's exit code once it has ended."""
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.fail(f"{what} did not end")


class SaverTestCase(DeskTestCase):
    """The saver's own tests, on a small screen."""

    subject = "the saver tests"


# ---- The native tool's pictures ---------------------------------------------

def native_tool(*arguments):
    return subprocess.run([os.path.join(NATIVE_DIR, "quorvane")] + [str(a) for a in arguments],
                          capture_output=True, check=True, timeout=120)


def settings_file(directory, values, section="Tessivar"):
    path = os.path.join(directory, "render.ini")
    with open(path, "w") as out:
        out.write(f"[{section}]\n" + "".join(f"{k}={v}\n" for k, v in values.items()))
    return path


def pixels_to_rgb(data, width, height):
    """The tool's --pixels (rows bottom-up, bytes blue, green, red, fourth) as top-down RGB."""
    stride = width * 4
    rows = []
    for row in range(height - 1, -1, -1):
        line = data[row * stride:(row + 1) * stride]
        rgb = bytearray(width * 3)
        rgb[0::3] = line[2::4]
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(bytes(rgb))
    return b"".join(rows)


def decode_png(data):
    """A PNG of 8-bit samples as (width, height, colour type, top-down RGB), read
    with nothing but zlib, checking every chunk's CRC and the stream's end."""
    import zlib
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, chunks = 8, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, f"bad CRC in {kind}"
        chunks.append((kind, body))
        at += 12 + length
    assert chunks[0][0] == b"IHDR" and chunks[-1] == (b"IEND", b""), "chunks out of order"
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    assert depth == 8 and interlace == 0 and colour in (2, 3)
    inflater = zlib.decompressobj()
    raw = inflater.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    assert inflater.eof and not inflater.unused_data, "the image data does not end cleanly"
    size = 3 if colour == 2 else 1
    stride = width * size
    assert len(raw) == height * (stride + 1)
    rows, previous = [], bytearray(stride)
    for row in range(height):
        kind, line = raw[row * (stride + 1)], bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up, corner = previous[i], previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
            else:
                assert kind == 0, f"unknown filter {kind}"
        rows.append(bytes(line))
        previous = line
    if colour == 3:
        (plte,) = [body for kind, body in chunks if kind == b"PLTE"]
        rows = [b"".join(plte[3 * i:3 * i + 3] for i in line) for line in rows]
    return width, height, colour, b"".join(rows)


def rendered_rgb(width, height, palettes, ini=None, cycle=0, flags=()):
    """The tool's render of the saver's picture, as top-down RGB; flags are the
    tool's (--swapped, --antialias)."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "pixels")
        arguments = ["render", "--size", f"{width}x{height}", "--palettes", palettes,
                     "--cycle", cycle, *flags, "--pixels", out]
        if ini:
            arguments += ["--ini", ini]
        native_tool(*arguments)
        with open(out, "rb") as data:
            return pixels_to_rgb(data.read(), width, height)


def rendered_indices(width, height, ini=None):
    """The tool's index image, top-down."""
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "indices")
        arguments = ["render", "--size", f"{width}x{height}", "--indices", out]
        if ini:
            arguments += ["--ini", ini]
        native_tool(*arguments)
        with open(out, "rb") as data:
            raw = data.read()
    return b"".join(raw[row * width:(row + 1) * width] for row in range(height - 1, -1, -1))


def read_palette(path, index=0):
    """Palette `index` of a palette file as 256 (r, g, b); None when it has none."""
    try:
        with open(path, "rb") as data:
            raw = data.read()
    except OSError:
        return None
    if len(raw) < 4:
        return None
    (count,) = struct.unpack("<i", raw[:4])
    block = raw[4 + 1024 * index:4 + 1024 * (index + 1)]
    if not 0 <= index < count or len(block) < 1024:
        return None
    return [(block[4 * i + 2], block[4 * i + 1], block[4 * i]) for i in range(256)]


def grey_palette():
    return [(i, i, i) for i in range(256)]


def crop(rgb, screen_width, x, y, width, height):
    stride = screen_width * 3
    return b"".join(rgb[(y + row) * stride + x * 3:(y + row) * stride + (x + width) * 3]
                    for row in range(height))


def cycle_shifts(rgb, indices, palette, samples=400):
    """The cycling shifts k for which every sampled pixel is palette[(index + k) % 256]."""
    count = len(indices)
    step = max(1, count // samples)
    candidates = []
    for k in range(256):
        if all(rgb[3 * i:3 * i + 3] == bytes(palette[(indices[i] + k) % 256])
               for i in range(0, count, step)):
            candidates.append(k)
    return candidates


def find_picture_shift(rgb, width, height, palettes, palette, ini=None):
    """The shift k at which the tool's render with --cycle k equals rgb in every pixel; None
    when no shift does."""
    indices = rendered_indices(width, height, ini)
    for k in cycle_shifts(rgb, indices, palette):
        if rendered_rgb(width, height, palettes, ini, cycle=k) == rgb:
            return k
    return None
