#!/usr/bin/env python3
"""The function-length tool: its help, its figures over planted functions, and the folders it cannot read."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TOOL = ROOT / "tools" / "fn_lengths.py"


def run(*args):
    r = subprocess.run([sys.executable, str(TOOL), *map(str, args)], capture_output=True, text=True, cwd=ROOT)
    return r.returncode, r.stdout, r.stderr


def function(name, lines):
    """A function of `lines` lines from its name to its closing brace."""
    return f"int {name}() {{\n" + "".join(f"  int v{i} = {i};\n" for i in range(lines - 3)) + "  return 0;\n}\n"


class FnLengths(unittest.TestCase):
    def test_help_says_how_to_call_it(self):
        code, out, err = run("--help")
        self.assertEqual(code, 0, err)
        self.assertIn("--over N", out)

    def test_planted_functions_give_their_figures_and_the_long_ones(self):
        with tempfile.TemporaryDirectory() as d:
            (Path(d) / "a.cpp").write_text(function("short_one", 5) + function("middle", 20) + function("long_one", 40))
            code, out, err = run("--over", 30, d)
            self.assertEqual(code, 0, err)
            lines = out.splitlines()
            self.assertEqual(lines[0], "functions 3  median 20  p90 20  max 40")
            self.assertEqual(lines[1], "over 30 lines: 1")
            self.assertIn("long_one", lines[2])

    def test_a_folder_without_functions_and_a_missing_one(self):
        with tempfile.TemporaryDirectory() as d:
            (Path(d) / "notes.txt").write_text("no code here\n")
            code, out, err = run(d)
            self.assertEqual((code, out.strip()), (0, "functions 0"), err)
            code, _, err = run(Path(d) / "gone")
            self.assertEqual(code, 2)
            self.assertIn("no such file or folder", err)


if __name__ == "__main__":
    unittest.main()
