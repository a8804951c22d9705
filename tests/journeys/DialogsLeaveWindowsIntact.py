"""Journey.DialogsLeaveWindowsIntact."""

from common import *  # noqa: F401,F403


def journey(j):
    with j.step("a live DOM of BTCUSDT on the fake exchange, on a demo account (the confirmation needs one)"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures(), demo_entry(DEMO)], active=1),
                  workspace_toml([("dom", "BTCUSDT", (DEMO, 1))]))
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "a synced BTCUSDT ladder")
    base = {}

    def quiet_base(label):
        """The feed live again, then quiet: the main window as it stands is the picture to compare with. A quiet
        market is marked not live after some 15 s (the chip and the ladder say so), so each dialog takes a new one."""
        quiet_feed(j)
        rest_pointer(j)
        _, base["img"] = j.settled_screenshot(label)
        base["tree"] = main_tree(j)

    def check_main(after_what):
        j.wait_surface("KORVID", STEP)

        tree_before, before = base["tree"], base["img"]

        def same_tree():
            return main_tree(j) == tree_before

        try:
            j.wait(same_tree, STEP, "the main window's accessibility tree as before")
        except Fail:
            missing = sorted(set(tree_before) - set(main_tree(j)))[:8]
            extra = sorted(set(main_tree(j)) - set(tree_before))[:8]
            raise Fail(f"after {after_what} the main window's tree changed: gone {missing}, new {extra}") from None
        rest_pointer(j)
        last = {}

        def same_picture():
            # A loaded machine may show the pointer's move a frame or two late: the picture has the step's deadline.
            path, after = j.settled_screenshot("after-" + re.sub(r"\W+", "-", after_what))
            last.update(path=path, diff=after.differing(before), size=max(1, before.width * before.height))
            return last["diff"] <= 0.002 * last["size"]

        try:
            j.wait(same_picture, STEP, "the main window's picture as before")
        except Fail:
            raise Fail(f"after {after_what} {last['diff']} pixels of the main window ({last['diff'] / last['size']:.1%}) "
                       f"differ from before (see {os.path.basename(last['path'])})") from None
        gl = j.log_matches(r"GL error")
        if gl:
            raise Fail(f"after {after_what} the log reports GL errors: {gl[:2]}")

    with j.step("the connections window from the status chip, then \"Закрыть\""):
        quiet_base("before")
        chip = j.wait_node("Binance", surface="KORVID", match="prefix", timeout=STEP, what="the connection's chip")
        j.click(chip)
        j.wait_surface("KORVID — Подключения", STEP)
        j.screenshot("connections", surface="KORVID — Подключения")
        j.click(j.wait_node("Закрыть", surface="KORVID — Подключения", timeout=STEP))
        j.wait_surface_gone("KORVID — Подключения", STEP)
        check_main("the connections window")
    with j.step("connection settings: a row of the connections window, then close"):
        quiet_base("before-connection-settings")
        press_opens(j, chip, "KORVID — Подключения", "after the connections window closed, a press on the chip")
        row = j.wait_node("Binance — Binance Futures", surface="KORVID — Подключения", timeout=STEP)
        j.click(row, twice=True)
        j.wait(lambda: [t for t in j.titles() if t not in ("KORVID", "KORVID — Подключения")], STEP,
               "the connection's settings window after a double press on its row")
        for t in j.titles():
            if t in ("KORVID", "KORVID — Подключения"):
                continue
            j.settled_screenshot("connection-settings", surface=t)
            # A dialog window draws no panel header: its tree names none of its buttons.
            header = [n.label for n in j.nodes(t) if n.label in ("Panel title", "Panel menu", "Close panel")]
            if header:
                raise Fail(f"the window {t!r} names header buttons it does not draw: {header}")
        # The settings window first: closing the connections window may take its child with it.
        for t in sorted((t for t in j.titles() if t != "KORVID"), key=lambda t: t == "KORVID — Подключения"):
            if t not in j.titles():
                continue
            close = j.find(r"^(Закрыть|Отмена)$", surface=t, match="regex") or j.find("Закрыть окно", surface=t)
            if close:
                j.click(close[0])
                j.wait_surface_gone(t, STEP)
        j.wait(lambda: j.titles() == ["KORVID"], STEP, "only the main window left")
        check_main("the connection settings")
    with j.step("the instrument picker: open, then \"Отмена\""):
        quiet_base("before-instrument-picker")
        dom = pane_of(j, "DOM")
        press_opens(j, control_of(j, dom, "Panel title"), "KORVID — Выбор инструмента",
                    "after the connection dialogs closed, a press on the DOM's title (it opens the picker on a "
                    "fresh start)")
        j.click(j.wait_node("Отмена", surface="KORVID — Выбор инструмента", timeout=STEP))
        j.wait_surface_gone("KORVID — Выбор инструмента", STEP)
        check_main("the instrument picker")
    with j.step("the account picker: open, then \"Отмена\""):
        quiet_base("before-account-picker")
        dom = pane_of(j, "DOM")
        acc = control_of(j, dom, "Account")
        if acc is None:
            raise Fail("the DOM's header shows no \"Account\" button")
        press_opens(j, acc, "KORVID — Выбор счёта", "after the picker closed, a press on the DOM's \"Account\"")
        j.click(j.wait_node("Отмена", surface="KORVID — Выбор счёта", timeout=STEP))
        j.wait_surface_gone("KORVID — Выбор счёта", STEP)
        check_main("the account picker")
    with j.step("the order confirmation: open from a trading panel, then \"Отмена\""):
        trading = open_window_menu_entry(j, "Трейдер")
        bids = book_levels(j, "BTCUSDT", "bids")
        if not bids:
            raise Fail("no BTCUSDT bids on the ladder to price the order below")
        fill_field(j, trading_control(j, trading, "Поле «Объём»"), "1")
        fill_field(j, trading_control(j, trading, "Поле «Цена»"), f"{bids[-1][0]:g}")
        quiet_base("before-confirmation")
        press_opens(j, trading_control(j, trading, "▲ Лимит · цена"), "KORVID — Подтверждение заявки",
                    "after the account picker closed, a press on \"▲ Лимит · цена\"")
        j.screenshot("confirmation", surface="KORVID — Подтверждение заявки")
        j.click(j.wait_node("Отмена", surface="KORVID — Подтверждение заявки", timeout=STEP))
        j.wait_surface_gone("KORVID — Подтверждение заявки", STEP)
        check_main("the order confirmation")
        if [n for n in j.find("Заявка #", role="label", surface=trading.surface, match="prefix") if inside(n, trading)]:
            raise Fail("\"Отмена\" in the confirmation still placed the order")
