"""Dialog IDD_CONFIGURE as it is stored in quorvane.scr and as it shows: every item's id,
class, styles, text and place in dialog units, the tab order, and the live
controls at the places the template gives."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from dialog_support import RESTING_CAPTION, DialogTestCase  # noqa: E402
from resource_ids import (IDC_ALGORITHM, IDC_ANTI_ALIAS, IDC_APPLY, IDC_CONSTANT,  # noqa: E402
                          IDC_CYCLE_BACKWARD, IDC_CYCLE_FORWARD, IDC_DISCARD, IDC_HOME,
                          IDC_INSTRUMENT, IDC_MASTER_TEMPO, IDC_MUTE, IDC_PALETTES, IDC_PLAY_SAMPLE,
                          IDC_PROGRESS, IDC_REDRAW_SPEED, IDC_SPEED_FAST, IDC_SPEED_SLOW,
                          IDC_STATUS, IDC_SWAP, IDC_TEMPO_FAST, IDC_TEMPO_SLOW, IDC_UNNAMED)

# Dialog IDD_CONFIGURE item by item, in template (tab) order: id, class, kind-specific
# style, text, x, y, cx, cy in dialog units, and whether it is a tab stop.
WS_TABSTOP, WS_GROUP, WS_VSCROLL, WS_BORDER = 0x00010000, 0x00020000, 0x00200000, 0x00800000
WS_CHILD, WS_VISIBLE = 0x40000000, 0x10000000
SS_LEFT, SS_CENTER = 0x0, 0x1
BS_PUSHBUTTON, BS_AUTOCHECKBOX, BS_GROUPBOX, BS_AUTORADIOBUTTON, BS_LEFTTEXT = 0x0, 0x3, 0x7, 0x9, 0x20
CBS_DROPDOWN, CBS_DROPDOWNLIST, CBS_SORT = 0x2, 0x3, 0x100
LBS_NOTIFY, LBS_OWNERDRAWFIXED, LBS_HASSTRINGS, LBS_NOINTEGRALHEIGHT = 0x1, 0x10, 0x40, 0x100
SBS_HORZ, PBS_SMOOTH = 0x0, 0x1

STATIC = ("Static", SS_LEFT | WS_GROUP)
ITEMS = [
    (IDC_UNNAMED, *STATIC, "C = ", (8, 6, 15, 8)),
    (IDC_CONSTANT, "ComboBox", CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP, "",
     (23, 4, 120, 80)),
    (IDC_UNNAMED, *STATIC, "Coloring Algorithm", (12, 163, 59, 8)),
    (IDC_ALGORITHM, "ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, "", (72, 161, 98, 75)),
    (IDC_PALETTES, "ListBox", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY
     | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL | WS_TABSTOP, "", (11, 177, 160, 59)),
    (IDC_UNNAMED, *STATIC, "Palette cycling", (11, 240, 47, 8)),
    (IDC_CYCLE_FORWARD, "Button", BS_AUTORADIOBUTTON, "Left", (60, 240, 23, 10)),
    (IDC_CYCLE_BACKWARD, "Button", BS_AUTORADIOBUTTON | BS_LEFTTEXT, "Right", (143, 240, 27, 10)),
    (IDC_UNNAMED, *STATIC, "Redraw Speed", (11, 260, 48, 8)),
    (IDC_REDRAW_SPEED, "ScrollBar", SBS_HORZ, "", (60, 260, 110, 10)),
    (IDC_MUTE, "Button", BS_AUTOCHECKBOX | WS_TABSTOP, "Mute", (11, 285, 32, 10)),
    (IDC_PLAY_SAMPLE, "Button", BS_PUSHBUTTON | WS_TABSTOP, "Play Sample", (60, 282, 110, 15)),
    (IDC_UNNAMED, *STATIC, "Instrument", (11, 306, 36, 8)),
    (IDC_INSTRUMENT, "ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, "",
     (60, 302, 110, 84)),
    (IDC_UNNAMED, *STATIC, "Master Tempo", (11, 326, 46, 8)),
    (IDC_TEMPO_FAST, *STATIC, "Fast", (61, 317, 20, 8)),
    (IDC_MASTER_TEMPO, "ScrollBar", SBS_HORZ, "", (60, 326, 110, 10)),
    (IDC_TEMPO_SLOW, *STATIC, "Slow", (156, 317, 14, 8)),
    (IDC_APPLY, "Button", BS_PUSHBUTTON | WS_TABSTOP, "Apply", (125, 357, 52, 14)),
    (IDC_UNNAMED, *STATIC, "ScreenSaver", (9, 359, 42, 8)),
    (IDC_DISCARD, "Button", BS_PUSHBUTTON | WS_TABSTOP, "Discard", (60, 357, 52, 14)),
    (IDC_SPEED_FAST, *STATIC, "Fast", (155, 251, 15, 8)),
    (IDC_SPEED_SLOW, *STATIC, "Slow", (61, 251, 14, 8)),
    (IDC_UNNAMED, "Button", BS_GROUPBOX, "Palette", (6, 153, 171, 120)),
    (IDC_UNNAMED, "Button", BS_GROUPBOX, "Fractal Music", (6, 274, 171, 66)),
    (IDC_UNNAMED, *STATIC, None, (273, 363, 312, 8)),  # our credits line
    (IDC_STATUS, "Static", SS_CENTER | WS_GROUP, None, (382, 355, 93, 8)),  # the resting caption
    (IDC_PROGRESS, "msctls_progress32", PBS_SMOOTH | WS_BORDER, "", (180, 344, 498, 10)),
    (IDC_ANTI_ALIAS, "Button", BS_PUSHBUTTON | WS_TABSTOP, "Anti-aliasing (2x) preview",
     (60, 342, 117, 12)),
    (IDC_HOME, "Button", BS_PUSHBUTTON | WS_TABSTOP, "Home", (6, 343, 50, 12)),
    (IDC_SWAP, "Button", BS_PUSHBUTTON | WS_TABSTOP, "Swap", (147, 4, 30, 13)),
]

DS_SETFONT, DS_MODALFRAME, DS_FIXEDSYS, DS_CENTER = 0x40, 0x80, 0x8, 0x800
WS_POPUP, WS_CAPTION, WS_SYSMENU = 0x80000000, 0x00C00000, 0x00080000
BS_DEFPUSHBUTTON, BS_TYPEMASK = 0x1, 0xF


class DialogTemplateTest(DialogTestCase):

    def test_the_template_holds_every_item_as_the_table_gives_it(self):
        template = self.driver.template(self.wine.windows_path("quorvane.scr"))
        self.assertEqual(template["style"], WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU
                         | DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_FIXEDSYS)
        self.assertEqual((template["x"], template["y"], template["cx"], template["cy"]),
                         (0, 0, 685, 378))
        self.assertEqual(template["caption"], "Quorvane Screen Saver Setup")
        self.assertEqual((template["font"].points, template["font"].typeface), (8, "MS Shell Dlg"))
        self.assertEqual(template["count"], len(ITEMS))
        for number, (item, (cid, cls, style, text, place)) in enumerate(
                zip(template["items"], ITEMS), 1):
            with self.subTest(item=number, id=cid, text=text):
                self.assertEqual(item.id, cid)
                self.assertEqual(item.cls.lower(), cls.lower())
                # The whole style word: the kind's bits, WS_GROUP and WS_TABSTOP
                # exactly where the table has them, and nothing else.
                self.assertEqual(item.style, WS_CHILD | WS_VISIBLE | style)
                self.assertEqual(item.exstyle, 0)
                self.assertEqual((item.x, item.y, item.cx, item.cy), place)
                if text is not None:
                    self.assertEqual(item.text, text)
        texts = {item.id: item.text for item in template["items"]}
        self.assertEqual(texts[IDC_STATUS], RESTING_CAPTION)
        self.assertTrue(template["items"][25].text.strip(), "the credits line has a text")
        buttons = [item for item in template["items"] if item.cls.lower() == "button"]
        self.assertFalse([b.id for b in buttons
                          if b.style & BS_TYPEMASK == BS_DEFPUSHBUTTON], "no default button")

    def test_the_live_dialog_has_the_controls_in_tab_order_where_the_template_puts_them(self):
        hidden = self.driver.template_rects(self.wine.windows_path("quorvane.scr"))
        dialog = self.start_dialog({})
        self.assertEqual([box.caption for box in dialog.startup_boxes], ["MIDI ERROR"])
        controls = self.driver.controls(dialog.hwnd)
        self.assertEqual([(c.id, c.cls.lower()) for c in controls],
                         [(cid, cls.lower()) for cid, cls, *_ in ITEMS])
        self.assertEqual([c.rect for c in controls], [rect for _, _, rect in hidden["rects"]])
        # The group and tab stops the keyboard moves by (the controls keep
        # their scroll-bar styles to themselves, and a checked radio button
        # takes the tab stop of its group).
        for control, (cid, _, style, _, _) in zip(controls, ITEMS):
            if cid in (IDC_CYCLE_FORWARD, IDC_CYCLE_BACKWARD):
                continue
            with self.subTest(id=cid):
                self.assertEqual(control.style & (WS_GROUP | WS_TABSTOP),
                                 style & (WS_GROUP | WS_TABSTOP))
        self.discard()


if __name__ == "__main__":
    unittest.main()
