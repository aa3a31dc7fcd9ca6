"""The configuration dialog under wine, driven from one driver session.

A `Driver` keeps one `saver_driver session` process and returns parsed
answers; a `DialogTestCase` gives each test class its own display and prefix
and lets a test start `quorvane.scr /c` from a settings dict, act on the
controls, check them against a table of expectations, and read the settings
file the dialog wrote.
"""

import os
import select
import subprocess
import tempfile
import time
from collections import namedtuple
from decimal import Decimal

from e2e_support import (NATIVE_DIR, WM_CLOSE, DeskTestCase, crop, driver_text, parse_boxes,
                          parse_window, rendered_rgb, settings_file)
from resource_ids import IDC_APPLY, IDC_DISCARD, IDD_CONFIGURE

CAPTION = "Quorvane Screen Saver Setup"

# Notifications and requests the tests send.
BN_CLICKED = 0
CBN_SELCHANGE = 1
CBN_SELENDOK = 9
LBN_SELCHANGE = 1
SB_LINELEFT, SB_LINERIGHT, SB_PAGELEFT, SB_PAGERIGHT = 0, 1, 2, 3
SB_THUMBPOSITION, SB_THUMBTRACK, SB_LEFT, SB_RIGHT, SB_ENDSCROLL = 4, 5, 6, 7, 8
WM_MOUSEWHEEL = 0x020A

# The two pictures in the dialog's client area. The LargeView's width follows
# the client's (see large_view_width); its height is fixed.
SMALL_MAP = (9, 32, 266, 245)
LARGE_LEFT, LARGE_TOP, LARGE_HEIGHT = 270, 7, 549
# Under wine a dialog unit is 1.5 pixels high, so the progress bar (y 344)
# starts at client row 516 and covers the LargeView's rows below it.
UNCOVERED_BOTTOM = 516
RESTING_CAPTION = "Quorvane team, 2026"
JULIA_HOME = (-1.575, -1.1, 1.575, 1.1)  # reMin, imMin, reMax, imMax
PLANE_HOME = (-2.0, -1.0, 0.5, 1.0)

Control = namedtuple("Control", "hwnd id cls style exstyle rect text")
TemplateItem = namedtuple("TemplateItem", "id cls style exstyle x y cx cy text")
Font = namedtuple("Font", "points weight italic charset typeface")


def format_complex(re, im):
    """A complex number as the dialog writes it."""
    return f"{re:+.8f}{im:+.8f}i"


def exact_complex(re, im):
    """A complex number as settings text that reads back as exactly these doubles:
    the shortest round-trip digits, in fixed notation (the reader would take the
    sign of an exponent for the imaginary part)."""
    return "".join(format(Decimal(repr(float(v))), "+f") for v in (re, im)) + "i"


def window_text(window, exact=True):
    """A "Julia Window" value (reMin, imMin, reMax, imMax)."""
    write = exact_complex if exact else format_complex
    return write(window[0], window[1]) + "," + write(window[2], window[3])


def tool_picture(width, height, settings, *flags, cycle=0):
    """The tool's render of these settings with the shipped palettes, as top-down
    RGB; flags are the tool's (--swapped, --antialias)."""
    with tempfile.TemporaryDirectory() as scratch:
        return rendered_rgb(width, height, os.path.join(NATIVE_DIR, "palettes.bin"),
                            settings_file(scratch, settings), cycle, flags)


class DriverError(AssertionError):
    pass


class Answer:
    """One command's answer: its exit code and its "key rest" lines in order."""

    def __init__(self, command, code, lines):
        self.command, self.code, self.lines = command, code, lines

    def all(self, key):
        return [rest for k, rest in self.lines if k == key]

    def get(self, key, default=None):
        values = self.all(key)
        return values[0] if values else default

    def __getitem__(self, key):
        values = self.all(key)
        if not values:
            raise DriverError(f"no '{key}' in the answer to {self.command}: {self}")
        return values[0]

    def __contains__(self, key):
        return any(k == key for k, _ in self.lines)

    def __repr__(self):
        body = "; ".join(f"{k} {rest}" for k, rest in self.lines)
        return f"<{' '.join(self.command)} -> {self.code}: {body}>"


def quote(word):
    """A word of a session line: quoted when it holds spaces, quotes or backslashes."""
    word = str(word)
    if "\n" in word or "\r" in word:
        raise ValueError("a driver word cannot hold a line break")
    if word and not any(c in word for c in ' \t"\\'):
        return word
    return '"' + word.replace("\\", "\\\\").replace('"', '\\"') + '"'


def _field(text):
    """A field that is not last on its line ("-" stands for none)."""
    return "" if text == "-" else driver_text(text)


class Driver:
    """One `saver_driver session` in a wine session: a command a line, its answer
    read up to the "end CODE" line. Never read to the end of the pipe: wine's
    helper processes inherit it and keep it open. A driver that stops answering
    is ended and started afresh with the next command."""

    def __init__(self, wine):
        self.wine = wine
        self.process = None
        self.errors = None
        self.pending = b""

    def start(self):
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["wine", self.wine.program("saver_driver.exe"), "session"], env=self.wine.env(),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors)
        self.pending = b""

    def close(self):
        if self.process is None:
            return
        try:
            self.process.stdin.close()
            self.process.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait(timeout=10)
        self.process.stdout.close()
        self.errors.close()
        self.process = None

    def _error_tail(self):
        self.errors.seek(0)
        return self.errors.read()[-2000:].decode(errors="replace")

    def _fail(self, message):
        tail = self._error_tail()
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=10)
        self.process = None
        raise DriverError(f"{message}; driver stderr: {tail}")

    def _line(self, deadline, command):
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                self._fail(f"no answer to {' '.join(command)} in time")
            ready, _, _ = select.select([self.process.stdout], [], [], min(left, 0.2))
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                if not chunk:
                    self._fail(f"the driver closed its output during {' '.join(command)}")
                self.pending += chunk
            elif self.process.poll() is not None:
                self._fail(f"the driver ended ({self.process.returncode}) during "
                           f"{' '.join(command)}")
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8", errors="replace").rstrip("\r")

    def ask(self, *words, timeout=60):
        """Runs one command; returns its Answer whatever its code."""
        command = [str(w) for w in words]
        if self.process is None or self.process.poll() is not None:
            self.start()
        try:
            self.process.stdin.write((" ".join(quote(w) for w in command) + "\n").encode())
            self.process.stdin.flush()
        except OSError as error:
            self._fail(f"cannot send {' '.join(command)}: {error}")
        deadline = time.monotonic() + timeout
        lines = []
        while True:
            line = self._line(deadline, command)
            key, _, rest = line.partition(" ")
            if key == "end" and rest.lstrip("-").isdigit():
                return Answer(command, int(rest), lines)
            lines.append((key, rest))

    def must(self, *words, timeout=60):
        """Runs one command that has to succeed."""
        answer = self.ask(*words, timeout=timeout)
        if answer.code != 0:
            raise DriverError(f"driver command failed: {answer}")
        return answer

    # -- windows and boxes

    def wait_window(self, cls, title, timeout_ms, pid=0):
        """(hwnd, pid) of the first such top-level window, or None."""
        answer = self.ask("wait-window", cls, title, timeout_ms, pid,
                          timeout=timeout_ms / 1000 + 30)
        if answer.code != 0:
            return None
        return parse_window(answer["window"])

    def boxes(self, pid):
        answer = self.must("boxes", pid)
        return parse_boxes(f"box {rest}" for rest in answer.all("box"))

    def box_ok(self, hwnd):
        return self.must("box-ok", hwnd)

    # -- reading a dialog

    def controls(self, dlg):
        """Every child in tab order, rectangles in the dialog's client coordinates."""
        result = []
        for rest in self.must("controls", dlg).all("control"):
            hwnd, cid, cls, style, exstyle, left, top, right, bottom, text = rest.split(" ", 9)
            result.append(Control(int(hwnd), int(cid), _field(cls), int(style, 16),
                                  int(exstyle, 16),
                                  (int(left), int(top), int(right), int(bottom)),
                                  driver_text(text)))
        return result

    def text(self, dlg, cid):
        return driver_text(self.must("text", dlg, cid)["text"])

    def check(self, dlg, cid):
        return int(self.must("check", dlg, cid)["check"])

    def enabled(self, dlg, cid):
        return self.must("enabled", dlg, cid)["enabled"] == "1"

    def visible(self, dlg, cid):
        return self.must("visible", dlg, cid)["visible"] == "1"

    def scroll(self, dlg, cid):
        answer = self.must("scroll", dlg, cid)
        return {key: int(answer[key]) for key in ("pos", "min", "max", "page", "track")}

    def progress(self, dlg, cid):
        answer = self.must("progress", dlg, cid)
        return {key: int(answer[key]) for key in ("pos", "min", "max")}

    def combo(self, dlg, cid):
        """{count, cursel, items (texts in list order), edit (what the combo shows)}."""
        answer = self.must("combo", dlg, cid)
        items = [driver_text(rest.partition(" ")[2]) for rest in answer.all("item")]
        return {"count": int(answer["count"]), "cursel": int(answer["cursel"]), "items": items,
                "edit": driver_text(answer["edit"])}

    def list(self, dlg, cid):
        """{count, cursel, item_height, items: [(text, has item data)]}."""
        answer = self.must("list", dlg, cid)
        items = []
        for rest in answer.all("item"):
            _, data, text = rest.split(" ", 2)
            items.append((driver_text(text), data == "1"))
        return {"count": int(answer["count"]), "cursel": int(answer["cursel"]),
                "item_height": int(answer["item-height"]), "items": items}

    def focus(self, dlg):
        """{hwnd, id, cls of the focused window, control: the dialog's child holding it}."""
        answer = self.must("focus", dlg)
        return {"hwnd": int(answer["focus"]), "id": int(answer["id"]),
                "cls": _field(answer["class"]), "control": int(answer["control"]),
                "active": int(answer["active"])}

    def client_to_screen(self, dlg, x, y):
        return tuple(int(v) for v in self.must("client-to-screen", dlg, x, y)["point"].split())

    def client_width(self, dlg):
        return int(self.must("info", dlg)["client"].split()[2])

    def capture(self, dlg, x, y, width, height):
        """The dialog's client pixels of that rectangle as the screen shows them, top-down RGB."""
        name = "capture.rgb"
        path = self.wine.program(name)
        if os.path.exists(path):
            os.remove(path)
        self.must("capture", dlg, x, y, width, height, self.wine.windows_path(name))
        with open(path, "rb") as data:
            return data.read()

    # -- acting on a dialog; each answers {"result": n} or {"blocked": box hwnd}

    @staticmethod
    def _outcome(answer):
        if answer.code != 0:
            raise DriverError(f"driver command failed: {answer}")
        if "blocked" in answer:
            return {"blocked": int(answer["blocked"])}
        return {"result": int(answer["result"])}

    def command(self, dlg, cid, code):
        return self._outcome(self.ask("command", dlg, cid, code))

    def click(self, dlg, cid):
        return self._outcome(self.ask("click", dlg, cid))

    def setsel(self, dlg, cid, index):
        return int(self.must("setsel", dlg, cid, index)["result"])

    def hscroll(self, dlg, cid, code, pos=0):
        return self._outcome(self.ask("hscroll", dlg, cid, code, pos))

    def move(self, dlg, cid, x, y, width, height):
        return tuple(int(v) for v in self.must("move", dlg, cid, x, y, width, height)["rect"]
                     .split())

    # -- templates

    def template(self, scr, resource=IDD_CONFIGURE):
        """The extended dialog template as stored in the module: a dict with style,
        exstyle, x, y, cx, cy, menu, cls, font (a Font or None), caption, items."""
        answer = self.must("template", scr, resource)
        style, exstyle, x, y, cx, cy = answer["dialog"].split()
        font = None
        if "font" in answer:
            points, weight, italic, charset, typeface = answer["font"].split(" ", 4)
            font = Font(int(points), int(weight), int(italic), int(charset),
                        driver_text(typeface))
        items = []
        for rest in answer.all("item"):
            iid, cls, istyle, iexstyle, ix, iy, icx, icy, text = rest.split(" ", 8)
            items.append(TemplateItem(int(iid), _field(cls), int(istyle, 16), int(iexstyle, 16),
                                      int(ix), int(iy), int(icx), int(icy), driver_text(text)))
        return {"style": int(style, 16), "exstyle": int(exstyle, 16), "x": int(x), "y": int(y),
                "cx": int(cx), "cy": int(cy), "menu": _field(answer["menu"]),
                "cls": _field(answer["class"]), "font": font,
                "caption": driver_text(answer["caption"]), "count": int(answer["items"]),
                "items": items}

    def template_rects(self, scr, resource=IDD_CONFIGURE):
        """The pixel rectangles of a hidden copy of the template: {client, base, rects:
        [(id, cls, (left, top, right, bottom))] in order}."""
        answer = self.must("template-rects", scr, resource)
        rects = []
        for rest in answer.all("rect"):
            rid, cls, left, top, right, bottom = rest.split()
            rects.append((int(rid), _field(cls), (int(left), int(top), int(right), int(bottom))))
        return {"client": tuple(int(v) for v in answer["client"].split()),
                "base": tuple(int(v) for v in answer["base"].split()), "rects": rects}


class Dialog:
    """A running `quorvane.scr /c`: its process, its window and the boxes that set-up showed."""

    def __init__(self, process, hwnd, pid, startup_boxes):
        self.process, self.hwnd, self.pid = process, hwnd, pid
        self.startup_boxes = startup_boxes


class DialogTestCase(DeskTestCase):
    """One display, one prefix and one driver session per test class.

    A test starts the dialog from a settings dict, acts on it and checks tables
    of expectations, e.g.

        self.start_dialog({"Redraw Speed": 5})
        self.check_table([
            (("scroll", IDC_REDRAW_SPEED, SB_LINERIGHT),
             {("scroll", IDC_REDRAW_SPEED): {"pos": 6}}),
            (("click", IDC_SWAP), {("enabled", IDC_ANTI_ALIAS): False}),
        ])
        saved = self.apply()

    Actions: ("click", id), ("command", id, code), ("select", id, index) (the
    selection with the notifications a user's pick sends), ("setsel", id, index)
    (no notification), ("scroll", id, code[, pos]), ("move", id, x, y, w, h).
    Readings: ("text" | "check" | "enabled" | "visible" | "scroll" | "combo" |
    "list" | "progress", id), ("focus",) and ("boxes",). An expected dict is
    compared on its own keys only.
    """

    screen = (1100, 720)
    subject = "the dialog tests"
    tools = ("xdotool",)  # the real pointer
    # True: the recording winmm stands in for the system's, so MIDI output opens.
    midi_recorder = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.midi_log = cls.wine.use_midi_recorder() if cls.midi_recorder else None
        except BaseException:
            cls.desk.close()
            raise
        cls.driver = Driver(cls.wine)

    @classmethod
    def tearDownClass(cls):
        try:
            cls.driver.close()
        finally:
            cls.desk.close()

    def setUp(self):
        self.dialog = None

    # -- the dialog's life

    def start_dialog(self, settings=None, dismiss_boxes=True, timeout=30):
        """Runs `quorvane.scr /c` with these settings (None: no settings file) and
        waits until its set-up is done and the dialog shows. Boxes shown during
        set-up are recorded in dialog.startup_boxes and, with dismiss_boxes,
        answered with OK; without, this returns at the first box."""
        if settings is None:
            self.wine.remove_settings()
        else:
            self.wine.write_settings(settings)
        process = self.wine.start_saver("/c")
        deadline = time.monotonic() + timeout
        found, boxes, answered = None, [], set()
        while True:
            if process.poll() is not None:
                # Set-up ended the program (no palettes).
                self.dialog = Dialog(process, found and found[0], found and found[1], boxes)
                return self.dialog
            if found is None:
                found = self.driver.wait_window("#32770", CAPTION, 100)
            if found is not None:
                hwnd, pid = found
                shown = self.driver.ask("visible", hwnd, 0)
                if shown.code == 0 and shown["visible"] == "1":
                    break
                for box in self.driver.boxes(pid):
                    if box.hwnd == hwnd or box.hwnd in answered or not box.shown:
                        continue
                    boxes.append(box)
                    answered.add(box.hwnd)
                    if not dismiss_boxes:
                        self.dialog = Dialog(process, hwnd, pid, boxes)
                        return self.dialog
                    self.driver.box_ok(box.hwnd)
            if time.monotonic() > deadline:
                self.fail(f"the dialog did not show (boxes: {boxes})")
            time.sleep(0.05)
        self.dialog = Dialog(process, hwnd, pid, boxes)
        return self.dialog

    def wait_ended(self, timeout=20):
        """The dialog program's exit code once it has ended."""
        return self.wait_exit(self.dialog.process, timeout, "the dialog program")

    def apply(self):
        """Presses "Apply"; returns the settings file once the program has ended."""
        outcome = self.driver.click(self.dialog.hwnd, IDC_APPLY)
        self.assertNotIn("blocked", outcome, "a box came up on Apply")
        self.assertEqual(self.wait_ended(), 0)
        return self.wine.read_settings()

    def discard(self):
        """Presses "Discard"; returns the program's exit code."""
        outcome = self.driver.click(self.dialog.hwnd, IDC_DISCARD)
        self.assertNotIn("blocked", outcome, "a box came up on Discard")
        return self.wait_ended()

    def close_dialog(self):
        """The window's close command (WM_CLOSE); returns the program's exit code."""
        self.driver.must("post", self.dialog.hwnd, WM_CLOSE, 0, 0)
        return self.wait_ended()

    def boxes(self):
        """The message boxes the dialog's program shows, the dialog itself left out."""
        return [box for box in self.driver.boxes(self.dialog.pid)
                if box.hwnd != self.dialog.hwnd and box.shown]

    # -- actions and readings

    def act(self, action):
        """Runs one action on the dialog; returns {"result": n}, {"blocked": box} or the
        new rectangle of a moved control."""
        kind, cid, *args = action
        hwnd = self.dialog.hwnd
        if kind == "click":
            return self.driver.click(hwnd, cid)
        if kind == "command":
            return self.driver.command(hwnd, cid, *args)
        if kind == "setsel":
            return {"result": self.driver.setsel(hwnd, cid, *args)}
        if kind == "select":
            return self._select(cid, *args)
        if kind == "scroll":
            return self.driver.hscroll(hwnd, cid, *args)
        if kind == "move":
            return self.driver.move(hwnd, cid, *args)
        raise ValueError(f"unknown action {action}")

    def _select(self, cid, index):
        # What a user's pick sends: a combo box reports the change and then the
        # end of the selection, a list box the change.
        hwnd = self.dialog.hwnd
        is_combo = self._class_of(cid).lower() == "combobox"
        selected = self.driver.setsel(hwnd, cid, index)
        if index >= 0:  # -1 clears the selection and answers -1
            self.assertEqual(selected, index, f"no item {index} in {cid}")
        outcome = None
        for code in ((CBN_SELCHANGE, CBN_SELENDOK) if is_combo else (LBN_SELCHANGE,)):
            outcome = self.driver.command(hwnd, cid, code)
            if "blocked" in outcome:
                break
        return outcome

    def _class_of(self, cid):
        for control in self.driver.controls(self.dialog.hwnd):
            if control.id == cid:
                return control.cls
        self.fail(f"no control {cid}")

    def read(self, what, cid=None):
        hwnd = self.dialog.hwnd
        if what == "focus":
            return self.driver.focus(hwnd)["control"]
        if what == "boxes":
            return [(box.caption, box.text) for box in self.boxes()]
        reader = {"text": self.driver.text, "check": self.driver.check,
                  "enabled": self.driver.enabled, "visible": self.driver.visible,
                  "scroll": self.driver.scroll, "combo": self.driver.combo,
                  "list": self.driver.list, "progress": self.driver.progress}[what]
        return reader(hwnd, cid)

    # -- the pictures

    def large_view_width(self):
        return self.driver.client_width(self.dialog.hwnd) - 272

    def shown_large_view(self, hide=()):
        """The LargeView's uncovered rows inside its frame as the screen shows them,
        top-down RGB; the client boxes in hide (left, top, right, bottom) read black."""
        width = self.large_view_width()
        picture = self.driver.capture(self.dialog.hwnd, LARGE_LEFT + 1, LARGE_TOP + 1, width - 2,
                                      UNCOVERED_BOTTOM - LARGE_TOP - 1)
        return self._hidden(picture, width - 2, hide)

    def expected_large_view(self, settings, *flags, cycle=0, hide=()):
        """The tool's picture of these settings as shown_large_view reads it."""
        width = self.large_view_width()
        picture = crop(tool_picture(width, LARGE_HEIGHT, settings, *flags, cycle=cycle), width, 1,
                       1, width - 2, UNCOVERED_BOTTOM - LARGE_TOP - 1)
        return self._hidden(picture, width - 2, hide)

    def assert_large_view(self, settings, message, *flags, cycle=0, hide=()):
        """The LargeView shows the tool's render of these settings (a repaint
        reaches the screen a moment after the message that asks for it)."""
        expected = self.expected_large_view(settings, *flags, cycle=cycle, hide=hide)
        self.wait_until(lambda: self.shown_large_view(hide) == expected, timeout=10,
                        message=message)

    @staticmethod
    def _hidden(picture, width, boxes):
        rows = [bytearray(picture[y * width * 3:(y + 1) * width * 3])
                for y in range(len(picture) // (width * 3))]
        for left, top, right, bottom in boxes:
            for y in range(max(top - LARGE_TOP - 1, 0), min(bottom - LARGE_TOP - 1, len(rows))):
                x0, x1 = max(left - LARGE_LEFT - 1, 0), min(right - LARGE_LEFT - 1, width)
                if x0 < x1:
                    rows[y][3 * x0:3 * x1] = bytes(3 * (x1 - x0))
        return b"".join(rows)

    # -- the real pointer

    def pointer(self, x, y, *buttons):
        """Moves the X pointer to the client point (x, y), then presses and
        releases each button there (1 left, 2 middle, 3 right, 4 and 5 the wheel
        away from and toward the user)."""
        sx, sy = self.driver.client_to_screen(self.dialog.hwnd, x, y)
        command = ["xdotool", "mousemove", str(sx), str(sy)]
        for button in buttons:
            command += ["click", str(button)]
        subprocess.run(command, env=dict(os.environ, DISPLAY=self.display.name), check=True,
                       timeout=30, stdout=subprocess.DEVNULL)

    def wheel_message(self, x, y, delta):
        """The cursor to the client point (x, y), then one WM_MOUSEWHEEL of this
        delta sent to the dialog, handled before this returns."""
        sx, sy = self.driver.client_to_screen(self.dialog.hwnd, x, y)
        self.driver.must("cursor", sx, sy)
        self.driver.must("send", self.dialog.hwnd, WM_MOUSEWHEEL, (delta & 0xFFFF) << 16,
                         (sy & 0xFFFF) << 16 | (sx & 0xFFFF))

    def expect(self, expectations):
        """Checks {(what, id): expected}; an expected dict is compared on its keys."""
        for key, expected in expectations.items():
            actual = self.read(*key)
            if isinstance(expected, dict):
                actual = {k: actual.get(k) for k in expected}
            self.assertEqual(actual, expected, f"{key}")

    def check_table(self, rows):
        """Rows of (action or None, expectations), each its own subtest, in order."""
        for number, (action, expectations) in enumerate(rows, 1):
            with self.subTest(row=number, action=action):
                if action is not None:
                    outcome = self.act(action)
                    self.assertNotIn("blocked", outcome or {}, f"a box came up on {action}")
                self.expect(expectations)
