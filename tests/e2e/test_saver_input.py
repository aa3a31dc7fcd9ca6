"""Input ends the full-screen saver: real key presses, clicks and pointer travel
through the X server, loss of activation and power events; small pointer
jitter does not."""

import subprocess
import time
import unittest

from e2e_support import SaverTestCase

WM_POWERBROADCAST = 0x0218


class InputTest(SaverTestCase):
    def xdotool(self, *arguments):
        subprocess.run(["xdotool"] + [str(a) for a in arguments], env={"DISPLAY": self.display.name},
                       check=True, timeout=10, capture_output=True)

    def pointer_location(self):
        result = subprocess.run(["xdotool", "getmouselocation", "--shell"],
                                env={"DISPLAY": self.display.name}, check=True, timeout=10,
                                capture_output=True, text=True)
        values = dict(line.split("=", 1) for line in result.stdout.split())
        return int(values["X"]), int(values["Y"])

    def place_pointer(self, x, y):
        """Puts the pointer at (x, y) as wine and the X server both see it. A move
        made with xdotool alone can reach wine late: a program that starts right
        after it may still read the old spot and measure travel from there."""
        code, out = self.wine.driver("cursor", x, y)
        self.assertEqual((code, out.get("cursor")), (0, f"{x} {y}"), "wine's pointer")
        self.wait_until(lambda: self.pointer_location() == (x, y), message="the X pointer")

    def start_at(self, x, y):
        """The saver, started with the pointer at (x, y), once it has drawn."""
        self.place_pointer(x, y)
        process = self.wine.start_saver("/s")
        hwnd, _ = self.wine.wait_saver_window()
        black = bytes(self.display.width * self.display.height * 3)
        self.wait_until(lambda: self.display.screenshot() != black, message="the first tick")
        return process, hwnd

    def assert_ends(self, process):
        self.assertEqual(self.wait_exit(process, timeout=5), 0)

    def assert_runs_on(self, process, seconds=1.0):
        time.sleep(seconds)
        self.assertIsNone(process.poll(), "the saver ended")

    def test_key_click_and_travel_of_five_pixels_end_the_saver(self):
        actions = {
            "key": ("key", "a"),
            "left click": ("click", 1),
            "right click": ("click", 3),
            "travel 5 across": ("mousemove", 105, 100),
            "travel 5 diagonally": ("mousemove", 103, 102),
        }
        for name, action in actions.items():
            with self.subTest(name):
                process, _ = self.start_at(100, 100)
                self.xdotool(*action)
                self.assert_ends(process)

    def test_travel_is_measured_from_where_the_pointer_was_first_seen(self):
        process, _ = self.start_at(100, 100)
        # |dx| + |dy| = 4 in small steps: each step and the sum stay within the limit.
        for x, y in ((101, 100), (102, 101), (102, 102), (98, 100), (100, 96)):
            self.xdotool("mousemove", x, y)
            self.assert_runs_on(process, 0.3)
        # One pixel further from the start, though only one pixel from the last spot.
        self.xdotool("mousemove", 100, 95)
        self.assert_ends(process)

    def test_loss_of_activation_ends_the_saver(self):
        process, _ = self.start_at(100, 100)
        self.wine.driver("foreground", 500)
        self.assert_ends(process)

    def test_power_event_ends_the_saver(self):
        process, hwnd = self.start_at(100, 100)
        code, out = self.wine.driver("send", hwnd, WM_POWERBROADCAST, 0xA, 0)  # power status
        self.assertEqual(out["result"], "1")
        self.assert_ends(process)


if __name__ == "__main__":
    unittest.main(verbosity=2)
