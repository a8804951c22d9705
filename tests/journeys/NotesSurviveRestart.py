"""Journey.NotesSurviveRestart."""

from common import *  # noqa: F401,F403


# Words of uneven length, long enough to wrap into several lines of the page.
JUSTIFIED = ("Trading plan for the week: wait for the level, enter on a retest, keep the stop under the "
             "last swing low and take half at the first target while the rest runs with a trailing stop")


def journey(j):
    # The Latin words go in with xdotool's own keymap: no remapping, nothing lost on a loaded machine.
    typed, bold, title, note = "Вход 101.5", "stop", "Plan", "level"
    with j.step("a DOM of the fake exchange's book, its ladder with the note and marked columns"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures(), demo_entry(DEMO)], active=1),
                  workspace_toml([("dom", "BTCUSDT", (DEMO, 1))]))
        os.makedirs(os.path.join(j.base, "config", "panels"), exist_ok=True)
        write(os.path.join(j.base, "config", "panels", "dom.toml"), NOTE_COLUMNS_DOM)
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the BTCUSDT book on the ladder")
    with j.step("a double click on a note cell of the ladder, a word, Enter: the note is on its row"):
        dom = pane_of(j, "DOM", "KORVID")
        cells = j.wait(lambda: [n for n in j.find("Заметка ", surface="KORVID", match="prefix") if inside(n, dom)],
                       STEP, "the ladder's note cells")
        cell = cells[len(cells) // 2]
        price = cell.label.split(" ", 1)[1].split(":")[0]
        j.click(cell, twice=True)
        j.wait_log(r"price note: editor open panel=\d+ price=", STEP, "the note editor to open")
        j.type(note)
        j.key("Return")
        j.wait_log(r"price note: panel=\d+ symbol=BTCUSDT price=\S+ chars=5", STEP, "the note stored")
        path = os.path.join(j.base, "config", "price_notes", "price-BTCUSDT.txt")
        j.wait(lambda: os.path.exists(path), STEP, "the price-notes file")
        with open(path, encoding="utf-8") as f:
            rows = f.read()
        j.note(f"price-BTCUSDT.txt:\n{rows}")
        if f"\t0\t{note}\n" not in rows:
            raise Fail(f"the price-notes file lacks the note {note!r}: {rows!r}")
        j.note(f"the note went on the row of {price}")
        j.wait(lambda: j.find(f"Заметка {price}: {note}", surface="KORVID"), STEP, "the note on its ladder row")
        j.screenshot("price-note", surface="KORVID")
    with j.step("open a notes panel from \"Window\": its toolbar and an empty page"):
        pane = open_window_menu_entry(j, "Заметки")
        surface = pane.surface
        j.wait_node("Жирный", surface=surface, timeout=STEP, what="the notes toolbar's \"Жирный\" button")
        j.screenshot("notes-opened", surface=surface)
    with j.step("type a line, Enter, Ctrl+B, a bold word"):
        x0, y0, x1, y1 = pane.bounds
        j.click(((x0 + x1) / 2, y1 - 20), surface=surface)
        type_line_checked(j, typed, surface)
        j.key("Return")
        j.key("ctrl+b")
        j.type(bold)
        j.wait_node(typed, surface=surface, timeout=STEP, what=f"the line {typed!r} on the page")
        j.wait_node(bold, surface=surface, timeout=STEP, what=f"the line {bold!r} on the page")
        j.screenshot("typed", surface=surface)
    with j.step("a press on the page title renames the page"):
        j.click(j.wait_node("Заголовок страницы:", surface=surface, match="prefix", timeout=STEP, what="the page title"))
        j.wait_node("Название:", surface=surface, match="prefix", timeout=STEP, what="the rename field")
        j.type(title)
        j.key("Return")
        j.wait(lambda: any(n.label.endswith(title) for n in j.find("Заголовок страницы:", surface=surface, match="prefix")),
               STEP, f"the page title ending in {title!r}")
    with j.step("a new page, then the navigator's search finds the first page and a row press opens it"):
        j.click(j.wait_node("Новая страница", surface=surface, timeout=STEP, what="the notes header's new-page button"))
        j.wait_gone(typed, surface=surface, timeout=STEP, what="the new empty page")
        j.click(j.wait_node("Список страниц", surface=surface, timeout=STEP, what="the notes header's navigator button"))
        j.click(j.wait_node("Поиск", surface=surface, timeout=STEP, what="the navigator's search field"))
        j.type("pLA")
        j.wait_node("Поиск: pLA", surface=surface, timeout=STEP, what="the search text in its field")
        rows = j.wait(lambda: (lambda r: r if len(r) == 1 else None)(
            j.find("Страница:", surface=surface, match="prefix")), STEP, "one page listed for the search")
        j.note(f"listed: {[r.label for r in rows]}")
        if not rows[0].label.endswith(title):
            raise Fail(f"the search lists {rows[0].label!r}, not the renamed page")
        j.click(rows[0])
        j.wait_node(typed, surface=surface, timeout=STEP, what="the first page's text again")
        j.screenshot("navigator", surface=surface)
    with j.step("the page title's menu deletes the page; Ctrl+Z brings it back with its text"):
        band = j.wait_node("Заголовок страницы:", surface=surface, match="prefix", timeout=STEP, what="the page title")
        x, y = j.screen_point(band)
        j.xdo("mousemove", str(x), str(y))
        before = j.screenshot("before-page-menu", surface=surface)[1]
        j.xdo("click", "3")
        j.wait_log(r"notes-pages: panel \d+ sheet menu", STEP, "the page menu after a right press on the title")
        # Drawn where the tree puts it. The log line is written as the menu opens and the tree is
        # handed over just before the frame is shown: a picture taken on either may precede it.
        delete = j.wait_node("Удалить страницу", surface=surface, timeout=STEP, what="the page menu's delete row")
        box = (delete.bounds[0], delete.bounds[1], min(delete.bounds[2], before.width) - delete.bounds[0],
               delete.bounds[3] - delete.bounds[1])
        j.wait(lambda: before.crop(*box).differing(j.grab(surface).crop(*box)) >= 100, 3,
               f"the page menu's delete row drawn where the tree puts it {delete.bounds}")
        j.screenshot("page-menu", surface=surface)
        # The menu hangs from the press: its title and a separator, "Переименовать", "Удалить страницу".
        j.click(j.wait_node("Удалить страницу", surface=surface, timeout=STEP, what="the page menu's \"Удалить страницу\""))
        j.wait_log(r"notes-pages: panel \d+ sheet deleted", STEP, "the page deleted from its menu")
        j.wait_gone(typed, surface=surface, timeout=STEP, what="the deleted page's text")
        j.screenshot("page-deleted", surface=surface)
        j.key("ctrl+z")
        j.wait_log(r"notes-pages: panel \d+ page change undone", STEP, "the delete undone by Ctrl+Z")
        j.wait_node(typed, surface=surface, timeout=STEP, what="the page's text back after Ctrl+Z")
        j.screenshot("page-undone", surface=surface)
    with j.step("the program's settings kept above over part of the notes window: a right press on the page "
                "title opens its menu, and it stays open"):
        settings_title = "KORVID — Настройки программы"
        j.click(title_button(j, "Settings"))
        j.wait_surface(settings_title, STEP, "the program's settings after a press on \"Settings\"")
        # The notes window below the main one (which the press on "Settings" raised over it).
        _, my, _, mh = j.window_geometry("KORVID")
        notes = [w for w, name, x, y, ww, hh in j.windows() if name == surface and ww > 1][0]
        j.xdo("windowmove", notes, "100", str(my + mh + 10))
        j.wait(lambda: j.window_geometry(surface)[:2] == (100, my + mh + 10), STEP, "the notes window moved")
        nx, ny, _, _ = j.window_geometry(surface)
        band = j.wait_node("Заголовок страницы:", surface=surface, match="prefix", timeout=STEP, what="the page title")
        bx = int(band.bounds[0]) + 10
        # The dialog over the notes window right of the title's left end: the press restacks the
        # windows under a pointer that does not move.
        dialog = [w for w, name, x, y, ww, hh in j.windows() if name == settings_title and ww > 1][0]
        at = (nx + bx + 40, ny + 20)
        j.xdo("windowmove", dialog, str(at[0]), str(at[1]))
        j.wait(lambda: j.window_geometry(settings_title)[:2] == at, STEP, "the dialog moved")
        _, y = j.screen_point(band)
        menus = len(j.log_matches(r"notes-pages: panel \d+ sheet menu"))
        j.xdo("mousemove", str(nx + bx), str(y))
        j.xdo("click", "3")
        j.wait(lambda: len(j.log_matches(r"notes-pages: panel \d+ sheet menu")) > menus, STEP, "the page menu opened")
        j.wait_node("Переименовать", surface=surface, timeout=STEP, what="the page menu in the notes window's tree")
        time.sleep(0.5)
        if not j.find("Переименовать", surface=surface):
            raise Fail("the page menu closed by itself after the press restacked the windows")
        j.screenshot("page-menu-under-dialog", surface=None)
        j.key("Escape")
        j.wait_gone("Переименовать", surface=surface, timeout=STEP, what="the page menu closed by Escape")
        j.xdo("windowmove", dialog, "600", "100")  # its footer back on the screen
        j.wait(lambda: j.window_geometry(settings_title)[:2] == (600, 100), STEP, "the dialog moved back")
        j.click(j.wait_node("Закрыть", surface=settings_title, timeout=STEP, what="the settings' \"Закрыть\""))
        j.wait_surface_gone(settings_title, STEP, "the program's settings closed")
    with j.step("SIGTERM at once: exit status 0, the notebook file holds the text, its style and the title"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        files = glob.glob(os.path.join(j.base, "config", "notes", "panel-*.notebook.toml"))
        if len(files) != 1:
            raise Fail(f"one notebook file expected in config/notes, found {files}")
        with open(files[0], encoding="utf-8") as f:
            text = f.read()
        j.note(f"{os.path.basename(files[0])}:\n{text}")
        if typed not in text or bold not in text or "bold = true" not in text or title not in text:
            raise Fail(f"the notebook file lacks the typed text, its bold run or the title: {text!r}")
    with j.step("a new start shows the notes panel with the text, the title and the price note"):
        j.start_korvid()
        j.wait_node(typed, timeout=10, what=f"the line {typed!r} after the restart")
        back = j.wait_node(bold, timeout=STEP, what=f"the line {bold!r} after the restart")
        j.wait(lambda: any(n.label.endswith(title) for n in j.find("Заголовок страницы:", surface=back.surface,
                                                                   match="prefix")),
               STEP, f"the title {title!r} after the restart")
        j.wait_log(r"price note: BTCUSDT loaded 1 entries", STEP, "the price note read back")
        j.screenshot("after-restart", surface=back.surface)
    with j.step("a new page is empty with its placeholder; a long paragraph and \"По ширине\" justify it"):
        surface = back.surface
        j.click(j.wait_node("Новая страница", surface=surface, timeout=STEP, what="the notes header's new-page button"))
        j.wait_gone(typed, surface=surface, timeout=STEP, what="the new empty page")
        j.screenshot("notes-empty-page", surface=surface)
        pane = pane_of(j, "Заметки", surface)
        if pane is None:
            raise Fail("no notes pane after the restart")
        x0, y0, x1, y1 = pane.bounds
        j.click(((x0 + x1) / 2, y1 - 20), surface=surface)
        j.type(JUSTIFIED)
        j.wait(lambda: j.find(JUSTIFIED.split(" ")[0], surface=surface, match="prefix"), STEP, "the paragraph on the page")
        j.click(control_of(j, pane, "По ширине", surface=surface))
        book = glob.glob(os.path.join(j.base, "config", "notes", "panel-*.notebook.toml"))[0]
        j.wait(lambda: 'align = "justify"' in open(book, encoding="utf-8").read(), STEP,
               "the justified paragraph saved with align = \"justify\"")
        j.screenshot("justified", surface=surface)
    # Saved 5 s after the oldest unsaved key; 3 s more for a loaded machine's ticks and keys.
    with j.step("typing without a pause of a second: the notebook file holds its first letters within 8 s"):
        marker = "Steadytypingneverpausesforasecond"
        if marker[:6] in open(book, encoding="utf-8").read():
            raise Fail(f"{marker[:6]!r} is in the notebook before it is typed")
        typed, gaps, first, last = "", [], None, None
        while True:
            c = marker[len(typed) % len(marker)]
            j.type(c)
            typed += c
            now = time.monotonic()
            if last is not None:
                gaps.append(now - last)
            first, last = first or now, now
            if marker[:6] in open(book, encoding="utf-8").read():
                break
            if now - first > 8:
                raise Fail(f"{marker[:6]!r}, typed in the first seconds, not in the notebook file after "
                           f"{now - first:.1f} s of typing")
            time.sleep(0.2)
        j.note(f"{marker[:6]!r} on disk {last - first:.1f} s after the first key; longest gap between keys "
               f"{max(gaps, default=0):.2f} s")
    with j.step("SIGTERM again: exit status 0, the file holds all the typing"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        if typed not in open(book, encoding="utf-8").read():
            raise Fail(f"the notebook file lacks the typed {typed!r}")
    reset_layout_keeps_the_notebook(j, book)


def reset_layout_keeps_the_notebook(j, book):
    """A damaged layout is reset; a notes panel opened then writes a notebook of its own, the kept one
    stays byte for byte."""
    cfg = os.path.join(j.base, "config")
    with open(book, "rb") as f:
        kept = f.read()
    fresh = "fresh page"
    with j.step("workspace.toml damaged: the reset layout's new notes panel takes a notebook of its own"):
        write(os.path.join(cfg, "workspace.toml"), "[workspace\nname = ")
        j.start_korvid()
        j.wait_node("workspace.toml: раскладка окон сброшена → копия workspace.toml.broken", surface="KORVID",
                    timeout=STEP, what="the notice of the reset layout")
        pane = open_window_menu_entry(j, "Заметки")
        surface = pane.surface
        j.wait_node("Жирный", surface=surface, timeout=STEP, what="the new notes panel's toolbar")
        x0, y0, x1, y1 = pane.bounds
        j.click(((x0 + x1) / 2, y1 - 20), surface=surface)
        type_line_checked(j, fresh, surface)
        others = lambda: [p for p in glob.glob(os.path.join(cfg, "notes", "panel-*.notebook.toml"))
                          if p != book and fresh in (read_text(p) or "")]
        new = j.wait(others, STEP, "the new panel's notebook file holding the typed line")
        j.note(f"the new notes panel writes {os.path.basename(new[0])}; the kept one is {os.path.basename(book)}")
        j.screenshot("reset-layout-notes", surface=surface)
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        with open(book, "rb") as f:
            if f.read() != kept:
                raise Fail(f"{os.path.basename(book)} changed in the run on the reset layout")
