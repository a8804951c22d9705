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
    with j.step("the more button, named in the header's tree, opens a menu of the buttons that did not fit, drawn "
                "under it and named in the window's tree"):
        more = control_of(j, dom, "More buttons")
        if more is None:
            raise Fail("no \"More buttons\" in the narrow DOM's header")
        if more.bounds[2] > close.bounds[0] + 1:
            raise Fail(f"the more button {more.bounds} is not left of the close button {close.bounds}")
        before = j.screenshot("before-more")[1]
        j.click(more)
        account = j.wait_node("Счёт: ", match="prefix", role="button", surface="KORVID", timeout=STEP,
                              what="the more menu's \"Счёт\" row in the tree")
        rows = [n.label for n in j.nodes("KORVID") if n.role == "button"]
        if rows[:3] != [account.label, "Ступень −", "Ступень +"]:
            raise Fail(f"the more menu's tree is {rows}, not \"Счёт: …\", \"Ступень −\", \"Ступень +\"")
        path, after = j.screenshot("more-menu")
        # The rows hang under the more button, over the clock beside the ladder.
        x0, y0, x1, y1 = account.bounds
        if not (y0 >= more.bounds[3] - 1 and x0 <= more.bounds[2] and x1 >= more.bounds[0]):
            raise Fail(f"the \"Счёт\" row {account.bounds} is not under the more button {more.bounds}")
        box = (x0, y0, x1 - x0, 3 * (y1 - y0))
        changed = before.crop(*box).differing(after.crop(*box))
        if changed < 300:  # its labels and frame where the tree puts its rows
            raise Fail(f"nothing drawn where the tree puts the more menu ({changed} pixels changed): {path}")
    with j.step("Escape closes the more menu, in the tree and on the screen; the more button opens it again"):
        j.key("Escape")
        j.wait_gone("Счёт: ", match="prefix", role="button", surface="KORVID", timeout=STEP,
                    what="the more menu closed by Escape")
        if control_of(j, pane_of(j, "DOM"), "More buttons") is None:
            raise Fail("the window's tree has no DOM header after Escape")
        path, closed = j.screenshot("more-menu-escaped")
        changed = after.crop(*box).differing(closed.crop(*box))
        if changed < 300:
            raise Fail(f"the more menu is still drawn after Escape ({changed} pixels changed): {path}")
        j.click(more)
        account = j.wait_node("Счёт: ", match="prefix", role="button", surface="KORVID", timeout=STEP,
                              what="the more menu's \"Счёт\" row, opened again")
    with j.step("its first row, \"Счёт\", pressed where the tree puts it, opens the account picker for the DOM as the "
                "header's own button does"):
        j.click(account)
        j.wait_surface("KORVID — Выбор счёта", STEP, "the account picker after the more menu's \"Счёт\" row")
        j.screenshot("account-picker", surface="KORVID — Выбор счёта")
