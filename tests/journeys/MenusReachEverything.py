"""Journey.MenusReachEverything."""

from common import *  # noqa: F401,F403


def journey(j):
    with j.step("a DOM of BTCUSDT on the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("dom", "BTCUSDT", None)]))
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "a synced BTCUSDT ladder")
        j.feed.send_signal(signal.SIGUSR1)  # the book stands still: the DOM's pixels change only by a press
    with j.step("\"Connect\" opens the connections window"):
        j.click(title_button(j, "Connect"))
        j.wait_surface("KORVID — Подключения", STEP, "the connections window after \"Connect\"")
        j.click(j.wait_node("Закрыть", surface="KORVID — Подключения", timeout=STEP))
        j.wait_surface_gone("KORVID — Подключения", STEP)
    with j.step("\"Settings\" opens the global settings; \"Закрыть\" closes them"):
        j.click(title_button(j, "Settings"))
        j.wait_surface("KORVID — Настройки программы", STEP, "the global settings after \"Settings\"")
        j.click(j.wait_node("Закрыть", surface="KORVID — Настройки программы", timeout=STEP))
        j.wait_surface_gone("KORVID — Настройки программы", STEP)
    with j.step("a press outside an open menu closes it and reaches nothing below"):
        before = panes(j)
        dom = pane_of(j, "DOM", "KORVID")
        j.click(title_button(j, "Window"))
        j.wait_node("Меню «Окно»", role="pane", timeout=STEP)
        j.click((dom.centre[0], dom.bounds[3] - 30))
        j.wait_gone("Меню «Окно»", role="pane", timeout=STEP)
        j.wait_node("Panel DOM", role="pane", surface="KORVID", match="prefix", timeout=STEP)
        opens_nothing(j, "the press that closed the \"Window\" menu", 0.6)
        if panes(j) != before:
            raise Fail("the press that closed the menu changed the panels")
    with j.step("every entry of the panel menu does what it says or is drawn disabled"):
        menu_entries(j)
    with j.step("every entry of the \"Window\" list adds its panel"):
        for entry in ["DOM", "Tape", "Chart", "Heatmap", "Bubble DOM", "Трейдер", "Часы", "Таймер", "Заметки",
                      "Журнал", "Скринер"]:
            open_window_menu_entry(j, entry)
        j.screenshot("all-panels", surface=None)
    with j.step("the notes window's size and font menus: titled, as wide as their labels, every row inside it"):
        notes = pane_of(j, "Заметки")
        if notes is None:
            raise Fail("no notes pane after \"Заметки\" in the \"Window\" list")
        surface = notes.surface
        # Xvfb has no window manager: the notes window, under the panels opened after it, is raised
        # and set apart, as a user would bring it forward.
        for wid, name, *_ in j.windows():
            if name == surface:
                j.xdo("windowmove", wid, "1250", "700", check=False)
                j.xdo("windowraise", wid, check=False)
        j.wait_drawn(surface)
        j.click((120, 12), surface=surface)  # its title strip, as a user takes a window first
        time.sleep(0.5)
        notes = pane_of(j, "Заметки", surface=surface)
        _, _, gw, gh = j.window_geometry(surface)
        j.note(f"the notes window is {gw} x {gh}")
        j.click(control_of(j, notes, "Размер", surface=surface))
        last = j.wait_node("32", surface=surface, timeout=STEP, what="\"32\" in the size menu")
        # The menu's title, not the toolbar's button of the same name: the row as wide as the menu.
        title = max(j.find("Размер", surface=surface), key=lambda n: n.bounds[2] - n.bounds[0])
        j.screenshot("notes-size-menu", surface=surface)
        if last.bounds[3] > gh - 4 + 1 or title.bounds[1] < 4 - 1:
            raise Fail(f"the size menu runs out of its {gw} x {gh} window: {title.bounds} .. {last.bounds}")
        j.click(title)
        time.sleep(0.5)
        if not j.find("32", surface=surface):
            raise Fail("a press on the size menu's title took it as a choice and closed the menu")
        j.click(j.wait_node("32", surface=surface, timeout=STEP))
        j.wait_gone("32", surface=surface, timeout=STEP, what="the size menu closing on \"32\"")
        j.click(j.wait(lambda: control_of(j, notes, "Шрифт", surface=surface), STEP, "the toolbar's \"Шрифт\""))
        wide = j.wait_node("Ubuntu (пропорциональный)", surface=surface, timeout=STEP, what="the font menu")
        j.screenshot("notes-font-menu", surface=surface)
        if wide.bounds[2] > gw - 4 + 1 or wide.bounds[0] < 4 - 1:
            raise Fail(f"the font menu's widest row {wide.bounds} runs out of its {gw}-px window")
        if wide.bounds[2] - wide.bounds[0] <= 161:
            raise Fail(f"the font menu is {wide.bounds[2] - wide.bounds[0]} px, not as wide as its labels")
        j.click(wide)
        j.wait_gone("Ubuntu (пропорциональный)", surface=surface, timeout=STEP, what="the font menu closing")
