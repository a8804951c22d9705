"""Journey.FirstRunGlobalSettings."""

from common import *  # noqa: F401,F403


def journey(j):
    wizard = "KORVID — Первый запуск"
    settings_title = "KORVID — Настройки программы"
    picker = COLOUR_PICKER
    with j.step("a first start shows the first-run wizard with Binance chosen"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        j.first_start = True
        j.start_korvid()
        j.wait_surface(wizard, STEP, "the first-run wizard at a first start")
        j.wait_node("Binance (выбрано)", surface=wizard, timeout=STEP, what="the Binance card preselected")
        j.settled_screenshot("first-run", surface=wizard)
    with j.step("\"Далее\" applies Binance; \"Далее\" again; \"Пропустить\" closes the wizard"):
        j.click(j.wait_node("Далее", surface=wizard, timeout=STEP))
        j.wait_log(r"first run: source Binance applied", STEP, "the source applied")
        j.wait_node("Binance", surface=wizard, role="label", timeout=STEP, what="the Binance page's title")
        j.click(j.wait_node("Далее", surface=wizard, timeout=STEP))
        j.wait_node("Начать тур", surface=wizard, timeout=STEP, what="the tour page")
        j.click(j.wait_node("Пропустить", surface=wizard, timeout=STEP))
        j.wait_surface_gone(wizard, STEP, "the wizard closing after \"Пропустить\"")
        j.wait_node(r"^Binance.* — (данные идут|ожидание данных)$", role="button", surface="KORVID", match="regex",
                    timeout=STEP, what="the Binance connection the wizard chose, connected by itself")
    with j.step("a DOM on BTCUSDT shows a live ladder"):
        dom = open_window_menu_entry(j, "DOM")
        if "BTCUSDT" not in dom.label:
            pick_instrument(j, dom, "btc", "BTCUSDT")
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids") and book_levels(j, "BTCUSDT", "asks"), STEP,
               "a synced BTCUSDT ladder")
        j.screenshot("ladder")
    with j.step("\"Settings\" opens the global settings; the warning colour becomes green in the colour picker"):
        j.click(title_button(j, "Settings"))
        j.wait_surface(settings_title, STEP, "the global settings after a press on \"Settings\"")
        j.wait_node("Схема", surface=settings_title, timeout=STEP)
        j.click(settings_colour_row(j, "Предупреждение", settings_title))
        j.wait_surface(picker, STEP, "the colour picker after a press on the warning colour")
        pick_hex(j, picker, "00FF00", "color-picker")
        colour = swatch_colour(j, "Предупреждение", settings_title)
        if colour != (0, 255, 0):
            raise Fail(f"the warning swatch shows {colour}, not the green just picked")
        swatch = j.wait_node("Предупреждение", surface=settings_title, timeout=STEP)
        for _ in range(12):
            if j.find("Схема", surface=settings_title):
                break
            j.click(swatch, button=4)
        j.wait(lambda: any(n.value == "Своя" for n in j.find("Схема", surface=settings_title)),
               STEP, "the scheme row reading \"Своя\" after the change")
        j.settled_screenshot("global-settings", surface=settings_title)
    with j.step("the colour survives a restart"):
        j.click(j.wait_node("Закрыть", surface=settings_title, timeout=STEP))
        j.wait_surface_gone(settings_title, STEP, "the global settings closing")
        j.stop_korvid()
        with open(os.path.join(j.base, "config", "theme.toml"), encoding="utf-8") as f:
            theme = f.read()
        j.note("theme.toml warning: " + ", ".join(l for l in theme.splitlines() if l.startswith("warning")))
        j.start_korvid()
        if j.find(surface=wizard):
            raise Fail("the wizard came back after it was finished")
        j.click(title_button(j, "Settings"))
        j.wait_surface(settings_title, STEP, "the global settings after the restart")
        colour = swatch_colour(j, "Предупреждение", settings_title)
        if colour != (0, 255, 0):
            raise Fail(f"after the restart the warning swatch shows {colour}, not green")
