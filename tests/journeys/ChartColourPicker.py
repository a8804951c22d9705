"""Journey.ChartColourPicker."""

from common import *  # noqa: F401,F403


def journey(j):
    blue = (0x20, 0x40, 0xA0)
    picker = COLOUR_PICKER
    with j.step("a BTCUSDT chart on the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("chart", "BTCUSDT", None)]))
        j.start_korvid()
        plot = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot")
    with j.step("with the \"Window\" list open over the chart, no crosshair follows the pointer under it"):
        j.feed.send_signal(signal.SIGUSR1)  # the market stands still: only the pointer changes the plot
        px0, py0, px1, py1 = plot.bounds
        j.click(title_button(j, "Window"))
        menu = j.wait_node("Меню «Окно»", role="pane", timeout=STEP, what="the \"Window\" list")
        mx0, my0, mx1, my1 = menu.bounds
        j.key("Escape")
        j.wait_gone("Меню «Окно»", role="pane", timeout=STEP, what="the list closed by Escape")
        x = (mx0 + mx1) / 2
        ya, yb = my1 - 22 * 3 - 11, my1 - 11  # two of its lower rows, over the plot
        if not (px0 < x < px1 and py0 < ya < yb < py1):
            raise Fail(f"the list {menu.bounds} does not lie over the plot {plot.bounds}")
        band_x, band_w = mx1 + 10, max(px1 - mx1 - 80, 40)  # the plot beside the list

        def band(label, y):
            j.move((x, y), surface="KORVID")
            time.sleep(0.4)
            _, img = j.screenshot(label)
            return img.crop(band_x, ya - 4, band_w, yb - ya + 8)

        if band("crosshair-a", ya).differing(band("crosshair-b", yb)) == 0:
            raise Fail("the crosshair does not follow the pointer over the plot: the check below would prove nothing")
        j.click(title_button(j, "Window"))
        j.wait_node("Меню «Окно»", role="pane", timeout=STEP, what="the \"Window\" list again")
        under_a, under_b = band("list-over-chart-a", ya), band("list-over-chart-b", yb)
        if under_a.differing(under_b):
            raise Fail(f"the chart beside the open list changed with the pointer under the list "
                       f"({under_a.differing(under_b)} pixels): its crosshair follows the pointer")
        j.key("Escape")
        j.wait_gone("Меню «Окно»", role="pane", timeout=STEP, what="the list closed by Escape")
        j.feed.send_signal(signal.SIGUSR2)
    with j.step("the chart's gear, \"Настройки…\", the tab \"Цвета\""):
        open_panel_settings(j, "Chart", SETTINGS_CHART)
        j.click(j.wait_node("Цвета", surface=SETTINGS_CHART, timeout=STEP, what="the tab \"Цвета\""))
        anchor = j.wait_node("Рост: цвет", surface=SETTINGS_CHART, timeout=STEP, what="the candles' colour rows")
        for _ in range(16):
            if j.find("Фон графика: цвет", surface=SETTINGS_CHART):
                break
            j.click(anchor, button=5)
        j.wait_node("Фон графика: цвет", surface=SETTINGS_CHART, timeout=STEP,
                    what="the plot background's swatch scrolled into view")
        # The rows ease to their place: the swatch is pressed where it comes to rest.
        settled(j, lambda: [tuple(n.bounds) for n in j.find("Фон графика: цвет", surface=SETTINGS_CHART)],
                "the scrolled rows")
        swatch = j.wait_node("Фон графика: цвет", surface=SETTINGS_CHART, timeout=STEP)
        if plot_share(j, plot, blue) > 0.05:
            raise Fail("the plot is blue before any colour was picked")
    with j.step("the swatch opens the colour picker; hex 2040A0 and \"OK\": the plot turns blue at once"):
        j.click(swatch)
        j.wait_surface(picker, STEP, "the colour picker after a press on the swatch")
        pick_hex(j, picker, "2040A0", "picker")
        j.wait(lambda: plot_share(j, plot, blue) > 0.5, STEP, "most of the plot in the picked blue")
        j.wait_node("Фон графика: вернуть", surface=SETTINGS_CHART, timeout=STEP,
                    what="the row's revert mark once the colour differs")
        j.screenshot("chart-blue")
    with j.step("\"Закрыть\", SIGTERM and a new start: the plot is still blue"):
        j.click(j.wait_node("Закрыть", surface=SETTINGS_CHART, timeout=STEP))
        j.wait_surface_gone(SETTINGS_CHART, STEP, "the settings window closing")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        saved = [read_text(p) for p in glob.glob(os.path.join(j.base, "config", "panels", "*.toml"))]
        if not any("plot_bg" in t for t in saved):
            raise Fail("no panel file holds the chart's plot_bg")
        j.start_korvid()
        plot = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot after the restart")
        j.wait(lambda: plot_share(j, plot, blue) > 0.5, STEP, "the plot still blue after the restart")
        j.screenshot("after-restart")
        if j.stop_korvid() != 0:
            raise Fail("Korvid did not exit with status 0")
