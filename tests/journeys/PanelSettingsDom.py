"""Journey.PanelSettingsDom."""

from common import *  # noqa: F401,F403


def journey(j):
    with j.step("a DOM on the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("dom", "BTCUSDT", None)]))
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the DOM's ladder with bids")
    with j.step("the gear's \"Настройки…\" opens \"KORVID — Настройки: DOM\""):
        open_dom_settings(j)
        j.wait_log(r"settings: window opened type=Dom source=", STEP)
        for need in ("Колонки", "Общие настройки", "Шаблоны", "Внешний вид", "Закрыть", "Вертикальные линии",
                     "Отступ в ячейке, px −", "Отступ в ячейке, px +"):
            if not j.find(need, surface=SETTINGS_DOM):
                raise Fail(f"the settings window shows no {need!r}")
        j.screenshot("settings-open", surface=SETTINGS_DOM)
    with j.step("rows off and padding up: the ladder shows each change at once"):
        quiet_feed(j)
        dom = pane_of(j, "DOM", "KORVID")
        x0, y0, x1, y1 = dom.bounds

        def ladder():
            _, img = j.settled_screenshot("ladder")
            return img.crop(x0, y0 + 24, x1 - x0, y1 - y0 - 24)

        start = ladder()
        j.click(j.find("Горизонтальные линии", surface=SETTINGS_DOM)[0])
        j.wait_node("Горизонтальные линии: вернуть", surface=SETTINGS_DOM, timeout=STEP,
                    what="the row's revert mark once it differs")
        j.wait(lambda: ladder().differing(start) > 0, STEP, "the ladder without its row lines")
        for _ in range(2):
            j.click(j.find("Отступ в ячейке, px +", surface=SETTINGS_DOM)[0])
        j.wait_node("Отступ в ячейке, px: вернуть", surface=SETTINGS_DOM, timeout=STEP)
        j.click(j.find("Вертикальные линии", surface=SETTINGS_DOM)[0])
        j.click(j.wait_node("Вертикальные линии: вернуть", surface=SETTINGS_DOM, timeout=STEP))
        j.wait_gone("Вертикальные линии: вернуть", surface=SETTINGS_DOM, timeout=STEP,
                    what="no revert mark once \"×\" brought the column lines back")
        j.screenshot("settings-changed", surface=SETTINGS_DOM)
        j.screenshot("ladder-changed")
    # What was typed, keys refused on the way included, is what the footer names.
    for typed, why, shot in (("1.5", "только целое число", "settings-refused"),
                             ("abc", "только цифры", "settings-refused-letters")):
        with j.step(f"a padding typed as {typed} is refused in the settings window, where it was typed"):
            title = f"Значение «{typed}» не сохранено"
            j.click(j.find("Отступ в ячейке, px", surface=SETTINGS_DOM)[0])
            j.type(typed)
            j.key("Return")
            j.wait_node(title, surface=SETTINGS_DOM, timeout=STEP, what="the refusal in the settings window's footer")
            j.wait_node(f"Отступ в ячейке, px: {why}", surface=SETTINGS_DOM, timeout=STEP)
            j.wait_log(re.escape(f"settings: {title}: Отступ в ячейке, px: {why}"), STEP)
            if j.log_matches(re.escape(f"notice: Значение «{typed}»")):
                raise Fail("the refusal went to the main window's card too")
            j.settled_screenshot(shot, surface=SETTINGS_DOM)
            j.click(j.find("Общие настройки", surface=SETTINGS_DOM)[0])
            j.wait_gone(title, surface=SETTINGS_DOM, timeout=STEP,
                        what="the refusal gone after the next press in the window")
    with j.step("\"Колонки\": the price column's bar on"):
        j.click(j.find("Колонки", surface=SETTINGS_DOM)[0])
        j.click(j.wait_node("Price", surface=SETTINGS_DOM, timeout=STEP, what="the price column in the list"))
        j.click(j.wait_node("Показывать полосу", surface=SETTINGS_DOM, timeout=STEP,
                            what="the editor of the chosen column"))
        j.wait_node("Показывать полосу: вернуть", surface=SETTINGS_DOM, timeout=STEP,
                    what="the bar's revert mark once it is on")
        j.screenshot("columns-tab", surface=SETTINGS_DOM)
    with j.step("the price column's \"Фон\" swatch, hex 2040A0 in the colour picker: the ladder shows it at once"):
        j.feed.send_signal(signal.SIGUSR2)  # the market speaks again: a silent one is drawn as not live
        dom = pane_of(j, "DOM", "KORVID")
        if ladder_share(j, dom, DOM_BLUE) > 0.01:
            raise Fail("the ladder is blue before any colour was picked")
        j.click(j.wait_node("Фон: цвет", surface=SETTINGS_DOM, timeout=STEP, what="the price column's background swatch"))
        j.wait_surface(COLOUR_PICKER, STEP, "the colour picker after a press on the swatch")
        pick_hex(j, COLOUR_PICKER, "2040A0", "column-picker")
        j.wait_node("Фон: вернуть", surface=SETTINGS_DOM, timeout=STEP,
                    what="the background's revert mark once the colour differs")
        j.wait(lambda: ladder_share(j, dom, DOM_BLUE) > 0.03, STEP, "the price column drawn on the picked blue")
        j.screenshot("ladder-blue")
    with j.step("\"＋ Добавить\" lists the DOM columns and adds a note"):
        j.click(j.find("＋ Добавить", surface=SETTINGS_DOM)[0])
        adder = "KORVID — Колонки: DOM"
        j.click(j.wait_node("Note", surface=adder, timeout=STEP, what="the DOM column catalogue in the columns-add dialog"))
        j.screenshot("columns-add", surface=adder)
        j.click(j.wait_node("Добавить", surface=adder, timeout=STEP))
        j.wait_surface_gone(adder, STEP, "the columns-add dialog gone after \"Добавить\"")
        j.wait_node("Note", surface=SETTINGS_DOM, timeout=STEP, what="the new note column in the settings list")
    with j.step("\"Шаблоны\": \"Добавить\" saves \"scalp-1\"; \"Сброс\" and \"Загрузить\" of it apply it back"):
        j.click(j.find("Шаблоны", surface=SETTINGS_DOM)[0])
        j.click(j.wait_node("Добавить", surface=SETTINGS_DOM, timeout=STEP, what="the templates tab's \"Добавить\""))
        j.type("scalp-1")
        j.click(j.wait_node("ОК", surface=SETTINGS_DOM, timeout=STEP, what="the name form's \"ОК\""))
        path = os.path.join(j.base, "config", "templates", "dom", "scalp-1.toml")
        j.wait(lambda: "is_factory = false" in (read_text(path) or ""), STEP, "templates/dom/scalp-1.toml written")
        if "row_padding = 6" not in read_text(path):
            raise Fail(f"the template lacks the panel's padding:\n{read_text(path)}")
        j.click(j.wait_node("Сброс", surface=SETTINGS_DOM, timeout=STEP, what="\"Сброс\""))
        j.click(j.wait_node("scalp-1", surface=SETTINGS_DOM, timeout=STEP, what="the saved template in the list"))
        j.click(j.wait_node("Загрузить", surface=SETTINGS_DOM, timeout=STEP, what="\"Загрузить\""))
        j.screenshot("templates-tab", surface=SETTINGS_DOM)
    with j.step("Escape in the settings window closes it and the DOM's file holds the edits"):
        j.click(j.find("Колонки", surface=SETTINGS_DOM)[0])  # the keys go to the window last pressed
        j.key("Escape")
        j.wait_surface_gone(SETTINGS_DOM, STEP, "the settings window gone after Escape")
        j.wait_log(r"settings: panel closed panel=", STEP)
        text = j.wait(lambda: (lambda t: t if "show_row_lines = false" in t else None)(dom_panel_toml(j)), STEP,
                      "show_row_lines = false in the DOM's panel file")
        for want in ("row_padding = 6", "show_column_lines = true", "kind = \"Note\"", "show_bar = true",
                     "background = [32, 64, 160, 255]"):
            if want not in text:
                raise Fail(f"the DOM's panel file lacks {want!r}:\n{text}")
        if j.log_matches(r"save_workspace after"):
            raise Fail(f"a save failed: {j.log_matches(r'save_workspace after')}")
    with j.step("SIGTERM and a new start: the settings come back"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        j.start_korvid()
        dom = j.wait(lambda: pane_of(j, "DOM", "KORVID"), 10, "the DOM after the restart")
        j.wait(lambda: ladder_share(j, dom, DOM_BLUE) > 0.03, STEP, "the price column still blue after the restart")
        open_dom_settings(j)
        if j.find("Горизонтальные линии: вернуть", surface=SETTINGS_DOM):
            raise Fail("the restored settings count as changed in a fresh window")
        # The row lines were stored off: one press turns them back on.
        j.click(j.find("Горизонтальные линии", surface=SETTINGS_DOM)[0])
        j.wait_node("Горизонтальные линии: вернуть", surface=SETTINGS_DOM, timeout=STEP)
        j.click(j.find("Закрыть", surface=SETTINGS_DOM)[0])
        j.wait_surface_gone(SETTINGS_DOM, STEP, "the settings window gone after \"Закрыть\"")
        j.wait(lambda: "show_row_lines = true" in dom_panel_toml(j), STEP, "show_row_lines = true after the toggle")
        if "row_padding = 6" not in dom_panel_toml(j):
            raise Fail(f"the padding did not survive the restart:\n{dom_panel_toml(j)}")
        if j.stop_korvid() != 0:
            raise Fail("Korvid did not exit with status 0")
