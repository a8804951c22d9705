"""Journey.DamagedFilesAtStart."""

from common import *  # noqa: F401,F403

NOTICE = "Повреждённые файлы отложены, взяты значения по умолчанию"
KEPT_NOTICE = "Сохранены копии файлов"  # nothing set aside, only copies kept; no unsaved text


def own_panel_files(cfg):
    """The per-panel settings files ("<id>.toml") with their texts."""
    out = {}
    for path in glob.glob(os.path.join(cfg, "panels", "*.toml")):
        if re.fullmatch(r"\d+\.toml", os.path.basename(path)):
            out[os.path.basename(path)] = read_text(path)
    return out


# A DOM in front and a notes panel in the tab behind it.
TABBED = """[workspace]
name = "main"
active_window = 0

[[workspace.windows]]
id = 1
name = "main"
symbol = ""
kind = "main"

[[workspace.windows.panels]]
id = 1
kind = "dom"
symbol = "BTCUSDT"
tick_group = 1
header_hidden = false

[[workspace.windows.panels]]
id = 2
kind = "notes"
symbol = ""
tick_group = 1
header_hidden = false

[workspace.windows.content]
type = "tabs"
tabs = [1, 2]
active = 0
"""

# Two pages of notes whose last line lost its closing quote.
NOTEBOOK = """[[page]]
id = 1
caption = "План"
text = "уровень 42, стоп 41.5"

[[page]]
id = 2
caption = "Сделки"
text = "вход 101.5
"""


def notice_names(j, line, title=NOTICE):
    j.wait_node(title, surface="KORVID", timeout=STEP, what="the notice of the files set aside")
    j.wait_node(line, surface="KORVID", timeout=STEP, what=f"the notice's line {line!r}")


def journey(j):
    cfg = os.path.join(j.base, "config")
    with j.step("a DOM's \"Масштаб +\" gives it its own settings file"):
        j.start_xvfb()
        configure(j, connections_toml([demo_entry(DEMO)]), workspace_toml([("dom", "BTCUSDT", None)]))
        j.start_korvid()
        j.click(control_of(j, pane_of(j, "DOM", "KORVID"), "Panel menu"))
        menu = j.wait_node("Меню панели", role="pane", surface="KORVID", timeout=STEP, what="the DOM's panel menu")
        j.click([n for n in j.find("Масштаб +", surface="KORVID") if inside(n, menu)][0])
        files = j.wait(lambda: (lambda f: f if any("zoom" in t for t in f.values()) else None)(own_panel_files(cfg)),
                       STEP, "a per-panel file holding the DOM's zoom")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        files = own_panel_files(cfg)
        j.note(f"per-panel files: {sorted(files)}")
    with j.step("workspace.toml cut after the window's kind: read as it stands, the notice names its copy; "
                "the DOM's own file survives"):
        path = os.path.join(cfg, "workspace.toml")
        whole = read_text(path)
        end = whole.index('kind = "main"\n') + len('kind = "main"\n')
        cut = whole[:end]
        write(path, cut)
        j.start_korvid()
        notice_names(j, "workspace.toml: раскладка окон неполная, открыта как есть; копия сохранена: "
                     "workspace.toml.kept", KEPT_NOTICE)
        j.screenshot("layout-cut-notice")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        if read_text(path + ".kept") != cut:
            raise Fail("workspace.toml.kept does not hold the cut layout")
        if os.path.exists(path + ".broken"):
            raise Fail("a layout that was read left a copy named broken")
        after = own_panel_files(cfg)
        if after != files:
            raise Fail(f"the run on a cut layout changed the per-panel files: {sorted(files)} -> {sorted(after)}")
        write(path, whole)  # the whole layout back, as a user puts the copy back
    with j.step("the DOM's own file cut short of its last line feed: read as it stands, the notice names its copy"):
        name = next(n for n, t in files.items() if "zoom" in t)
        own = os.path.join(cfg, "panels", name)
        cut_own = files[name][:-1]
        write(own, cut_own)
        j.start_korvid()
        notice_names(j, f"panels/{name}: файл неполный, прочитан как есть; копия сохранена: panels/{name}.kept",
                     KEPT_NOTICE)
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        if read_text(own + ".kept") != cut_own:
            raise Fail(f"panels/{name}.kept does not hold the cut file")
        if os.path.exists(own + ".broken"):
            raise Fail("a per-panel file that was read left a copy named broken")
        write(own, files[name])
    with j.step("the DOM's own file with one key the program does not write, short of nothing: the notice says "
                "what it holds, not that it is short"):
        lines = files[name].split("\n")
        lines.insert(next(i for i, t in enumerate(lines) if "zoom" in t), "spare_knob = 1")
        write(own, "\n".join(lines))
        j.start_korvid()
        j.wait_node(KEPT_NOTICE, surface="KORVID", timeout=STEP, what="the notice of the copies kept")
        shown = rf"^panels/{re.escape(name)}: в файле незнакомый ключ `[a-z_.]*spare_knob`, прочитан без него; " \
                rf"копия сохранена: panels/{re.escape(name)}\.kept(\.\d+)?$"
        j.wait_node(shown, surface="KORVID", match="regex", timeout=STEP, what="the notice's line on the extra key")
        if j.find(f"panels/{name}: файл неполный", surface="KORVID", match="prefix"):
            raise Fail("a file short of nothing is told as short")
        j.screenshot("notice-extra-key")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        write(own, files[name])
    with j.step("one bad byte in workspace.toml: the notice names it and a copy of its own; every panel file "
                "and the earlier copy survive"):
        path = os.path.join(cfg, "workspace.toml")
        with open(path, "rb") as f:
            data = bytearray(f.read())
        data[data.index(b"name")] = 0xFF
        write(path, bytes(data), "wb")
        j.start_korvid()
        notice_names(j, "workspace.toml: раскладка окон сброшена → копия workspace.toml.broken")
        j.wait_node("Папка: " + cfg, surface="KORVID", timeout=STEP, what="the notice's folder line")
        j.screenshot("layout-reset-notice")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        if read_text(path + ".kept") != cut:
            raise Fail("the set-aside replaced workspace.toml.kept")
        with open(path + ".broken", "rb") as f:
            if f.read() != bytes(data):
                raise Fail("workspace.toml.broken does not hold the damaged layout")
        after = own_panel_files(cfg)
        lost = [name for name in files if name not in after]
        if lost:
            raise Fail(f"the reset run removed the per-panel files {lost}")
        j.note(f"per-panel files after the reset run: {sorted(after)}")
    with j.step("a notebook path that is a directory: the page warns, the typed text is in the side file after exit"):
        configure(j, workspace=workspace_toml([("notes", "", None)]))
        os.makedirs(os.path.join(cfg, "notes", "panel-1.notebook.toml", "inside"), exist_ok=True)
        j.start_korvid()
        warning = j.wait_node("Файл заметок не читается; текст сохраняется в panel-1.notebook.toml.unsaved-",
                              surface="KORVID", match="prefix", timeout=STEP, what="the page's warning")
        side = warning.label.rsplit(" ", 1)[1]
        j.note(f"warning: {warning.label!r}")
        panes = [n for n in j.find(role="pane", surface="KORVID") if inside(warning, n)]
        if not panes:
            raise Fail("no pane holds the notes page's warning")
        pane = min(panes, key=lambda n: (n.bounds[2] - n.bounds[0]) * (n.bounds[3] - n.bounds[1]))
        x0, y0, x1, y1 = pane.bounds
        j.click(((x0 + x1) / 2, y1 - 30), surface="KORVID")
        typed = "level 42"
        type_line_checked(j, typed, "KORVID")
        j.wait_node(typed, surface="KORVID", timeout=STEP, what="the typed line on the page")
        j.screenshot("unreadable-notebook")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        text = read_text(os.path.join(cfg, "notes", side))
        if not text or typed not in text:
            raise Fail(f"the side file {side} lacks the typed text: {text!r}")
        if not os.path.isdir(os.path.join(cfg, "notes", "panel-1.notebook.toml", "inside")):
            raise Fail("the directory in the notebook's place was touched")
    with j.step("a damaged notebook of a notes panel in a background tab: the start notice lists it, and the "
                "side file the last run wrote"):
        configure(j, workspace=TABBED)
        book = os.path.join(cfg, "notes", "panel-2.notebook.toml")
        write(book, NOTEBOOK)
        j.start_korvid()
        notice_names(j, "notes/panel-2.notebook.toml → копия notes/panel-2.notebook.toml.broken")
        j.wait_node("Несохранённый текст заметок: notes/" + side, surface="KORVID", timeout=STEP,
                    what="the notice's line naming the side file")
        j.screenshot("notebook-notice")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        if read_text(book + ".broken") != NOTEBOOK:
            raise Fail("panel-2.notebook.toml.broken does not hold the damaged notebook")
    with j.step("random bytes in app.toml: the notice names app.toml and its copy"):
        write(os.path.join(cfg, "app.toml"), b"\x00\xff\x13random \xc3 bytes\n", "wb")
        j.start_korvid()
        notice_names(j, "app.toml → копия app.toml.broken")
        if j.find("Несохранённый текст заметок: notes/" + side, surface="KORVID"):
            raise Fail("the side file told at the last start is named again")
        j.screenshot("app-toml-notice")
        if not os.path.exists(os.path.join(cfg, "app.toml.broken")):
            raise Fail("app.toml.broken is missing")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
