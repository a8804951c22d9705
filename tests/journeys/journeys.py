#!/usr/bin/env python3
"""The user journeys: the built Korvid, its own fake exchange and bridge simulator, real X input.

    python3 tests/journeys/journeys.py NAME --build BUILD_DIR

Each journey is a file NAME.py beside this one whose `journey(j)` drives it, and a ctest test
"Journey.NAME" (label `journey`); what several journeys share is in common.py. Its screenshots,
Korvid's logs and notes.txt (each step's time and the reported figures) are in
BUILD_DIR/journeys/NAME/.
"""

import importlib
import os
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from driver import run  # noqa: E402


def journey_names():
    return sorted(f[:-3] for f in os.listdir(HERE) if f.endswith(".py") and f[:1].isupper())


if __name__ == "__main__":
    # Each journey's module is imported only when it runs, inside the driver's failure report.
    table = {name: (lambda j, n=name: importlib.import_module(n).journey(j)) for name in journey_names()}
    sys.exit(run(table, sys.argv[1:]))
