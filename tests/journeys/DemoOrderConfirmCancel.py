"""Journey.DemoOrderConfirmCancel."""

from common import *  # noqa: F401,F403


def journey(j):
    with j.step("a demo account over the fake exchange's BTCUSDT and a DOM of it"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures(), demo_entry(DEMO)], active=1),
                  workspace_toml([("dom", "BTCUSDT", (DEMO, 1))]))
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the BTCUSDT book on the ladder")
        j.screenshot("demo-dom")
    with j.step("a trading panel from \"Window\""):
        trading = open_window_menu_entry(j, "Трейдер")
        money = [n.label for n in j.nodes(trading.surface) if inside(n, trading) and "счёт" in n.label.lower()]
        j.note(f"the trading panel's money line: {money}")
        if not any(l.startswith("Демо-счёт") for l in money):
            raise Fail(f"the trading panel on the demo account does not show its virtual balance: {money}")
    price = order_steps(j, trading, "BTCUSDT")
    with j.step("the order's band on the ladder is at its price's row"):
        band = j.wait(lambda: j.find("Полоса заявки #", surface="KORVID", match="prefix"), STEP,
                      "the order's band on the ladder")[0]
        j.note(f"the band: {band.label!r} at {band.bounds}")
        dom = pane_of(j, "DOM", "KORVID")
        if not inside(band, dom):
            raise Fail(f"the order's band {band.bounds} is not on the DOM {dom.bounds}")
        if not band.label.endswith(": 2"):
            raise Fail(f"the order's band does not show its volume 2: {band.label!r}")

        def washed():
            # The band tints its whole row: near the row's right end, clear of the texts, its middle
            # differs from the row below it.
            b = j.find("Полоса заявки #", surface="KORVID", match="prefix")
            if not b:
                return None
            x0, y0, x1, y1 = b[0].bounds
            img = j.grab("KORVID")
            x, mid, below = int(x1) - 4, int((y0 + y1) / 2), int(y1 + (y1 - y0) / 2)
            d = sum(abs(p - q) for p, q in zip(img.pixel(x, mid), img.pixel(x, below)))
            return d if d > 30 else None

        j.note(f"the band's row against the row below: {j.wait(washed, STEP, 'the band washing its whole row')}")
        j.screenshot("order-band")
    with j.step("a right press on the order's band cancels it"):
        j.click(band, button=3)
        j.wait(lambda: not j.find("Полоса заявки #", surface="KORVID", match="prefix"), STEP,
               "the band gone after a right press on it")
        j.wait(lambda: not [n for n in j.find("Заявка #", role="label", surface=trading.surface, match="prefix")
                            if inside(n, trading)], STEP, "the order gone from the trading panel's list")
    with j.step("a market order fills"):
        sent = len(j.log_matches(r"Заявка \d+ отправлена"))
        j.click(trading_control(j, trading, "▲ Маркет"))
        confirm = j.wait_node("Подтвердить", surface="KORVID — Подтверждение заявки", timeout=STEP,
                              what="the confirmation of the market order")
        j.click(confirm)
        j.wait_surface_gone("KORVID — Подтверждение заявки", STEP)
        j.wait(lambda: len(j.log_matches(r"Заявка \d+ отправлена")) > sent, STEP, "the market order sent")
        close = j.wait(lambda: (lambda c: c if c else None)(
            [n for n in j.find("Полоса позиции: ", surface="KORVID", match="prefix")]), STEP,
            "the position's band on the ladder after the market order")
        j.note(f"after the market order: {close[0].label!r}")
        j.screenshot("position", surface=trading.surface)
    with j.step("\"Закрыть позицию\" flattens"):
        j.click(trading_control(j, trading, "Закрыть позицию"))
        j.click(j.wait_node("Подтвердить", surface="KORVID — Подтверждение заявки", timeout=STEP,
                            what="the confirmation of the close"))
        j.wait_surface_gone("KORVID — Подтверждение заявки", STEP)
        j.wait(lambda: not j.find("Полоса позиции: ", surface="KORVID", match="prefix"), STEP,
               "the position's band gone after \"Закрыть позицию\"")
    with j.step("the journal file holds the two fills"):
        def fills():
            out = []
            for path in glob.glob(os.path.join(j.base, "**", "journal", "trade-*.tsv"), recursive=True):
                with open(path, encoding="utf-8", errors="replace") as f:
                    out += [l.split("\t") for l in f.read().splitlines() if "\tfill\t" in l]
            return out if len(out) >= 2 else None

        got = j.wait(fills, STEP, "two fills in the journal file")
        j.note(f"journal fills: {[chr(9).join(f) for f in got]}")
        sides = sorted((f[4], f[6], f[10]) for f in got)
        if sides != [("BTCUSDT", "BUY", "2"), ("BTCUSDT", "SELL", "2")]:
            raise Fail(f"the journal's fills are {sides}, expected a buy of 2 and the sell of 2 that closed it")
    with j.step("\"Журнал\" from \"Window\" lists both fills; \"Экспорт CSV\" writes them to a CSV file"):
        journal = open_window_menu_entry(j, "Журнал")
        for side in ("Покупка", "Продажа"):
            j.wait(lambda: [n for n in j.find(f" BTCUSDT {side} 2 ", surface=journal.surface, match="contains")
                            if inside(n, journal)], STEP, f"the fill's row (BTCUSDT {side} 2) in the journal")
        j.screenshot("journal", surface=journal.surface)
        j.click(control_of(j, journal, "Экспорт CSV", surface=journal.surface))
        j.wait_log(r"journal: exported 2 trade\(s\) to ", STEP, "the export's log line after \"Экспорт CSV\"")
        files = glob.glob(os.path.join(j.base, "**", "journal", "export-*.csv"), recursive=True)
        if len(files) != 1:
            raise Fail(f"{len(files)} export files after one \"Экспорт CSV\": {files}")
        with open(files[0], encoding="utf-8-sig") as f:
            csv = f.read()
        j.note(f"{os.path.basename(files[0])}:\n{csv}")
        for side in ("BUY", "SELL"):
            if f",BTCUSDT,{side},2," not in csv:
                raise Fail(f"the export lacks the {side} fill of 2 BTCUSDT: {csv!r}")
    return price
