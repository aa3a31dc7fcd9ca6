"""The dialog's owner-drawn palette list under wine, read from the screen: each
item's strip of its palette's colours and its number in the gutter, the
selected and the focused look under the real pointer and keyboard, items of
every width (the strip's stride, none at all), and an item without a palette.

The prefix gets its own system colours and a crafted palette file, so every
pixel tells what drew it: a strip line's colour names its palette and entry,
and no system colour is a strip colour."""

import os
import struct
import subprocess
import sys
import time
import unittest
from collections import namedtuple

sys.path.insert(0, os.path.dirname(__file__))
from dialog_support import DialogTestCase  # noqa: E402
from resource_ids import IDC_PALETTES  # noqa: E402

LB_GETTOPINDEX, LB_SETTOPINDEX = 0x018E, 0x0197
LB_GETITEMDATA, LB_SETITEMDATA, LB_SETITEMHEIGHT = 0x0199, 0x019A, 0x01A0

# Entry i of palette p: blue i, green 8p + 3, red 255 - i, and a fourth byte
# that no display uses. Red and blue of a strip colour add up to 255.
PALETTES = 32

# The prefix's system colours; in none do red and blue add up to 255.
WINDOW, WINDOW_TEXT = (236, 233, 216), (90, 20, 40)
HIGHLIGHT, HIGHLIGHT_TEXT = (20, 100, 60), (250, 250, 120)
SYSTEM_COLOURS = {"Window": WINDOW, "WindowText": WINDOW_TEXT, "Hilight": HIGHLIGHT,
                  "HilightText": HIGHLIGHT_TEXT}

# Client rows that no other control or picture covers under wine (between
# Apply's bottom and the client's): the list moves there to change its width.
FREE_TOP, FREE_BOTTOM = 557, 606

# How an item should look: its strip's colours left to right (None: no strip),
# its background, its label's colour, and whether it has the focus rectangle.
Look = namedtuple("Look", "lines fill text focused")


def green_of(palette):
    return 8 * palette + 3


def crafted_palette_file():
    entries = (bytes((i, green_of(p), 255 - i, 0x5A)) for p in range(PALETTES)
               for i in range(256))
    return struct.pack("<i", PALETTES) + b"".join(entries)


def shown(palette, entry):
    """The screen colour of a palette entry: the file's red, green and blue."""
    return (255 - entry, green_of(palette), entry)


def look(palette, stride, width, selected=False, focused=False):
    """The look of item `palette` (item k carries palette k) of that width whose
    strip samples the palette with that stride (None: no strip)."""
    lines = None
    if stride is not None:
        lines = [shown(palette, k * stride % 256) for k in range(width - 21)]
    if selected:
        return Look(lines, HIGHLIGHT, HIGHLIGHT_TEXT, focused)
    return Look(lines, WINDOW, WINDOW_TEXT, focused)


def natural_stride(width):
    """The stride of an item of that width (wider than 22 pixels)."""
    return 256 // (width - 22)


def item_faults(rows, top, width, height, expected):
    """The pixels of the item drawn at rows[top:top + height] that differ from its
    look, and its label's ink: the item's points in the label colour, all inside
    the gutter's columns 2 .. 19."""
    faults, ink = [], set()
    inverted = tuple(255 - c for c in expected.fill)
    parity = None
    for y in range(height):
        for x in range(width):
            got = rows[top + y][x]
            if expected.focused and (x in (0, width - 1) or y in (0, height - 1)):
                # The dotted focus rectangle inverts every other pixel of the edges.
                if parity is None:
                    parity = (x + top + y + (got != inverted)) % 2
                want = inverted if (x + top + y) % 2 == parity else expected.fill
            elif expected.lines and 20 <= x <= width - 2 and 2 <= y <= height - 3:
                want = expected.lines[x - 20]
            elif 2 <= x < 20 and got == expected.text:
                ink.add((x, y))
                continue
            else:
                want = expected.fill
            if got != want:
                faults.append(f"({x}, {y}) shows {got}, not {want}")
    return faults, ink


def shifted(ink, dx):
    return {(x + dx, y) for x, y in ink}


class PaletteListTest(DialogTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            # The class's own copy of the prefix: its palette file and colours
            # serve every test of the class and go with the copy.
            with open(cls.wine.palette_file, "wb") as out:
                out.write(crafted_palette_file())
            for name, rgb in SYSTEM_COLOURS.items():
                cls.wine.set_registry(r"HKCU\Control Panel\Colors", name, "REG_SZ",
                                      " ".join(str(c) for c in rgb))
        except BaseException:
            cls.tearDownClass()
            raise

    # -- the list as the user sees it

    def start_list(self, palette_index):
        """The dialog with that palette selected; remembers the list's window."""
        self.start_dialog({"Palette Index": palette_index})
        self.list_control = next(c for c in self.driver.controls(self.dialog.hwnd)
                                 if c.id == IDC_PALETTES)
        self.list_window = self.list_control.hwnd

    def list_client(self):
        """The list's client rectangle in the dialog's client coordinates: (x, y, w, h)."""
        info = self.driver.must("info", self.list_window)
        left, top, width, height = (int(v) for v in info["client"].split())
        dx, dy = self.driver.client_to_screen(self.dialog.hwnd, 0, 0)
        return left - dx, top - dy, width, height

    def list_pixels(self):
        """The list's client pixels as the screen shows them: its width and rows of
        (r, g, b). Read through the dialog: wine copies no pixels from another
        process's child window."""
        x, y, width, height = self.list_client()
        rgb = self.driver.capture(self.dialog.hwnd, x, y, width, height)
        stride = 3 * width
        return width, [[tuple(rgb[i:i + 3]) for i in range(stride * row, stride * (row + 1), 3)]
                       for row in range(height)]

    def send(self, message, wparam=0, lparam=0):
        return int(self.driver.must("send", self.list_window, message, wparam, lparam)["result"])

    def item_height(self):
        return self.driver.list(self.dialog.hwnd, IDC_PALETTES)["item_height"]

    def item_rect(self, item):
        """The item's rectangle in the list's client coordinates, from the top
        index and the fixed item height: (left, top, right, bottom)."""
        height = self.item_height()
        top = (item - self.send(LB_GETTOPINDEX)) * height
        return 0, top, self.list_client()[2], top + height

    def assert_items(self, looks, message, timeout=10.0):
        """Waits until every item of looks ({item: Look}), each shown whole, shows
        its look with a label (a repaint reaches the screen a moment after the
        message that asks for it); returns each item's label ink."""
        rects = {item: self.item_rect(item) for item in looks}
        deadline = time.monotonic() + timeout
        while True:
            width, rows = self.list_pixels()
            faults, inks = {}, {}
            for item, expected in looks.items():
                _, top, _, bottom = rects[item]
                self.assertTrue(0 <= top and bottom <= len(rows),
                                f"{message}: item {item} at {rects[item]} is not shown whole")
                wrong, inks[item] = item_faults(rows, top, width, bottom - top, expected)
                if wrong or not inks[item]:
                    faults[item] = (wrong or ["no label"])
            if not faults:
                return inks
            if time.monotonic() > deadline:
                self.fail(f"{message}: " + "; ".join(
                    f"item {item}: {len(wrong)} faults, e.g. {', '.join(wrong[:4])}"
                    for item, wrong in faults.items()))
            time.sleep(0.05)

    def key(self, name):
        subprocess.run(["xdotool", "key", name], env=dict(os.environ, DISPLAY=self.display.name),
                       check=True, timeout=30, stdout=subprocess.DEVNULL)

    # -- the tests

    def test_each_item_shows_its_palette_and_its_number(self):
        self.start_list(29)
        width = self.list_client()[2]
        stride = natural_stride(width)
        inks = {}
        # (top index, items shown whole); item 29 is the selection.
        for top, items in [(0, range(0, 5)), (10, range(10, 15)), (26, range(26, 31))]:
            with self.subTest(top=top):
                self.send(LB_SETTOPINDEX, top)
                inks.update(self.assert_items(
                    {item: look(item, stride, width, selected=item == 29) for item in items},
                    f"items {items[0]} to {items[-1]}"))
        self.assertEqual(len(inks), 15, "not every item showed its look")
        self.assertEqual(len({frozenset(ink) for ink in inks.values()}), len(inks),
                         "two items have the same label")
        # '1a' .. '1e' are '1' with 'a' .. 'e' beside it, each one advance to the
        # right, in the label colour of its look (item 29 is selected).
        shifts = [{dx for dx in range(1, 16)
                   if inks[item] == inks[1] | shifted(inks[item - 16], dx)}
                  for item in range(26, 31)]
        self.assertTrue(set.intersection(*shifts), f"labels '1a' .. '1e' are not '1' + letter: "
                        f"{shifts}")
        # Lower case: 'a', 'c' and 'e' rise less high than a digit.
        digit_top = min(y for _, y in inks[1])
        for item in (10, 12, 14):
            self.assertGreater(min(y for _, y in inks[item]), digit_top, f"label of {item}")
        self.discard()

    def test_selected_and_focused_items(self):
        self.start_list(3)
        x, y, width, _ = self.list_client()
        stride = natural_stride(width)
        one = self.item_rect(1)
        inks = []
        # (what the user does, the selection then, whether the list has the focus)
        rows = [
            (None, 3, False),
            (lambda: self.pointer(x + 60, y + (one[1] + one[3]) // 2, 1), 1, True),
            (lambda: self.key("Down"), 2, True),
            (lambda: self.key("Tab"), 2, False),
        ]
        for number, (action, selected, focused) in enumerate(rows, 1):
            with self.subTest(row=number):
                if action:
                    action()
                self.wait_until(lambda: (self.read("focus") == IDC_PALETTES) == focused,
                                message="the focus")
                self.expect({("list", IDC_PALETTES): {"cursel": selected}})
                inks.append(self.assert_items(
                    {item: look(item, stride, width, selected=item == selected,
                                focused=focused and item == selected) for item in range(5)},
                    f"row {number}"))
        # The label is the same in every look.
        for item in range(5):
            self.assertEqual(len({frozenset(seen[item]) for seen in inks}), 1, f"item {item}")
        self.discard()

    def test_item_width_sets_the_strip_stride(self):
        self.start_list(1)
        left, _, right, _ = self.list_control.rect
        frame = (right - left) - self.list_client()[2]
        # (item width, stride of the strip: None for none, item height: None
        # keeps the list's own); the strip has width - 21 lines.
        rows = [
            (15, None, None), (22, None, None),  # the gutter and no room for a line
            (23, 256, None), (24, 128, None),  # 2 and 3 lines; entry 256 is entry 0
            (107, 3, None), (108, 2, None),  # 256 / 85 and 256 / 86, truncated
            (150, 2, None), (151, 1, None),
            (277, 1, None),  # the whole palette, once
            (278, 1, None),  # 257 lines: the last shows entry 0 again
            (279, 0, None), (300, 0, None),  # wider: entry 0 alone
            (151, 1, 20),  # the strip's rows follow the item's height
        ]
        for width, stride, height in rows:
            with self.subTest(width=width, height=height):
                self.act(("move", IDC_PALETTES, 20, FREE_TOP, width + frame,
                          FREE_BOTTOM - FREE_TOP))
                if height:
                    self.send(LB_SETITEMHEIGHT, 0, height)
                # A list box repaints only what a resize uncovers; the rest would
                # show the items as drawn at the width before.
                self.driver.must("redraw", self.list_window)
                self.assertEqual(self.list_client()[2], width)
                self.assert_items({0: look(0, stride, width),
                                   1: look(1, stride, width, selected=True)}, f"width {width}")
        self.discard()

    def test_an_item_without_a_palette_shows_only_its_number(self):
        self.start_list(2)
        width = self.list_client()[2]
        stride = natural_stride(width)
        blocks = {item: self.send(LB_GETITEMDATA, item) for item in (1, 2)}
        # (item data of items 1 and 2, whether they show a strip): 0 is no palette.
        for data, strips in [({1: 0, 2: 0}, False), (blocks, True)]:
            with self.subTest(strips=strips):
                for item, value in data.items():
                    self.send(LB_SETITEMDATA, item, value)
                self.driver.must("redraw", self.list_window)
                self.assert_items({
                    0: look(0, stride, width),
                    1: look(1, stride if strips else None, width),
                    2: look(2, stride if strips else None, width, selected=True),
                    3: look(3, stride, width)}, f"strips {strips}")
        self.discard()


if __name__ == "__main__":
    unittest.main()
