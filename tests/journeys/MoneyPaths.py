"""Journey.MoneyPaths."""

from common import *  # noqa: F401,F403

KEYS = {"api_key": "journey-key-0123456789", "api_secret": "journey-secret-0123456789"}
CONFIRM = "KORVID — Подтверждение заявки"
MISMATCH = "Заявка не выставлена: у панелей разные счета"


def exchange_orders(j):
    """The orders the fake exchange received, as it prints them: [side, qty, price, verdict]."""
    try:
        with open(os.path.join(j.out, "feed.out"), encoding="utf-8", errors="replace") as f:
            return [l.split()[1:] for l in f if l.startswith("order ")]
    except OSError:
        return []


def desk_lines(j, name):
    """The fake exchange's cancels and lookups of the order it names `name` ("orderId=3"), as it prints them."""
    return [l for l in j.feed_lines("cancel ") + j.feed_lines("query ") if l.split()[1:2] == [name]]


def status_of(j, trading):
    return [n.label for n in j.find("Состояние: ", surface=trading.surface, match="prefix") if inside(n, trading)] or \
        [n.label for n in j.nodes(trading.surface) if inside(n, trading) and "Заявка " in n.label]


def journal_rows(j, kind):
    """Rows of the journal's day files whose record kind (or order status) is `kind`."""
    out = []
    for path in glob.glob(os.path.join(j.base, "**", "journal", "trade-*.tsv"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            out += [l.split("\t") for l in f.read().splitlines() if f"\t{kind}\t" in l]
    return out


def trading_window(wid, panel_id, account, geom):
    """A child window of its own holding one trading panel of BTCUSDT on `account`, as "Window → Трейдер"
    opens one."""
    x, y, w, h = geom
    return (f'[[workspace.windows]]\nid = {wid}\nname = "Трейдер"\nsymbol = ""\nkind = "child"\npopped_out = true\n\n'
            f"[workspace.windows.geom]\nx = {x}\ny = {y}\nwidth = {w}\nheight = {h}\nmaximized = false\n\n"
            f'[[workspace.windows.panels]]\nid = {panel_id}\nkind = "trading"\nsymbol = "BTCUSDT"\ntick_group = 1\n'
            "header_hidden = false\n\n"
            f"[workspace.windows.panels.account]\nconnection = {account[0]}\naccount = {account[1]}\n\n"
            f'[workspace.windows.content]\ntype = "leaf"\npanel_id = {panel_id}\n\n')


def demo_steps(j):
    """The demo account checked as a real one, through a trading panel in another window than its DOM."""
    with j.step("again: a DOM on Демо alone in the main window, a trading panel on Демо in a window of its own"):
        j.stop_korvid()
        ws = workspace_toml([("dom", "BTCUSDT", (DEMO, 1))], geom=(0, 0, 900, 700))
        configure(j, workspace=ws + trading_window(2, 2, (DEMO, 1), (920, 0, 420, 700)))
        write(os.path.join(j.base, "config", "app.toml"),
              "[main_window]\nx = 0.0\ny = 0.0\nwidth = 900.0\nheight = 700.0\nmaximized = false\n")
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the BTCUSDT book on the ladder")
        trading = j.wait(lambda: pane_of(j, "Трейдер"), STEP, "the trading panel in its own window")
        dom = j.wait(lambda: pane_of(j, "DOM", "KORVID"), STEP, "the DOM in the main window")
        if trading.surface == dom.surface:
            raise Fail(f"the trading panel is not in a window of its own: {trading.surface}")
        j.screenshot("dom-main-trading-own-window", surface=None)
    with j.step("a DOM row press trades through the other window's trading panel"):
        fill_field(j, trading_control(j, trading, "Поле «Объём»"), "0.001")
        x0, y0, x1, y1 = dom.bounds
        j.click(((x0 + x1) / 2, y0 + (y1 - y0) * 0.55), surface=dom.surface)
        j.wait_surface(CONFIRM, STEP, "the confirmation of the row's limit (no \"ladder link: no trade panel\")")
        shown = [n.label for n in j.nodes(CONFIRM)]
        if not any("Куда: Демо · " in l for l in shown):
            raise Fail(f"the row's order does not go to the demo account: {shown}")
        j.key("Escape")
        j.wait_surface_gone(CONFIRM, STEP, "the confirmation closing on Escape")
    with j.step("W over the DOM buys 0.001 at market through it; the demo fills it"):
        fills = len(journal_rows(j, "fill"))
        j.click((500, 12), surface="KORVID")  # the title strip's empty middle: the main window takes the keys
        j.move(((x0 + x1) / 2, y0 + (y1 - y0) * 0.4), surface=dom.surface)
        j.key("w")
        j.click(j.wait_node("Подтвердить", surface=CONFIRM, timeout=STEP, what="the confirmation W opens"))
        j.wait_surface_gone(CONFIRM, STEP, "the confirmation closing")
        j.wait(lambda: len(journal_rows(j, "fill")) > fills, STEP, "the demo's fill in the journal")
        if j.log_matches(r"не выбрана торговая панель|no trade panel for the click"):
            raise Fail("a DOM trading through a trading panel of its account in another window found none")
    with j.step("9999999999 at market: the demo venue refuses it for its money, with the reason; nothing fills"):
        fills = len(journal_rows(j, "fill"))
        fill_field(j, trading_control(j, trading, "Поле «Объём»"), "9999999999")
        j.click(trading_control(j, trading, "▲ Маркет"))
        j.click(j.wait_node("Подтвердить", surface=CONFIRM, timeout=STEP, what="the confirmation of 9999999999"))
        j.wait_surface_gone(CONFIRM, STEP, "the confirmation closing")

        def refused():
            s = [l for l in status_of(j, trading) if "Недостаточно средств на демо-счёте: нужно " in l]
            return s or None

        try:
            said = j.wait(refused, STEP, "the demo's refusal in the trading panel's status line")
        except Fail as e:
            raise Fail(f"{e}; the panel says {status_of(j, trading)}") from None
        j.note(f"the status line: {said}")
        j.screenshot("demo-refused-money", surface=trading.surface)
        rows = j.wait(lambda: [r for r in journal_rows(j, "REJECTED") if "Недостаточно средств" in r[-1]], STEP,
                      "the REJECTED row with the demo's reason in the journal")
        j.note(f"the journal's note: {rows[-1][-1]!r}")
        settled(j, lambda: len(journal_rows(j, "fill")), "the journal's fills")
        if len(journal_rows(j, "fill")) != fills:
            raise Fail("the journal booked a fill of the order the demo refused")
    with j.step("0.0001, below the 0.001 step: refused before anything is shown or sent"):
        fill_field(j, trading_control(j, trading, "Поле «Объём»"), "0.0001")
        j.click(trading_control(j, trading, "▲ Маркет"))
        j.wait(lambda: [l for l in status_of(j, trading) if "объём не кратен шагу объёма 0.001" in l], STEP,
               "the step refusal in the trading panel's status line")
        if CONFIRM in j.titles():
            raise Fail("a confirmation opened for a volume off the instrument's step")
        j.screenshot("demo-refused-step", surface=trading.surface)
    with j.step("a long holding most of the money: \"Развернуть\" turns it at the demo, as a one-way account does"):
        asks = book_levels(j, "BTCUSDT", "asks")
        if not asks:
            raise Fail("no BTCUSDT asks to size the long")
        # 80 % of the 100 000 at leverage 20: more than half, so the long's margin must be freed for the turn.
        qty = math.floor(0.8 * 100000 * 20 / asks[0][0] * 1000) / 1000
        fills = len(journal_rows(j, "fill"))
        fill_field(j, trading_control(j, trading, "Поле «Объём»"), f"{qty:.3f}")
        j.click(trading_control(j, trading, "▲ Маркет"))
        confirm(j, f"the market buy of {qty:.3f}")
        j.wait(lambda: len(journal_rows(j, "fill")) > fills, STEP, "the long's fill in the journal")
        fills = len(journal_rows(j, "fill"))
        j.click(trading_control(j, trading, "Развернуть"))
        confirm(j, "the reversal")
        try:
            j.wait(lambda: len(journal_rows(j, "fill")) > fills, STEP, "the reversal's fill in the journal")
        except Fail as e:
            raise Fail(f"{e}; the panel says {status_of(j, trading)}") from None
        turn = journal_rows(j, "fill")[-1]
        j.note(f"the reversal's fill: {turn}")
        if turn[6] != "SELL" or abs(float(turn[10]) - 2 * (qty + 0.001)) > 1e-9:
            raise Fail(f"the reversal sold {turn[6]} {turn[10]}, not twice the long of {qty + 0.001:.3f}")
        if any("Недостаточно средств" in l for l in status_of(j, trading)):
            raise Fail(f"the reversal was refused for money: {status_of(j, trading)}")
        j.screenshot("demo-reversed", surface=trading.surface)
    with j.step("the stream silent: a demo market buy's status line keeps the stale book's warning, in its colour"):
        j.feed.send_signal(signal.SIGSTOP)
        try:
            time.sleep(4)  # a busy stream silent for 3 s is shown stale
            fill_field(j, trading_control(j, trading, "Поле «Объём»"), "0.001")
            j.click(trading_control(j, trading, "▲ Маркет"))
            j.wait_surface(CONFIRM, STEP, "the confirmation of a market buy over the stale book")
            warned = [n.label for n in j.nodes(CONFIRM) if n.label.startswith("нет данных с биржи ")]
            if not warned:
                raise Fail(f"the confirmation does not say the book is stale: {[n.label for n in j.nodes(CONFIRM)]}")
            confirm(j, "the market buy over the stale book")
            stale = r"Состояние: Заявка \d+ исполнена · нет данных с биржи \d+ с — цена могла уйти"
            j.wait(lambda: [l for l in status_of(j, trading) if re.fullmatch(stale, l)], STEP,
                   "the fill's status line carrying the stale book's warning")
            line = [n for n in j.find("Состояние: ", surface=trading.surface, match="prefix") if inside(n, trading)][0]
            _, img = j.settled_screenshot("demo-stale-status", surface=trading.surface)
            x0, y0, x1, y1 = line.bounds
            status = img.crop(x0, y0, x1 - x0, y1 - y0).colours()

            def near(colour):
                return sum(n for c, n in status.items() if all(abs(a - b) <= 40 for a, b in zip(c, colour)))

            amber, green = near((255, 200, 80)), near((61, 220, 151))
            j.note(f"the status line's pixels: {amber} in the warning colour, {green} in the success colour")
            if amber < 20 or green > amber // 4:
                raise Fail(f"the stale status line is not drawn in the warning colour ({amber} amber, {green} green)")
        finally:
            j.feed.send_signal(signal.SIGCONT)


def confirm(j, what):
    j.click(j.wait_node("Подтвердить", surface=CONFIRM, timeout=STEP, what=f"the confirmation of {what}"))
    j.wait_surface_gone(CONFIRM, STEP, f"the confirmation of {what} closing")


def start_sim(j, port, name):
    out = open(os.path.join(j.out, name), "w")
    j.sim = j.spawn("quik_bridge_sim", [sim_path(j), "--connect", f"127.0.0.1:{port}", "--seconds", "120", "--trace"],
                    stdout=out, stderr=subprocess.STDOUT)
    return j.sim


def said(j, trading, text):
    """Waits for the trading panel's status line to say `text`."""
    try:
        return j.wait(lambda: [l for l in status_of(j, trading) if text in l], STEP, f"the status line saying {text!r}")
    except Fail as e:
        raise Fail(f"{e}; the panel says {status_of(j, trading)}") from None


def quik_gone_steps(j):
    """QUIK with its bridge gone: a cancel, a cancel of all and a replace are refused in words and send
    nothing; the order keeps its state, and once the bridge is back its cancel goes."""
    port = free_port()
    with j.step("again: QUIK with a DOM and a trading panel of SBER; the bridge simulator connects"):
        j.stop_korvid()
        configure(j, connections_toml([quik_entry(port)]),
                  workspace_toml([("dom", "SBER", None), ("trading", "SBER", None)]))
        # The ladder sets prices again: the double press on "Подтвердить" may land on it once the window closes.
        os.remove(os.path.join(j.base, "config", "panels", "dom.toml"))
        j.start_korvid()
        j.wait_log(r"QUIK|quik", STEP, "the QUIK server starting")
        start_sim(j, port, "sim.out")
        j.wait(lambda: book_levels(j, "SBER", "bids"), 10, "the SBER book from the bridge on the ladder")
        trading = j.wait(lambda: pane_of(j, "Трейдер"), STEP, "the trading panel")
    order_steps(j, trading, "SBER", far=True)
    with j.step("the bridge takes the order, then stops; Korvid reports the source gone"):
        j.wait(lambda: [l for l in sim_lines(j, "sim.out") if re.match(r"> R\|\d+\|accepted\|", l)], STEP,
               "the simulator accepting the order")
        j.stop(j.sim)
        j.wait_log(r"Source disconnected", 10, "the QUIK source reported gone")
        lines_sent = len(j.log_matches(r"CMD OrderLine row \d+: "))
        row = [n for n in j.find("Заявка #", role="label", surface=trading.surface, match="prefix") if inside(n, trading)][0]
        oid = row.label[len("Заявка #"):]
        j.click(row)
    gone = "QUIK: нет связи с мостом — отмена не отправлена"
    with j.step("\"Снять выбранную\", \"Отменить всё\" and \"Заменить выбранную\" are refused in words"):
        j.click(trading_control(j, trading, "Снять выбранную"))
        said(j, trading, f"Заявка {oid} не снята: {gone}")
        j.screenshot("quik-gone-cancel", surface=trading.surface)
        j.click(trading_control(j, trading, "Отменить всё"))
        confirm(j, "the cancel of all")
        said(j, trading, f"Заявка {oid} не снята: {gone}")
        j.click(trading_control(j, trading, "Заменить выбранную"))
        confirm(j, "the replace")
        said(j, trading, f"Заявка {oid} не заменена: {gone}")
        if not j.find(f"Заявка #{oid}", surface=trading.surface):
            raise Fail("the order left the list of working orders while nothing was sent")
        if len(j.log_matches(r"CMD OrderLine row \d+: ")) != lines_sent:
            raise Fail(f"a line went towards the missing bridge: {j.log_matches(r'CMD OrderLine row')[-1][-120:]}")
    with j.step("the bridge back: \"Снять выбранную\" sends the order's cancel and says so"):
        hello = r"connection \d+ H\|: lua"
        hellos = len(j.log_matches(hello))
        start_sim(j, port, "sim-back.out")
        j.wait(lambda: len(j.log_matches(hello)) > hellos, STEP, "the bridge's hello")
        j.click(trading_control(j, trading, "Снять выбранную"))
        said(j, trading, f"Отмена заявки {oid} отправлена в QUIK")
        j.wait(lambda: [l for l in sim_lines(j, "sim-back.out") if l.startswith("< C|")], STEP,
               "the cancel line at the simulator")
        j.screenshot("quik-back-cancel", surface=trading.surface)


def gone_steps(j, trading):
    """A resting Binance order the exchange no longer holds (cancelled elsewhere while the stream was down):
    "Отменить всё" learns it is gone; it leaves the list with one notice, and nothing more is asked about it."""
    with j.step("a 490 USDT limit buy 2% under the market: the exchange takes it, it rests and is listed"):
        bids = book_levels(j, "BTCUSDT", "bids")
        if not bids:
            raise Fail("no BTCUSDT bids to price the order")
        placed = len(exchange_orders(j))
        fill_field(j, trading_control(j, trading, "Поле «Объём»"), "0.010")
        fill_field(j, trading_control(j, trading, "Поле «Цена»"), f"{bids[0][0] * 0.98:.1f}")
        j.click(trading_control(j, trading, "▲ Лимит · цена"))
        confirm(j, "the resting limit buy")
        got = j.wait(lambda: exchange_orders(j)[placed:], STEP, "the limit at the exchange")
        if len(got) != 1 or got[0][3] != "accepted":
            raise Fail(f"the exchange did not take one limit of 490 USDT: {got}")
        name = f"orderId={got[0][4]}"
        rows = j.wait(lambda: listed(j, trading), STEP, "the order's row in the trading panel's list")
        if len(rows) != 1:
            raise Fail(f"{len(rows)} orders listed after one limit: {[n.label for n in rows]}")
        local = rows[0].label[len("Заявка #"):]
        j.note(f"order {local} rests at the exchange as {name}")
        j.screenshot("gone-resting", surface=trading.surface)
    with j.step("the exchange forgets it; \"Отменить всё\": one cancel, one lookup, it leaves the list with one notice"):
        j.feed.send_signal(signal.SIGHUP)
        j.wait(lambda: j.feed_lines("forgot 1"), STEP, "the exchange forgetting the order it held")
        notice = f"Заявки {local} нет на бирже — убрана из списка"
        j.click(trading_control(j, trading, "Отменить всё"))
        confirm(j, "the cancel of all")
        said(j, trading, notice)
        j.wait(lambda: not listed(j, trading), STEP, "the order leaving the trading panel's list")
        time.sleep(4)  # a request that repeats would come within a few seconds
        asked = desk_lines(j, name)
        j.note(f"the exchange saw: {asked}")
        if asked != [f"cancel {name} -2011", f"query {name} -2013"]:
            raise Fail(f"not one cancel then one lookup of the order the exchange does not hold: {asked}")
        if listed(j, trading):
            raise Fail(f"the gone order came back to the list: {[n.label for n in listed(j, trading)]}")
        told = j.log_matches(f"trading: {notice}")
        if len(told) != 1:
            raise Fail(f"the notice was said {len(told)} times, not once: {told}")
        if not [l for l in status_of(j, trading) if notice in l]:
            raise Fail(f"the panel no longer says the order is gone: {status_of(j, trading)}")
        j.settled_screenshot("gone-left-list", surface=trading.surface)


def journey(j):
    with j.step("a DOM on the demo account beside a trading panel on Binance futures with keys; click trading on"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        binance = dict(binance_futures(), **KEYS)
        configure(j, connections_toml([binance, demo_entry(DEMO)]),
                  workspace_toml([("dom", "BTCUSDT", (DEMO, 1)), ("trading", "BTCUSDT", (1, 1))]))
        write(os.path.join(j.base, "config", "panels", "dom.toml"), '[dom]\nclick_trades = "place_limit"\n')
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the BTCUSDT book on the ladder")
        trading = j.wait(lambda: pane_of(j, "Трейдер"), STEP, "the trading panel")
        dom = pane_of(j, "DOM", "KORVID")
        j.screenshot("dom-demo-trading-binance")
    with j.step("a press on a ladder row says the two accounts differ; nothing reaches the exchange"):
        fill_field(j, trading_control(j, trading, "Поле «Объём»"), "0.01")
        x0, y0, x1, y1 = dom.bounds
        j.click(((x0 + x1) / 2, y0 + (y1 - y0) * 0.55), surface=dom.surface)
        j.wait_node(MISMATCH, surface="KORVID", timeout=STEP, what="the notice naming both accounts")
        lines = [n.label for n in j.nodes("KORVID") if n.label.startswith(("Стакан: ", "Трейдер: "))]
        j.note(f"the notice: {lines}")
        if not any(l.startswith("Стакан: Демо · ") for l in lines) or \
                not any(l.startswith("Трейдер: Binance Futures · ") for l in lines):
            raise Fail(f"the notice does not name the DOM's demo account and the panel's Binance one: {lines}")
        j.screenshot("account-notice")
        if CONFIRM in j.titles():
            raise Fail("a confirmation opened for an order on another account than the DOM's")
        settled(j, lambda: len(exchange_orders(j)), "the exchange's order list")
        if exchange_orders(j):
            raise Fail(f"the exchange got an order from a press on the demo DOM: {exchange_orders(j)}")
    with j.step("a 64 USDT limit from the trading panel: the confirmation names Binance, the refusal says why"):
        bids = book_levels(j, "BTCUSDT", "bids")
        if not bids:
            raise Fail("no BTCUSDT bids to price the order")
        price = float(f"{bids[0][0] * 0.98:.1f}")
        qty = "0.001"
        fill_field(j, trading_control(j, trading, "Поле «Объём»"), qty)
        fill_field(j, trading_control(j, trading, "Поле «Цена»"), f"{price:.1f}")
        j.click(trading_control(j, trading, "▲ Лимит · цена"))
        j.wait_surface(CONFIRM, STEP, "the confirmation after \"▲ Лимит · цена\"")
        shown = [n.label for n in j.nodes(CONFIRM)]
        j.note(f"the confirmation: {shown}")
        if not any("Куда: Binance Futures · " in l for l in shown):
            raise Fail(f"the confirmation does not say the order goes to Binance Futures: {shown}")
        if "РЕАЛЬНЫЙ СЧЁТ: заявка уйдёт на биржу, снимут с реального баланса" not in shown:
            raise Fail(f"the confirmation of a real order lacks the real-account notice: {shown}")
        j.screenshot("confirm-binance", surface=CONFIRM)
        j.click(j.wait_node("Подтвердить", surface=CONFIRM, timeout=STEP))
        j.wait_surface_gone(CONFIRM, STEP, "the confirmation closing")
        got = j.wait(lambda: exchange_orders(j), STEP, "the order at the exchange")
        if got[0][3] != "refused":
            raise Fail(f"the exchange took a 64 USDT order it should refuse: {got}")

        def reason():
            s = [l for l in status_of(j, trading) if "отклонена" in l]
            return s if s and "notional must be no smaller than 100" in s[0] else None

        try:
            said = j.wait(reason, STEP, "the refusal's reason in the trading panel's status line")
        except Fail as e:
            raise Fail(f"{e}; the panel says {status_of(j, trading)}") from None
        j.note(f"the status line: {said}")
        j.screenshot("refused", surface=trading.surface)
    with j.step("the journal's REJECTED row carries the exchange's reason"):
        def rejected():
            for path in glob.glob(os.path.join(j.base, "**", "journal", "trade-*.tsv"), recursive=True):
                with open(path, encoding="utf-8", errors="replace") as f:
                    rows = [l.split("\t") for l in f.read().splitlines() if "\tREJECTED\t" in l]
                if rows:
                    return rows
            return None

        rows = j.wait(rejected, STEP, "a REJECTED order row in the journal file")
        if "notional must be no smaller than 100" not in rows[-1][-1]:
            raise Fail(f"the journal's REJECTED row has the note {rows[-1][-1]!r}, not the exchange's reason")
    gone_steps(j, trading)
    with j.step("a chart's armed trend line (Alt+T) takes the trading keys: W, S, A, D and Space send and open nothing"):
        chart = open_window_menu_entry(j, "Chart")
        x0, y0, x1, y1 = chart.bounds
        over_chart = ((x0 + x1) / 2, (y0 + y1) / 2)
        j.move(over_chart, surface=chart.surface)
        arms = len(j.log_matches(r"-> ChartToolTrend"))
        j.key("alt+t")
        j.wait(lambda: len(j.log_matches(r"-> ChartToolTrend")) > arms, STEP, "Alt+T arming the chart's trend line")
        trade_keys, orders, sent = len(j.log_matches(r"hotkey: .* -> Trade")), len(exchange_orders(j)), len(j.log_matches(SENT))
        for k in ("w", "s", "a", "d", "space"):
            j.key(k)
        opens_nothing(j, "a trading key with the drawing tool armed")
        if len(j.log_matches(r"hotkey: .* -> Trade")) != trade_keys:
            raise Fail("a trading key reached the order hotkeys while the chart's drawing tool was armed")
        if len(exchange_orders(j)) != orders or len(j.log_matches(SENT)) != sent:
            raise Fail(f"an order went out while the drawing tool was armed: {exchange_orders(j)}")
        j.screenshot("armed-tool-keys")
        j.move(trading_control(j, pane_of(j, "Трейдер"), "▲ Маркет"))
        j.key("Escape")  # over the trading panel: the chart's tool is disarmed all the same
        j.move(over_chart, surface=chart.surface)
        buys = len(j.log_matches(r"-> TradeBuyMarket"))
        j.key("w")
        j.wait(lambda: len(j.log_matches(r"-> TradeBuyMarket")) > buys, STEP,
               "\"W\" reaching the order hotkey once Escape disarmed the tool")
        if j.surface(CONFIRM):
            j.key("Escape")
            j.wait_surface_gone(CONFIRM, STEP, "the confirmation closing on Escape")

    with j.step("the stream falls silent with its sockets open: within seconds the chip and the ladder say so"):
        live = "Binance Futures — данные идут"
        j.wait(lambda: j.find(live, surface="KORVID"), STEP, "the Binance chip saying data flows")
        t0 = time.time()
        j.feed.send_signal(signal.SIGSTOP)  # nothing more is sent, nothing is closed
        try:
            j.wait(lambda: not j.find(live, surface="KORVID"), 6,
                   "the chip no longer saying data flows once the busy stream has been silent 3 s")
            j.note(f"stale after {time.time() - t0:.1f}s: {[n.label for n in j.find('Binance Futures — ', surface='KORVID', match='prefix')]}")
            j.settled_screenshot("stale")
            if j.log_matches(r"поток молчит"):
                raise Fail("the silent stream's socket was dropped before its ping went unanswered")
            # The last look before money moves says the price may have gone; Escape sends nothing. The chart's
            # window is moved aside first: it opened over the trading panel (no window manager here).
            for wid, name, *_ in j.windows():
                if name.startswith("KORVID — ") and name != CONFIRM:
                    j.xdo("windowmove", wid, "1300", "700", check=False)
            j.click(trading_control(j, pane_of(j, "Трейдер"), "▲ Маркет"))
            j.wait_surface(CONFIRM, STEP, "the confirmation of a market buy over the stale book")
            shown = "\n".join(n.label for n in j.nodes(CONFIRM)).split("\n")
            j.note(f"the confirmation: {shown}")
            stale_line = r"нет данных с биржи (\d+) с — цена могла уйти"

            def stale_seconds():
                """The warning's seconds, from its own node of the confirmation."""
                for n in j.nodes(CONFIRM):
                    m = re.fullmatch(stale_line, n.label)
                    if m:
                        return int(m.group(1))
                return None

            first = stale_seconds()
            if first is None:
                raise Fail(f"the confirmation over a stale book does not say so in a node of its own: {shown}")
            j.wait(lambda: (stale_seconds() or 0) >= first + 2, 6,
                   f"the warning's seconds counting on from {first} while the confirmation waits")
            j.screenshot("confirm-stale", surface=CONFIRM)
            j.key("Escape")
            j.wait_surface_gone(CONFIRM, STEP, "the confirmation closing on Escape")
        finally:
            j.feed.send_signal(signal.SIGCONT)
        j.wait(lambda: j.find(live, surface="KORVID"), 15, "the chip saying data flows again once the stream speaks")
    demo_steps(j)
    quik_gone_steps(j)
