"""Journey.BubbleDomPrints."""

from common import *  # noqa: F401,F403


def journey(j):
    with j.step("a DOM of BTCUSDT on a demo account of the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures(), demo_entry(DEMO)], active=1),
                  workspace_toml([("dom", "BTCUSDT", (DEMO, 1))]))
        cfg = os.path.join(j.base, "config")
        # Orders from a row go out at one press; the bubbles are dots a little apart.
        write(os.path.join(cfg, "trading.toml"), '[trading]\nconfirm = "one_click"\n')
        os.makedirs(os.path.join(cfg, "panels"), exist_ok=True)
        write(os.path.join(cfg, "panels", "bubble_dom.toml"),
              '[bubble_dom]\nfootprint_sec = 60\nprint_style = "dots"\nprint_distance = 6.0\nring_spread = false\n')
        j.start_korvid(env={"SPDLOG_LEVEL": "info,korvid::ui::render::panels::bubble_dom::dispatch=debug"})
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the BTCUSDT book on the ladder")
    with j.step("a bubble DOM from \"Window\": the prints show as bubbles on their rows"):
        pane = open_window_menu_entry(j, "Bubble DOM")
        line = r"bubble-dom: panel=\d+ BTCUSDT rows=(\d+) cols=10 prints=(\d+) .* drawn=(\d+)"

        def drawn():
            got = [m for m in (re.search(line, l) for l in j.log_matches(line)) if m and int(m.group(3)) >= 5]
            return got[-1] if got else None
        m = j.wait(drawn, 30, "at least five bubbles drawn in the bubble DOM's prints zone")
        j.say(f"rows {m.group(1)}, prints {m.group(2)}, bubbles drawn {m.group(3)}")
        pane = j.wait(lambda: pane_of(j, "Bubble DOM"), STEP, "the bubble DOM's pane")
        _, img = j.screenshot("bubble-dom", pane.surface)
        x0, y0, x1, y1 = pane.bounds
        w = x1 - x0
        # The prints zone lies between the footprint and the ladder: bubbles in two trade colours.
        if not region_has_text(img, int(x0 + w * 0.45), int(y0 + 30), int(w * 0.25), int(y1 - y0 - 60), 6):
            raise Fail("the bubble DOM's prints zone shows no bubbles")
    with j.step("a right press on a ladder row places a demo limit order; its band shows"):
        surface = pane.surface
        # The ladder's volume column as the layout places it: content = the pane less its 22 px header, inset 6 px.
        W = w - 12
        L = min(max(0.27 * W, 110), 300, W * 0.5)
        price_w = min(max(min(64, L * 0.35), 0.42 * L), max(L - min(64, L * 0.35), min(64, L * 0.35)))
        volume_x = x0 + 6 + W - price_w - 1 - (L - price_w)
        px, py = int(volume_x + 30), int((y0 + 22 + y1) / 2 + 100)  # a few rows under the best bid
        strip = (int(volume_x) + 1, py - 3, 12, 6)  # the band's left edge: background unless a band is there

        def crop():
            return j.grab(surface).crop(*strip).rows
        # The pointer over the book holds the ladder still; the hovered cell's hint covers its own
        # row, so the band is looked at with the pointer three rows lower.
        aside = (px, py + 60)
        j.move(aside, surface)
        time.sleep(0.8)
        before = crop()
        sent = len(j.log_matches(r"Заявка \d+ отправлена"))
        refused = len(j.log_matches(r"Введите ключи Binance|Не выбран торговый счёт"))
        j.click((px, py), surface, button=3)
        j.wait(lambda: len(j.log_matches(r"Заявка \d+ отправлена")) > sent
               or len(j.log_matches(r"Введите ключи Binance|Не выбран торговый счёт")) > refused, STEP,
               "the demo limit order sent after the right press on a ladder row")
        if len(j.log_matches(r"Введите ключи Binance|Не выбран торговый счёт")) > refused:
            raise Fail("the row press was refused: the bubble DOM did not take the demo account")
        j.move(aside, surface)
        j.wait(lambda: crop() != before, STEP, "the order's band on the ladder row after the right press")
        _, img = j.screenshot("bubble-band", surface)
    with j.step("a right press on the band cancels it"):
        # The book may have moved the ladder a row meanwhile: the band's row is where its 2 px edge
        # at the volume column's left differs from the column's background.
        ex = int(volume_x) + 2
        ys = list(range(max(py - 80, 0), min(py + 50, img.height)))
        column = [img.pixel(ex, y) for y in ys]
        background = max(set(column), key=column.count)
        runs, run = [], []
        for y, c in zip(ys, column):
            if c != background and (not run or y == run[-1] + 1):
                run.append(y)
            elif c != background:
                runs.append(run)
                run = [y]
        runs.append(run)
        edge = max(runs, key=len)  # the band's edge: the longest run, a row high
        if not edge:
            raise Fail("the order's band edge is not found in the volume column")
        band_y = (min(edge) + max(edge)) // 2
        j.note(f"the band's edge from y {min(edge)} to {max(edge)}")
        cancelled = r"Отмена заявки \d+ отправлена|Заявка \d+ снята"  # sent, or (the demo) done at once
        sent = len(j.log_matches(cancelled))
        j.click((px, band_y), surface, button=3)
        j.wait(lambda: len(j.log_matches(cancelled)) > sent, STEP,
               "the cancel sent after a right press on the band")
        j.move(aside, surface)
        j.wait(lambda: crop() == before or not region_has_text(j.grab(surface), ex, band_y - 4, 1, 8, 2), STEP,
               "the band gone after a right press on it")
        j.screenshot("bubble-cancelled", surface)
    with j.step("the pointer on a footprint cell shows its read-out"):
        fx, fy = int(x0 + 6 + W * 0.2), int((y0 + 22 + y1) / 2)
        box = (fx + 16, fy + 16, 40, 30)  # the read-out opens 14 px right of and below the pointer
        j.move((int(x0 + 6 + W * 0.2), int(y1 - 40)), surface)
        time.sleep(0.5)
        quiet = j.grab(surface).crop(*box).rows
        j.move((fx, fy), surface)
        j.wait(lambda: j.grab(surface).crop(*box).rows != quiet, STEP, "the footprint cell's read-out by the pointer")
        j.screenshot("bubble-readout", surface)
