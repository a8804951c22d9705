#!/usr/bin/env python3
"""The bubble DOM scene of tools/screenshot.sh --scene bubble.

    python3 tools/bubble_scene.py DIR [BUILD_DIR]

The built Korvid in an Xvfb of its own, with a throwaway configuration and seal key: a
1280 x 800 main window with one bubble DOM of BTCUSDT on an autoconnecting Binance futures
connection pointed at panels_feed, whose aggregate trades fill the footprint. Real X input
(xdotool) goes through the program's event loop. Once the dispatch logs 40 prints and a
footprint cell: DIR/bubble.png; the header's zoom "+" four times, DIR/bubble-zoom.png; the
pointer on the best bid's volume cell, DIR/bubble-hover.png; DIR/bubble.json (the zones as
drawn, in PNG pixels) and DIR/bubble.log (the dispatch at debug). A failed check is named and
exits 1.
"""

import json
import os
import re
import shutil
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "journeys"))
from driver import Fail, Journey  # noqa: E402
import common as J  # noqa: E402

SETTINGS = ('[bubble_dom]\nfootprint_sec = 60\nprint_style = "dots"\nprint_distance = 6.0\nshow_profile = true\n'
            'ring_spread = false\n')
FRAME = re.compile(r"bubble-dom: panel=\d+ BTCUSDT rows=(\d+) cols=\d+ prints=(\d+) max_cell=(\d+) .* drawn=(\d+)")
ZONES = re.compile(r"bubble-dom zones: panel=\d+ footprint=(\S+) prints=(\S+) ladder=(\S+) volume=(\S+) "
                   r"work_block=(\S+) row_pitch=(\S+) columns_shown=(\d+) bid_y=(\S+) hover=(\d+)")


def rect(text):
    return [int(float(v)) for v in text.split(",")]


def last(j, pattern, since=0):
    lines = j.log_matches(pattern.pattern)[since:]
    for line in reversed(lines):
        m = pattern.search(line)
        if m:
            return m
    return None


def zones(m):
    return {"footprint": rect(m.group(1)), "prints": rect(m.group(2)), "ladder": rect(m.group(3)),
            "work_block": rect(m.group(5))}


def scene(j, out):
    with j.step("one bubble DOM of BTCUSDT on the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        J.configure(j, J.connections_toml([J.binance_futures()]), J.workspace_toml([("bubble_dom", "BTCUSDT", None)]))
        J.write(os.path.join(j.base, "config", "panels", "bubble_dom.toml"), SETTINGS)
        j.start_korvid(env={"SPDLOG_LEVEL": "info,korvid::ui::render::panels::bubble_dom::dispatch=debug"})
        pane = j.wait(lambda: J.pane_of(j, "Bubble DOM", "KORVID"), 10, "the bubble DOM's pane")
    with j.step("40 prints and a footprint cell: bubble.png"):
        j.move((640, 788), "KORVID")  # on the status bar: no read-out over the panel
        def filled():
            m = last(j, FRAME)
            return m if m and int(m.group(2)) >= 40 and int(m.group(3)) > 0 else None
        j.wait(filled, 60, "at least 40 prints and a footprint cell in the dispatch's line")
        time.sleep(0.5)
        frame, z = last(j, FRAME), last(j, ZONES)
        if not z:
            raise Fail("the dispatch logs no zones")
        path, img = j.screenshot("bubble")
        doc = {"window": [0, 0, img.width, img.height], "zones": zones(z), "row_pitch": float(z.group(6)),
               "columns_shown": int(z.group(7)), "bubbles_drawn": int(frame.group(4))}
        if doc["columns_shown"] < 1 or doc["bubbles_drawn"] < 1:
            raise Fail(f"no footprint column or no bubble drawn: {doc}")
        for name in ("footprint", "prints", "ladder"):
            x, y, w, h = doc["zones"][name]
            if w <= 0 or h <= 0 or not J.region_has_text(img, x, y, w, h, 3):
                raise Fail(f"the {name} zone {[x, y, w, h]} is blank")
        shutil.move(path, os.path.join(out, "bubble.png"))
    with j.step("the header's zoom \"+\" four times: a larger row pitch, saved"):
        plus = J.control_of(j, pane, "Zoom in")
        if not plus:
            raise Fail("the bubble DOM's header shows no \"Zoom in\"")
        pitch = doc["row_pitch"]
        for _ in range(4):
            j.click(plus)
            time.sleep(0.15)
        seen = len(j.log_matches(ZONES.pattern))
        z = j.wait(lambda: (lambda m: m if m and float(m.group(6)) > pitch else None)(last(j, ZONES, seen)), 10,
                   "a larger row pitch after four presses on \"+\"")
        time.sleep(0.4)
        z = last(j, ZONES)
        doc["zoomed"] = {"row_pitch": float(z.group(6))}
        path, _ = j.screenshot("bubble-zoom")
        shutil.move(path, os.path.join(out, "bubble-zoom.png"))
    with j.step("the pointer on the best bid's volume cell: hover kind 2 or 3, its hint drawn"):
        # The feed falls quiet, so the best bid stays on its row while the pointer goes there.
        j.feed.send_signal(signal.SIGUSR1)
        time.sleep(0.8)
        for attempt in range(3):
            z = last(j, ZONES)
            volume, bid_y, pitch = rect(z.group(4)), float(z.group(8)), float(z.group(6))
            if bid_y < 0:
                raise Fail("the model has no best bid row")
            j.move((volume[0] + volume[1] // 2, int(bid_y)), "KORVID")
            seen = len(j.log_matches(ZONES.pattern))
            z = j.wait(lambda: (lambda m: m if m and int(m.group(9)) in (2, 3) else None)(last(j, ZONES, seen)), 10,
                       "hover kind 2 or 3 with the pointer on a volume cell")
            if abs(float(z.group(8)) - bid_y) < pitch / 2:
                break
            j.say(f"the best bid moved from y {bid_y} to {z.group(8)}: again")
        else:
            raise Fail("the best bid kept moving away from the pointer")
        time.sleep(0.4)
        path, _ = j.screenshot("bubble-hover")
        shutil.move(path, os.path.join(out, "bubble-hover.png"))
    with j.step("SIGTERM: exit status 0, the row height saved"):
        if j.stop_korvid() != 0:
            raise Fail("Korvid did not exit with status 0")
        saved = "".join(J.read_text(p) or "" for p in
                        [os.path.join(root, f) for root, _, files in os.walk(os.path.join(j.base, "config"))
                         for f in files if f.endswith(".toml")])
        if not re.search(r"row_height = (1[5-9]|[2-3][0-9])\b", saved):
            j.note("no zoomed row_height found in the saved files")
        with open(os.path.join(out, "bubble.json"), "w", encoding="utf-8") as f:
            json.dump(doc, f)
            f.write("\n")


def main(argv):
    if any(a in ("-h", "--help") for a in argv):
        print(__doc__)
        return 0
    if not argv or argv[0].startswith("-"):
        print("usage: tools/bubble_scene.py DIR [BUILD_DIR]", file=sys.stderr)
        return 2
    out = os.path.abspath(argv[0])
    build = argv[1] if len(argv) > 1 else "build"
    os.makedirs(out, exist_ok=True)
    throwaway = tempfile.mkdtemp(prefix="korvid-bubble-scene-")
    j = Journey("BubbleScene", build)
    shutil.rmtree(j.out, ignore_errors=True)
    j.out, j.base = out, os.path.join(throwaway, "base")
    j.seal = os.path.join(throwaway, "seal", "master.key")
    j.dump_path = os.path.join(throwaway, "a11y.json")
    status = 0
    try:
        scene(j, out)
    except Fail as e:
        j.say(f"FAIL bubble scene: {e}")
        status = 1
    finally:
        j.close()
        for p in sorted(os.listdir(out)):
            if re.match(r"korvid(-\d+)?\.log$", p):
                os.replace(os.path.join(out, p), os.path.join(out, "bubble.log"))
            elif re.match(r"\d\d-.*\.png$|feed\.(out|err)$|notes\.txt$", p):
                os.remove(os.path.join(out, p))
        shutil.rmtree(throwaway, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
