"""Journey.HeaderMoreMenu."""

from common import *  # noqa: F401,F403


def journey(j):
    with j.step("a clock beside a narrow DOM of BTCUSDT: the DOM's header keeps only its title, its more button and "
                "its close button"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]),
                  workspace_toml([("clock", "", None), ("dom", "BTCUSDT", None)], ratios=[0.9, 0.1]))
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the BTCUSDT book on the narrow ladder")
        dom = pane_of(j, "DOM")
        close = control_of(j, dom, "Close panel")
        if close is None:
            raise Fail("no \"Close panel\" in the narrow DOM's header")
        if control_of(j, dom, "Account") is not None:
            raise Fail("the narrow DOM's header still shows its account button")
    with j.step("the more button opens a menu of the buttons that did not fit, drawn under it"):
        # The more button stands left of the close button, the menu's first row under the header.
        more = (close.bounds[0] - 12, close.bounds[1] + 11)
        before = j.screenshot("before-more")[1]
        j.click(more)
        time.sleep(0.5)
        path, after = j.screenshot("more-menu")
        # Where the menu hangs over the clock beside the ladder (the ladder moves with the feed).
        x0, y0 = close.bounds[0] - 180, close.bounds[3] + 2
        box = (x0, y0, dom.bounds[0] - 2 - x0, 88)
        changed = before.crop(*box).differing(after.crop(*box))
        if changed < 300:  # its labels and frame; the clock beside the ladder is still there
            raise Fail(f"nothing drawn under the more button after the press ({changed} pixels changed): {path}")
    with j.step("its first row, \"Счёт\", opens the account picker for the DOM as the header's own button does"):
        j.click((close.bounds[0] - 80, close.bounds[3] + 11))
        j.wait_surface("KORVID — Выбор счёта", STEP, "the account picker after the more menu's \"Счёт\" row")
        j.screenshot("account-picker", surface="KORVID — Выбор счёта")
