"""Journey.FirstRunGlobalSettings."""

import tomllib

from common import *  # noqa: F401,F403


def tour_forward_button(img):
    """The centre of the tour bubble's forward button: the right one of its two 96-px buttons,
    104 px apart (their insides, one colour each, are 94 px wide); None without the bubble."""
    rows = {}
    for y in range(img.height):
        r = img.rows[y]
        x, w = 0, img.width
        while x < w:
            c = r[3 * x:3 * x + 3]
            x2 = x + 1
            while x2 < w and r[3 * x2:3 * x2 + 3] == c:
                x2 += 1
            if 92 <= x2 - x <= 96:
                rows.setdefault(y, []).append(x)
            x = x2
    tall = {}
    for y, xs in rows.items():
        for x in xs:
            if x - 104 in xs or x - 103 in xs or x - 105 in xs:
                tall.setdefault(x, []).append(y)
    # A button is 24 px high: runs at that x spread over more rows belong to something else.
    best = [(x, ys) for x, ys in tall.items() if len(ys) >= 6 and max(ys) - min(ys) <= 23]
    if not best:
        return None
    x, ys = max(best, key=lambda b: len(b[1]))
    return x + 47, (min(ys) + max(ys)) // 2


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
        j.wait_node("Крипто-фьючерсы USDT-M; данные публичные", surface=wizard, timeout=STEP,
                    what="the Binance card's line in the wizard's tree")
        j.settled_screenshot("first-run", surface=wizard)
    with j.step("\"Далее\" applies Binance; \"Далее\" again; \"Начать тур\" closes the wizard"):
        j.click(j.wait_node("Далее", surface=wizard, timeout=STEP))
        j.wait_log(r"first run: source Binance applied", STEP, "the source applied")
        j.wait_node("Binance", surface=wizard, role="label", timeout=STEP, what="the Binance page's title")
        j.click(j.wait_node("Далее", surface=wizard, timeout=STEP))
        j.click(j.wait_node("Начать тур", surface=wizard, timeout=STEP, what="the tour page"))
        j.wait_surface_gone(wizard, STEP, "the wizard closing after \"Начать тур\"")
        j.wait_log(r"first run: tour started", STEP, "the tour started")
    with j.step("the tour walked to its end by mouse: each \"Далее\" shows the next stop"):
        shots = []
        for stop in range(1, 9):
            _, img = j.settled_screenshot(f"tour-{stop}")
            button = tour_forward_button(img)
            if button is None:
                break
            # The card is read as drawn: its counter and its two buttons in the main window's tree.
            j.wait_node(f"{stop} / ", surface="KORVID", match="prefix", timeout=STEP, what=f"the tour's counter at stop {stop}")
            j.wait_node("Пропустить", surface="KORVID", timeout=STEP, what="the tour's \"Пропустить\" in the tree")
            if shots and not img.differing(shots[-1]):
                raise Fail(f"stop {stop} looks like the one before it: \"Далее\" showed nothing new")
            shots.append(img)
            j.click(button, "KORVID")
            time.sleep(0.3)
        j.wait_log(r"first run: tour finished", STEP, "the tour's last button ending it")
        j.note(f"the tour showed {len(shots)} stops")
        if len(shots) != 4:
            raise Fail(f"the tour showed {len(shots)} stops, not the DOM, the tape, \"Окно\" and the status bar")
        if tour_forward_button(j.settled_screenshot("tour-over")[1]) is not None:
            raise Fail("the tour's bubble is still drawn after its last button")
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
        # Stored history for the clear below: the dialog reads its size when it opens.
        probe = os.path.join(j.base, "history", "binance-futures", "BTCUSDT", "journey-probe.bin")
        os.makedirs(os.path.dirname(probe), exist_ok=True)
        with open(probe, "wb") as f:
            f.write(b"\0" * 20000)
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
    with j.step("the three tabs are each a third of the dialog in the tree; a press at the right end of the last "
                "one, far past its title, opens its page"):
        pane = j.wait_node("Settings dialog", role="pane", surface=settings_title, timeout=STEP)
        x0, x1 = pane.bounds[0], pane.bounds[2]
        third = (x1 - x0) / 3
        tabs = [j.wait_node(t, surface=settings_title, timeout=STEP) for t in ("Интерфейс", "Система", "Горячие клавиши")]
        for i, tab in enumerate(tabs):
            if abs(tab.bounds[0] - (x0 + i * third)) > 1.5 or abs(tab.bounds[2] - (x0 + (i + 1) * third)) > 1.5:
                raise Fail(f"the tab {tab.label!r} spans {tab.bounds[0]}..{tab.bounds[2]}, not the third "
                           f"{x0 + i * third:.0f}..{x0 + (i + 1) * third:.0f} of the dialog")
        last = tabs[2]
        j.click((last.bounds[2] - 6, (last.bounds[1] + last.bounds[3]) / 2), settings_title)
        j.wait(lambda: not j.find("Схема", surface=settings_title) and not j.find("Язык", surface=settings_title),
               STEP, "the hotkeys page after a press at the right end of its tab")
        j.settled_screenshot("hotkeys-tab", surface=settings_title)
    with j.step("the language list draws every script; \"Очистить данные\" asks before it deletes"):
        if not j.find("Язык", surface=settings_title):
            j.click(j.wait_node("Система", surface=settings_title, timeout=STEP))
            time.sleep(0.3)
        row = j.wait_node("Закрыть", surface=settings_title, timeout=STEP)
        row = (row.centre[0] - 300, row.centre[1] - 120)
        for _ in range(20):
            if j.find("Язык", surface=settings_title):
                break
            j.click(row, settings_title, button=5)
            time.sleep(0.1)
        j.click(j.wait_node("Язык", surface=settings_title, timeout=STEP))
        j.wait_node("中文", surface=settings_title, timeout=STEP, what="the language list open")
        j.settled_screenshot("languages", surface=settings_title)
        j.click(j.wait_node("Русский", surface=settings_title, timeout=STEP))
        j.wait_gone("中文", surface=settings_title, timeout=STEP, what="the language list closed")
        clear = j.wait_node("Очистить данные", surface=settings_title, timeout=STEP)
        j.move((10, 10), settings_title)
        _, calm = j.settled_screenshot("before-clear-data", surface=settings_title)
        j.click(clear)
        j.move((10, 10), settings_title)
        _, asked = j.settled_screenshot("clear-data-question", surface=settings_title)
        if not asked.differing(calm):
            raise Fail("a press on \"Очистить данные\" showed no question")
        time.sleep(0.5)  # presses sooner than the double-click time after the question answer nothing
        j.click(j.wait_node("Отмена", surface=settings_title, timeout=STEP))
        j.move((10, 10), settings_title)
        _, back = j.settled_screenshot("clear-data-cancelled", surface=settings_title)
        if back.differing(calm):
            raise Fail("\"Отмена\" did not take the question back")
    with j.step("a double click on \"Очистить данные\" deletes nothing; the question's own \"Да, удалить\" does"):
        size = [n.value for n in j.find("Занято на диске", surface=settings_title)]
        if not size or size[0] in ("0 Б", "—"):
            raise Fail(f"\"Занято на диске\" reads {size} with the history stored")
        j.move(j.wait_node("Очистить данные", surface=settings_title, timeout=STEP))
        j.xdo("click", "--repeat", "2", "--delay", "150", "1")  # a double click, 150 ms apart
        j.say("double click on \"Очистить данные\"")
        yes = j.wait_node("Да, удалить", surface=settings_title, timeout=STEP, what="the question's \"Да, удалить\"")
        j.wait_node("Отмена", surface=settings_title, timeout=STEP, what="the question's \"Отмена\"")
        j.wait_node(r"^Удалить всю сохранённую историю свечей и сделок \(.+\)\? Вернуть её нельзя\.$", role="label",
                    surface=settings_title, match="regex", timeout=STEP, what="the question in the tree")
        time.sleep(0.6)
        j.settled_screenshot("clear-data-double-click", surface=settings_title)
        if not os.path.exists(probe):
            raise Fail("a double click on \"Очистить данные\" deleted the stored history")
        if j.find("Очистить данные", surface=settings_title) or j.find("Проверить данные", surface=settings_title):
            raise Fail("while the question stands the tree names the buttons drawn before it")
        j.click(yes)
        j.wait(lambda: not os.path.exists(os.path.join(j.base, "history")), STEP,
               "the history folder gone after \"Да, удалить\"")
        j.wait_node("Сохранённая история свечей и сделок удалена", surface="KORVID", timeout=STEP,
                    what="the notice of what was deleted")
        j.wait_node(f"Освобождено: {size[0]}", surface="KORVID", timeout=STEP, what="the notice naming the size freed")
        j.wait(lambda: any(n.value == "0 Б" for n in j.find("Занято на диске", surface=settings_title)), STEP,
               "\"Занято на диске\" reading 0 Б after the delete")
        j.settled_screenshot("clear-data-done")
    with j.step("the colour survives a restart"):
        j.click(j.wait_node("Закрыть", surface=settings_title, timeout=STEP))
        j.wait_surface_gone(settings_title, STEP, "the global settings closing")
        j.stop_korvid()
        with open(os.path.join(j.base, "config", "theme.toml"), encoding="utf-8") as f:
            theme = f.read()
        j.note("theme.toml warning: " + ", ".join(l for l in theme.splitlines() if l.startswith("warning")))
        # "Торговля начнётся в демо-режиме": the demo entry is switched on and the first start's panels have no
        # account of their own but the demo's, so they trade on it (FirstRunQuikDemo follows an order there).
        with open(os.path.join(j.base, "config", "connections.toml"), "rb") as f:
            items = tomllib.load(f)["connection"]["items"]
        demo = [it for it in items if it.get("kind") == "demo"]
        with open(os.path.join(j.base, "config", "workspace.toml"), "rb") as f:
            windows = tomllib.load(f)["workspace"]["windows"]
        first = [p for w in windows for p in w.get("panels", []) if p.get("id") in (1, 2)]
        if not demo or not demo[0].get("demo_on") or not first or any(
                p.get("account", {}).get("connection", demo[0]["id"]) != demo[0]["id"] for p in first):
            raise Fail(f"the first start's panels do not trade on the demo account: {first}, demo {demo}")
        j.start_korvid()
        if j.find(surface=wizard):
            raise Fail("the wizard came back after it was finished")
        j.click(title_button(j, "Settings"))
        j.wait_surface(settings_title, STEP, "the global settings after the restart")
        colour = swatch_colour(j, "Предупреждение", settings_title)
        if colour != (0, 255, 0):
            raise Fail(f"after the restart the warning swatch shows {colour}, not green")
    with j.step("another first start: \"Далее\" on Binance, \"Назад\", \"Пропустить\" leaves no Binance connection"):
        j.stop_korvid()
        j.base = os.path.join(j.out, "base-back")
        j.start_korvid()
        j.wait_surface(wizard, STEP, "the first-run wizard in a fresh configuration")
        j.wait_node("Binance (выбрано)", surface=wizard, timeout=STEP, what="the Binance card preselected")
        j.click(j.wait_node("Далее", surface=wizard, timeout=STEP))
        j.wait_log(r"first run: source Binance applied", STEP, "the source applied")
        j.wait_node("Binance", surface=wizard, role="label", timeout=STEP, what="the Binance page's title")
        j.click(j.wait_node("Назад", surface=wizard, timeout=STEP))
        j.wait_log(r"first run: source Binance taken back", STEP, "the source taken back by \"Назад\"")
        j.click(j.wait_node("Пропустить", surface=wizard, timeout=STEP))
        j.wait_surface_gone(wizard, STEP, "the wizard closing after \"Пропустить\"")
        j.stop_korvid()
        with open(os.path.join(j.base, "config", "connections.toml"), "rb") as f:
            items = tomllib.load(f)["connection"]["items"]
        j.note("connections left: " + ", ".join(f"{it.get('kind')} autoconnect={it.get('autoconnect')}" for it in items))
        if any(it.get("kind") == "binance" for it in items):
            raise Fail(f"a Binance connection is left after \"Назад\" and \"Пропустить\": {items}")
        if any(it.get("autoconnect") for it in items if it.get("kind") != "demo"):
            raise Fail(f"a connection other than the demo one connects by itself: {items}")
        if not any(it.get("kind") == "demo" and it.get("demo_on") for it in items):
            raise Fail(f"no demo connection is left on: {items}")
