"""Journey.RestartRestores."""

from common import *  # noqa: F401,F403


def journey(j):
    with j.step("a DOM and a tape, split 60:40, on the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]),
                  workspace_toml([("dom", "BTCUSDT", None), ("tape", "BTCUSDT", None)], [0.6, 0.4]))
        j.start_korvid()
        j.wait(lambda: pane_of(j, "Tape"), STEP, "the tape panel")
    with j.step("move the main window by its title bar and drag the split gap"):
        x0, y0, w, h = j.window_geometry("KORVID")
        j.xdo("mousemove", str(x0 + w // 2), str(y0 + 10))
        j.xdo("mousedown", "1")
        for k in range(1, 11):
            j.xdo("mousemove", str(x0 + w // 2 + 6 * k), str(y0 + 10 + 4 * k))
        j.xdo("mouseup", "1")
        moved = j.wait(lambda: (lambda g: g if (g[0], g[1]) != (x0, y0) else None)(j.window_geometry("KORVID")),
                       STEP, "the main window moved by a drag of its title bar")
        # The window may still be on its way when it first reads as moved: the gap is found from
        # where it comes to rest.
        moved = settled(j, lambda: j.window_geometry("KORVID"), "the main window's place after the drag")
        if (moved[0] - x0, moved[1] - y0) != (60, 40):
            j.note(f"a title-bar drag of 60,40 moved the window by {moved[0] - x0},{moved[1] - y0} (not 1:1)")
        dom, tape = pane_of(j, "DOM"), pane_of(j, "Tape")
        gap = (dom.bounds[2] + tape.bounds[0]) / 2
        mid = (dom.bounds[1] + dom.bounds[3]) / 2
        j.xdo("mousemove", str(int(moved[0] + gap)), str(int(moved[1] + mid)))
        j.xdo("mousedown", "1")
        for k in range(1, 9):
            j.xdo("mousemove", str(int(moved[0] + gap - 10 * k)), str(int(moved[1] + mid)))
        j.xdo("mouseup", "1")
        j.wait(lambda: pane_of(j, "DOM").bounds[2] < dom.bounds[2] - 40, STEP,
               "the DOM narrower after dragging the split gap to the left")
        layout = settled(j, lambda: panes(j), "the panels' bounds in the dump")
        j.screenshot("before-restart")
    with j.step("SIGTERM: exit status 0"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
    with j.step("a new start restores the panels, the split and the window's position"):
        j.start_korvid()
        j.wait(lambda: pane_of(j, "Tape"), STEP, "the tape panel")
        j.screenshot("after-restart")
        if settled(j, lambda: panes(j), "the panels' bounds in the dump") != layout:
            raise Fail(f"the panels came back as {panes(j)}, they were {layout}")
        g = j.window_geometry("KORVID")
        if (g[0], g[1]) != (moved[0], moved[1]):
            raise Fail(f"the main window opened at {g[0]},{g[1]}, it was closed at {moved[0]},{moved[1]}")
    with j.step("SIGTERM again: exit status 0"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
