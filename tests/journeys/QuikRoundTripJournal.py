"""Journey.QuikRoundTripJournal."""

from common import *  # noqa: F401,F403

CONFIRM = "KORVID — Подтверждение заявки"
LOT = 10  # SBER's lot at the bridge simulator


def confirm(j, what):
    j.click(j.wait_node("Подтвердить", surface=CONFIRM, timeout=STEP, what=f"the confirmation of {what}"))
    j.wait_surface_gone(CONFIRM, STEP, f"the confirmation of {what} closing")


def journal_lines(j, kind):
    out = []
    for path in glob.glob(os.path.join(j.base, "**", "journal", "trade-*.tsv"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            out += [l.split("\t") for l in f.read().splitlines() if f"\t{kind}\t" in l]
    return out


def journey(j):
    port = free_port()
    with j.step("a QUIK connection, a DOM and a trading panel of SBER; the bridge simulator connects"):
        trading = start_quik_trading(j, port)
    with j.step("one lot bought at market, then \"Закрыть позицию\""):
        fill_field(j, trading_control(j, trading, "Поле «Объём»"), "1")
        j.click(trading_control(j, trading, "▲ Маркет"))
        confirm(j, "the market buy")
        j.wait(lambda: j.find("Полоса позиции: ", surface="KORVID", match="prefix"), STEP, "the position on the ladder")
        j.click(trading_control(j, trading, "Закрыть позицию"))
        confirm(j, "the close")
        j.wait(lambda: not j.find("Полоса позиции: ", surface="KORVID", match="prefix"), STEP, "the position closed")
    with j.step("the journal's realised figure is the trading panel's: price difference x lots x the lot"):
        fills = j.wait(lambda: (lambda f: f if len(f) >= 2 else None)(journal_lines(j, "fill")), STEP, "two fills")
        j.note(f"fills: {[chr(9).join(f) for f in fills]}")
        buy = [(float(f[8]), float(f[10])) for f in fills if f[6] == "BUY" and f[4] == "SBER"]
        sell = [(float(f[8]), float(f[10])) for f in fills if f[6] == "SELL" and f[4] == "SBER"]
        if not buy or not sell or buy[-1][1] != sell[-1][1]:
            raise Fail(f"the journal lacks the buy or the sell that closed it: {fills}")
        # The trading panel's rule: the position's price difference times its quantity (lots), times the lot.
        want = round((sell[-1][0] - buy[-1][0]) * sell[-1][1] * LOT, 8)
        positions = [p for p in journal_lines(j, "position") if p[4] == "SBER"]
        got = float(positions[-1][13])
        j.note(f"the last position line: {chr(9).join(positions[-1])}; expected realised {want}")
        if abs(got - want) > 1e-6:
            raise Fail(f"the journal's realised figure is {got}, the trading panel's rule gives {want}")
    with j.step("\"Экспорт CSV\" writes the same figure"):
        journal = open_window_menu_entry(j, "Журнал", typed="sber", symbol="SBER")
        j.click(control_of(j, journal, "Экспорт CSV", surface=journal.surface))
        j.wait_log(r"journal: exported 2 trade\(s\) to ", STEP, "the export's log line")
        files = glob.glob(os.path.join(j.base, "**", "journal", "export-*.csv"), recursive=True)
        with open(files[0], encoding="utf-8-sig") as f:
            rows = [l.split(",") for l in f.read().splitlines()[1:]]
        j.note(f"CSV: {rows}")
        closing = [r for r in rows if r[5] == "SELL"]
        if not closing or abs(float(closing[-1][9]) - want) > 1e-6:
            raise Fail(f"the CSV's realised figure of the closing fill is not {want}: {rows}")
