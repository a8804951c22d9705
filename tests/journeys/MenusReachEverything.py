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
