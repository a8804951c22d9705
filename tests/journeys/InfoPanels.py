"""Journey.InfoPanels."""

from common import *  # noqa: F401,F403


def journey(j):
    with j.step("a DOM of BTCUSDT on the fake exchange, a day file of today's fills, the clock on sessions"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("dom", "BTCUSDT", None)]))
        write(os.path.join(j.base, "config", "panels", "clock.toml"),
              '[clock]\nmode = "sessions"\nlook = "tiles"\nexchanges = ["moex", "binance", "nyse", "lse"]\n')
        write_journal_day(j, int(time.time()))
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "a synced BTCUSDT ladder")
    with j.step("\"Журнал\" from \"Window\" lists the fill of the day file"):
        journal = open_window_menu_entry(j, "Журнал")
        row = j.wait(lambda: [n for n in j.find("1:A1 BTCUSDT Покупка 2", surface=journal.surface, match="contains")
                              if inside(n, journal)], STEP, "the fill's row (1:A1 BTCUSDT Покупка 2) in the journal")
        j.say(f"journal row {row[0].label!r}")
        j.screenshot("journal", surface=journal.surface)
    with j.step("\"Экспорт CSV\" writes the shown fills to a CSV file beside the journal"):
        j.click(control_of(j, journal, "Экспорт CSV", surface=journal.surface))
        j.wait_log(r"journal: exported 1 trade\(s\) to ", STEP, "the export's log line after \"Экспорт CSV\"")
        files = glob.glob(os.path.join(j.base, "config", "journal", "export-*.csv"))
        if len(files) != 1:
            raise Fail(f"{len(files)} export files after one \"Экспорт CSV\": {files}")
        with open(files[0], encoding="utf-8-sig") as f:
            csv = f.read()
        if ",A1,BTCUSDT,BUY,2,100,0.5,0,-0.5,2,7,MARKET," not in csv:
            raise Fail(f"the export does not hold the fill: {csv!r}")
        status = j.wait_node("Экспорт: ", surface=journal.surface, match="prefix", timeout=STEP,
                             what="the journal's status line naming the export")
        shown = status.label[len("Экспорт: "):].rsplit(" (", 1)[0]
        if not os.path.isabs(shown) or not os.path.samefile(shown, files[0]):
            raise Fail(f"the status line {status.label!r} does not name the export's path {files[0]!r}")
        j.screenshot("journal-exported", surface=journal.surface)
    with j.step("\"Часы\" from \"Window\" lists the exchanges of the clock settings"):
        clock = open_window_menu_entry(j, "Часы")
        # Its own small window has room for the first two tiles.
        for name in ("MOEX", "Binance"):
            j.wait(lambda: [n for n in j.find(name + " ", surface=clock.surface, match="prefix") if inside(n, clock)],
                   STEP, f"{name} with its local time on the clock")
        j.screenshot("clock", surface=clock.surface)
    with j.step("\"Настройки…\" of the clock, \"Биржи часов\": the exchange picker adds Nasdaq to the clock"):
        j.click(control_of(j, clock, "Panel menu", surface=clock.surface))
        menu = j.wait_node("Меню панели", role="pane", surface=clock.surface, timeout=STEP,
                           what="the clock's panel menu after \"Panel menu\"")
        j.click([n for n in j.find("Настройки…", surface=clock.surface) if inside(n, menu)][0])
        page = "KORVID — Настройки: Часы"
        j.click(j.wait_node("Биржи часов", surface=page, timeout=STEP, what="the clock page's \"Биржи часов\""))
        if not j.find(page, surface=page):
            raise Fail(f"the clock page's tree does not carry its window's title {page!r}: "
                       f"{[n.label for n in j.nodes(page)][:3]}")
        picker = "KORVID — Биржи: Часы"
        spot = j.wait_node("Европа", surface=picker, timeout=STEP, what="the exchange picker's first region").centre
        for _ in range(10):  # the wheel down the list to North America
            if j.find("Nasdaq", surface=picker):
                break
            j.click(spot, surface=picker, button=5)
            time.sleep(0.2)
        j.wait_node("Nasdaq", surface=picker, timeout=STEP, what="Nasdaq in the exchange picker")
        # The list may still move under the last wheel turns: press Nasdaq where it has come to rest.
        settled(j, lambda: [n.bounds for n in j.find("Nasdaq", surface=picker)], "Nasdaq's row at rest")
        j.click(j.wait_node("Nasdaq", surface=picker, timeout=STEP, what="Nasdaq in the exchange picker"))
        j.wait_node("Добавить", surface=picker, timeout=STEP, what="\"Добавить\" with Nasdaq chosen")
        j.screenshot("exchange-picker", surface=picker)
        j.click(j.wait_node("Добавить", surface=picker, timeout=STEP))
        j.wait_log(r"clock-exchanges: nasdaq toggled", STEP, "the toggle's log line after \"Добавить\"")
        j.wait_node("Убрать", surface=picker, timeout=STEP, what="\"Убрать\" once Nasdaq is on the clock")
        toml = os.path.join(j.base, "config", "panels", "clock.toml")
        j.wait(lambda: "nasdaq" in open(toml, encoding="utf-8").read(), STEP, "nasdaq saved in clock.toml")
        j.click(j.wait_node("Отмена", surface=picker, timeout=STEP))
        j.click(j.wait_node("Закрыть", surface=page, timeout=STEP))
    with j.step("\"Скринер\" from \"Window\" lists the feed's instruments; \"Тикер\" sorts them"):
        screener = open_window_menu_entry(j, "Скринер")

        def listed():
            rows = [n for n in j.find(surface=screener.surface) if inside(n, screener) and n.label and
                    n.label.split(" ")[0].endswith("USDT") and not n.label.startswith("☆")]
            return [n.label.split(" ")[0] for n in sorted(rows, key=lambda n: n.centre[1])]

        j.wait(lambda: "BTCUSDT" in listed() and len(listed()) >= 2, STEP,
               "BTCUSDT and the feed's other instruments listed in the screener")
        j.say(f"screener rows {listed()}")
        j.click(control_of(j, screener, "Тикер", surface=screener.surface))
        j.wait(lambda: listed() == sorted(listed()), STEP, "the rows A to Z after one press on \"Тикер\"")
        j.click(control_of(j, screener, "Тикер", surface=screener.surface))
        j.wait(lambda: listed() == sorted(listed(), reverse=True), STEP, "the rows Z to A after a second press")
        j.click(control_of(j, screener, "☆ BTCUSDT", surface=screener.surface))
        j.wait_log(r"screener: favourite BTCUSDT BinanceFutures toggled", STEP, "the favourite's log line")
        j.screenshot("screener", surface=screener.surface)
    with j.step("a right press on another row marks that row: Escape, then Enter opens it"):
        other = j.wait(lambda: [n for n in j.find(surface=screener.surface, match="prefix")
                                if inside(n, screener) and n.label and n.label.split(" ")[0].endswith("USDT")
                                and not n.label.startswith(("☆", "★", "BTCUSDT "))], STEP,
                       "a row other than BTCUSDT in the screener")[0]
        symbol = other.label.split(" ")[0]
        x, y = j.screen_point(other)
        j.xdo("mousemove", str(x), str(y))
        j.xdo("click", "3")
        j.wait_log(rf"screener: menu for {symbol} \(BinanceFutures\)", STEP, f"the row menu of {symbol}")
        j.screenshot("screener-right-press-marks", surface=screener.surface)
        j.key("Escape")
        j.key("Return")
        j.wait_log(rf"screener: opening chart {symbol} \(BinanceFutures\)", STEP,
                   f"Enter opening {symbol}, the row the right press marked")
        chart = f"KORVID — {symbol}"
        j.wait_surface(chart, STEP, f"the chart window of {symbol}")
        j.click(j.wait_node("Close panel", surface=chart, timeout=STEP, what=f"the chart of {symbol}'s \"Close panel\""))
        j.wait_surface_gone(chart, STEP)
    with j.step("a right press on the BTCUSDT row, \"Лента сделок\": a tape of BTCUSDT opens"):
        row = j.wait(lambda: [n for n in j.find("BTCUSDT ", surface=screener.surface, match="prefix")
                              if inside(n, screener)], STEP, "BTCUSDT's row in the screener")[0]
        x, y = j.screen_point(row)
        j.xdo("mousemove", str(x), str(y))
        j.xdo("click", "3")
        j.wait_log(r"screener: menu for BTCUSDT \(BinanceFutures\)", STEP, "the row menu after a right press")
        j.screenshot("screener-row-menu", surface=screener.surface)
        # "Классический стакан", "Bubble стакан", "Лента сделок", "График", 22 px each, from the press
        # (upward when the window's bottom is near).
        _, gy, _, gh = j.window_geometry(screener.surface)
        top = y if y + 4 * 22 <= gy + gh else y - 4 * 22
        j.xdo("mousemove", str(x + 30), str(top + 2 * 22 + 11))
        j.xdo("click", "1")
        j.wait_log(r"screener: opening Tape for BTCUSDT \(BinanceFutures\)", STEP, "the tape opened from the menu")
    with j.step("\"Таймер\" from \"Window\": \"Старт\" runs it, \"Пауза\" stops it, \"Сброс\" resets it"):
        timer = open_window_menu_entry(j, "Таймер")
        j.click(control_of(j, timer, "Старт", surface=timer.surface))
        j.wait(lambda: control_of(j, timer, "Пауза", surface=timer.surface), STEP, "\"Пауза\" after \"Старт\"")
        time.sleep(1.2)
        j.screenshot("timer-running", surface=timer.surface)
        j.click(control_of(j, timer, "Пауза", surface=timer.surface))
        j.wait(lambda: control_of(j, timer, "Старт", surface=timer.surface), STEP, "\"Старт\" after \"Пауза\"")
        j.click(control_of(j, timer, "Сброс", surface=timer.surface))
        j.wait(lambda: [n for n in j.find("5:00", surface=timer.surface) if inside(n, timer)], STEP,
               "the full 5:00 after \"Сброс\"")
