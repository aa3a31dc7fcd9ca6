"""Runs one end-to-end test script for CTest.

A script whose tests were skipped (wine, a display or a tool missing) did not
test what it names: it ends with status 77, which CTest reports as skipped
rather than passed. Failures end with 1, a clean run with 0.
"""

import os
import runpy
import sys
import unittest

SKIPPED = 77


class _Program(unittest.TestProgram):
    def runTests(self):
        exit_wanted, self.exit = self.exit, False
        super().runTests()
        result = self.result
        if not exit_wanted:
            return
        if not result.wasSuccessful():
            sys.exit(1)
        sys.exit(SKIPPED if result.skipped else 0)


if __name__ == "__main__":
    script = sys.argv[1]
    sys.argv = [script] + sys.argv[2:]
    # As when the script runs itself: its folder's helpers are importable.
    sys.path.insert(0, os.path.dirname(os.path.abspath(script)))
    unittest.main = _Program
    runpy.run_path(script, run_name="__main__")
