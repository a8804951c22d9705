"""Journey.DialogsStayAbove: a dialog stays above the window it belongs to. With no window manager (as here)
a press on the main window must not hide the Трейдер's settings under it: the next press where the dialog
stands goes to the dialog, and the order keys typed then trade nothing."""

from common import *  # noqa: F401,F403

SETTINGS_TRADING = "KORVID — Настройки: Трейдер"


def stacking(j):
    """The names of the screen's top windows, topmost first (`xwininfo -root -children` lists them so)."""
    r = subprocess.run(["xwininfo", "-root", "-children"], env={**os.environ, "DISPLAY": j.display},
                       capture_output=True, text=True, timeout=10)
    return [m.group(2) for m in (re.match(r'^\s*(0x[0-9a-f]+) "((?:[^"\\]|\\.)*)"', l) for l in r.stdout.splitlines())
            if m and m.group(2).startswith("KORVID")]


def above(j, top, under):
    order = stacking(j)
    return top in order and under in order and order.index(top) < order.index(under)


def x_id(j, title):
    for wid, name, x, y, w, h in j.windows():
        if name == title and w > 1 and h > 1:
            return int(wid, 16)
    raise Fail(f"no X window named {title!r}")


def transient_for(j, title):
    r = subprocess.run(["xprop", "-id", hex(x_id(j, title)), "WM_TRANSIENT_FOR"],
                       env={**os.environ, "DISPLAY": j.display}, capture_output=True, text=True, timeout=10)
    m = re.search(r"window id # (0x[0-9a-f]+)", r.stdout)
    return int(m.group(1), 16) if m else None


def screen_rect(j, title):
    x, y, w, h = j.window_geometry(title)
    return x, y, x + w, y + h


def within(point, rect):
    return rect[0] <= point[0] < rect[2] and rect[1] <= point[1] < rect[3]


def journey(j):
    with j.step("a DOM and a trading panel of BTCUSDT on the demo account, one-click trading"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures(), demo_entry(DEMO)], active=1),
                  workspace_toml([("dom", "BTCUSDT", (DEMO, 1)), ("trading", "BTCUSDT", (DEMO, 1))],
                                 geom=(0, 0, 1240, 760)))
        write(os.path.join(j.base, "config", "trading.toml"),
              '[trading]\nconfirm = "one_click"\n\n[trading.volumes]\nBTCUSDT = 0.01\n')
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the BTCUSDT book on the ladder")
    with j.step("the Трейдер's settings open above the main window, transient for it"):
        open_panel_settings(j, "Трейдер", SETTINGS_TRADING)
        j.wait(lambda: above(j, SETTINGS_TRADING, "KORVID"), STEP, "the settings window above the main window")
        owner = transient_for(j, SETTINGS_TRADING)
        if owner != x_id(j, "KORVID"):
            raise Fail(f"the settings window is transient for {owner!r}, not for the main window")
        j.note(f"stacking after the dialog opened: {stacking(j)}")
    with j.step("a press on the main window beside the dialog leaves the dialog above it"):
        dialog = screen_rect(j, SETTINGS_TRADING)
        gx, gy, gw, gh = j.window_geometry("KORVID")
        # The title strip's empty middle, right of its last button: the main window takes the press and
        # nothing opens or trades from it.
        last = title_button(j, "Settings").bounds[2]
        spots = [(gx + x, gy + 12) for x in range(int(last) + 60, gw - 200, 80)]
        free = [p for p in spots if not within(p, dialog)]
        if not free:
            raise Fail(f"the dialog {dialog} covers the main window's whole title strip")
        j.click((free[0][0] - gx, free[0][1] - gy), "KORVID")
        time.sleep(0.5)
        order = stacking(j)
        j.note(f"stacking after the press on the main window: {order}")
        j.screenshot("after-main-press", surface=None)
        if not above(j, SETTINGS_TRADING, "KORVID"):
            raise Fail(f"a press on the main window put it over its open dialog: {order}")
    with j.step("a press where the dialog stands goes to the dialog; the order keys then trade nothing"):
        sent = len(j.log_matches(SENT))
        notices = len(j.log_matches(r"не выбрана торговая панель"))
        dom = pane_of(j, "DOM", "KORVID")
        spot = (dialog[0] + 40, dialog[1] + 12)
        j.note(f"the press on the dialog's title at {spot} (over the main window: "
               f"{within(spot, screen_rect(j, 'KORVID'))})")
        j.click((40, 12), SETTINGS_TRADING)
        time.sleep(0.3)
        j.key("w")
        j.wait(lambda: len(j.log_matches(r"не выбрана торговая панель")) > notices, STEP,
               "\"Горячая клавиша торговли: не выбрана торговая панель\" for the key typed in the dialog")
        settled(j, lambda: len(j.log_matches(SENT)), "the orders sent")
        if len(j.log_matches(SENT)) != sent:
            raise Fail("the market-buy key typed with the dialog in front sent an order")
        if not above(j, SETTINGS_TRADING, "KORVID"):
            raise Fail(f"the dialog is not above the main window after a press on it: {stacking(j)}")
        j.settled_screenshot("dialog-in-front", surface=None)
    with j.step("with the dialog closed, the same key over the DOM buys at market: the keys were the dialog's"):
        j.click(j.wait_node("Закрыть", surface=SETTINGS_TRADING, timeout=STEP))
        j.wait_surface_gone(SETTINGS_TRADING, STEP, "the settings window closing")
        sent = len(j.log_matches(SENT))
        j.click((free[0][0] - gx, free[0][1] - gy), "KORVID")
        x0, y0, x1, y1 = dom.bounds
        j.move(((x0 + x1) / 2, y0 + (y1 - y0) * 0.4), surface="KORVID")
        j.key("w")
        j.wait(lambda: len(j.log_matches(SENT)) > sent, STEP, "the market buy the key sends over the DOM")
