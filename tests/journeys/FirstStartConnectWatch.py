"""Journey.FirstStartConnectWatch."""

from common import *  # noqa: F401,F403


def form_rows(j, rows, kind):
    """The open connection form's tree: "ОК", "Отмена", then one button per field row, each inside the form's pane,
    one under another in the order drawn."""
    pane = j.wait_node("KORVID — Подключения — форма", surface="KORVID — Подключения", timeout=STEP,
                       what=f"the {kind} form")
    names = [n.label for n in j.nodes("KORVID — Подключения") if n.role == "button"]
    if names != ["ОК", "Отмена"] + rows:
        raise Fail(f"the {kind} form's tree names {names}, not ОК, Отмена, {rows}")
    nodes = [j.find(r, surface="KORVID — Подключения")[0] for r in rows]
    tops = [n.bounds[1] for n in nodes]
    if tops != sorted(tops) or len(set(tops)) != len(tops) or not all(inside(n, pane) for n in nodes):
        raise Fail(f"the {kind} form's rows are not one under another inside the form: {nodes}")


# ---- the journeys ----


def journey(j):
    with j.step("start with no configuration: the main window appears"):
        j.start_xvfb()
        hosts = j.start_feed("--seconds", "300")
        j.start_korvid()
        j.screenshot("first-start")
    with j.step("\"Connect\" in the title bar opens the connections window"):
        j.click(title_button(j, "Connect"))
        j.wait_surface("KORVID — Подключения", STEP, "the connections window after a press on \"Connect\"")
    with j.step("the new entry's form of each kind names its field rows after \"ОК\" and \"Отмена\", where the "
                "form draws them; \"Отмена\" goes back to the list"):
        for choice, rows in (("QUIK", ["Название", "Адрес"]), ("Демо (Sim)", ["Название", "Баланс"])):
            j.click(j.wait_node("Добавить подключение", surface="KORVID — Подключения", timeout=STEP))
            j.click(j.wait_node(choice, surface="KORVID — Подключения", timeout=STEP, what=f"the choice \"{choice}\""))
            j.wait_node("ОК", surface="KORVID — Подключения", timeout=STEP, what=f"the {choice} form's \"ОК\"")
            form_rows(j, rows, choice)
            j.click(j.wait_node("Отмена", surface="KORVID — Подключения", timeout=STEP))
            j.wait_node("Добавить подключение", surface="KORVID — Подключения", timeout=STEP,
                        what=f"the list after the {choice} form's \"Отмена\"")
    with j.step("add \"Binance — фьючерсы USDT-M\" without keys and connect"):
        j.click(j.wait_node("Добавить подключение", surface="KORVID — Подключения", timeout=STEP))
        kind = j.wait_node("Binance — фьючерсы USDT-M", timeout=STEP,
                           what="the choice \"Binance — фьючерсы USDT-M\" after \"Добавить подключение\"")
        j.click(kind)
        save = j.wait_node("ОК", surface="KORVID — Подключения", timeout=STEP,
                           what="the new entry's \"ОК\" after choosing its kind")
        form_rows(j, ["Название", "API-ключ", "Секрет API", "Порог пыли, $", "Глубина книги"], "Binance")
        j.screenshot("new-connection", surface=save.surface)
        j.click(save)
        connect = j.wait_node("Подключиться: Binance", surface="KORVID — Подключения", match="prefix", timeout=STEP,
                              what="the new row's \"Подключиться\" in the connections list")
        j.click(connect)
        t_connect = time.monotonic()
        j.wait_node(r"^Binance.* — (данные идут|ожидание данных)$", role="button", surface="KORVID", match="regex",
                    timeout=STEP, what="the new connection's chip in the status bar, connected")
        j.click(j.wait_node("Закрыть", surface="KORVID — Подключения", timeout=STEP))
        j.wait_surface_gone("KORVID — Подключения", STEP, "the connections window closing after \"Закрыть\"")
    with j.step("\"Window\" → DOM adds a DOM panel; the picker it opens finds BTCUSDT by \"btc\""):
        dom = open_window_menu_entry(j, "DOM")
        t_chosen = time.monotonic()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids") and book_levels(j, "BTCUSDT", "asks"), 10,
               "a synced BTCUSDT ladder")
        now = time.monotonic()
        # Korvid's own log times it: the chosen instrument's subscription asked for, then its book in sync.
        asked = j.log_matches(r"subscriptions: \+[1-9]")
        synced = j.wait_log(r"BTCUSDT: полная книга: диффы идут", STEP, "the log line of the BTCUSDT book in sync")
        took = log_time(synced[0]) - log_time(asked[0]) if asked else float("nan")
        j.note(f"BTCUSDT asked for to its book in sync (Korvid's log): {took:.3f}s (goal <= 1 s); to the synced ladder "
               f"in the dump: {now - t_chosen:.2f}s after the panel showed; \"Подключиться\" to the synced ladder, "
               f"with the panel and picker steps between: {now - t_connect:.2f}s")
        if not took <= 1.0:
            raise Fail(f"the DOM's book took {took:.3f}s from its instrument to sync (goal <= 1 s)")
    with j.step("the DOM's header opens the instrument picker; \"btc\" finds BTCUSDT"):
        pick_instrument(j, dom, "btc", "BTCUSDT")
    with j.step("the ladder shows the fake exchange's best bid and ask"):
        j.feed.send_signal(signal.SIGUSR1)  # the book stands still from here on

        def same_touch():
            bids, asks = fake_depth(hosts["rest"])
            lb, la = book_levels(j, "BTCUSDT", "bids"), book_levels(j, "BTCUSDT", "asks")
            return lb and la and lb[0][0] == bids[0][0] and la[0][0] == asks[0][0]

        j.wait(same_touch, STEP, "the ladder's best bid and ask equal to the fake exchange's book")
        dom = pane_of(j, "DOM")
        _, img = j.settled_screenshot("ladder", surface=dom.surface)
        x0, y0, x1, y1 = dom.bounds
        if not region_has_text(img, x0, y0 + 22, x1 - x0, y1 - y0 - 22, 4):
            raise Fail("the DOM panel's rectangle draws no ladder")
    with j.step("a tape panel shows the last prints"):
        j.feed.send_signal(signal.SIGUSR2)
        tape = open_window_menu_entry(j, "Tape")
        if "BTCUSDT" not in tape.label:
            pick_instrument(j, tape, "btc", "BTCUSDT")

        def tape_rows():
            t = pane_of(j, "Tape")
            _, img = j.screenshot("tape", surface=t.surface)
            x0, y0, x1, y1 = t.bounds
            return region_has_text(img, x0, y0 + 22, x1 - x0, y1 - y0 - 22, 4)

        j.wait(tape_rows, STEP, "prints in the tape panel")
