"""The resource ids of the build, read from the header the resource script and
the code share, so that a test names a control as the code does (IDC_SWAP, not
its number). Every `#define NAME value` of the header whose value is a number
or a string becomes a name of this module."""

import ast
import os
import re

HEADER = os.path.join(
    os.environ.get("QUORVANE_SOURCE_DIR")
    or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."),
    "windows", "resources", "resource_ids.h")

_DEFINE = re.compile(r'#define\s+(\w+)\s+(\(?-?\d+\)?|"(?:[^"\\]|\\.)*")\s*(?://.*)?$')


def read_resource_ids(path=HEADER):
    """{name: int or str} of every number or string the header defines."""
    values = {}
    with open(path, encoding="utf-8") as header:
        for line in header:
            match = _DEFINE.match(line.strip())
            if match is None:
                continue
            name, value = match.groups()
            values[name] = ast.literal_eval(value)
    return values


globals().update(read_resource_ids())
