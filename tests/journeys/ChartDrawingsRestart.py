"""Journey.ChartDrawingsRestart."""

from common import *  # noqa: F401,F403


def journey(j):
    with j.step("a BTCUSDT chart on the fake exchange, which serves 180 one-minute klines"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("chart", "BTCUSDT", None)]))
        j.start_korvid()
        j.wait(lambda: (lambda t: t if t and not t.startswith("Свечей в окне: 0 ") else None)(
            chart_line(j, "Свечей в окне:")), STEP, "candles in the chart")
    with j.step("Alt+M (the magnet off: anchors where the pointer is), Alt+T, then two presses: a trend line"):
        plot = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot")
        x0, y0, x1, y1 = plot.bounds
        a = (x0 + (x1 - x0) * 0.3, y0 + (y1 - y0) * 0.35)
        b = (x0 + (x1 - x0) * 0.7, y0 + (y1 - y0) * 0.65)
        j.move(a, "KORVID")
        j.key("alt+m")
        j.key("alt+t")
        j.click(a, "KORVID")
        j.move(b, "KORVID")
        j.click(b, "KORVID")
        j.wait(lambda: chart_line(j, "Рисунок 1: Тренд"), STEP, "\"Рисунок 1: Тренд\" in the chart's model")
        path = os.path.join(j.base, "config", "drawings", "panel-1-BTCUSDT.toml")
        j.wait(lambda: 'kind = "trend"' in (read_text(path) or ""), STEP,
               "the drawings file panel-1-BTCUSDT.toml holding the trend line")
        j.screenshot("trend-line")
    with j.step("the line selected by a press on it; \"Свойства\", its colour swatch, magenta in the picker, "
                "two \"Толщина: +\" and ОК: a magenta line 2.5 px wide"):
        if colour_pixels(j, plot, MAGENTA) > 0:
            raise Fail("the plot shows magenta before any colour was picked")
        mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        j.click(mid, "KORVID")
        props = chart_control(j, "Свойства", what="the drawing toolbar's \"Свойства\"")
        press_opens(j, props, "KORVID — Свойства рисунка", "the drawing properties window")
        title = "KORVID — Свойства рисунка"
        before = j.wait_node("Цвет: #", surface=title, match="prefix", timeout=STEP, what="the line's colour in the window")
        if before.label == "Цвет: #ff00ff":
            raise Fail("the line is magenta before any colour was picked")
        press_opens(j, j.wait_node("Цвет", surface=title, timeout=STEP, what="the colour swatch"), COLOUR_PICKER,
                    "the colour picker after a press on the swatch")
        pick_hex(j, COLOUR_PICKER, "FF00FF", "drawing-picker")
        j.wait_node("Цвет: #ff00ff", surface=title, timeout=STEP, what="\"Цвет: #ff00ff\" in the window after \"OK\"")
        j.wait_node("Толщина: 1.5", surface=title, timeout=STEP, what="\"Толщина: 1.5\" in the window")
        plus = j.wait_node("Толщина: +", surface=title, timeout=STEP, what="the width's \"+\"")
        j.click(plus)
        j.wait_node("Толщина: 2.0", surface=title, timeout=STEP, what="\"Толщина: 2.0\" after one press")
        j.click(plus)
        j.wait_node("Толщина: 2.5", surface=title, timeout=STEP, what="\"Толщина: 2.5\" after two presses")
        j.screenshot("properties", title)
        j.click(j.wait_node("ОК", surface=title, timeout=STEP, what="ОК"))
        j.wait_surface_gone(title, STEP, "the properties window closed by ОК")
        j.wait(lambda: chart_line(j, "Рисунок 1: Тренд, толщина 2.5"), STEP, "the trend line 2.5 px wide")
        j.wait(lambda: "width = 2.5" in (read_text(path) or ""), STEP, "width 2.5 in the drawings file")
        j.wait(lambda: 'color = "#ff00ff"' in (read_text(path) or ""), STEP, "colour #ff00ff in the drawings file")
        j.wait(lambda: colour_pixels(j, plot, MAGENTA) >= LINE_PIXELS, STEP, "the line drawn in magenta")
        j.screenshot("trend-line-magenta")
    with j.step("the toolbar's \"MA\" adds two moving averages over the candles"):
        j.click(chart_control(j, "МА: ", prefix=True, what="the chart's \"МА\" button"))
        j.wait(lambda: chart_line(j, "Индикатор 2: SMA 9") and chart_line(j, "Индикатор 3: SMA 21"), STEP,
               "\"Индикатор 2: SMA 9\" and \"Индикатор 3: SMA 21\" in the chart's model")
        j.screenshot("moving-averages")
    with j.step("a press on the legend's \"SMA 9\" row opens the chart's settings window"):
        x0, y0, x1, y1 = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot").bounds
        # Rows of 15 px under the 18-px strip 4 px inside the plot; "SMA 9" is the second indicator.
        row = (x0 + 60, y0 + 4 + 18 + 2 + 15 + 7)
        j.move(row, "KORVID")
        j.click(row, "KORVID")
        settings = "KORVID — Настройки: Chart"
        j.wait_surface(settings, STEP, "the chart's settings window after the legend row")
        j.screenshot("indicator-settings", settings)
    with j.step("its Indicators tab: \"＋ Добавить\" adds an RSI from the catalogue, \"Период +\" makes it RSI 15"):
        j.click(j.wait_node("＋ Добавить", surface=settings, timeout=STEP, what="the Indicators tab's \"＋ Добавить\""))
        adder = "KORVID — Индикаторы: Chart"
        j.click(j.wait_node("RSI (индекс силы)", surface=adder, timeout=STEP, what="RSI in the indicator catalogue"))
        j.click(j.wait_node("Добавить", surface=adder, timeout=STEP))
        j.wait_surface_gone(adder, STEP, "the add dialog gone after \"Добавить\"")
        j.wait(lambda: chart_line(j, "Индикатор 4: RSI 14"), STEP, "\"Индикатор 4: RSI 14\" in the chart's model")
        j.click(j.wait_node("RSI 14", surface=settings, timeout=STEP, what="the new RSI in the tab's list"))
        j.click(j.wait_node("Период +", surface=settings, timeout=STEP, what="the RSI's \"Период +\""))
        j.wait(lambda: chart_line(j, "Индикатор 4: RSI 15"), STEP, "the RSI's period 15 on the chart")
        j.screenshot("indicators-tab", settings)
        j.click(j.wait_node("Закрыть", surface=settings, timeout=STEP, what="the settings window's \"Закрыть\""))
        j.wait_surface_gone(settings, STEP, "the settings window closed")
    with j.step("the rail's \"Профиль\", \"Профиль объёма\" and two presses over the newest bars: a volume profile"):
        j.click(chart_control(j, "Профиль", what="the rail's \"Профиль\" button"))
        j.click(chart_control(j, "Профиль объёма", what="the flyout's \"Профиль объёма\""))
        c = (x0 + (x1 - x0) * 0.85, y0 + (y1 - y0) * 0.3)
        d = (x0 + (x1 - x0) * 0.98, y0 + (y1 - y0) * 0.6)
        j.move(c, "KORVID")
        j.click(c, "KORVID")
        j.move(d, "KORVID")
        j.click(d, "KORVID")
        j.wait(lambda: chart_line(j, "Рисунок 2: Профиль объёма"), STEP, "\"Рисунок 2: Профиль объёма\" in the chart's model")
        j.wait(lambda: 'kind = "vprofile"' in (read_text(path) or ""), STEP, "the volume profile in the drawings file")
        j.move(((c[0] + d[0]) / 2, (c[1] + d[1]) / 2), "KORVID")
        j.screenshot("volume-profile")
    with j.step("SIGTERM, start again: the line is back, magenta and 2.5 px wide, the profile and the averages"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        j.start_korvid()
        j.wait(lambda: chart_line(j, "Рисунок 1: Тренд, толщина 2.5"), STEP, "the trend line after the restart")
        if 'color = "#ff00ff"' not in (read_text(path) or ""):
            raise Fail(f"the drawings file lost the colour over the restart:\n{read_text(path)}")
        plot = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot after the restart")
        j.wait(lambda: colour_pixels(j, plot, MAGENTA) >= LINE_PIXELS, STEP, "the line in magenta after the restart")
        j.wait(lambda: chart_line(j, "Индикатор 3: SMA 21"), STEP, "the moving averages after the restart")
        j.wait(lambda: chart_line(j, "Индикатор 4: RSI 15"), STEP, "the RSI with its period 15 after the restart")
        j.wait(lambda: chart_line(j, "Рисунок 2: Профиль объёма"), STEP, "the volume profile after the restart")
        j.screenshot("after-restart")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
