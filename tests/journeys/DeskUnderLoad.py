"""Journey.DeskUnderLoad."""

from common import *  # noqa: F401,F403

KEYS = {"api_key": "journey-key-0123456789", "api_secret": "journey-secret-0123456789"}
HELD = 20000  # limit orders placed elsewhere, beside the feed's own two
GONE = "Заявок 20 002 нет на бирже — убраны из списка: 1, 2, 3 …"


def rss_mb(j):
    with open(f"/proc/{j.korvid.pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise Fail("no VmRSS for Korvid")


def journey(j):
    """20,002 orders placed elsewhere are listed; the exchange forgets them all while the user stream is down.
    At the stream's next open they leave the list at once with one short notice, none is looked up, nothing
    is throttled, memory stays where it was and SIGTERM ends the program within its bound."""
    with j.step("a trading panel on Binance futures whose exchange holds 20,002 orders placed elsewhere"):
        j.start_xvfb()
        j.start_feed("--seconds", "140", "--held", str(HELD))
        configure(j, connections_toml([dict(binance_futures(), **KEYS)]),
                  workspace_toml([("trading", "BTCUSDT", (1, 1))]))
        j.start_korvid()
        trading = j.wait(lambda: pane_of(j, "Трейдер"), STEP, "the trading panel")
        j.wait(lambda: j.log_matches(f"{HELD + 2} placed elsewhere open"), 30, "the orders placed elsewhere adopted")
        j.wait(lambda: listed(j, trading), STEP, "rows in the trading panel's list")
        before = rss_mb(j)
        j.note(f"listed {HELD + 2}; resident {before:.0f} MB")
        j.screenshot("held-listed", surface=trading.surface)
    with j.step("the exchange forgets them and goes silent until the user stream gives up on it; it comes back"):
        j.feed.send_signal(signal.SIGHUP)
        j.wait(lambda: j.feed_lines(f"forgot {HELD + 2}"), STEP, "the exchange forgetting what it held")
        j.feed.send_signal(signal.SIGSTOP)
        time.sleep(17)  # pinged after 10 s of silence, given up 5 s later
        j.feed.send_signal(signal.SIGCONT)
        said = j.wait(lambda: [l for l in status_of(j, trading) if GONE in l], 20, "the notice of the gone orders")
        j.note(f"the notice: {said}")
        if len(said[0]) > 200:
            raise Fail(f"the notice names every order: {len(said[0])} characters")
        j.wait(lambda: not listed(j, trading), STEP, "the list emptying")
        told = j.log_matches("trading: Заявок 20 002 нет на бирже")
        if len(told) != 1:
            raise Fail(f"the notice was said {len(told)} times, not once")
        asked = [l for l in j.feed_lines("query ")]
        if asked:
            raise Fail(f"orders placed elsewhere were looked up: {asked[:3]} ({len(asked)})")
        if j.feed_lines("throttled "):
            raise Fail(f"the exchange throttled the program: {j.feed_lines('throttled ')[:3]}")
        j.screenshot("gone-left-list", surface=trading.surface)
    with j.step("memory stays bounded for 10 s of frames, and SIGTERM ends the program at once"):
        time.sleep(10)
        after = rss_mb(j)
        j.note(f"resident {before:.0f} MB before, {after:.0f} MB after")
        if after > before + 150:
            raise Fail(f"resident memory grew from {before:.0f} MB to {after:.0f} MB")
        started = time.monotonic()
        j.stop_korvid(timeout=5)
        j.note(f"ended {time.monotonic() - started:.2f} s after SIGTERM")
