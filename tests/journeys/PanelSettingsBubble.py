"""Journey.PanelSettingsBubble."""

from common import *  # noqa: F401,F403


def pick_setting_choice(j, label, item):
    """Opens the dropdown row `label` of the settings window and picks `item`; the row then counts
    as changed."""
    j.click(settings_row_in_view(j, label, SETTINGS_BUBBLE))
    j.click(j.wait_node(item, surface=SETTINGS_BUBBLE, timeout=STEP, what=f"the choice {item!r} of {label!r}"))
    j.wait_node(f"{label}: вернуть", surface=SETTINGS_BUBBLE, timeout=STEP, what=f"{label!r} changed")


def journey(j):
    with j.step("a bubble DOM on the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("bubble_dom", "BTCUSDT", None)]))
        j.start_korvid()
        j.wait(lambda: pane_of(j, "Bubble DOM", "KORVID"), 10, "the bubble DOM's pane")
    with j.step("with its own panel menu open, the ladder beside the menu stays as it is while the pointer moves on it"):
        j.feed.send_signal(signal.SIGUSR1)  # the market stands still: only the pointer changes the ladder
        pane = pane_of(j, "Bubble DOM", "KORVID")
        j.click(control_of(j, pane, "Panel menu"))
        menu = j.wait_node("Меню панели", role="pane", surface="KORVID", timeout=STEP, what="the bubble DOM's panel menu")
        mx0, my0, mx1, my1 = menu.bounds
        x, ya, yb = (mx0 + mx1) / 2, my0 + 11, my1 - 11
        px0 = pane.bounds[0]
        time.sleep(0.5)  # the stream's last prints drawn

        def beside(label, y):
            # The hover line runs across the panel from its left edge: the first few pixels of the
            # rows the pointer passes (left of the oldest clusters' cells).
            j.move((x, y), surface="KORVID")
            time.sleep(0.4)
            _, img = j.settled_screenshot(label)
            return img.crop(px0 + 6, my0, 40, my1 - my0)

        under_a, under_b = beside("menu-open-a", ya), beside("menu-open-b", yb)
        if under_a.differing(under_b):
            raise Fail(f"the bubble DOM beside its open menu changed with the pointer under the menu "
                       f"({under_a.differing(under_b)} pixels): its hover line follows the pointer")
        j.key("Escape")
        j.wait_gone("Меню панели", role="pane", surface="KORVID", timeout=STEP, what="the menu closed by Escape")
        if beside("menu-closed-a", ya).differing(beside("menu-closed-b", yb)) == 0:
            raise Fail("the hover line does not follow the pointer with the menu closed: the check above proves nothing")
        j.feed.send_signal(signal.SIGUSR2)
    with j.step("its gear's \"Настройки…\", then \"Кластеры\": the candle body on, the imbalance threshold up, "
                "15-minute clusters"):
        open_panel_settings(j, "Bubble DOM", SETTINGS_BUBBLE)
        j.wait_node("Глубина стакана", surface=SETTINGS_BUBBLE, timeout=STEP, what="the \"Стакан\" tab it opens on")
        if j.find("Стоп-лосс +", surface=SETTINGS_BUBBLE):
            raise Fail("the bubble DOM's settings window opened on \"Торговля\", not on \"Стакан\"")
        j.click(settings_tab(j, "Кластеры", SETTINGS_BUBBLE))
        j.click(j.wait_node("Тело свечи", surface=SETTINGS_BUBBLE, timeout=STEP, what="the clusters tab's rows"))
        j.wait_node("Тело свечи: вернуть", surface=SETTINGS_BUBBLE, timeout=STEP,
                    what="the row's revert mark once the candle body is on")
        j.click(settings_row_in_view(j, "Порог имбаланса, × +", SETTINGS_BUBBLE))
        j.wait_node("Порог имбаланса, ×: вернуть", surface=SETTINGS_BUBBLE, timeout=STEP)
        pick_setting_choice(j, "Таймфрейм кластеров", "15 мин")
        j.screenshot("clusters-tab", surface=SETTINGS_BUBBLE)
    with j.step("\"Торговля\" and \"Общие\": a stop-loss step, working volumes in dollars, the prints' bold font"):
        j.click(settings_tab(j, "Торговля", SETTINGS_BUBBLE))
        j.click(j.wait_node("Стоп-лосс +", surface=SETTINGS_BUBBLE, timeout=STEP, what="the trading tab's rows"))
        j.wait_node("Стоп-лосс: вернуть", surface=SETTINGS_BUBBLE, timeout=STEP)
        pick_setting_choice(j, "Отображение рабочих объёмов", "Доллары")
        j.click(settings_tab(j, "Общие", SETTINGS_BUBBLE))
        j.wait_node("Кегль зон: авто/вручную", surface=SETTINGS_BUBBLE, timeout=STEP,
                    what="the typography rows of \"Общие\"")
        j.click(settings_row_in_view(j, "Жирный шрифт ленты", SETTINGS_BUBBLE))
        j.wait_node("Жирный шрифт ленты: вернуть", surface=SETTINGS_BUBBLE, timeout=STEP)
        settings_row_in_view(j, "Кластеры: покупки: цвет", SETTINGS_BUBBLE)
        j.screenshot("common-tab", surface=SETTINGS_BUBBLE)
        j.click(j.find("Закрыть", surface=SETTINGS_BUBBLE)[0])
        j.wait_surface_gone(SETTINGS_BUBBLE, STEP, "the settings window gone after \"Закрыть\"")
        text = j.wait(lambda: (lambda t: t if "show_candle_body = true" in t else None)(bubble_panel_toml(j)), STEP,
                      "show_candle_body = true in the bubble DOM's panel file")
        for want in ("imbalance_ratio = 4", "stop_loss_steps = 1", "print_bold = true", "footprint_sec = 900",
                     'volume_display = "usd"'):
            if want not in text:
                raise Fail(f"the bubble DOM's panel file lacks {want!r}:\n{text}")
    with j.step("SIGTERM and a new start: the clusters' settings come back"):
        if j.stop_korvid() != 0:
            raise Fail("Korvid did not exit with status 0")
        j.start_korvid()
        j.wait(lambda: pane_of(j, "Bubble DOM", "KORVID"), 10, "the bubble DOM after the restart")
        open_panel_settings(j, "Bubble DOM", SETTINGS_BUBBLE)
        j.wait_node("Глубина стакана", surface=SETTINGS_BUBBLE, timeout=STEP, what="the \"Стакан\" tab it opens on")
        if j.find("Стоп-лосс +", surface=SETTINGS_BUBBLE):
            raise Fail("the bubble DOM's settings window opened on \"Торговля\", not on \"Стакан\"")
        j.click(settings_tab(j, "Кластеры", SETTINGS_BUBBLE))
        j.wait_node("Тело свечи", surface=SETTINGS_BUBBLE, timeout=STEP, what="the clusters tab after the restart")
        if j.find("Тело свечи: вернуть", surface=SETTINGS_BUBBLE):
            raise Fail("the restored settings count as changed in a fresh window")
        # Stored on: one press turns the candle body off again.
        j.click(j.find("Тело свечи", surface=SETTINGS_BUBBLE)[0])
        j.wait_node("Тело свечи: вернуть", surface=SETTINGS_BUBBLE, timeout=STEP)
        j.click(j.find("Закрыть", surface=SETTINGS_BUBBLE)[0])
        j.wait_surface_gone(SETTINGS_BUBBLE, STEP, "the settings window gone after \"Закрыть\"")
        j.wait(lambda: "show_candle_body = false" in bubble_panel_toml(j), STEP, "show_candle_body = false after the press")
        if "imbalance_ratio = 4" not in bubble_panel_toml(j):
            raise Fail(f"the imbalance threshold did not survive the restart:\n{bubble_panel_toml(j)}")
        if j.stop_korvid() != 0:
            raise Fail("Korvid did not exit with status 0")
