"""Journey.ChartOpenZoomPanRestart."""

from common import *  # noqa: F401,F403


def journey(j):
    with j.step("a DOM on the fake exchange, which serves 180 one-minute klines"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("dom", "BTCUSDT", None)]))
        j.start_korvid()
        j.wait(lambda: pane_of(j, "DOM"), STEP, "the DOM panel")
    with j.step("\"Window\" → Chart opens a candle chart of BTCUSDT that follows the market"):
        pane = open_window_menu_entry(j, "Chart")
        win = pane.surface
        j.wait(lambda: chart_line(j, "Тип: Свечи", win), STEP, "the chart's model saying \"Тип: Свечи\"")
        j.wait(lambda: (lambda t: t if t and not t.startswith("Свечей в окне: 0 ") else None)(
            chart_line(j, "Свечей в окне:", win)), STEP, "candles in the chart")
        j.wait(lambda: chart_line(j, "LIVE", win), STEP, "the chart following the newest bar (LIVE)")
        j.screenshot("chart-1m", win)
    with j.step("\"5м\" sets five-minute candles"):
        j.click(chart_control(j, "5м", surface=win, what="the chart's \"5м\" button"))
        j.wait(lambda: chart_line(j, "Интервал: 5м", win), STEP, "\"Интервал: 5м\" after pressing \"5м\"")
    with j.step("the chart-type button, then \"Кластеры\": a footprint chart"):
        j.click(chart_control(j, "Тип: Свечи", surface=win, what="the chart-type button"))
        j.click(j.wait_node("Кластеры", surface=win, timeout=STEP, what="\"Кластеры\" in the chart-type menu"))
        j.wait(lambda: chart_line(j, "Тип: Кластеры", win) and not j.find("Бары", surface=win), STEP,
               "\"Тип: Кластеры\" and the menu closed")
        j.screenshot("chart-footprint", win)
    with j.step("a right press on the plot, \"Шкала\": its submenu opens beside it, \"Логарифмическая\" sets the log scale"):
        plot = j.wait_node("Модель графика", role="pane", surface=win, timeout=STEP, what="the chart's plot")
        j.move(plot)
        j.xdo("click", "3")
        scale = j.wait_node("Шкала", surface=win, timeout=STEP, what="\"Шкала\" in the chart's context menu")
        j.click(scale)
        log_row = j.wait_node("Логарифмическая", surface=win, timeout=STEP, what="the submenu's \"Логарифмическая\"")
        if log_row.bounds[0] < scale.bounds[2] - 1:
            raise Fail(f"the submenu does not open right of its row: {log_row.bounds} beside {scale.bounds}")
        if abs(log_row.bounds[2] - log_row.bounds[0] - (scale.bounds[2] - scale.bounds[0])) > 1:
            raise Fail("the submenu is not as wide as its menu")
        j.move(log_row)
        time.sleep(0.3)
        j.screenshot("chart-scale-submenu", win)
        j.click(log_row)
        # The chart's own settings go to its panel's file.
        saved = lambda: any('price_scale = "log"' in (read_text(f) or "")
                            for f in glob.glob(os.path.join(j.base, "config", "panels", "*.toml")))
        j.wait(lambda: not j.find("Шкала", surface=win) and saved(), STEP, "the menu closed and the log scale saved")
    with j.step("a wheel notch on the plot zooms in (80 slots to 70)"):
        j.move(plot)
        j.xdo("click", "4")
        j.wait(lambda: chart_line(j, "Слотов: 70", win), STEP, "\"Слотов: 70\" after one wheel notch")
    with j.step("dragging the plot to the left pans past the newest bar: ПРОСМОТР"):
        x, y = j.screen_point(plot)
        j.xdo("mousemove", str(x), str(y))
        j.xdo("mousedown", "1")
        for k in range(1, 9):
            j.xdo("mousemove", str(x - 20 * k), str(y))
        j.xdo("mouseup", "1")
        j.wait(lambda: chart_line(j, "ПРОСМОТР", win), STEP, "\"ПРОСМОТР\" after the drag")
        j.screenshot("chart-panned", win)
    with j.step("the view card's \"К живому краю\" button: LIVE again"):
        j.click(chart_control(j, "К живому краю", surface=win, what="the view card's live button"))
        j.wait(lambda: chart_line(j, "LIVE", win), STEP, "\"LIVE\" after the view button")
    with j.step("a right press on the time axis, \"Перейти к дате…\": the date field takes digits, Escape closes it"):
        axis = j.wait_node("Ось времени", surface=win, timeout=STEP, what="the chart's time axis")
        x, y = j.screen_point(axis)
        j.xdo("mousemove", str(x), str(y))
        j.xdo("click", "3")
        # At the window's bottom the menu opens upward from the press; its row is where the tree says.
        j.click(j.wait_node("Перейти к дате…", surface=win, timeout=STEP, what="\"Перейти к дате…\" in the axis menu"))
        j.wait(lambda: chart_line(j, "Дата (ГГГГ-ММ-ДД):", win), STEP, "the go-to-date field")
        for c in "2024-01":
            j.type(c)
        j.wait(lambda: chart_line(j, "Дата (ГГГГ-ММ-ДД): 2024-01", win), STEP, "the typed digits in the date field")
        j.screenshot("chart-goto-date", win)
        j.key("Escape")
        j.wait(lambda: not chart_line(j, "Дата (ГГГГ-ММ-ДД):", win), STEP, "the date field closed by Escape")
    with j.step("SIGTERM, start again: the chart comes back as a five-minute footprint"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        j.start_korvid()
        j.wait(lambda: chart_line(j, "Тип: Кластеры", win), STEP, "\"Тип: Кластеры\" after the restart")
        j.wait(lambda: chart_line(j, "Интервал: 5м", win), STEP, "\"Интервал: 5м\" after the restart")
        j.screenshot("chart-restarted", win)
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
