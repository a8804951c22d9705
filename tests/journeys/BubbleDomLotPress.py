"""Journey.BubbleDomLotPress."""

from common import *  # noqa: F401,F403

ZONES = (r"bubble-dom zones: panel=\d+ .* volume=(-?\d+),(\d+) work_block=(-?\d+),(-?\d+),(\d+),(\d+) "
         r"row_pitch=([\d.]+) columns_shown=\d+ bid_y=(-?\d+)")


def journal_qty(j):
    """The quantities of the demo's BTCUSDT orders in today's journal files."""
    out = []
    for path in glob.glob(os.path.join(j.base, "**", "journal", "trade-*.tsv"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            out += [l.split("\t")[10] for l in f.read().splitlines() if "\torder\t" in l and "\tBTCUSDT\t" in l]
    return out


def journey(j):
    with j.step("a bubble DOM of BTCUSDT on a demo account: lots 0.5 and 0.013, a trading volume of 0.01"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures(), demo_entry(DEMO)], active=1),
                  workspace_toml([("bubble_dom", "BTCUSDT", (DEMO, 1))]))
        cfg = os.path.join(j.base, "config")
        write(os.path.join(cfg, "trading.toml"), '[trading]\nconfirm = "one_click"\n\n[trading.volumes]\nBTCUSDT = 0.01\n')
        os.makedirs(os.path.join(cfg, "panels"), exist_ok=True)
        write(os.path.join(cfg, "panels", "bubble_dom.toml"),
              '[bubble_dom]\nfootprint_sec = 60\n\n[bubble_dom.work_volumes]\n'
              'lots = [0.5, 0.013, 2.0, 5.0, 10.0]\nnotional = [100.0, 250.0, 500.0, 1000.0, 2500.0]\n')
        j.start_korvid(env={"SPDLOG_LEVEL": "info,korvid::ui::render::panels::bubble_dom::dispatch=debug"})

        def zones():
            got = [m for m in (re.search(ZONES, l) for l in j.log_matches(ZONES)) if m and int(m.group(6)) > 0
                   and int(m.group(8)) > 0]
            return got[-1] if got else None
        m = j.wait(zones, 30, "the bubble DOM's zones with its work block and the best bid's row")
        pane = j.wait(lambda: pane_of(j, "Bubble DOM", "KORVID"), STEP, "the bubble DOM's pane")
    with j.step("the second lot button, then a left press on a ladder row: a demo market order of 0.013"):
        vx, bx, by, bw, bh = int(m.group(1)), int(m.group(3)), int(m.group(4)), int(m.group(5)), int(m.group(6))
        pitch, bid_y = float(m.group(7)), int(m.group(8))
        r = bh / 6
        j.click((int(bx + bw / 2), int(by + 2.5 * r)), pane.surface)
        time.sleep(0.5)
        j.screenshot("lots", pane.surface)
        sent = len(j.log_matches(r"Заявка \d+ отправлена"))
        j.click((vx + 10, int(bid_y + 4 * pitch)), pane.surface)
        j.wait(lambda: len(j.log_matches(r"Заявка \d+ отправлена")) > sent, STEP,
               "the demo market order sent after the left press on a ladder row")
        got = j.wait(lambda: journal_qty(j) or None, STEP, "the order in the demo's journal")
        j.note(f"journal order quantities: {got}")
        if any(float(q) != 0.013 for q in got):  # each line of the order's life carries its quantity
            raise Fail(f"the order went out with {got}, while its lot button shows 0.013")
    with j.step("the symbol's trading volume stays 0.01"):
        text = read_text(os.path.join(cfg, "trading.toml")) or ""
        if "BTCUSDT = 0.01\n" not in text:
            raise Fail(f"the bubble DOM's lot replaced the trading volume:\n{text}")
        if j.stop_korvid() != 0:
            raise Fail("Korvid did not exit with status 0")
