"""The configuration dialog's pictures under the real pointer: xdotool moves
and clicks on the test's X display, and the test checks what the user sees (the
status line, the pictures against the tool's renders and against the dialog's
arithmetic redone here in the same doubles, the orbit trace on the screen, the
marker of c, the keyboard focus) and what "Apply" saves."""

import itertools
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from dialog_support import (JULIA_HOME, LARGE_HEIGHT, LARGE_LEFT, LARGE_TOP,  # noqa: E402
                            PLANE_HOME, RESTING_CAPTION, SMALL_MAP, DialogTestCase,
                            format_complex, window_text)
from resource_ids import (IDC_ANTI_ALIAS, IDC_CONSTANT, IDC_CYCLE_BACKWARD,  # noqa: E402
                          IDC_CYCLE_FORWARD, IDC_HOME, IDC_PROGRESS, IDC_STATUS, IDC_SWAP)

PRESET = "-0.74543-0.11301i"
PRESET_C = (-0.74543, -0.11301)
SMALL_WIDTH, SMALL_HEIGHT = SMALL_MAP[2] - SMALL_MAP[0], SMALL_MAP[3] - SMALL_MAP[1]
# Under wine the "Palette" group box starts at client row 229 and covers the
# SmallMap's rows below it.
SMALL_MAP_UNCOVERED_BOTTOM = 229
WHITE, ORANGE = (255, 255, 255), (255, 165, 0)
LEFT_BUTTON, MIDDLE_BUTTON, RIGHT_BUTTON, WHEEL_AWAY, WHEEL_TOWARD = 1, 2, 3, 4, 5
# Never the same point twice running, across tests too: a move to where the
# pointer already is sends no event.
SENTINELS = itertools.count()

# ---- The dialog's arithmetic, in the same doubles and the same order ---------


def large_view_point(window, width, x, y):
    re_min, im_min, re_max, im_max = window
    return ((re_max - re_min) * x / width + re_min,
            (im_min - im_max) * y / LARGE_HEIGHT + im_max)


def small_map_point(x, y, swapped=False):
    """The number the status line shows over the SmallMap point (x, y): the
    parameter plane, or while swapped the Julia home window that it shows then."""
    if swapped:
        re_min, im_min, re_max, im_max = JULIA_HOME
        return ((re_max - re_min) * x / SMALL_WIDTH + re_min,
                (im_min - im_max) * y / SMALL_HEIGHT + im_max)
    return x * 2.5 / SMALL_WIDTH - 2, 1 - 2 * y / SMALL_HEIGHT


def zoomed(window, width, x, y, a):
    re, im = large_view_point(window, width, x, y)
    re_min, im_min, re_max, im_max = window
    new_im_min = im - a * (im - im_min)
    new_re_min = re - a * (re - re_min)
    return (new_re_min, new_im_min, new_re_min + a * (re_max - re_min),
            new_im_min + a * (im_max - im_min))


def to_client(value, base, size, low, high):
    return int((value - low) * size / (high - low) + base)


def in_large_view(window, width, re, im):
    re_min, im_min, re_max, im_max = window
    return (to_client(re, LARGE_LEFT, width, re_min, re_max),
            to_client(im, LARGE_TOP, LARGE_HEIGHT, im_max, im_min))


def orbit(window, width, c, x, y, steps=84):
    """The client points of the orbit trace from the client point (x, y): the
    end of each segment. With more steps, the points a longer trace would add."""
    zx, zy = large_view_point(window, width, x - LARGE_LEFT, y - LARGE_TOP)
    points = []
    for _ in range(steps):
        xx, yy = zx * zx, zy * zy
        if xx + yy > 4:
            break
        zx, zy = (xx - yy) + c[0], (zx + zx) * zy + c[1]
        points.append(in_large_view(window, width, zx, zy))
    return points


def escape_count(x, y, c_re, c_im):
    n = 0
    while x * x + y * y <= 4 and n < 84:
        x, y = (x * x - y * y) + c_re, (x + x) * y + c_im
        n += 1
    return n


def julia_map_rows(c):
    """The SmallMap while swapped: the grey map of the Julia set of c over the
    Julia home window, as grey levels, top row first."""
    re_min, im_min = JULIA_HOME[0], JULIA_HOME[1]
    step_re, step_im = 1.0 / SMALL_WIDTH * 3.15, 1.0 / SMALL_HEIGHT * 2.2
    res = [re_min]
    for _ in range(SMALL_WIDTH - 1):
        res.append(res[-1] + step_re)
    rows, im = [], im_min
    for _ in range(SMALL_HEIGHT):
        rows.append([255 - 3 * escape_count(re, im, *c) for re in res])
        im += step_im
    return rows[::-1]


class DialogMouseTest(DialogTestCase):

    def setUp(self):
        super().setUp()
        self.swapped = False

    # -- reading the screen and the status line

    def pixels(self, left, top, right, bottom):
        """{(x, y): (r, g, b)} of the client rectangle as the screen shows it."""
        width = right - left
        rgb = self.driver.capture(self.dialog.hwnd, left, top, width, bottom - top)
        return {(left + i % width, top + i // width): tuple(rgb[3 * i:3 * i + 3])
                for i in range(width * (bottom - top))}

    def orange_at_marker(self, x, y):
        """Whether the 4 x 4 box of the marker at the client point (x, y) shows orange."""
        return ORANGE in self.pixels(x - 2, y - 2, x + 2, y + 2).values()

    def assert_pixels(self, shown, expected, message):
        wrong = sorted(point for point in expected if shown[point] != expected[point])
        if wrong:
            self.fail(f"{message}: {len(wrong)} pixels differ, e.g. " + ", ".join(
                f"{point} shows {shown[point]}, not {expected[point]}" for point in wrong[:5]))

    def assert_trace(self, area, before, x, y, white):
        """The area shows what it showed before, with the white points of the
        segments and the disc at (x, y): its 4 x 4 box white or orange, some orange."""
        after = self.pixels(*area)
        expected = {**before, **{point: WHITE for point in white}}
        disc = [(x + i, y + j) for i in range(-2, 2) for j in range(-2, 2)]
        for point in disc:
            if after[point] in (WHITE, ORANGE):
                expected[point] = after[point]
        self.assert_pixels(after, expected, "the trace")
        self.assertIn(ORANGE, [after[point] for point in disc])

    def status(self):
        return self.driver.text(self.dialog.hwnd, IDC_STATUS)

    def wait_status(self, text):
        self.wait_until(lambda: self.status() == text, message=f"the status line {text!r}")

    def settle(self):
        """Returns once the dialog has handled every pointer event sent so far: a
        move to a SmallMap point that no step used before shows its number, and
        events are handled in order."""
        x, y = 20 + next(SENTINELS) % 200, 180
        self.pointer(SMALL_MAP[0] + x, SMALL_MAP[1] + y)
        self.wait_status(format_complex(*small_map_point(x, y, self.swapped)))

    def focus_elsewhere(self):
        """Gives the keyboard focus to the "Left" radio button, which it checks."""
        self.driver.click(self.dialog.hwnd, IDC_CYCLE_FORWARD)
        self.expect({("focus",): IDC_CYCLE_FORWARD})

    def marker_box(self, c, window, width):
        x, y = in_large_view(window, width, *c)
        return (x - 2, y - 2, x + 2, y + 2)

    # -- picking c on the SmallMap

    def test_left_click_on_the_small_map_picks_c(self):
        settings = {"Mandebrot Constant": "-0.5+0i"}
        self.start_dialog(settings)
        old_marker = (163, 138)  # 257 * 1.5 / 2.5 + 9, 32 + 213 / 2
        self.wait_until(lambda: self.orange_at_marker(*old_marker), message="the marker")
        self.focus_elsewhere()
        # The other buttons on the SmallMap, its right and bottom edge lines, and
        # any button outside both pictures do nothing.
        for x, y, button in [(100, 100, RIGHT_BUTTON), (100, 100, MIDDLE_BUTTON),
                             (SMALL_MAP[2], 100, LEFT_BUTTON), (12, SMALL_MAP[3], LEFT_BUTTON),
                             (3, 3, LEFT_BUTTON), (3, 3, RIGHT_BUTTON), (3, 3, MIDDLE_BUTTON)]:
            self.pointer(x, y, button)
        self.settle()
        self.expect({("combo", IDC_CONSTANT): {"edit": "-0.50000000+0.00000000i"},
                     ("focus",): IDC_CYCLE_FORWARD})

        # The top left pixel is -2 + 1i.
        self.pointer(SMALL_MAP[0], SMALL_MAP[1], LEFT_BUTTON)
        picked = "-2.00000000+1.00000000i"
        self.wait_until(lambda: self.read("combo", IDC_CONSTANT)["edit"] == picked,
                        message="the new c")
        self.assert_large_view(dict(settings, **{"Mandebrot Constant": picked}),
                               "the Julia set of the picked c")
        # Only the SmallMap is repainted: the marker moves to its corner pixel,
        # which it covers with its orange inside.
        self.wait_until(lambda: self.pixels(9, 32, 10, 33)[(9, 32)] == ORANGE
                        and not self.orange_at_marker(*old_marker), message="the marker to move")
        self.expect({("focus",): IDC_CYCLE_FORWARD})
        self.assertEqual(self.apply()["Mandebrot Constant"], picked)

    # -- zooming the LargeView

    def test_left_then_right_click_give_the_window_back(self):
        settings = {"Mandebrot Constant": PRESET}
        self.start_dialog(settings)
        width = self.large_view_width()
        window = JULIA_HOME
        points = [(0, 0), (width - 1, LARGE_HEIGHT - 1), (137, 411), (width // 2, 274)]
        for x, y in points:
            for button, factor in ((LEFT_BUTTON, 0.5), (RIGHT_BUTTON, 2.0)):
                with self.subTest(point=(x, y), button=button):
                    self.focus_elsewhere()
                    self.pointer(LARGE_LEFT + x, LARGE_TOP + y, button)
                    window = zoomed(window, width, x, y, factor)
                    self.assert_large_view(dict(settings, **{"Julia Window": window_text(window)}),
                                           f"the window zoomed by {factor} about {(x, y)}")
                    self.expect({("focus",): IDC_PROGRESS})
        shown = self.shown_large_view()

        # Points on the right and bottom edge lines are outside the picture.
        self.focus_elsewhere()
        right, bottom = LARGE_LEFT + width, LARGE_TOP + LARGE_HEIGHT
        for x, y in [(right, 100), (300, bottom), (right, bottom)]:
            for button in (LEFT_BUTTON, RIGHT_BUTTON, MIDDLE_BUTTON):
                self.pointer(x, y, button)
        self.settle()
        self.expect({("focus",): IDC_CYCLE_FORWARD})
        self.assertTrue(self.shown_large_view() == shown, "the picture changed")

        # Each pair gave the window back within the last bits of a double.
        home = window_text(JULIA_HOME, exact=False)
        self.assertEqual(window_text(window, exact=False), home)
        self.assertEqual(self.apply()["Julia Window"], home)

    def test_a_zoom_out_past_the_end_keeps_the_picture_and_says_so(self):
        # One more zoom-out of this window would put a corner past the settings
        # file's 1e50; the zooms before it overflowed to NaN after some 1014.
        far = (-6e49, -4e49, 6e49, 4e49)
        settings = {"Mandebrot Constant": PRESET, "Julia Window": window_text(far)}
        self.start_dialog(settings)
        width = self.large_view_width()
        self.assert_large_view(settings, "the far window")
        shown = self.shown_large_view()
        self.focus_elsewhere()
        self.pointer(LARGE_LEFT + 137, LARGE_TOP + 211, RIGHT_BUTTON)
        self.wait_status("As far out as it goes")
        self.expect({("focus",): IDC_PROGRESS})
        self.assertTrue(self.shown_large_view() == shown, "the picture changed")
        # The other way still zooms.
        self.pointer(LARGE_LEFT + 137, LARGE_TOP + 211, LEFT_BUTTON)
        window = zoomed(far, width, 137, 211, 0.5)
        self.assert_large_view(dict(settings, **{"Julia Window": window_text(window)}),
                               "zoomed in from the end")
        self.assertEqual(self.apply()["Julia Window"], window_text(window, exact=False))

    # -- the orbit trace

    def test_middle_click_draws_the_orbit_until_the_next_repaint(self):
        # c = 1/4: a real start below 1/2 creeps toward 1/2 and stays on the real
        # axis, which this window puts on LargeView row 61 exactly (61 / 549 of
        # its height below imMax = 61 * 2^-20). The trace is then one white run
        # along that row, and the window is narrow enough that each of the last
        # segments is several pixels long.
        window = (0.498, -488 * 2.0**-20, 0.4984, 61 * 2.0**-20)
        c = (0.25, 0.0)
        settings = {"Mandebrot Constant": "+0.25+0i", "Julia Window": window_text(window)}
        self.start_dialog(settings)
        self.assert_large_view(settings, "the first picture")
        width = self.large_view_width()
        right = LARGE_LEFT + width
        row = LARGE_TOP + 61
        # Around the trace, with the columns right of the picture.
        area = (LARGE_LEFT - 2, row - 8, self.driver.client_width(self.dialog.hwnd), row + 8)
        before = self.pixels(*area)

        # From x 280 the 84th point lies inside the picture; from x 700 the trace
        # leaves it on the right and is cut at its last column.
        for x in (280, 700):
            with self.subTest(start=x):
                points = orbit(window, width, c, x, row)
                longer = orbit(window, width, c, x, row, steps=85)
                self.assertEqual(len(points), 84)
                self.assertEqual({y for _, y in points}, {row})
                self.assertGreater(longer[-1][0], points[-1][0] + 1)  # a longer trace would show
                run = range(x, min(points[-1][0], right))  # LineTo leaves out each end point

                self.focus_elsewhere()
                self.pointer(x, row, MIDDLE_BUTTON)
                self.wait_until(lambda: self.pixels(run[-1], row, run[-1] + 1, row + 1)
                                [(run[-1], row)] == WHITE, message="the trace")
                self.assert_trace(area, before, x, row, {(i, row) for i in run})
                self.expect({("focus",): IDC_PROGRESS})

                self.driver.must("redraw", self.dialog.hwnd)
                self.wait_until(lambda: self.pixels(*area) == before, message="the trace to go")

        # A start outside the disc of radius 2 draws the disc only: from Home,
        # zoomed out about the centre, the top left corner is far enough out.
        self.driver.click(self.dialog.hwnd, IDC_HOME)
        self.pointer(LARGE_LEFT + width // 2, LARGE_TOP + 274, RIGHT_BUTTON)
        window = zoomed(JULIA_HOME, width, width // 2, 274, 2.0)
        self.assert_large_view(dict(settings, **{"Julia Window": window_text(window)}),
                               "the window zoomed out")
        x, y = LARGE_LEFT + 2, LARGE_TOP + 2
        self.assertGreater(sum(v * v for v in large_view_point(window, width, 2, 2)), 4)
        area = (LARGE_LEFT - 4, 0, LARGE_LEFT + 40, LARGE_TOP + 40)
        before = self.pixels(*area)
        self.focus_elsewhere()
        self.pointer(x, y, MIDDLE_BUTTON)
        self.wait_until(lambda: self.orange_at_marker(x, y), message="the disc")
        self.assert_trace(area, before, x, y, set())
        self.expect({("focus",): IDC_PROGRESS})
        self.discard()

    # -- the wheel

    def test_wheel_makes_one_cycling_step_per_message(self):
        settings = {"Mandebrot Constant": PRESET, "Cycle Offset": 10}
        self.start_dialog(settings)
        inside, small_map, outside = (LARGE_LEFT + 300, 200), (100, 100), (3, 3)
        # (radio button, how, where, wheel delta, cycling steps so far); "xdotool"
        # turns the real wheel (+120 away from the user, -120 toward),
        # "message" sends WM_MOUSEWHEEL with the delta given.
        rows = [
            (IDC_CYCLE_FORWARD, "xdotool", inside, +120, -1),
            (IDC_CYCLE_FORWARD, "xdotool", inside, -120, 0),
            (IDC_CYCLE_FORWARD, "message", inside, +1, -1),
            (IDC_CYCLE_FORWARD, "message", inside, +360, -2),
            (IDC_CYCLE_BACKWARD, "message", inside, -1, -3),
            (IDC_CYCLE_BACKWARD, "xdotool", inside, +120, -2),
            (IDC_CYCLE_BACKWARD, "message", inside, -480, -3),
            (IDC_CYCLE_BACKWARD, "xdotool", small_map, +120, -3),
            (IDC_CYCLE_BACKWARD, "message", small_map, +120, -3),
            (IDC_CYCLE_BACKWARD, "xdotool", outside, +120, -3),
        ]
        for radio, how, (x, y), delta, steps in rows:
            with self.subTest(radio=radio, how=how, at=(x, y), delta=delta):
                # The radio button takes the focus, and passes the wheel on to the dialog.
                self.driver.click(self.dialog.hwnd, radio)
                if how == "xdotool":
                    self.pointer(x, y, WHEEL_AWAY if delta > 0 else WHEEL_TOWARD)
                    self.settle()
                else:
                    self.wheel_message(x, y, delta)
                self.assert_large_view(settings, f"{steps} cycling steps", cycle=steps)
        saved = self.apply()
        self.assertEqual((saved["Cycle Offset"], saved["Cycling Direction"]), ("7", "1"))

    # -- the status line

    def test_status_line_follows_the_pointer(self):
        self.start_dialog({})
        width = self.large_view_width()
        right, bottom = LARGE_LEFT + width, LARGE_TOP + LARGE_HEIGHT

        def large(x, y, window):
            return (LARGE_LEFT + x, LARGE_TOP + y), format_complex(
                *large_view_point(window, width, x, y))

        def small(x, y):
            return (SMALL_MAP[0] + x, SMALL_MAP[1] + y), format_complex(
                *small_map_point(x, y, self.swapped))

        def caption(x, y):
            return (x, y), RESTING_CAPTION

        # Each row shows a text other than the row before, so that it shows it is handled.
        normal = [large(0, 0, JULIA_HOME), caption(3, 3), large(width - 1, LARGE_HEIGHT - 1,
                                                                 JULIA_HOME),
                  caption(right, 100), small(0, 0), caption(300, bottom),
                  small(SMALL_WIDTH - 1, SMALL_HEIGHT - 1), caption(SMALL_MAP[2], 100),
                  large(137, 411, JULIA_HOME), caption(12, SMALL_MAP[3])]
        self.assertEqual(normal[4][1], "-2.00000000+1.00000000i")
        for (x, y), text in normal:
            with self.subTest(swapped=False, at=(x, y)):
                self.pointer(x, y)
                self.wait_status(text)

        # Swapped, the SmallMap shows the Julia set over its home window, and
        # the status line names the point shown there.
        self.driver.click(self.dialog.hwnd, IDC_SWAP)
        self.swapped = True
        swapped = [small(0, 0), caption(3, 3), large(0, 0, PLANE_HOME), small(100, 100),
                   large(137, 411, PLANE_HOME)]
        self.assertEqual(swapped[0][1], "-1.57500000+1.10000000i")
        for (x, y), text in swapped:
            with self.subTest(swapped=True, at=(x, y)):
                self.pointer(x, y)
                self.wait_status(text)
        self.discard()

    # -- the swapped pictures

    def test_swapped_middle_button_picks_and_left_right_zoom_the_plane(self):
        settings = {"Mandebrot Constant": PRESET, "Cycle Offset": 10}
        self.start_dialog(settings)
        width = self.large_view_width()
        self.driver.click(self.dialog.hwnd, IDC_SWAP)
        self.swapped = True
        window = PLANE_HOME
        plane = dict(settings, **{"Julia Window": window_text(window)})
        # The marker of c sits in the LargeView now; the tool draws none.
        hide = [self.marker_box(PRESET_C, window, width)]
        self.assert_large_view(plane, "the parameter plane", "--swapped", hide=hide)

        # The left button on the SmallMap and the wheel do nothing.
        self.pointer(100, 100, LEFT_BUTTON)
        self.pointer(LARGE_LEFT + 300, 200, WHEEL_AWAY)
        self.settle()
        self.expect({("combo", IDC_CONSTANT): {"edit": format_complex(*PRESET_C)}})
        self.assertTrue(self.shown_large_view(hide) ==
                        self.expected_large_view(plane, "--swapped", hide=hide),
                        "the parameter plane changed")

        # The middle button picks c in the plane (here one whose Julia set is
        # dust, quick to redo in Python) and renders the SmallMap.
        self.focus_elsewhere()
        x, y = 731, 151  # about 0.45 + 0.45i
        c = large_view_point(window, width, x, y)
        self.pointer(LARGE_LEFT + x, LARGE_TOP + y, MIDDLE_BUTTON)
        self.wait_until(lambda: self.read("combo", IDC_CONSTANT)["edit"] == format_complex(*c),
                        message="the picked c")
        marker = in_large_view(window, width, *c)
        self.wait_until(lambda: self.orange_at_marker(*marker), message="the marker at c")
        self.expect({("focus",): IDC_PROGRESS})
        # Inside the frame, above the rows the "Palette" box covers.
        expected = [[(grey,) * 3 for grey in row[1:SMALL_WIDTH - 1]]
                    for row in julia_map_rows(c)[1:SMALL_MAP_UNCOVERED_BOTTOM - SMALL_MAP[1]]]

        def shown_small_map():
            shown = self.pixels(SMALL_MAP[0] + 1, SMALL_MAP[1] + 1, SMALL_MAP[2] - 1,
                                SMALL_MAP_UNCOVERED_BOTTOM)
            return [[shown[(SMALL_MAP[0] + 1 + i, SMALL_MAP[1] + 1 + j)]
                     for i in range(SMALL_WIDTH - 2)] for j in range(len(expected))]

        self.wait_until(lambda: shown_small_map() == expected, message="the Julia map of c")

        # Left and right clicks zoom the plane, away from c: no marker shows in it.
        for (x, y), button, factor in [((200, 300), LEFT_BUTTON, 0.5),
                                       ((600, 50), RIGHT_BUTTON, 2.0)]:
            with self.subTest(button=button):
                self.pointer(LARGE_LEFT + x, LARGE_TOP + y, button)
                window = zoomed(window, width, x, y, factor)
                self.assertGreater(self.marker_box(c, window, width)[0], LARGE_LEFT + width)
                self.assert_large_view(dict(settings, **{"Julia Window": window_text(window)}),
                                       f"the plane zoomed by {factor}", "--swapped")
        saved = self.apply()
        self.assertEqual(saved["Julia Window"], window_text(window, exact=False))
        self.assertEqual(saved["Mandebrot Constant"], format_complex(*c))
        self.assertEqual(saved["Cycle Offset"], "10")

    # -- the anti-aliased preview

    def test_antialiased_preview_gives_way_to_the_plain_picture_on_the_wheel(self):
        settings = {"Mandebrot Constant": PRESET, "Palette Index": 2, "Cycle Offset": 10}
        self.start_dialog(settings)
        self.driver.click(self.dialog.hwnd, IDC_ANTI_ALIAS)
        self.assert_large_view(settings, "the anti-aliased picture", "--antialias")
        # "Left" is checked: the wheel turned away from the user cycles backward.
        self.pointer(LARGE_LEFT + 300, 200, WHEEL_AWAY)
        self.assert_large_view(settings, "the plain picture, one step back", cycle=-1)
        self.assertEqual(self.apply()["Cycle Offset"], "9")


if __name__ == "__main__":
    unittest.main()
