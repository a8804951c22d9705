"""Journey.RestartProtection: when Korvid starts, the exchange holds a BTCUSDT long and its stop and take,
placed by an earlier run of Korvid with its own client ids. Both legs are listed; with "Защита" off the panel
says once that they are no longer managed as the position's protection; a press on "Защита" makes them its
protection again ("Защита взведена: стоп 48000.00, тейк 52000.00"), and the stop then moves by the panel's
template only once the old one is cancelled at the exchange."""

from common import *  # noqa: F401,F403

KEYS = {"api_key": "journey-key-0123456789", "api_secret": "journey-secret-0123456789"}
EARLIER_RUN = "zelk0badc0de"  # the tag of the earlier run's client ids


def protection_line(j, trading, text):
    """The trading panel's labels holding `text` (the line under "Защита" is one)."""
    return [n for n in j.nodes(trading.surface) if inside(n, trading) and text in n.label]


def journey(j):
    with j.step("the exchange holds a long and the two legs of an earlier run; a trading panel on Binance futures"):
        j.start_xvfb()
        j.start_feed("--seconds", "300", "--own-legs", EARLIER_RUN)
        binance = dict(binance_futures(), **KEYS)
        configure(j, connections_toml([binance]), workspace_toml([("trading", "BTCUSDT", (1, 1))]))
        j.start_korvid()
        trading = j.wait(lambda: pane_of(j, "Трейдер"), STEP, "the trading panel")
    with j.step("both legs are listed, and with \"Защита\" off the panel says once that they are not managed"):
        rows = j.wait(lambda: (lambda r: r if len(r) == 2 else None)(listed(j, trading)), 20, "the two legs listed")
        j.note(f"listed: {[n.label for n in rows]}")
        said(j, trading, "прошлого запуска больше не ведутся как защита позиции")
        j.screenshot("legs-not-managed", surface=trading.surface)
        time.sleep(2)  # a notice that repeats would come within a few ticks
        told = j.log_matches("больше не ведутся как защита позиции")
        if len(told) != 1:
            raise Fail(f"the legs were said not managed {len(told)} times, not once: {told}")
        # The panel shows it where the pair line goes, for as long as the legs are listed.
        ids = ", ".join(sorted(n.label.split("#")[1] for n in rows))
        j.wait(lambda: protection_line(j, trading, f"Заявки {ids} прошлого запуска не ведутся как защита"), STEP,
               "the line under \"Защита\" naming the legs not managed")
    with j.step("a press on \"Защита\": the legs are the position's protection again, and the stop moves safely"):
        j.click(trading_control(j, trading, "Защита"))
        # The log keeps it: the status line may give way to the stop's move at once.
        j.wait_log("trading: Защита взведена: стоп 48000.00, тейк 52000.00", STEP, "the protection armed on the legs")
        # The template's levels (a 2 % stop under the entry of 49500, break-even past 1 %) are above the leg's
        # 48000: the stop moves, the new one going only after the exchange has cancelled the old one.
        j.wait(lambda: j.feed_lines("order SELL 0.002 MARKET accepted"), STEP, "the moved stop at the exchange")
        lines = [l for l in j.feed_lines("") if l.startswith(("cancel ", "order "))]
        j.note(f"the exchange saw: {lines}")
        if lines[:2] != ["cancel orderId=1 CANCELED", lines[1]] or not lines[1].startswith("order SELL 0.002 MARKET"):
            raise Fail(f"the new stop did not wait for the old one's cancel: {lines}")
        said(j, trading, "Стоп передвинут: ")
        j.wait(lambda: protection_line(j, trading, "Пара: стоп "), STEP, "the pair line in place of the legs' mark")
        if protection_line(j, trading, "прошлого запуска"):
            raise Fail("the legs are still shown not managed once they are the protection")
        if len(listed(j, trading)) != 2:
            raise Fail(f"not one stop and one take listed: {[n.label for n in listed(j, trading)]}")
        j.settled_screenshot("legs-protection-again", surface=trading.surface)
