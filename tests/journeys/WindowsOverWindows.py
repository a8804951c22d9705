"""Journey.WindowsOverWindows: drags over windows that lie on one another."""

from common import *  # noqa: F401,F403

MAIN = "KORVID"
TOP = "KORVID — Группа 1"     # a clock, right of the main window
UNDER = "KORVID — Группа 2"   # a timer, under the main window
TABS = "KORVID — Группа 3"    # a clock and a timer as tabs, near the screen's right and bottom edges
SCREEN = (1600, 1000)


def child_window(wid, name, panels, geom, tabs=False):
    """A popped-out child window of `panels` ((kind, id) pairs) side by side, or as tabs."""
    x, y, w, h = geom
    out = (f'[[workspace.windows]]\nid = {wid}\nname = "{name}"\nsymbol = ""\nkind = "child"\npopped_out = true\n\n'
           f"[workspace.windows.geom]\nx = {x}\ny = {y}\nwidth = {w}\nheight = {h}\nmaximized = false\n\n")
    for kind, pid in panels:
        out += (f'[[workspace.windows.panels]]\nid = {pid}\nkind = "{kind}"\nsymbol = ""\ntick_group = 1\n'
                "header_hidden = false\n\n")
    if len(panels) == 1:
        return out + f'[workspace.windows.content]\ntype = "leaf"\npanel_id = {panels[0][1]}\n\n'
    if tabs:
        return out + f'[workspace.windows.content]\ntype = "tabs"\ntabs = {[pid for _, pid in panels]}\nactive = 0\n\n'
    out += '[workspace.windows.content]\ntype = "split"\naxis = "horizontal"\nratios = [0.5, 0.5]\n\n'
    for _, pid in panels:
        out += f'[[workspace.windows.content.children]]\ntype = "leaf"\npanel_id = {pid}\n\n'
    return out


def panes_in(j, surface):
    return sorted(n.label for n in j.find(role="pane", surface=surface) if n.label.startswith("Panel "))


def journey(j):
    with j.step("a main window over a child window, another child beside it"):
        j.start_xvfb()
        ws = workspace_toml([("tape", "BTCUSDT", None), ("dom", "BTCUSDT", None)], geom=(0, 0, 1100, 700))
        ws += child_window(2, "Группа 1", [("clock", 3)], (1150, 500, 400, 300))
        # Its left part lies under the main window's DOM; its title bar shows right of it.
        ws += child_window(3, "Группа 2", [("timer", 4), ("clock", 5)], (900, 150, 400, 300))
        ws += child_window(4, "Группа 3", [("clock", 6), ("timer", 7)], (1150, 820, 440, 170), tabs=True)
        configure(j, connections_toml([demo_entry()]), ws)
        write(os.path.join(j.base, "config", "app.toml"),
              "[main_window]\nx = 0.0\ny = 0.0\nwidth = 1100.0\nheight = 700.0\nmaximized = false\n")
        j.start_korvid()
        for s in (TOP, UNDER, TABS):
            j.wait_surface(s, STEP * 2, f"the child window {s}")
        j.wait(lambda: pane_of(j, "Tape", MAIN), STEP, "the tape panel")
        # A press on the main window (outside the other) puts it on top: nothing else restacks
        # windows here (no window manager).
        tape = pane_of(j, "Tape", MAIN)
        j.click((int((tape.bounds[0] + tape.bounds[2]) / 2), int(tape.bounds[3]) - 20), MAIN)
        time.sleep(0.3)
        _, shot = j.screenshot("stacked", surface=None)
        under_before = panes_in(j, UNDER)
        j.note(f"panes: main {panes_in(j, MAIN)}, under {under_before}, beside {panes_in(j, TOP)}")
        # A child window of one panel has no title bar: its panel starts at its top. With two
        # panels the window has its 28-px title bar above them.
        tops = {s: min(n.bounds[1] for n in j.find(role="pane", surface=s) if n.label.startswith("Panel "))
                for s in (TOP, UNDER)}
        j.note(f"the panels' tops: {tops}")
        if tops[TOP] != 0 or tops[UNDER] != 28:
            raise Fail(f"the panels of the one-panel window start at y {tops[TOP]} (want 0), "
                       f"of the two-panel one at {tops[UNDER]} (want 28)")

    with j.step("the clock dragged by its header onto the DOM where the hidden window lies under it"):
        gx, gy, _, _ = j.window_geometry(TOP)
        clock = j.wait(lambda: pane_of(j, "", TOP), STEP, "the clock's pane")
        hx, hy = gx + int(clock.bounds[0]) + 40, gy + int(clock.bounds[1]) + 11
        mx, my, _, _ = j.window_geometry(MAIN)
        dom = pane_of(j, "DOM", MAIN)
        # The right part of the DOM, inside the rectangle of the window under the main one.
        tx, ty = mx + int(dom.bounds[2]) - 30, my + 300
        ux, uy, uw, uh = j.window_geometry(UNDER)
        if not (ux <= tx < ux + uw and uy <= ty < uy + uh):
            raise Fail(f"the drop point {tx},{ty} is not over the window under the main one {ux},{uy} {uw}x{uh}")
        j.xdo("mousemove", str(hx), str(hy))
        j.xdo("mousedown", "1")
        for k in range(1, 21):
            j.xdo("mousemove", str(hx + (tx - hx) * k // 20), str(hy + (ty - hy) * k // 20))
        time.sleep(0.2)
        j.screenshot("drop-zones", surface=None)
        j.xdo("mouseup", "1")
        j.wait_surface_gone(TOP, STEP, "the emptied child window closing")
        j.wait(lambda: len(panes_in(j, MAIN)) == 3, STEP, "the clock docked in the main window")
        if panes_in(j, UNDER) != under_before:
            raise Fail(f"the window under the main one changed: {panes_in(j, UNDER)}, was {under_before}")
        j.screenshot("docked", surface=None)

    with j.step("a title-bar drag moves only its window, by the pointer's travel"):
        before = {s: j.window_geometry(s) for s in (MAIN, UNDER)}
        x0, y0, w, _ = before[UNDER]
        mx, _, mw, _ = before[MAIN]
        hx, hy = max(x0 + 20, mx + mw + 15), y0 + 10  # its title bar, right of the main window, left of its buttons
        j.xdo("mousemove", str(hx), str(hy))
        j.xdo("mousedown", "1")
        for k in range(1, 16):  # fast and long, across the main window
            j.xdo("mousemove", str(hx - 40 * k), str(hy + 25 * k))
        j.xdo("mouseup", "1")
        j.wait(lambda: j.window_geometry(UNDER)[:2] != before[UNDER][:2], STEP, "the child window moved by its title bar")
        # Under load the window is still on its way when first seen moved: its place once it rests.
        moved = settled(j, lambda: j.window_geometry(UNDER), "the dragged child window's place", quiet=0.4)
        travel = (moved[0] - x0, moved[1] - y0)
        j.note(f"a title-bar drag of -600,375 moved the window by {travel[0]},{travel[1]}")
        if travel != (-600, 375):
            raise Fail(f"a title-bar drag of -600,375 moved the window by {travel}")
        if j.window_geometry(MAIN) != before[MAIN]:
            raise Fail(f"the main window moved from {before[MAIN]} to {j.window_geometry(MAIN)} though not dragged")

    with j.step("the tab list of a tab set draws each tab's title in its row"):
        pane = j.wait(lambda: [n for n in j.find(role="pane", surface=TABS) if n.label.startswith("Panel ")],
                      STEP, "the tab set's pane")[0]
        j.click(control_of(j, pane, "Panel list", surface=TABS))
        rows = j.wait(lambda: [n for n in j.find(surface=TABS) if n.role != "pane" and n.label.startswith("● ")],
                      STEP, "the tab list's rows")
        others = [n for n in j.find(surface=TABS) if n.label.startswith("Закрыть «")]
        if len(others) != 2:
            raise Fail(f"the tab list names {len(others)} tabs, not 2")
        j.move((10, 100), TABS)  # the pointer off the rows: no row is lit
        time.sleep(0.3)
        _, img = j.screenshot("tab-list", surface=TABS)
        x0, y0 = int(rows[0].bounds[0]), int(rows[0].bounds[1])
        for k in range(2):
            # The title's place: left of the close mark, inside the row.
            if not region_has_text(img, x0 + 6, y0 + 22 * k + 3, 150, 16):
                raise Fail(f"row {k + 1} of the tab list draws no title")
        j.click(rows[0])  # the active tab again: the list closes

    with j.step("a settings window opened from a window near the screen's right and bottom edges lies wholly on it"):
        pane = [n for n in j.find(role="pane", surface=TABS) if n.label.startswith("Panel ")][0]
        j.click(control_of(j, pane, "Panel menu", surface=TABS))
        menu = j.wait_node("Меню панели", role="pane", surface=TABS, timeout=STEP, what="the clock's panel menu")
        entry = [n for n in j.find("Настройки…", surface=TABS) if inside(n, menu)]
        if not entry:
            raise Fail("the clock's panel menu has no \"Настройки…\"")
        j.click(entry[0])
        dialog = "KORVID — Настройки*"
        j.wait_surface(dialog, STEP, "the clock's settings window")
        title = [name for _, name, *_ in j.windows() if name.startswith("KORVID — Настройки")][0]
        x, y, w, h = settled(j, lambda: j.window_geometry(title), "the settings window's place", quiet=0.4)
        j.note(f"«{title}» {w}x{h} opened at {x},{y} from a parent at {j.window_geometry(TABS)[:2]}")
        if x < 0 or y < 0 or x + w > SCREEN[0] or y + h > SCREEN[1]:
            raise Fail(f"«{title}» {w}x{h} at {x},{y} is not wholly on the {SCREEN[0]}x{SCREEN[1]} screen")
        j.screenshot("settings-on-screen", surface=None)

    with j.step("the settings window moves by its title bar, by the pointer's travel"):
        hx, hy = x + 60, y + 10
        j.xdo("mousemove", str(hx), str(hy))
        j.xdo("mousedown", "1")
        for k in range(1, 11):
            j.xdo("mousemove", str(hx - 30 * k), str(hy - 25 * k))
        j.xdo("mouseup", "1")
        j.wait(lambda: j.window_geometry(title)[:2] != (x, y), STEP, "the settings window moved by its title bar")
        moved = settled(j, lambda: j.window_geometry(title), "the dragged settings window's place", quiet=0.4)
        if (moved[0] - x, moved[1] - y) != (-300, -250):
            raise Fail(f"a title-bar drag of -300,-250 moved the settings window by {moved[0] - x},{moved[1] - y}")

    with j.step("SIGTERM: exit status 0"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
