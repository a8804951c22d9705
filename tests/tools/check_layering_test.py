#!/usr/bin/env python3
"""The layering stage: passes on the tree as it is, fails naming each planted include."""

import re
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TOOL = ROOT / "tools" / "check_layering.sh"


def run(root):
    """The stage over `root`/src/korvid (it reads the tree beside its own folder)."""
    r = subprocess.run(["bash", str(root / "tools" / TOOL.name)], capture_output=True, text=True)
    return r.returncode, r.stdout


def plant(root, path, *includes):
    f = root / "src" / "korvid" / path
    f.parent.mkdir(parents=True, exist_ok=True)
    f.write_text("#pragma once\n" + "".join(f'#include "korvid/{i}"\n' for i in includes))


class Layering(unittest.TestCase):
    def test_the_tree_passes(self):
        code, out = run(ROOT)
        self.assertEqual(code, 0, out)

    def test_planted_includes_fail_by_name(self):
        with tempfile.TemporaryDirectory() as d:
            root = Path(d)
            (root / "tools").mkdir()
            shutil.copy(TOOL, root / "tools" / TOOL.name)
            # Allowed: a room's own files and the common folders, the App over the rooms, the
            # start over the App, each layer over the ones below.
            plant(root, "ui/panels/dom/panel.h", "ui/panels/dom/layout.h", "ui/panels/common/ladder.h",
                  "ui/kit/ui_context.h", "core/market.h")
            plant(root, "ui/dialogs/picker/picker.h", "ui/dialogs/common/list.h")
            plant(root, "ui/app/app.h", "ui/panels/dom/panel.h", "ui/kit/ui_context.h", "trading/state.h")
            plant(root, "app/runtime.h", "ui/app/app.h", "adapters/supervisor.h")
            plant(root, "main.cpp", "app/runtime.h", "ui/app/app.h")
            plant(root, "trading/state.h", "history_load/jobs.h", "core/market.h", "net/ws.h")
            plant(root, "core/market.h", "settings/app.h", "util/result.h")
            # Faults: a common folder into a room, lower layers into ui/app, one room into another.
            plant(root, "ui/panels/common/ladder.h", "ui/panels/dom/layout.h")
            plant(root, "ui/dialogs/common/list.h", "ui/dialogs/picker/picker.h")
            plant(root, "common/names.h", "ui/panels/dom/panel.h")
            plant(root, "ui/kit/ui_context.h", "ui/app/app.h")
            plant(root, "ui/theme_values.h", "ui/app/app.h")
            plant(root, "net/ws.h", "util/result.h", "ui/app/app.h")
            plant(root, "core/stores.h", "ui/app/app.h")
            plant(root, "trading/pump.h", "app/runtime.h")
            plant(root, "ui/panels/tape/tape.h", "ui/panels/dom/panel.h")
            # Two folders below core that include each other.
            plant(root, "runtime/task.h", "texts/words.h")
            plant(root, "texts/words.h", "runtime/task.h")
            code, out = run(root)
        self.assertEqual(code, 1, out)
        faults = [
            'src/korvid/ui/panels/common/ladder.h:2: upward include of "korvid/ui/panels/dom/layout.h": '
            "a shared layer below the rooms may not include a room",
            'src/korvid/ui/dialogs/common/list.h:2: upward include of "korvid/ui/dialogs/picker/picker.h": '
            "a shared layer below the rooms may not include a room",
            'src/korvid/common/names.h:2: upward include of "korvid/ui/panels/dom/panel.h": '
            "common/ may not include ui/, a higher layer",
            'src/korvid/ui/kit/ui_context.h:2: upward include of "korvid/ui/app/app.h": only ui/app/ includes ui/app/',
            'src/korvid/ui/theme_values.h:2: upward include of "korvid/ui/app/app.h": only ui/app/ includes ui/app/',
            'src/korvid/net/ws.h:3: upward include of "korvid/ui/app/app.h": net/ may not include ui/, a higher layer',
            'src/korvid/core/stores.h:2: upward include of "korvid/ui/app/app.h": core/ may not include ui/app/app.h',
            'src/korvid/trading/pump.h:2: upward include of "korvid/app/runtime.h": '
            "trading/ may not include app/, a higher layer",
            'src/korvid/ui/panels/tape/tape.h:2: upward include of "korvid/ui/panels/dom/panel.h": '
            "room panels/tape may not include room panels/dom",
            "layering: runtime and texts include each other",
            "layering: ui/app and ui/kit include each other",
        ]
        for fault in faults:
            self.assertIn(fault, out)
        self.assertIn(f"layering: {len(faults)} upward include(s) or cycle(s)", out)
        for fine in ("ui/panels/dom/panel.h:", "ui/dialogs/picker/picker.h:", "ui/app/app.h:", "app/runtime.h:",
                     "main.cpp:", "trading/state.h:", "core/market.h:"):
            self.assertNotRegex(out, rf"(?m)^src/korvid/{re.escape(fine)}\d+: upward")


if __name__ == "__main__":
    unittest.main()
