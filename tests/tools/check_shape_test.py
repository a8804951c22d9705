#!/usr/bin/env python3
"""The shape stage: passes on the tree as it is, fails naming each planted fault."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TOOL = ROOT / "tools" / "check_shape.py"


def run(*dirs):
    r = subprocess.run([sys.executable, str(TOOL), *map(str, dirs)], capture_output=True, text=True, cwd=ROOT)
    return r.returncode, r.stdout


def function(name, lines):
    """A function of `lines` lines from its name to its closing brace."""
    return f"int {name}() {{\n" + "".join(f"  int v{i} = {i};\n" for i in range(lines - 3)) + "  return 0;\n}\n"


class Shape(unittest.TestCase):
    def test_the_tree_passes(self):
        code, out = run("src")
        self.assertEqual(code, 0, out)

    def test_help_and_a_missing_folder(self):
        code, out = run("--help")
        self.assertEqual(code, 0, out)
        self.assertIn("Usage: tools/check_shape.py", out)
        code, out = run("no-such-folder")
        self.assertEqual(code, 2, out)

    def test_planted_faults_fail_by_name(self):
        with tempfile.TemporaryDirectory() as d:
            d = Path(d)
            (d / "ok.cpp").write_text(function("fits", 120))  # allowed
            (d / "long_fn.cpp").write_text(function("too_long", 121))
            (d / "big.cpp").write_text("// Index: one.\n// ---- one ----\n" + "int x;\n" * 1299)  # 1,301
            body = "int y;\n" * 610
            (d / "indexed.cpp").write_text("// Index: alpha; beta.\n// ---- alpha ----\n" + body)
            (d / "unindexed.cpp").write_text(body)
            (d / "whole.cpp").write_text("// Index: alpha; beta gamma.\n// ---- alpha ----\n"
                                         "// ---- beta gamma -----------\n" + body)
            room = d / "ui" / "panels" / "dom"
            room.mkdir(parents=True)
            (room / "own.h").write_text("namespace korvid::core {\nstruct Market;\n}\n"
                                        "namespace korvid::ui::panels::dom {\nint own();\n}\n"
                                        "namespace korvid::ui::panels::dom::detail {\nint deeper();\n}\n")
            (room / "flat.h").write_text("#pragma once\n\nnamespace korvid::ui::panels {\nint flat();\n}\n")
            render = d / "korvid" / "ui" / "render" / "text"
            render.mkdir(parents=True)
            (render / "kit_icon.h").write_text("namespace korvid::ui::kit {\nvoid icon();\n}\n")
            (render / "own.h").write_text("namespace korvid::ui::render {\nvoid own();\n}\n")
            model = d / "korvid" / "ui" / "model"
            model.mkdir(parents=True)
            (model / "templates.h").write_text("namespace korvid::ui {\nvoid load();\n}\n")
            routing = d / "korvid" / "ui" / "app" / "routing"
            routing.mkdir(parents=True)
            (routing / "loop.h").write_text("namespace korvid::ui::app {\nvoid run();\n}\n")
            load = d / "korvid" / "history_load"
            load.mkdir(parents=True)
            (load / "short.h").write_text("namespace korvid::history {\nvoid job();\n}\n")
            util = d / "korvid" / "util"
            util.mkdir(parents=True)
            (util / "helper.h").write_text("namespace korvid::core {\nint stray();\n}\n")
            (util / "own.cpp").write_text("namespace korvid {\nint a();\n}\nnamespace korvid::fs {\nint b();\n}\n"
                                          "namespace korvid::log::detail {\nint c();\n}\n")
            code, out = run(d)
        self.assertEqual(code, 1, out)
        self.assertIn("flat.h:3: defines in namespace korvid::ui::panels, not its folder's korvid::ui::panels::dom",
                      out)
        self.assertNotIn("own.h", out)
        self.assertIn("kit_icon.h:1: defines in namespace korvid::ui::kit, not its folder's korvid::ui::render", out)
        self.assertIn("templates.h:1: defines in namespace korvid::ui, not its folder's korvid::ui::model", out)
        self.assertNotIn("loop.h", out)
        self.assertIn("short.h:1: defines in namespace korvid::history, not its folder's korvid::history_load", out)
        self.assertIn("helper.h:1: defines in namespace korvid::core, not its folder's korvid or korvid::fs", out)
        self.assertNotIn("util/own.cpp", out)
        self.assertIn("long_fn.cpp:1: function too_long is 121 lines", out)
        self.assertNotIn("fits", out)
        self.assertIn("big.cpp: 1301 lines", out)
        self.assertIn('indexed.cpp: its index names "beta"', out)
        self.assertNotIn('indexed.cpp: its index names "alpha"', out)
        self.assertIn("unindexed.cpp: 610 lines and no", out)
        self.assertNotIn("whole.cpp", out)


if __name__ == "__main__":
    unittest.main()
