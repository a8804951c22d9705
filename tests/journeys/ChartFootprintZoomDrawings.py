"""Journey.ChartFootprintZoomDrawings."""

import types

from common import *  # noqa: F401,F403

GREEN = (0x12, 0xFE, 0x34)


def hostile_drawings(time_s, price):
    """A horizontal line 1e9 px wide and a 3,000-character text, both green."""
    return ("version = 1\n\n[[drawing]]\nkind = \"horizontal\"\npoints = [[%d, %s]]\ncolor = \"#12FE34\"\nwidth = 1e9\n\n"
            "[[drawing]]\nkind = \"text\"\npoints = [[%d, %s]]\ncolor = \"#12FE34\"\ntext = \"%s\"\n"
            % (time_s, price, time_s, price, "W" * 3000))


def box(x0, y0, x1, y1):
    return types.SimpleNamespace(bounds=(x0, y0, x1, y1))


def journey(j):
    with j.step("a chart beside a DOM on the fake exchange; the chart's drawings file holds a 1e9-px line "
                "and a 3,000-character text"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]),
                  workspace_toml([("chart", "BTCUSDT", None), ("dom", "BTCUSDT", None)], ratios=[0.6, 0.4]))
        # The feed's klines end now and trade near 50,000: the line sits on the newest bars.
        write(os.path.join(j.base, "config", "drawings", "panel-1-BTCUSDT.toml"),
              hostile_drawings(int(time.time()) // 60 * 60 - 600, "50000"))
        j.start_korvid()
        j.wait(lambda: (lambda t: t if t and not t.startswith("Свечей в окне: 0 ") else None)(
            chart_line(j, "Свечей в окне:")), STEP, "candles in the chart")
        j.wait(lambda: pane_of(j, "DOM"), STEP, "the DOM panel")
    with j.step("the drawings stay inside the chart: no green in the DOM or above the chart"):
        plot = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot")
        dom = pane_of(j, "DOM")
        j.screenshot("hostile-drawings")
        if colour_pixels(j, dom, GREEN) > 0:
            raise Fail("the chart's drawings paint over the DOM")
        x0, y0, x1, _ = plot.bounds
        if y0 > 30 and colour_pixels(j, box(x0, 0, x1, y0 - 26), GREEN) > 0:
            raise Fail("the chart's drawings paint above the chart")
    with j.step("the toolbar's \"Индикаторы\" opens the chart's settings window"):
        j.click(chart_control(j, "Индикаторы: ", prefix=True, what="the toolbar's indicators button"))
        settings = "KORVID — Настройки: Chart"
        j.wait_surface(settings, STEP, "the chart's settings window after the toolbar button")
        j.screenshot("indicator-settings", settings)
        j.key("Escape")
        j.wait_surface_gone(settings, STEP, "the settings window closed by Escape")
    with j.step("a wheel notch over the time axis zooms the bar width (80 slots to 70)"):
        axis = j.wait_node("Ось времени", timeout=STEP, what="the chart's time axis")
        j.move(axis)
        j.xdo("click", "4")
        j.wait(lambda: chart_line(j, "Слотов: 70"), STEP, "\"Слотов: 70\" after a notch on the time axis")
    with j.step("zoomed out past the 180 bars held: the candles and the view card stay"):
        j.move(j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot"))
        for _ in range(14):
            j.xdo("click", "5")
        j.wait(lambda: (lambda t: t and int(t.split()[1]) > 200)(chart_line(j, "Слотов:")), STEP,
               "more slots than bars after the wheel")
        j.wait(lambda: chart_line(j, "Свечей в окне:") and not chart_line(j, "Свечей в окне: 0 "), STEP,
               "candles still in the chart")
        chart_control(j, "К живому краю", what="the view card's live button")
        j.screenshot("zoomed-out")
    with j.step("FIT, then the footprint: its cells fill the price scale"):
        j.click(chart_control(j, "FIT"))
        j.wait(lambda: chart_line(j, "Слотов: 80"), STEP, "\"Слотов: 80\" after FIT")
        j.click(chart_control(j, "Тип: Свечи", what="the chart-type button"))
        j.click(j.wait_node("Кластеры", timeout=STEP, what="\"Кластеры\" in the chart-type menu"))
        j.wait(lambda: chart_line(j, "Тип: Кластеры"), STEP, "\"Тип: Кластеры\"")
        time.sleep(1.0)
        j.screenshot("footprint")
    with j.step("a time zoom to a few wide columns and a drag up the price axis: the cells fill the plot and "
                "their numbers can be read"):
        j.move(j.wait_node("Ось времени", timeout=STEP, what="the chart's time axis"))
        for _ in range(12):
            j.xdo("click", "4")
        j.wait(lambda: (lambda t: t and int(t.split()[1]) <= 16)(chart_line(j, "Слотов:")), STEP,
               "16 slots or fewer after the wheel on the time axis")
        plot = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot")
        x0, y0, x1, y1 = plot.bounds
        axis_x = x1 + 20  # the price axis, right of the plot
        j.move((axis_x, y1 - 30))
        j.xdo("mousedown", "1")
        for k in range(1, 11):
            j.move((axis_x, y1 - 30 - (y1 - y0 - 80) * k / 10))
            time.sleep(0.05)
        j.xdo("mouseup", "1")
        # Cells lie across the middle of the plot (a row of a traded price each): the read-out names one.
        for fy in (0.5, 0.45, 0.55, 0.4, 0.6):
            for fx in (0.2, 0.35, 0.5, 0.65, 0.8):
                j.move((x0 + (x1 - x0) * fx, y0 + (y1 - y0) * fy))
                time.sleep(0.35)
                if chart_line(j, "Ячейка:"):
                    break
            else:
                continue
            break
        j.wait(lambda: chart_line(j, "Ячейка:"), STEP, "a cell's read-out in the middle of the zoomed plot")
        j.settled_screenshot("footprint-readable")
    with j.step("the cells' volumes read in BTC, as the legend and the volume pane count them: the feed's prints "
                "of 0.001 to 0.8 BTC give cells below one BTC (\"0.037\"), never thousandths read as BTC (\"37\", "
                "\"1k\")"):
        readouts = set()
        for fy in (0.35, 0.4, 0.45, 0.5, 0.55, 0.6, 0.65):
            for fx in (0.2, 0.35, 0.5, 0.65, 0.8):
                if len(readouts) >= 8:
                    break
                j.move((x0 + (x1 - x0) * fx, y0 + (y1 - y0) * fy))
                # The tree is written a few times a second; a loaded machine writes it later.
                line, until = None, time.time() + 1.0
                while not line and time.time() < until:
                    time.sleep(0.1)
                    line = chart_line(j, "Ячейка:")
                if line:
                    readouts.add(line)
        volumes = [v for r in readouts for v in re.findall(r"· [AB∑] (\S+)", r)]
        j.note(f"{len(readouts)} read-outs, e.g. {sorted(readouts)[:3]}")
        if not volumes:
            raise Fail("no cell read-out over the zoomed footprint")
        if any(v[-1] in "kMB" for v in volumes) or not any("." in v for v in volumes):
            raise Fail(f"the footprint's volumes are not in BTC: {sorted(readouts)[:6]}")
    with j.step("the rail's \"Линии\" opens its flyout, as wide as its widest label and no wider"):
        j.click(chart_control(j, "Линии", what="the rail's lines button"))
        row = chart_control(j, "Горизонтальный луч", what="\"Горизонтальный луч\" in the lines flyout")
        fx0, _, fx1, _ = row.bounds
        j.note(f"flyout {fx1 - fx0:.0f} px wide")
        if not 160 <= fx1 - fx0 <= 320:
            raise Fail(f"the lines flyout is {fx1 - fx0} px wide, outside 160..320")
        j.settled_screenshot("tools-flyout")
        j.key("Escape")
        j.wait_gone(r"^График [^:]*: Горизонтальный луч$", match="regex", timeout=STEP, what="the flyout closed by Escape")
    with j.step("Alt+T arms the trend line; Alt+H under it arms the horizontal line, a press draws one; then Alt+T and "
                "Alt+V: a press draws a vertical line"):
        mid = (x0 + (x1 - x0) * 0.45, y0 + (y1 - y0) * 0.5)
        j.move(mid)
        for tool, key, title, n in (("Horizontal", "alt+h", "Горизонталь", 3), ("Vertical", "alt+v", "Вертикаль", 4)):
            before = len(j.log_matches(r"-> ChartTool" + tool))
            j.key("alt+t")
            j.key(key)
            j.wait(lambda: len(j.log_matches(r"-> ChartTool" + tool)) > before, STEP,
                   f"{key} arming the {tool.lower()} line with the trend line armed")
            j.click(mid)
            j.wait(lambda: chart_line(j, f"Рисунок {n}: {title}"), STEP, f"\"Рисунок {n}: {title}\" in the chart's model")
        j.settled_screenshot("tool-keys")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
