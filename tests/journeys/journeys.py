#!/usr/bin/env python3
"""The user journeys: the built Korvid, its own fake exchange and bridge simulator, real X input.

    python3 tests/journeys/journeys.py NAME --build BUILD_DIR

Each journey is a ctest test "Journey.NAME" (label `journey`); its screenshots, Korvid's logs and
notes.txt (each step's time and the reported figures) are in BUILD_DIR/journeys/NAME/.
"""

import glob
import json
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.request

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver import Fail, run  # noqa: E402

STEP = 4  # seconds a step may take to show its result: a working program answers in well under one

# ---- the configuration a journey starts from ----


def write(path, text, mode="w"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, mode) as f:
        f.write(text)


def connections_toml(items, active=0):
    out = f"[connection]\nactive = {active}\ndemo = false\n\n"
    for it in items:
        out += "[[connection.items]]\n"
        for k, v in it.items():
            if isinstance(v, bool):
                out += f"{k} = {'true' if v else 'false'}\n"
            elif isinstance(v, (int, float)):
                out += f"{k} = {v}\n"
            else:
                out += f"{k} = {json.dumps(v, ensure_ascii=False)}\n"
        out += "\n"
    return out


def binance_futures(cid=1, autoconnect=True):
    return {"id": cid, "kind": "binance", "name": "Binance Futures", "addr": "", "market": "futures",
            "api_key": "", "api_secret": "", "dust_usd": 1.0, "autoconnect": autoconnect, "demo_on": False}


def demo_entry(cid=1):
    return {"id": cid, "kind": "demo", "name": "Демо", "addr": "", "market": "futures", "api_key": "",
            "api_secret": "", "dust_usd": 1.0, "autoconnect": True, "demo_on": True}


def quik_entry(port, cid=1):
    return {"id": cid, "kind": "quik", "name": "QUIK", "addr": f"127.0.0.1:{port}", "market": "futures",
            "api_key": "", "api_secret": "", "dust_usd": 1.0, "autoconnect": True, "demo_on": False}


def workspace_toml(panels, ratios=None, axis="horizontal", geom=None):
    """One main window; `panels` are (kind, symbol, account or None), split along `axis`."""
    out = '[workspace]\nname = "main"\nactive_window = 0\n\n'
    out += '[[workspace.windows]]\nid = 1\nname = "main"\nsymbol = ""\nkind = "main"\n\n'
    if geom:
        x, y, w, h = geom
        out += f"[workspace.windows.geom]\nx = {x}\ny = {y}\nwidth = {w}\nheight = {h}\nmaximized = false\n\n"
    for i, (kind, symbol, account) in enumerate(panels, 1):
        out += (f'[[workspace.windows.panels]]\nid = {i}\nkind = "{kind}"\nsymbol = "{symbol}"\ntick_group = 1\n'
                'header_hidden = false\n\n')
        if account:
            out += f"[workspace.windows.panels.account]\nconnection = {account[0]}\naccount = {account[1]}\n\n"
    if len(panels) == 1:
        out += '[workspace.windows.content]\ntype = "leaf"\npanel_id = 1\n\n'
    else:
        r = ratios or [round(1.0 / len(panels), 4)] * len(panels)
        out += f'[workspace.windows.content]\ntype = "split"\naxis = "{axis}"\nratios = {json.dumps(r)}\n\n'
        for i in range(1, len(panels) + 1):
            out += f'[[workspace.windows.content.children]]\ntype = "leaf"\npanel_id = {i}\n\n'
    return out


def configure(j, connections=None, workspace=None):
    cfg = os.path.join(j.base, "config")
    os.makedirs(cfg, exist_ok=True)
    if connections is not None:
        write(os.path.join(cfg, "connections.toml"), connections)
    if workspace is not None:
        write(os.path.join(cfg, "workspace.toml"), workspace)


# ---- what the window shows ----


def pane_of(j, prefix, surface=None):
    """The pane of the first panel whose label starts with "Panel <prefix>"."""
    found = j.find("Panel " + prefix, role="pane", surface=surface, match="prefix")
    return found[0] if found else None


def inside(node, pane):
    x, y = node.centre
    return pane.bounds[0] <= x <= pane.bounds[2] and pane.bounds[1] <= y <= pane.bounds[3]


def control_of(j, pane, label, surface=None):
    for n in j.find(label, surface=surface or pane.surface):
        if inside(n, pane) and not n.empty:
            return n
    return None


def book_levels(j, symbol, side):
    """[(price, qty text)] the DOM's "<symbol> bids: ..." label lists (the ladder's best five)."""
    for n in j.find(f"{symbol} {side}: ", role="label", match="prefix"):
        body = n.label.split(": ", 1)[1]
        out = []
        for part in re.findall(r"([0-9][0-9.]*)\s*[x×@/ ]\s*([0-9][0-9.]*)", body):
            out.append((float(part[0]), part[1]))
        if not out:
            out = [(float(p), "") for p in re.findall(r"[0-9]+\.[0-9]+", body)[:1]]
        return out
    return []


def log_time(line):
    """The seconds of a Korvid log line's UTC stamp (2026-12-17T02:02:52.312Z ...)."""
    stamp = line.split(" ", 1)[0]
    h, m, sec = stamp.split("T", 1)[1].rstrip("Z").split(":")
    return int(h) * 3600 + int(m) * 60 + float(sec)


def region_has_text(img, x, y, w, h, min_colours=3):
    """A region draws something besides a flat fill: at least `min_colours` colours, none all of it."""
    c = img.crop(x, y, w, h).colours()
    total = sum(c.values()) or 1
    return len(c) >= min_colours and max(c.values()) < total


def fake_depth(rest, symbol="BTCUSDT", limit=5):
    with urllib.request.urlopen(f"{rest}/fapi/v1/depth?symbol={symbol}&limit={limit}", timeout=3) as r:
        d = json.load(r)
    return [(float(p), q) for p, q in d["bids"][:limit]], [(float(p), q) for p, q in d["asks"][:limit]]


def sim_path(j):
    for sub in ("bin", "tests"):
        p = os.path.join(j.build, sub, "quik_bridge_sim")
        if os.path.exists(p):
            return p
    raise Fail("the bridge simulator quik_bridge_sim is not built")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def raise_main(j):
    """The main window's title bar clear of the panel windows the journey opened: Xvfb has no window manager, so
    a new window opens over it; it is moved down, as a user would drag it aside."""

    def covering():
        return [(wid, str(x)) for wid, name, x, y, w, h in j.windows()
                if name.startswith("KORVID") and name != "KORVID" and w > 1 and y < 60]

    def cleared():
        found = covering()
        for wid, x in found:
            j.xdo("windowmove", wid, x, "320", check=False)
        return not found

    j.wait(cleared, STEP, "the panel windows moved off the main window's title bar")


def title_button(j, label):
    """A button of the main window's title bar, by its label."""
    return j.wait_node(label, surface="KORVID", timeout=STEP, what=f"the title bar's {label!r} button")


PICKER = "KORVID — Выбор инструмента"


def all_panes(j):
    return j.find("Panel ", role="pane", match="prefix")


def open_window_menu_entry(j, entry, typed="btc", symbol="BTCUSDT"):
    """"Window" in the title bar, then `entry` in its list; returns the new pane (in the main window or in
    a window of its own). A market panel asks for its instrument first when no panel gives it one: then
    `typed` finds `symbol` in the picker."""
    before = {(n.surface, n.label) for n in all_panes(j)}
    focused = len(j.log_matches(FOCUSED))
    raise_main(j)
    button = title_button(j, "Window")
    j.click(button)
    what = f"\"{entry}\" in the list the \"Window\" button opens (the menu did not open)"
    try:
        item = j.wait_node(entry, surface="KORVID", timeout=STEP, what=what)
    except Fail as e:
        j.click(button)  # tells a lost press from a list that does not open
        again = "a second press did not open it either"
        if j.find(entry, surface="KORVID"):
            again = "a second press opened it, so the first was lost"
        else:
            try:
                j.wait_node(entry, surface="KORVID", timeout=1)
                again = "a second press opened it, so the first was lost"
            except Fail:
                pass
        raise Fail(f"{e}; {again}") from None
    j.click(item)

    def added():
        new = [n for n in all_panes(j) if (n.surface, n.label) not in before and n.label.startswith("Panel " + entry)
               and not n.empty]
        if new:
            return new[0]
        if entry == "Трейдер" and len(j.log_matches(FOCUSED)) > focused:
            # A symbol's trading panel is one: the entry brings forward the one there is.
            return pane_of(j, "Трейдер " + symbol)
        return "picker" if picker_title(j) else None

    what = f"a new \"{entry}\" panel (or the instrument picker) after choosing \"{entry}\" in the \"Window\" menu"
    got = j.wait(added, STEP, what)
    if got == "picker":
        choose_in_picker(j, typed, symbol)
        got = j.wait(lambda: (lambda v: v if v != "picker" else None)(added()), STEP,
                     f"a new \"{entry}\" panel after choosing {symbol} in the picker the \"Window\" menu opened")
    j.say(f"new panel {got!r}")
    return got


FOCUSED = r"trading module: focused panel="


def picker_title(j):
    """The instrument picker's window: "Выбор инструмента" for a panel, "Выбор: <kind>" for a new one."""
    for t in j.titles():
        if t == PICKER or t.startswith("KORVID — Выбор: "):
            return t
    return None


def choose_in_picker(j, typed, symbol):
    title = picker_title(j) or PICKER
    j.type(typed)
    row = j.wait_node(symbol + " ·", surface=title, match="prefix", timeout=STEP,
                      what=f"the row {symbol} in the picker after typing {typed!r}")
    j.click(row)
    choose = j.wait_node("Выбрать", surface=title, timeout=STEP)
    j.click(choose)
    j.wait_surface_gone(title, STEP, "the picker closing after \"Выбрать\"")


def pick_instrument(j, pane, typed, symbol):
    title = control_of(j, pane, "Panel title")
    if title is None:
        raise Fail(f"the panel {pane.label!r} shows no title control to open the instrument picker")
    j.click(title)
    j.wait_surface(PICKER, STEP, "the instrument picker window after a press on the panel's title")
    choose_in_picker(j, typed, symbol)


# ---- the journeys ----


def first_start_connect_watch(j):
    with j.step("start with no configuration: the main window appears"):
        j.start_xvfb()
        hosts = j.start_feed("--seconds", "300")
        j.start_korvid()
        j.screenshot("first-start")
    with j.step("\"Connect\" in the title bar opens the connections window"):
        j.click(title_button(j, "Connect"))
        j.wait_surface("KORVID — Подключения", STEP, "the connections window after a press on \"Connect\"")
    with j.step("add \"Binance — фьючерсы USDT-M\" without keys and connect"):
        j.click(j.wait_node("Добавить подключение", surface="KORVID — Подключения", timeout=STEP))
        kind = j.wait_node("Binance — фьючерсы USDT-M", timeout=STEP,
                           what="the choice \"Binance — фьючерсы USDT-M\" after \"Добавить подключение\"")
        j.click(kind)
        save = j.wait_node("ОК", surface="KORVID — Подключения", timeout=STEP,
                           what="the new entry's \"ОК\" after choosing its kind")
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


DEMO = 2  # the demo connection's id beside the Binance one that brings the book


def demo_order_confirm_cancel(j):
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


def trading_control(j, trading, label):
    c = control_of(j, trading, label)
    if c is None:
        seen = [n.label for n in j.nodes(trading.surface) if inside(n, trading)]
        raise Fail(f"the trading panel shows no {label!r} in the accessibility tree (seen: {seen})")
    return c


SENT = r"Заявка \d+ отправлена"  # the log line of an order handed to its venue


def fill_field(j, field, text):
    j.click(field)
    j.key("End")
    j.key(*(["BackSpace"] * 12))
    j.type(text)


def order_steps(j, trading, symbol, far=False):
    """Volume and limit price typed, the confirmation, "Подтвердить", the order listed; a second quick press
    sends nothing."""
    with j.step("type a volume and a limit price"):
        bids = book_levels(j, symbol, "bids")
        if not bids:
            raise Fail(f"no {symbol} bids on the ladder to price the order below")
        # As far below the fifth bid as the fifth is below the best: a buy that stays working, not one the
        # next print fills, and whose band is on the ladder. A market that wanders (the bridge simulator's
        # walks a few ticks a step, and a slow machine gives it seconds) takes `far`: about 2% below the best,
        # in whole steps of the book's depth (on the price grid), within the 10% the order checks allow.
        depth = bids[0][0] - bids[-1][0]
        if depth <= 0:
            raise Fail(f"the {symbol} bids do not fall: {bids}")
        steps = math.ceil(0.02 * bids[0][0] / depth) if far else 2
        price = float(f"{bids[0][0] - steps * depth:.10g}")
        fill_field(j, trading_control(j, trading, "Поле «Объём»"), "2")
        fill_field(j, trading_control(j, trading, "Поле «Цена»"), f"{price:.10g}")
        j.screenshot("order-typed")
    with j.step("\"▲ Лимит · цена\" opens the confirmation; nothing is sent before it"):
        sent_before = len(j.log_matches(SENT))
        j.click(trading_control(j, trading, "▲ Лимит · цена"))
        j.wait_surface("KORVID — Подтверждение заявки", STEP, "the confirmation window after \"▲ Лимит · цена\"")
        j.screenshot("confirm", surface="KORVID — Подтверждение заявки")
        if len(j.log_matches(SENT)) != sent_before:
            raise Fail("an order was sent before the confirmation was pressed")
    with j.step("\"Подтвердить\": the order is listed in the trading panel; a second quick press sends nothing"):
        confirm = j.wait_node("Подтвердить", surface="KORVID — Подтверждение заявки", timeout=STEP)
        j.click(confirm, twice=True)
        j.wait_surface_gone("KORVID — Подтверждение заявки", STEP, "the confirmation closing after \"Подтвердить\"")
        try:
            rows = j.wait(lambda: [n for n in j.find("Заявка #", role="label", surface=trading.surface,
                                                     match="prefix") if inside(n, trading)], STEP,
                          "the order's row in the trading panel's list")
        except Fail as e:
            status = [n.label for n in j.find("Состояние: ", surface=trading.surface, match="prefix")]
            raise Fail(f"{e}; the panel says {status}") from None
        if len(rows) != 1:
            raise Fail(f"{len(rows)} orders listed after one confirmation with a double press: {rows}")
        settled(j, lambda: len(j.log_matches(SENT)), "the orders sent")
        if len(j.log_matches(SENT)) != sent_before + 1:
            raise Fail(f"{len(j.log_matches(SENT)) - sent_before} orders sent after one confirmation with a double "
                       "press")
        j.screenshot("order-working", surface=trading.surface)
    return price


def quiet_feed(j):
    """The fake exchange speaks until the market is live and its book moves, then falls quiet: the picture stands
    still from here for some 15 s, until the silent market is marked not live (the chip and the ladder say so)."""
    still = (book_levels(j, "BTCUSDT", "bids"), book_levels(j, "BTCUSDT", "asks"))
    j.feed.send_signal(signal.SIGUSR2)
    j.wait(lambda: j.find("Binance Futures — данные идут", surface="KORVID") and
           (book_levels(j, "BTCUSDT", "bids"), book_levels(j, "BTCUSDT", "asks")) != still, 10,
           "the market live again, its book moving")
    j.feed.send_signal(signal.SIGUSR1)


def dialogs_leave_windows_intact(j):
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


def press_opens(j, target, title, what):
    """A press on `target` opens the window `title`; when it does not, a second press tells whether the
    first one was lost (the program's fault either way: a user presses once)."""
    j.click(target)
    try:
        return j.wait_surface(title, STEP)
    except Fail as e:
        j.click(target)
        try:
            j.wait_surface(title, STEP)
            again = "a second press opened it, so the first was lost"
        except Fail:
            again = "a second press did not open it either"
        raise Fail(f"{what}: {e}; {again}") from None


def rest_pointer(j):
    """The pointer over an empty stretch of the status bar, where it lights up nothing."""
    _, _, w, h = j.window_geometry("KORVID")
    j.move((w * 0.6, h - 12), "KORVID")


def main_tree(j):
    s = j.surface("KORVID")
    if not s:
        return []
    return [(n.get("role"), n.get("label"), tuple(round(v) for v in n.get("bounds", [])))
            for n in s.get("nodes", []) if n.get("role") != "label"]


def restart_restores(j):
    with j.step("a DOM and a tape, split 60:40, on the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]),
                  workspace_toml([("dom", "BTCUSDT", None), ("tape", "BTCUSDT", None)], [0.6, 0.4]))
        j.start_korvid()
        j.wait(lambda: pane_of(j, "Tape"), STEP, "the tape panel")
    with j.step("move the main window by its title bar and drag the split gap"):
        x0, y0, w, h = j.window_geometry("KORVID")
        j.xdo("mousemove", str(x0 + w // 2), str(y0 + 10))
        j.xdo("mousedown", "1")
        for k in range(1, 11):
            j.xdo("mousemove", str(x0 + w // 2 + 6 * k), str(y0 + 10 + 4 * k))
        j.xdo("mouseup", "1")
        moved = j.wait(lambda: (lambda g: g if (g[0], g[1]) != (x0, y0) else None)(j.window_geometry("KORVID")),
                       STEP, "the main window moved by a drag of its title bar")
        if (moved[0] - x0, moved[1] - y0) != (60, 40):
            j.note(f"a title-bar drag of 60,40 moved the window by {moved[0] - x0},{moved[1] - y0} (not 1:1)")
        dom, tape = pane_of(j, "DOM"), pane_of(j, "Tape")
        gap = (dom.bounds[2] + tape.bounds[0]) / 2
        mid = (dom.bounds[1] + dom.bounds[3]) / 2
        j.xdo("mousemove", str(int(moved[0] + gap)), str(int(moved[1] + mid)))
        j.xdo("mousedown", "1")
        for k in range(1, 9):
            j.xdo("mousemove", str(int(moved[0] + gap - 10 * k)), str(int(moved[1] + mid)))
        j.xdo("mouseup", "1")
        j.wait(lambda: pane_of(j, "DOM").bounds[2] < dom.bounds[2] - 40, STEP,
               "the DOM narrower after dragging the split gap to the left")
        layout = settled(j, lambda: panes(j), "the panels' bounds in the dump")
        j.screenshot("before-restart")
    with j.step("SIGTERM: exit status 0"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
    with j.step("a new start restores the panels, the split and the window's position"):
        j.start_korvid()
        j.wait(lambda: pane_of(j, "Tape"), STEP, "the tape panel")
        j.screenshot("after-restart")
        if settled(j, lambda: panes(j), "the panels' bounds in the dump") != layout:
            raise Fail(f"the panels came back as {panes(j)}, they were {layout}")
        g = j.window_geometry("KORVID")
        if (g[0], g[1]) != (moved[0], moved[1]):
            raise Fail(f"the main window opened at {g[0]},{g[1]}, it was closed at {moved[0]},{moved[1]}")
    with j.step("SIGTERM again: exit status 0"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")


def chart_line(j, prefix, surface="KORVID"):
    """The chart model's line starting with `prefix`, its text; None when not shown."""
    got = j.find(prefix, surface=surface, match="prefix")
    return got[0].label if got else None


def chart_open_zoom_pan_restart(j):
    with j.step("a DOM on the fake exchange, which serves 180 one-minute klines"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("dom", "BTCUSDT", None)]))
        j.start_korvid()
        j.wait(lambda: pane_of(j, "DOM"), STEP, "the DOM panel")
    with j.step("\"Window\" → Chart opens a candle chart of BTCUSDT that follows the market"):
        pane = open_window_menu_entry(j, "Chart")
        win = pane.surface
        j.wait(lambda: chart_line(j, "Тип: Свечи", win), STEP, "the chart's model saying \"Тип: Свечи\"")
        j.wait(lambda: (lambda t: t if t and not t.startswith("Свечей в окне: 0 ") else None)(
            chart_line(j, "Свечей в окне:", win)), STEP, "candles in the chart")
        j.wait(lambda: chart_line(j, "LIVE", win), STEP, "the chart following the newest bar (LIVE)")
        j.screenshot("chart-1m", win)
    with j.step("\"5м\" sets five-minute candles"):
        j.click(j.wait_node("5м", surface=win, timeout=STEP, what="the chart's \"5м\" button"))
        j.wait(lambda: chart_line(j, "Интервал: 5м", win), STEP, "\"Интервал: 5м\" after pressing \"5м\"")
    with j.step("the chart-type button, then \"Кластеры\": a footprint chart"):
        j.click(j.wait_node("Тип: Свечи", surface=win, timeout=STEP, what="the chart-type button"))
        j.click(j.wait_node("Кластеры", surface=win, timeout=STEP, what="\"Кластеры\" in the chart-type menu"))
        j.wait(lambda: chart_line(j, "Тип: Кластеры", win) and not j.find("Бары", surface=win), STEP,
               "\"Тип: Кластеры\" and the menu closed")
        j.screenshot("chart-footprint", win)
    with j.step("a wheel notch on the plot zooms in (80 slots to 70)"):
        plot = j.wait_node("Модель графика", role="pane", surface=win, timeout=STEP, what="the chart's plot")
        j.move(plot)
        j.xdo("click", "4")
        j.wait(lambda: chart_line(j, "Слотов: 70", win), STEP, "\"Слотов: 70\" after one wheel notch")
    with j.step("dragging the plot to the left pans past the newest bar: ПРОСМОТР"):
        x, y = j.screen_point(plot)
        j.xdo("mousemove", str(x), str(y))
        j.xdo("mousedown", "1")
        for k in range(1, 9):
            j.xdo("mousemove", str(x - 20 * k), str(y))
        j.xdo("mouseup", "1")
        j.wait(lambda: chart_line(j, "ПРОСМОТР", win), STEP, "\"ПРОСМОТР\" after the drag")
        j.screenshot("chart-panned", win)
    with j.step("the view card's \"К живому краю\" button: LIVE again"):
        j.click(j.wait_node("К живому краю", surface=win, timeout=STEP, what="the view card's live button"))
        j.wait(lambda: chart_line(j, "LIVE", win), STEP, "\"LIVE\" after the view button")
    with j.step("a right press on the time axis, \"Перейти к дате…\": the date field takes digits, Escape closes it"):
        axis = j.wait_node("Ось времени", surface=win, timeout=STEP, what="the chart's time axis")
        x, y = j.screen_point(axis)
        j.xdo("mousemove", str(x), str(y))
        j.xdo("click", "3")
        time.sleep(0.3)
        # Five rows of 22 px ("Сбросить масштаб", "К живому краю", "Перейти к дате…", "Копировать цену",
        # "Настройки графика…"); at the window's bottom the menu opens upward from the press.
        j.xdo("mousemove", str(x + 40), str(y - 5 * 22 + 2 * 22 + 11))
        j.xdo("click", "1")
        j.wait(lambda: chart_line(j, "Дата (ГГГГ-ММ-ДД):", win), STEP, "the go-to-date field")
        for c in "2024-01":
            j.type(c)
        j.wait(lambda: chart_line(j, "Дата (ГГГГ-ММ-ДД): 2024-01", win), STEP, "the typed digits in the date field")
        j.screenshot("chart-goto-date", win)
        j.key("Escape")
        j.wait(lambda: not chart_line(j, "Дата (ГГГГ-ММ-ДД):", win), STEP, "the date field closed by Escape")
    with j.step("SIGTERM, start again: the chart comes back as a five-minute footprint"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        j.start_korvid()
        j.wait(lambda: chart_line(j, "Тип: Кластеры", win), STEP, "\"Тип: Кластеры\" after the restart")
        j.wait(lambda: chart_line(j, "Интервал: 5м", win), STEP, "\"Интервал: 5м\" after the restart")
        j.screenshot("chart-restarted", win)
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")


def type_slowly(j, text):
    """xdotool types a letter outside the keymap (Cyrillic) by remapping a spare key for it; at a person's pace,
    so that the program has read each key before the next remapping changes what the key means."""
    for c in text:
        j.type(c)
        time.sleep(0.25)


NOTE_COLUMNS_DOM = ('[dom]\n' + ''.join(f'[[dom.columns]]\nkind = "{k}"\n' for k in ["Price", "Bid", "Ask", "Note", "Marked"]))


def type_line_checked(j, text, surface):
    """Types a new line's text one character at a time, each once the page shows the ones before it; a character
    a loaded machine lost in xdotool's remapping (the line did not grow) is typed again."""
    for i, c in enumerate(text):
        want, before = text[:i + 1].rstrip(), text[:i].rstrip()
        for attempt in range(3):
            j.type(c)
            if want == before:
                break  # a space at the end shows nothing yet
            try:
                j.wait(lambda: j.find(want, surface=surface), 2, f"the line {want!r}")
                break
            except Fail:
                if attempt == 2 or (before and not j.find(before, surface=surface)):
                    raise


def notes_survive_restart(j):
    # The Latin words go in with xdotool's own keymap: no remapping, nothing lost on a loaded machine.
    typed, bold, title, note = "Вход 101.5", "stop", "Plan", "level"
    with j.step("a DOM of the fake exchange's book, its ladder with the note and marked columns"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures(), demo_entry(DEMO)], active=1),
                  workspace_toml([("dom", "BTCUSDT", (DEMO, 1))]))
        os.makedirs(os.path.join(j.base, "config", "panels"), exist_ok=True)
        write(os.path.join(j.base, "config", "panels", "dom.toml"), NOTE_COLUMNS_DOM)
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the BTCUSDT book on the ladder")
    with j.step("a double click on a note cell of the ladder, a word, Enter: the note is on its row"):
        dom = pane_of(j, "DOM", "KORVID")
        cells = j.wait(lambda: [n for n in j.find("Заметка ", surface="KORVID", match="prefix") if inside(n, dom)],
                       STEP, "the ladder's note cells")
        cell = cells[len(cells) // 2]
        price = cell.label.split(" ", 1)[1].split(":")[0]
        j.click(cell, twice=True)
        j.wait_log(r"price note: editor open panel=\d+ price=", STEP, "the note editor to open")
        j.type(note)
        j.key("Return")
        j.wait_log(r"price note: panel=\d+ symbol=BTCUSDT price=\S+ chars=5", STEP, "the note stored")
        path = os.path.join(j.base, "config", "price_notes", "price-BTCUSDT.txt")
        j.wait(lambda: os.path.exists(path), STEP, "the price-notes file")
        with open(path, encoding="utf-8") as f:
            rows = f.read()
        j.note(f"price-BTCUSDT.txt:\n{rows}")
        if f"\t0\t{note}\n" not in rows:
            raise Fail(f"the price-notes file lacks the note {note!r}: {rows!r}")
        j.note(f"the note went on the row of {price}")
        j.wait(lambda: j.find(f"Заметка {price}: {note}", surface="KORVID"), STEP, "the note on its ladder row")
        j.screenshot("price-note", surface="KORVID")
    with j.step("open a notes panel from \"Window\": its toolbar and an empty page"):
        pane = open_window_menu_entry(j, "Заметки")
        surface = pane.surface
        j.wait_node("Жирный", surface=surface, timeout=STEP, what="the notes toolbar's \"Жирный\" button")
        j.screenshot("notes-opened", surface=surface)
    with j.step("type a line, Enter, Ctrl+B, a bold word"):
        x0, y0, x1, y1 = pane.bounds
        j.click(((x0 + x1) / 2, y1 - 20), surface=surface)
        type_line_checked(j, typed, surface)
        j.key("Return")
        j.key("ctrl+b")
        j.type(bold)
        j.wait_node(typed, surface=surface, timeout=STEP, what=f"the line {typed!r} on the page")
        j.wait_node(bold, surface=surface, timeout=STEP, what=f"the line {bold!r} on the page")
        j.screenshot("typed", surface=surface)
    with j.step("a press on the page title renames the page"):
        j.click(j.wait_node("Заголовок страницы:", surface=surface, match="prefix", timeout=STEP, what="the page title"))
        j.wait_node("Название:", surface=surface, match="prefix", timeout=STEP, what="the rename field")
        j.type(title)
        j.key("Return")
        j.wait(lambda: any(n.label.endswith(title) for n in j.find("Заголовок страницы:", surface=surface, match="prefix")),
               STEP, f"the page title ending in {title!r}")
    with j.step("a new page, then the navigator's search finds the first page and a row press opens it"):
        j.click(j.wait_node("Новая страница", surface=surface, timeout=STEP, what="the notes header's new-page button"))
        j.wait_gone(typed, surface=surface, timeout=STEP, what="the new empty page")
        j.click(j.wait_node("Список страниц", surface=surface, timeout=STEP, what="the notes header's navigator button"))
        j.click(j.wait_node("Поиск", surface=surface, timeout=STEP, what="the navigator's search field"))
        j.type("pLA")
        j.wait_node("Поиск: pLA", surface=surface, timeout=STEP, what="the search text in its field")
        rows = j.wait(lambda: (lambda r: r if len(r) == 1 else None)(
            j.find("Страница:", surface=surface, match="prefix")), STEP, "one page listed for the search")
        j.note(f"listed: {[r.label for r in rows]}")
        if not rows[0].label.endswith(title):
            raise Fail(f"the search lists {rows[0].label!r}, not the renamed page")
        j.click(rows[0])
        j.wait_node(typed, surface=surface, timeout=STEP, what="the first page's text again")
        j.screenshot("navigator", surface=surface)
    with j.step("the page title's menu deletes the page; Ctrl+Z brings it back with its text"):
        band = j.wait_node("Заголовок страницы:", surface=surface, match="prefix", timeout=STEP, what="the page title")
        x, y = j.screen_point(band)
        j.xdo("mousemove", str(x), str(y))
        j.xdo("click", "3")
        j.wait_log(r"notes-pages: panel \d+ sheet menu", STEP, "the page menu after a right press on the title")
        # The menu hangs from the press: its title, "Переименовать", "Удалить страницу", 22 px each.
        j.xdo("mousemove", str(x + 40), str(y + 2 * 22 + 11))
        j.xdo("click", "1")
        j.wait_log(r"notes-pages: panel \d+ sheet deleted", STEP, "the page deleted from its menu")
        j.wait_gone(typed, surface=surface, timeout=STEP, what="the deleted page's text")
        j.screenshot("page-deleted", surface=surface)
        j.key("ctrl+z")
        j.wait_log(r"notes-pages: panel \d+ page change undone", STEP, "the delete undone by Ctrl+Z")
        j.wait_node(typed, surface=surface, timeout=STEP, what="the page's text back after Ctrl+Z")
        j.screenshot("page-undone", surface=surface)
    with j.step("SIGTERM at once: exit status 0, the notebook file holds the text, its style and the title"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        files = glob.glob(os.path.join(j.base, "config", "notes", "panel-*.notebook.toml"))
        if len(files) != 1:
            raise Fail(f"one notebook file expected in config/notes, found {files}")
        with open(files[0], encoding="utf-8") as f:
            text = f.read()
        j.note(f"{os.path.basename(files[0])}:\n{text}")
        if typed not in text or bold not in text or "bold = true" not in text or title not in text:
            raise Fail(f"the notebook file lacks the typed text, its bold run or the title: {text!r}")
    with j.step("a new start shows the notes panel with the text, the title and the price note"):
        j.start_korvid()
        j.wait_node(typed, timeout=10, what=f"the line {typed!r} after the restart")
        back = j.wait_node(bold, timeout=STEP, what=f"the line {bold!r} after the restart")
        j.wait(lambda: any(n.label.endswith(title) for n in j.find("Заголовок страницы:", surface=back.surface,
                                                                   match="prefix")),
               STEP, f"the title {title!r} after the restart")
        j.wait_log(r"price note: BTCUSDT loaded 1 entries", STEP, "the price note read back")
        j.screenshot("after-restart", surface=back.surface)
    with j.step("SIGTERM again: exit status 0"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")


def settled(j, probe, what, quiet=0.6):
    """`probe`'s value once it has stayed the same for `quiet` seconds (the dump is at most 500 ms behind)."""
    state = {"v": probe(), "since": time.monotonic()}

    def still():
        v = probe()
        if v != state["v"]:
            state["v"], state["since"] = v, time.monotonic()
        return time.monotonic() - state["since"] >= quiet

    j.wait(still, STEP, f"{what} to settle")
    return state["v"]


def panes(j):
    return sorted((n.label, tuple(round(v) for v in n.bounds))
                  for n in j.find("Panel ", role="pane", surface="KORVID", match="prefix"))


def quik_bridge_order(j):
    port = free_port()
    with j.step("a QUIK connection and a DOM of SBER; the bridge simulator connects"):
        j.start_xvfb()
        configure(j, connections_toml([quik_entry(port)]), workspace_toml([("dom", "SBER", None)]))
        j.start_korvid()
        j.wait_log(r"QUIK|quik", STEP, "the QUIK server starting")
        out = open(os.path.join(j.out, "sim.out"), "w")
        j.sim = j.spawn("quik_bridge_sim", [sim_path(j), "--connect",
                                             f"127.0.0.1:{port}", "--seconds", "120", "--trace"],
                        stdout=out, stderr=subprocess.STDOUT)
    with j.step("the DOM shows the simulator's SBER book"):
        j.wait(lambda: book_levels(j, "SBER", "bids") and book_levels(j, "SBER", "asks"), 10,
               "the SBER book from the bridge on the ladder")
        j.screenshot("sber")
    with j.step("a trading panel from \"Window\""):
        trading = open_window_menu_entry(j, "Трейдер")
    price = order_steps(j, trading, "SBER", far=True)
    with j.step("the order reached the simulator as its line; its reply is the order's state"):
        def sim_lines():
            with open(os.path.join(j.out, "sim.out"), encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()

        def new_orders():
            return [l for l in sim_lines() if re.match(r"< N\|[^|]*\|[^|]*\|SBER\|B\|", l)]

        sent = j.wait(new_orders, STEP, "the order's N line (SBER, buy) at the simulator")
        if len(sent) != 1:
            raise Fail(f"{len(sent)} order lines reached the simulator after one confirmation: {sent}")
        f = sent[0][2:].split("|")
        if float(f[6]) != price or f[7] != "2":
            raise Fail(f"the simulator got {sent[0]!r}, the order was 2 at {price:g}")
        j.note(f"at the simulator: {sent[0]!r}")
        accepted = [l for l in sim_lines() if l.startswith(f"> R|{f[1]}|accepted|")]
        if not accepted:
            raise Fail(f"the simulator did not accept the order {f[1]}: {sim_lines()[-6:]}")
        settled(j, lambda: len(j.log_lines()), "Korvid's log after the reply")
        refused = j.log_matches(r"отказал заявке|venue rejected order")
        if refused:
            raise Fail(f"the simulator answered {accepted[0]!r}, Korvid took it for a rejection: {refused[0][-120:]}")
        rows = [n for n in j.find("Заявка #", role="label", surface=trading.surface, match="prefix")
                if inside(n, trading)]
        j.note(f"the order's row after the reply: {[(n.label, n.value) for n in rows]}")


def bad_inputs_at_start(j):
    canary_key = "kvjourneykey0123456789abcdefghijklmnopq"
    canary_secret = "kvjourneysecret0123456789abcdefghijklm"
    cfg = os.path.join(j.base, "config")
    with j.step("keys typed by hand into connections.toml are sealed at start"):
        j.start_xvfb()
        entry = binance_futures(autoconnect=False)
        entry.update(api_key=canary_key, api_secret=canary_secret)
        configure(j, connections_toml([entry]), workspace_toml([("dom", "", None)]))
        j.start_korvid()
        j.wait(lambda: os.path.exists(os.path.join(cfg, "secrets.bin")) or glob.glob(j.base + "/**/secrets.bin",
                                                                                      recursive=True), STEP,
               "secrets.bin written")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        leaks = key_text_outside_secrets(j, (canary_key, canary_secret))
        if leaks:
            raise Fail(f"key text outside secrets.bin: {leaks}")
    with j.step("a settings file that is not UTF-8: a .broken copy, defaults, a clear message"):
        bad = b"[workspace]\nname = \"\xff\xfe main\"\n"
        write(os.path.join(cfg, "workspace.toml"), bad, "wb")
        j.start_korvid()
        j.wait(lambda: glob.glob(os.path.join(cfg, "workspace.toml*.broken")) or
               glob.glob(os.path.join(cfg, "*.broken")), STEP, "workspace.toml kept as a .broken copy")
        msg = j.wait_log(r"workspace\.toml", STEP, "a log line naming workspace.toml")
        j.note(f"not UTF-8: {msg[0][-160:]}")
        with open(glob.glob(os.path.join(cfg, "*.broken"))[0], "rb") as f:
            if f.read() != bad:
                raise Fail("the .broken copy does not hold the file as it was")
    with j.step("a second instance: a clear message and exit status 2"):
        second_log = os.path.join(j.out, "second.log")
        env = {k: v for k, v in os.environ.items() if not k.startswith(("KORVID_", "ZELK_"))}
        env.update(ZELK_CONFIG_DIR=j.base, KORVID_SEAL_KEY_FILE=j.seal, KORVID_LOG_STYLE="never")
        env.pop("DISPLAY", None)  # without a display the message goes to standard error
        with open(second_log, "w") as f:
            p = j.spawn("second Korvid", [os.path.join(j.build, "bin", "Korvid")], env=env, stdout=f,
                        stderr=subprocess.STDOUT)
            try:
                p.wait(STEP * 2)
            except subprocess.TimeoutExpired:
                raise Fail("a second Korvid on the same configuration did not exit") from None
        text = open(second_log, encoding="utf-8", errors="replace").read().strip()
        j.note(f"second instance: status {p.returncode}, says {text[-200:]!r}")
        if p.returncode != 2:
            raise Fail(f"the second instance exited with status {p.returncode}, expected 2; it said {text[-200:]!r}")
        if not text:
            raise Fail("the second instance said nothing")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
    with j.step("a truncated secrets.bin: a clear message, a .broken copy, no key text elsewhere"):
        secrets = (glob.glob(j.base + "/**/secrets.bin", recursive=True) or [None])[0]
        with open(secrets, "rb") as f:
            sealed = f.read()
        with open(secrets, "wb") as f:
            f.write(sealed[:len(sealed) // 2])
        j.start_korvid()
        msg = j.wait_log(r"secrets", STEP, "a log line about secrets.bin")
        j.note(f"truncated secrets.bin: {msg[0][-160:]}")
        broken_at_start = glob.glob(os.path.join(os.path.dirname(secrets), "secrets.bin*.broken"))
        status = j.stop_korvid()
        errors = j.log_matches(r" error ")
        j.note(f"truncated secrets.bin: exit status {status}; .broken copy while running: {bool(broken_at_start)}; "
               f"errors: {[e[-120:] for e in errors]}")
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        if not glob.glob(os.path.join(os.path.dirname(secrets), "secrets.bin*.broken")):
            raise Fail("secrets.bin was not kept as a .broken copy")
        leaks = key_text_outside_secrets(j, (canary_key, canary_secret))
        if leaks:
            raise Fail(f"key text outside secrets.bin: {leaks}")


def key_text_outside_secrets(j, canaries):
    leaks = []
    for path in glob.glob(j.out + "/**/*", recursive=True):
        if not os.path.isfile(path) or os.path.basename(path).startswith("secrets.bin"):
            continue
        if path.endswith(".png"):
            continue
        with open(path, "rb") as f:
            data = f.read()
        for c in canaries:
            if c.encode() in data:
                leaks.append(os.path.relpath(path, j.out))
    return sorted(set(leaks))


def text_contrast(img, node, surface_bounds=None):
    """How far the node's brightest-or-darkest pixel is from its box's background (the commonest colour):
    an entry drawn muted shows less than one drawn in the normal text colour."""
    x0, y0, x1, y1 = node.bounds
    c = img.crop(x0 + 1, y0 + 1, x1 - x0 - 2, y1 - y0 - 2).colours()
    if not c:
        return 0
    bg = max(c, key=c.get)
    return max(sum(abs(a - b) for a, b in zip(k, bg)) for k in c)


def opens_nothing(j, what, quiet=1.0):
    """No new window and no change of the panels for `quiet` seconds (the dump is at most 500 ms behind)."""
    titles, layout = sorted(j.titles()), panes(j)
    deadline = time.monotonic() + quiet
    while time.monotonic() < deadline:
        j.check_alive()
        if sorted(j.titles()) != titles:
            raise Fail(f"{what} opened a window: {sorted(set(j.titles()) - set(titles))}")
        time.sleep(0.05)
    if panes(j) != layout:
        raise Fail(f"{what} changed the panels: {panes(j)}, they were {layout}")


def dimmer_than(j, img, muted, normal, what):
    cm, cn = text_contrast(img, muted), text_contrast(img, normal)
    j.note(f"{what}: text contrast {cm} against {cn} of {normal.label!r}")
    if cm >= cn * 0.85:
        raise Fail(f"{what} is not drawn disabled: its text stands out as much ({cm}) as {normal.label!r}'s ({cn})")


def menus_reach_everything(j):
    with j.step("a DOM of BTCUSDT on the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("dom", "BTCUSDT", None)]))
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "a synced BTCUSDT ladder")
        j.feed.send_signal(signal.SIGUSR1)  # the book stands still: the DOM's pixels change only by a press
    with j.step("\"Connect\" opens the connections window"):
        j.click(title_button(j, "Connect"))
        j.wait_surface("KORVID — Подключения", STEP, "the connections window after \"Connect\"")
        j.click(j.wait_node("Закрыть", surface="KORVID — Подключения", timeout=STEP))
        j.wait_surface_gone("KORVID — Подключения", STEP)
    with j.step("\"Settings\" opens the global settings; \"Закрыть\" closes them"):
        j.click(title_button(j, "Settings"))
        j.wait_surface("KORVID — Настройки программы", STEP, "the global settings after \"Settings\"")
        j.click(j.wait_node("Закрыть", surface="KORVID — Настройки программы", timeout=STEP))
        j.wait_surface_gone("KORVID — Настройки программы", STEP)
    with j.step("a press outside an open menu closes it and reaches nothing below"):
        before = panes(j)
        dom = pane_of(j, "DOM", "KORVID")
        j.click(title_button(j, "Window"))
        j.wait_node("Меню «Окно»", role="pane", timeout=STEP)
        j.click((dom.centre[0], dom.bounds[3] - 30))
        j.wait_gone("Меню «Окно»", role="pane", timeout=STEP)
        j.wait_node("Panel DOM", role="pane", surface="KORVID", match="prefix", timeout=STEP)
        opens_nothing(j, "the press that closed the \"Window\" menu", 0.6)
        if panes(j) != before:
            raise Fail("the press that closed the menu changed the panels")
    with j.step("every entry of the panel menu does what it says or is drawn disabled"):
        menu_entries(j)
    with j.step("every entry of the \"Window\" list adds its panel"):
        for entry in ["DOM", "Tape", "Chart", "Heatmap", "Bubble DOM", "Трейдер", "Часы", "Таймер", "Заметки",
                      "Журнал", "Скринер"]:
            open_window_menu_entry(j, entry)
        j.screenshot("all-panels", surface=None)


def menu_entries(j):
    """The DOM's panel menu, entry by entry; "Скрыть шапку" last, since the menu lives in the header."""
    dom = pane_of(j, "DOM", "KORVID")
    x0, y0, x1, y1 = dom.bounds

    def open_menu():
        if not j.find("Меню панели", role="pane", surface="KORVID"):
            j.click(control_of(j, pane_of(j, "DOM", "KORVID"), "Panel menu"))
        menu = j.wait_node("Меню панели", role="pane", surface="KORVID", timeout=STEP,
                           what="the panel menu after a press on the DOM's \"Panel menu\"")
        return menu, {n.label: n for n in j.find(surface="KORVID") if inside(n, menu) and n.role == "button"}

    def ladder(menu):
        """The DOM left of the open menu, as drawn now (the menu hangs at the panel's right edge)."""
        _, img = j.settled_screenshot("panel-menu")
        return img.crop(x0, y0 + 24, max(0, menu.bounds[0] - x0 - 2), y1 - y0 - 24)

    quiet_feed(j)  # the zoom's pictures are compared within the quiet stretch
    menu, rows = open_menu()
    labels = list(rows)
    j.note(f"the DOM's panel menu: {labels}")
    blank = [n for n in rows.values() if not n.label.strip()]
    if blank:
        raise Fail(f"the panel menu has rows without a label: {blank}")
    unknown = [l for l in labels if l not in ("Масштаб +", "Масштаб −", "Настройки…", "Привязки клавиш…",
                                              "Торговый модуль", "Скрыть шапку")]
    if unknown:
        raise Fail(f"the panel menu's entries {unknown} have no check yet")
    for need in ("Масштаб +", "Масштаб −", "Скрыть шапку"):
        if need not in rows:
            raise Fail(f"the DOM's panel menu has no {need!r}: {labels}")

    rest_pointer(j)
    start = ladder(menu)
    if start.width < 40:
        raise Fail(f"the DOM is too narrow beside its menu to see the ladder ({start.width} px)")
    j.click(rows["Масштаб +"])
    j.wait(lambda: ladder(menu).differing(start) > 0, STEP, "the ladder drawn larger after \"Масштаб +\"")
    menu, rows = open_menu()  # the zoom cells keep the menu open
    j.click(rows["Масштаб −"])

    def back():
        rest_pointer(j)
        now = ladder(menu)
        return now.differing(start) <= 0.002 * now.width * now.height

    j.wait(back, STEP, "the ladder as it was after \"Масштаб −\" undid \"Масштаб +\"")
    menu, rows = open_menu()

    rest_pointer(j)
    _, img = j.settled_screenshot("panel-menu")
    for off in ("Привязки клавиш…",):  # "Настройки…" opens the settings window (PanelSettingsDom)
        if off not in rows:
            continue
        dimmer_than(j, img, rows[off], rows["Скрыть шапку"], f"the panel menu's {off!r}")
        j.click(rows[off])
        opens_nothing(j, f"a press on the disabled {off!r}")
        menu, rows = open_menu()

    if "Торговый модуль" in rows:
        seen = len(j.log_matches(r"trading module: focused panel=|new panel: Trading for BTCUSDT"))
        j.click(rows["Торговый модуль"])
        j.wait(lambda: len(j.log_matches(r"trading module: focused panel=|new panel: Trading for BTCUSDT")) > seen,
               STEP, "a trading panel for BTCUSDT opened or brought forward after \"Торговый модуль\"")
        j.wait(lambda: pane_of(j, "Трейдер"), STEP, "the trading panel after \"Торговый модуль\"")
        menu, rows = open_menu()

    j.click(rows["Скрыть шапку"])
    j.wait_gone("Меню панели", role="pane", surface="KORVID", timeout=STEP)
    j.wait(lambda: (lambda d: d and control_of(j, d, "Panel title") is None)(pane_of(j, "DOM", "KORVID")), STEP,
           "the DOM without its header (no \"Panel title\") after \"Скрыть шапку\"")


# ---- the launcher ----

LAUNCHER_TITLE = "Вход в KORVID"


def start_release_service(j, d, scenario):
    """tools' fake_release on loopback: returns its CA path, trusted key and base address."""
    out_path = os.path.join(d, "release.out")
    out = open(out_path, "w")
    j.spawn(f"fake_release {scenario}", [os.path.join(j.build, "bin", "fake_release"), "--dir", d, "--scenario",
                                         scenario, "--marker", os.path.join(d, "installer-ran")],
            stdout=out, stderr=subprocess.STDOUT)

    def ready():
        try:
            with open(out_path) as f:
                found = dict(line.rstrip("\n").split(" ", 1) for line in f if " " in line)
                f.seek(0)
                return found if "ready\n" in f.read() else None
        except OSError:
            return None

    return j.wait(ready, 10, f"the release service ({scenario}) prints its address")


def start_launcher(j, scenario, terminal=True):
    """The real KorvidLogin, copied into a folder of its own beside a stub terminal that
    notes its start, against a release service playing `scenario`."""
    d = os.path.join(j.out, scenario + ("" if terminal else "-no-terminal"))
    bindir = os.path.join(d, "bin")
    os.makedirs(bindir)
    os.makedirs(os.path.join(d, "base", "config"))  # not the first start: the log goes to launcher.log
    shutil.copy2(os.path.join(j.build, "bin", "KorvidLogin"), bindir)
    if terminal:
        write(os.path.join(bindir, "Korvid"), "#!/bin/sh\nprintf '%s\\n' started \"$#\" > '" +
              os.path.join(d, "terminal-ran") + "'\n")
        os.chmod(os.path.join(bindir, "Korvid"), 0o755)
    svc = start_release_service(j, d, scenario)
    e = {k: v for k, v in os.environ.items() if not k.startswith(("KORVID_", "ZELK_"))}
    e.update({"DISPLAY": j.display, "KORVID_CONFIG_DIR": os.path.join(d, "base"), "KORVID_RELEASE_BASE": svc["base"],
              "KORVID_RELEASE_KEYS": svc["keys"], "KORVID_TEST_CA_FILE": svc["ca"], "KORVID_LOG_STYLE": "never",
              "LC_ALL": "C.UTF-8"})
    j.log_path = os.path.join(d, "base", "config", "launcher.log")
    err = open(os.path.join(d, "launcher.err"), "w")
    p = j.spawn("KorvidLogin", [os.path.join(bindir, "KorvidLogin")], env=e, stdout=err, stderr=subprocess.STDOUT,
                cwd=d)
    j.korvid = None  # it ends by itself when it starts the terminal: waits must not take that for a crash
    return d, p


def launcher_exits(j, p, what):
    j.wait(lambda: p.poll() is not None, STEP, what)
    if p.returncode != 0:
        raise Fail(f"KorvidLogin ended with status {p.returncode}")
    j.procs = [(w, q) for w, q in j.procs if q is not p]
    j.korvid = None


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def executables(folder):
    try:
        names = os.listdir(folder)
    except OSError:
        return []
    return [n for n in names if os.path.isfile(os.path.join(folder, n)) and os.access(os.path.join(folder, n), os.X_OK)]


def launcher_window(j, height):
    def shown():
        try:
            g = j.window_geometry(LAUNCHER_TITLE)
        except Fail:
            return None
        return g if g[2] == 400 and g[3] == height else None

    return j.wait(shown, STEP, f"the window {LAUNCHER_TITLE!r} 400 x {height}")


def banner_differs(a, b):
    return a.crop(1, 329, 398, 26).differing(b.crop(1, 329, 398, 26)) > 0


def launcher_updates(j):
    j.start_xvfb()
    with j.step("no update: the launcher opens and starts the installed terminal by itself"):
        d, p = start_launcher(j, "up-to-date")
        j.wait_log(r"launcher: окно 400×330", STEP)
        j.wait_log(r"launcher: обновлений нет", STEP)
        launcher_exits(j, p, "KorvidLogin ends after starting the terminal")
        if read_text(os.path.join(d, "terminal-ran")) != "started\n0\n":
            raise Fail(f"the stub terminal did not note a start without arguments: {read_text(os.path.join(d, 'terminal-ran'))!r}")
        j.wait_log(r"launcher: терминал запущен, pid \d+", 1)

    with j.step("a signed update is offered in the banner; accepted, it downloads, verifies and runs with /S"):
        d, p = start_launcher(j, "offer")
        j.wait_log(r"launcher: доступна версия 0\.2\.0 \(\d+ байт\)", STEP)
        launcher_window(j, 356)
        j.move((200, 150), LAUNCHER_TITLE)
        _, offer = j.settled_screenshot("offer", LAUNCHER_TITLE)
        if region_has_text(offer, 1, 329, 398, 26) is False:
            raise Fail("the banner shows no text")
        j.click((200, 342), LAUNCHER_TITLE)
        j.move((200, 150), LAUNCHER_TITLE)
        j.wait(lambda: banner_differs(j.screenshot("downloading", LAUNCHER_TITLE)[1], offer), STEP,
               "the banner changes to the download")
        j.wait(lambda: read_text(os.path.join(d, "installer-ran")), STEP, "the installer runs")
        if read_text(os.path.join(d, "installer-ran")) != "/S\n":
            raise Fail(f"the installer got {read_text(os.path.join(d, 'installer-ran'))!r}, not /S")
        launcher_exits(j, p, "KorvidLogin ends after starting the installer")
        j.wait_log(r"launcher: установщик 0\.2\.0 скачан \(1572864 байт, sha256 [0-9a-f]{64}\)", 1)
        j.wait_log(r"launcher: установщик запущен \(.*/update/KORVID-0\.2\.0\.run\), вход закрывается", 1)
        if read_text(os.path.join(d, "terminal-ran")) is not None:
            raise Fail("the terminal was started as well as the installer")

    with j.step("an installer that does not match the signed digest is refused; the installed terminal still starts"):
        d, p = start_launcher(j, "bad-digest")
        j.wait_log(r"launcher: доступна версия 0\.2\.0", STEP)
        launcher_window(j, 356)
        j.move((200, 150), LAUNCHER_TITLE)
        _, offer = j.settled_screenshot("bad-digest-offer", LAUNCHER_TITLE)
        j.click((200, 342), LAUNCHER_TITLE)
        j.wait_log(r"launcher: обновление: SHA-256 установщика не совпал с манифестом: [0-9a-f]{12}$", STEP)
        j.move((200, 150), LAUNCHER_TITLE)
        _, failed = j.settled_screenshot("failed", LAUNCHER_TITLE)
        if not banner_differs(failed, offer):
            raise Fail("the banner does not show the failure")
        if read_text(os.path.join(d, "installer-ran")) is not None or executables(os.path.join(d, "base", "update")):
            raise Fail("an unverified installer was kept or run")
        j.key("Return")
        j.wait(lambda: read_text(os.path.join(d, "terminal-ran")), STEP, "Enter starts the installed terminal")
        launcher_exits(j, p, "KorvidLogin ends after starting the terminal")

    with j.step("a manifest not signed by the trusted key is refused; nothing is downloaded, the terminal starts"):
        d, p = start_launcher(j, "bad-signature")
        j.wait_log(r"launcher: проверка обновлений: подпись манифеста обновлений не сходится: ни один зашитый ключ "
                   r"не подписывал", STEP)
        launcher_exits(j, p, "KorvidLogin ends after starting the terminal")
        if read_text(os.path.join(d, "terminal-ran")) is None or os.path.exists(os.path.join(d, "base", "update")):
            raise Fail("the terminal did not start, or something was downloaded")

    with j.step("no terminal beside the launcher: the card says so and Escape closes the window"):
        d, p = start_launcher(j, "up-to-date", terminal=False)
        j.wait_log(r"launcher: рядом с лаунчером нет терминала: .*/bin/Korvid$", STEP)
        launcher_window(j, 330)
        j.move((200, 150), LAUNCHER_TITLE)
        _, card = j.settled_screenshot("card", LAUNCHER_TITLE)
        if not region_has_text(card, 23, 204, 354, 30):
            raise Fail("the card's message line is empty")
        j.key("Escape")
        launcher_exits(j, p, "Escape closes the launcher")
        j.wait_log(r"launcher: выход из окна входа", 1)

def bubble_dom_prints(j):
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
        sent = len(j.log_matches(r"Отмена заявки \d+ отправлена"))
        j.click((px, band_y), surface, button=3)
        j.wait(lambda: len(j.log_matches(r"Отмена заявки \d+ отправлена")) > sent, STEP,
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


def journal_line(fields):
    """One record line of the trade journal as its writer leaves it: 19 TAB-separated fields."""
    cols = ["ts", "ev", "conn", "account", "symbol", "client", "side", "type", "price", "stop", "qty", "filled", "fee",
            "realized", "status", "tif", "ro", "oco", "note"]
    return "\t".join(str(fields.get(c, "")) for c in cols) + "\n"


def write_journal_day(j, now):
    """Today's day file of connection 1: a market buy of 2 BTCUSDT at 100 and the position after it."""
    day = time.strftime("%Y-%m-%d", time.gmtime(now))
    header = "# zelk-journal v1\t" + "\t".join(["ts", "ev", "conn", "account", "symbol", "client", "side", "type",
                                                  "price", "stop", "qty", "filled", "fee", "realized", "status", "tif",
                                                  "ro", "oco", "note"]) + "\n"
    text = header
    text += journal_line({"ts": now - 60, "ev": "order", "conn": 1, "account": "A1", "symbol": "BTCUSDT",
                          "client": 7, "side": "BUY", "type": "MARKET", "qty": 2, "filled": 2, "status": "FILLED",
                          "tif": "IOC", "ro": 0})
    text += journal_line({"ts": now - 60, "ev": "fill", "conn": 1, "account": "A1", "symbol": "BTCUSDT",
                          "client": 7, "side": "BUY", "price": 100, "qty": 2, "fee": 0.5})
    text += journal_line({"ts": now - 60, "ev": "position", "conn": 1, "account": "A1", "symbol": "BTCUSDT",
                          "price": 100, "qty": 2, "fee": 0.5, "realized": 0})
    path = os.path.join(j.base, "config", "journal", f"trade-1-A1-{day}.tsv")
    write(path, text)
    return path


def info_panels(j):
    with j.step("a DOM of BTCUSDT on the fake exchange, a day file of today's fills, the clock on sessions"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("dom", "BTCUSDT", None)]))
        write(os.path.join(j.base, "config", "panels", "clock.toml"),
              '[clock]\nmode = "sessions"\nlook = "tiles"\nexchanges = ["moex", "binance", "nyse", "lse"]\n')
        write_journal_day(j, int(time.time()))
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "a synced BTCUSDT ladder")
    with j.step("\"Журнал\" from \"Window\" lists the fill of the day file"):
        journal = open_window_menu_entry(j, "Журнал")
        row = j.wait(lambda: [n for n in j.find("1:A1 BTCUSDT Покупка 2", surface=journal.surface, match="contains")
                              if inside(n, journal)], STEP, "the fill's row (1:A1 BTCUSDT Покупка 2) in the journal")
        j.say(f"journal row {row[0].label!r}")
        j.screenshot("journal", surface=journal.surface)
    with j.step("\"Экспорт CSV\" writes the shown fills to a CSV file beside the journal"):
        j.click(control_of(j, journal, "Экспорт CSV", surface=journal.surface))
        j.wait_log(r"journal: exported 1 trade\(s\) to ", STEP, "the export's log line after \"Экспорт CSV\"")
        files = glob.glob(os.path.join(j.base, "config", "journal", "export-*.csv"))
        if len(files) != 1:
            raise Fail(f"{len(files)} export files after one \"Экспорт CSV\": {files}")
        with open(files[0], encoding="utf-8-sig") as f:
            csv = f.read()
        if ",A1,BTCUSDT,BUY,2,100,0.5,0,-0.5,2,7,MARKET," not in csv:
            raise Fail(f"the export does not hold the fill: {csv!r}")
        j.wait_node("Экспорт: ", surface=journal.surface, match="prefix", timeout=STEP,
                    what="the journal's status line naming the export")
        j.screenshot("journal-exported", surface=journal.surface)
    with j.step("\"Часы\" from \"Window\" lists the exchanges of the clock settings"):
        clock = open_window_menu_entry(j, "Часы")
        # Its own small window has room for the first two tiles.
        for name in ("MOEX", "Binance"):
            j.wait(lambda: [n for n in j.find(name + " ", surface=clock.surface, match="prefix") if inside(n, clock)],
                   STEP, f"{name} with its local time on the clock")
        j.screenshot("clock", surface=clock.surface)
    with j.step("\"Настройки…\" of the clock, \"Биржи часов\": the exchange picker adds Nasdaq to the clock"):
        j.click(control_of(j, clock, "Panel menu", surface=clock.surface))
        menu = j.wait_node("Меню панели", role="pane", surface=clock.surface, timeout=STEP,
                           what="the clock's panel menu after \"Panel menu\"")
        j.click([n for n in j.find("Настройки…", surface=clock.surface) if inside(n, menu)][0])
        page = "KORVID — Настройки: Часы"
        j.click(j.wait_node("Биржи часов", surface=page, timeout=STEP, what="the clock page's \"Биржи часов\""))
        picker = "KORVID — Биржи: Часы"
        spot = j.wait_node("Европа", surface=picker, timeout=STEP, what="the exchange picker's first region").centre
        for _ in range(10):  # the wheel down the list to North America
            if j.find("Nasdaq", surface=picker):
                break
            j.click(spot, surface=picker, button=5)
            time.sleep(0.2)
        j.wait_node("Nasdaq", surface=picker, timeout=STEP, what="Nasdaq in the exchange picker")
        # The list may still move under the last wheel turns: press Nasdaq where it has come to rest.
        settled(j, lambda: [n.bounds for n in j.find("Nasdaq", surface=picker)], "Nasdaq's row at rest")
        j.click(j.wait_node("Nasdaq", surface=picker, timeout=STEP, what="Nasdaq in the exchange picker"))
        j.wait_node("Добавить", surface=picker, timeout=STEP, what="\"Добавить\" with Nasdaq chosen")
        j.screenshot("exchange-picker", surface=picker)
        j.click(j.wait_node("Добавить", surface=picker, timeout=STEP))
        j.wait_log(r"clock-exchanges: nasdaq toggled", STEP, "the toggle's log line after \"Добавить\"")
        j.wait_node("Убрать", surface=picker, timeout=STEP, what="\"Убрать\" once Nasdaq is on the clock")
        toml = os.path.join(j.base, "config", "panels", "clock.toml")
        j.wait(lambda: "nasdaq" in open(toml, encoding="utf-8").read(), STEP, "nasdaq saved in clock.toml")
        j.click(j.wait_node("Отмена", surface=picker, timeout=STEP))
        j.click(j.wait_node("Закрыть", surface=page, timeout=STEP))
    with j.step("\"Скринер\" from \"Window\" lists the feed's instruments; \"Тикер\" sorts them"):
        screener = open_window_menu_entry(j, "Скринер")

        def listed():
            rows = [n for n in j.find(surface=screener.surface) if inside(n, screener) and n.label and
                    n.label.split(" ")[0].endswith("USDT") and not n.label.startswith("☆")]
            return [n.label.split(" ")[0] for n in sorted(rows, key=lambda n: n.centre[1])]

        j.wait(lambda: "BTCUSDT" in listed() and len(listed()) >= 2, STEP,
               "BTCUSDT and the feed's other instruments listed in the screener")
        j.say(f"screener rows {listed()}")
        j.click(control_of(j, screener, "Тикер", surface=screener.surface))
        j.wait(lambda: listed() == sorted(listed()), STEP, "the rows A to Z after one press on \"Тикер\"")
        j.click(control_of(j, screener, "Тикер", surface=screener.surface))
        j.wait(lambda: listed() == sorted(listed(), reverse=True), STEP, "the rows Z to A after a second press")
        j.click(control_of(j, screener, "☆ BTCUSDT", surface=screener.surface))
        j.wait_log(r"screener: favourite BTCUSDT BinanceFutures toggled", STEP, "the favourite's log line")
        j.screenshot("screener", surface=screener.surface)
    with j.step("a right press on the BTCUSDT row, \"Лента сделок\": a tape of BTCUSDT opens"):
        row = j.wait(lambda: [n for n in j.find("BTCUSDT ", surface=screener.surface, match="prefix")
                              if inside(n, screener)], STEP, "BTCUSDT's row in the screener")[0]
        x, y = j.screen_point(row)
        j.xdo("mousemove", str(x), str(y))
        j.xdo("click", "3")
        j.wait_log(r"screener: menu for BTCUSDT \(BinanceFutures\)", STEP, "the row menu after a right press")
        j.screenshot("screener-row-menu", surface=screener.surface)
        # "Классический стакан", "Bubble стакан", "Лента сделок", "График", 22 px each, from the press
        # (upward when the window's bottom is near).
        _, gy, _, gh = j.window_geometry(screener.surface)
        top = y if y + 4 * 22 <= gy + gh else y - 4 * 22
        j.xdo("mousemove", str(x + 30), str(top + 2 * 22 + 11))
        j.xdo("click", "1")
        j.wait_log(r"screener: opening Tape for BTCUSDT \(BinanceFutures\)", STEP, "the tape opened from the menu")
    with j.step("\"Таймер\" from \"Window\": \"Старт\" runs it, \"Пауза\" stops it, \"Сброс\" resets it"):
        timer = open_window_menu_entry(j, "Таймер")
        j.click(control_of(j, timer, "Старт", surface=timer.surface))
        j.wait(lambda: control_of(j, timer, "Пауза", surface=timer.surface), STEP, "\"Пауза\" after \"Старт\"")
        time.sleep(1.2)
        j.screenshot("timer-running", surface=timer.surface)
        j.click(control_of(j, timer, "Пауза", surface=timer.surface))
        j.wait(lambda: control_of(j, timer, "Старт", surface=timer.surface), STEP, "\"Старт\" after \"Пауза\"")
        j.click(control_of(j, timer, "Сброс", surface=timer.surface))
        j.wait(lambda: [n for n in j.find("5:00", surface=timer.surface) if inside(n, timer)], STEP,
               "the full 5:00 after \"Сброс\"")


SETTINGS_DOM = "KORVID — Настройки: DOM"


def panel_toml(j, marker):
    """The panel settings file holding `marker` (a key only its kind writes), read now; "" while
    there is none."""
    for path in sorted(glob.glob(os.path.join(j.base, "config", "panels", "*.toml"))):
        text = read_text(path)
        if marker in text:
            return text
    return ""


def dom_panel_toml(j):
    """The one DOM's own settings file."""
    return panel_toml(j, "row_padding")


def open_panel_settings(j, kind, title):
    """The panel's gear, then "Настройки…" of its menu: the settings window titled `title`."""
    j.click(control_of(j, pane_of(j, kind, "KORVID"), "Panel menu"))
    menu = j.wait_node("Меню панели", role="pane", surface="KORVID", timeout=STEP,
                       what=f"the panel menu after a press on the {kind}'s \"Panel menu\"")
    entry = [n for n in j.find("Настройки…", surface="KORVID") if inside(n, menu)]
    if not entry:
        raise Fail(f"the {kind}'s panel menu has no \"Настройки…\"")
    j.click(entry[0])
    j.wait_surface(title, STEP, f"the {kind}'s settings window after \"Настройки…\"")


def open_dom_settings(j):
    """The DOM's gear, then "Настройки…": the settings window with its "Общие настройки" rows."""
    open_panel_settings(j, "DOM", SETTINGS_DOM)
    return j.wait_node("Горизонтальные линии", surface=SETTINGS_DOM, timeout=STEP,
                       what="the row \"Горизонтальные линии\" of \"Общие настройки\"")


DOM_BLUE = (0x20, 0x40, 0xA0)
COLOUR_PICKER = "KORVID — Цвет"  # the instrument picker is PICKER


def ladder_share(j, pane, colour):
    """The share of a grid of points over the panel's ladder (under its header) that show the colour, each
    channel within 2. The settings window may cover part of it."""
    _, img = j.screenshot("ladder-colour")
    x0, y0, x1, y1 = pane.bounds
    hits = total = 0
    for i in range(1, 40):
        for k in range(1, 40):
            px = img.pixel(int(x0 + (x1 - x0) * i / 40), int(y0 + 24 + (y1 - y0 - 24) * k / 40))
            total += 1
            hits += all(abs(a - b) <= 2 for a, b in zip(px, colour))
    return hits / total


def panel_settings_dom(j):
    with j.step("a DOM on the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("dom", "BTCUSDT", None)]))
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the DOM's ladder with bids")
    with j.step("the gear's \"Настройки…\" opens \"KORVID — Настройки: DOM\""):
        open_dom_settings(j)
        j.wait_log(r"settings: window opened type=Dom source=", STEP)
        for need in ("Колонки", "Общие настройки", "Шаблоны", "Внешний вид", "Закрыть", "Вертикальные линии",
                     "Отступ в ячейке, px −", "Отступ в ячейке, px +"):
            if not j.find(need, surface=SETTINGS_DOM):
                raise Fail(f"the settings window shows no {need!r}")
        j.screenshot("settings-open", surface=SETTINGS_DOM)
    with j.step("rows off and padding up: the ladder shows each change at once"):
        quiet_feed(j)
        dom = pane_of(j, "DOM", "KORVID")
        x0, y0, x1, y1 = dom.bounds

        def ladder():
            _, img = j.settled_screenshot("ladder")
            return img.crop(x0, y0 + 24, x1 - x0, y1 - y0 - 24)

        start = ladder()
        j.click(j.find("Горизонтальные линии", surface=SETTINGS_DOM)[0])
        j.wait_node("Горизонтальные линии: вернуть", surface=SETTINGS_DOM, timeout=STEP,
                    what="the row's revert mark once it differs")
        j.wait(lambda: ladder().differing(start) > 0, STEP, "the ladder without its row lines")
        for _ in range(2):
            j.click(j.find("Отступ в ячейке, px +", surface=SETTINGS_DOM)[0])
        j.wait_node("Отступ в ячейке, px: вернуть", surface=SETTINGS_DOM, timeout=STEP)
        j.click(j.find("Вертикальные линии", surface=SETTINGS_DOM)[0])
        j.click(j.wait_node("Вертикальные линии: вернуть", surface=SETTINGS_DOM, timeout=STEP))
        j.wait_gone("Вертикальные линии: вернуть", surface=SETTINGS_DOM, timeout=STEP,
                    what="no revert mark once \"×\" brought the column lines back")
        j.screenshot("settings-changed", surface=SETTINGS_DOM)
        j.screenshot("ladder-changed")
    with j.step("\"Колонки\": the price column's bar on"):
        j.click(j.find("Колонки", surface=SETTINGS_DOM)[0])
        j.click(j.wait_node("Price", surface=SETTINGS_DOM, timeout=STEP, what="the price column in the list"))
        j.click(j.wait_node("Показывать полосу", surface=SETTINGS_DOM, timeout=STEP,
                            what="the editor of the chosen column"))
        j.wait_node("Показывать полосу: вернуть", surface=SETTINGS_DOM, timeout=STEP,
                    what="the bar's revert mark once it is on")
        j.screenshot("columns-tab", surface=SETTINGS_DOM)
    with j.step("the price column's \"Фон\" swatch, hex 2040A0 in the colour picker: the ladder shows it at once"):
        j.feed.send_signal(signal.SIGUSR2)  # the market speaks again: a silent one is drawn as not live
        dom = pane_of(j, "DOM", "KORVID")
        if ladder_share(j, dom, DOM_BLUE) > 0.01:
            raise Fail("the ladder is blue before any colour was picked")
        j.click(j.wait_node("Фон: цвет", surface=SETTINGS_DOM, timeout=STEP, what="the price column's background swatch"))
        j.wait_surface(COLOUR_PICKER, STEP, "the colour picker after a press on the swatch")
        pick_hex(j, COLOUR_PICKER, "2040A0", "column-picker")
        j.wait_node("Фон: вернуть", surface=SETTINGS_DOM, timeout=STEP,
                    what="the background's revert mark once the colour differs")
        j.wait(lambda: ladder_share(j, dom, DOM_BLUE) > 0.03, STEP, "the price column drawn on the picked blue")
        j.screenshot("ladder-blue")
    with j.step("\"+ Добавить\" lists the DOM columns and adds a note"):
        j.click(j.find("+ Добавить", surface=SETTINGS_DOM)[0])
        adder = "KORVID — Колонки: DOM"
        j.click(j.wait_node("Note", surface=adder, timeout=STEP, what="the DOM column catalogue in the columns-add dialog"))
        j.screenshot("columns-add", surface=adder)
        j.click(j.wait_node("Добавить", surface=adder, timeout=STEP))
        j.wait_surface_gone(adder, STEP, "the columns-add dialog gone after \"Добавить\"")
        j.wait_node("Note", surface=SETTINGS_DOM, timeout=STEP, what="the new note column in the settings list")
    with j.step("\"Шаблоны\": \"Добавить\" saves \"scalp-1\"; \"Сброс\" and \"Загрузить\" of it apply it back"):
        j.click(j.find("Шаблоны", surface=SETTINGS_DOM)[0])
        j.click(j.wait_node("Добавить", surface=SETTINGS_DOM, timeout=STEP, what="the templates tab's \"Добавить\""))
        j.type("scalp-1")
        j.click(j.wait_node("ОК", surface=SETTINGS_DOM, timeout=STEP, what="the name form's \"ОК\""))
        path = os.path.join(j.base, "config", "templates", "dom", "scalp-1.toml")
        j.wait(lambda: "is_factory = false" in (read_text(path) or ""), STEP, "templates/dom/scalp-1.toml written")
        if "row_padding = 6" not in read_text(path):
            raise Fail(f"the template lacks the panel's padding:\n{read_text(path)}")
        j.click(j.wait_node("Сброс", surface=SETTINGS_DOM, timeout=STEP, what="\"Сброс\""))
        j.click(j.wait_node("scalp-1", surface=SETTINGS_DOM, timeout=STEP, what="the saved template in the list"))
        j.click(j.wait_node("Загрузить", surface=SETTINGS_DOM, timeout=STEP, what="\"Загрузить\""))
        j.screenshot("templates-tab", surface=SETTINGS_DOM)
    with j.step("Escape in the settings window closes it and the DOM's file holds the edits"):
        j.click(j.find("Колонки", surface=SETTINGS_DOM)[0])  # the keys go to the window last pressed
        j.key("Escape")
        j.wait_surface_gone(SETTINGS_DOM, STEP, "the settings window gone after Escape")
        j.wait_log(r"dock: panel closed panel=", STEP)
        text = j.wait(lambda: (lambda t: t if "show_row_lines = false" in t else None)(dom_panel_toml(j)), STEP,
                      "show_row_lines = false in the DOM's panel file")
        for want in ("row_padding = 6", "show_column_lines = true", "kind = \"Note\"", "show_bar = true",
                     "background = [32, 64, 160, 255]"):
            if want not in text:
                raise Fail(f"the DOM's panel file lacks {want!r}:\n{text}")
        if j.log_matches(r"save_workspace after"):
            raise Fail(f"a save failed: {j.log_matches(r'save_workspace after')}")
    with j.step("SIGTERM and a new start: the settings come back"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        j.start_korvid()
        dom = j.wait(lambda: pane_of(j, "DOM", "KORVID"), 10, "the DOM after the restart")
        j.wait(lambda: ladder_share(j, dom, DOM_BLUE) > 0.03, STEP, "the price column still blue after the restart")
        open_dom_settings(j)
        if j.find("Горизонтальные линии: вернуть", surface=SETTINGS_DOM):
            raise Fail("the restored settings count as changed in a fresh window")
        # The row lines were stored off: one press turns them back on.
        j.click(j.find("Горизонтальные линии", surface=SETTINGS_DOM)[0])
        j.wait_node("Горизонтальные линии: вернуть", surface=SETTINGS_DOM, timeout=STEP)
        j.click(j.find("Закрыть", surface=SETTINGS_DOM)[0])
        j.wait_surface_gone(SETTINGS_DOM, STEP, "the settings window gone after \"Закрыть\"")
        j.wait(lambda: "show_row_lines = true" in dom_panel_toml(j), STEP, "show_row_lines = true after the toggle")
        if "row_padding = 6" not in dom_panel_toml(j):
            raise Fail(f"the padding did not survive the restart:\n{dom_panel_toml(j)}")
        if j.stop_korvid() != 0:
            raise Fail("Korvid did not exit with status 0")


def settings_colour_row(j, label, surface):
    """A colour row of the global settings, the rows scrolled down with the wheel until it is in view."""
    if j.find(label, surface=surface):
        return j.wait_node(label, surface=surface, timeout=STEP)
    anchor = j.wait_node("Схема", surface=surface, timeout=STEP, what="the first row of the global settings")
    for _ in range(12):
        if j.find(label, surface=surface):
            break
        j.click(anchor, button=5)
    return j.wait_node(label, surface=surface, timeout=STEP, what=f"the colour row \"{label}\" scrolled into view")


def swatch_colour(j, label, surface):
    """The colour in the middle of a colour row's swatch of the global settings."""
    row = settings_colour_row(j, label, surface)
    _, img = j.settled_screenshot("swatch", surface=surface)
    x, y = row.centre
    return img.pixel(int(x), int(y))


def pick_hex(j, picker, hex_text, shot):
    """In the open colour picker: the hex field retyped, a screenshot, then "OK" closing it."""
    j.click(j.wait_node("Hex: ", surface=picker, match="prefix", timeout=STEP))
    j.key("BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace")
    j.type(hex_text)
    j.settled_screenshot(shot, surface=picker)
    j.click(j.wait_node("OK", surface=picker, timeout=STEP))
    j.wait_surface_gone(picker, STEP, "the picker closing after \"OK\"")


def first_run_global_settings(j):
    wizard = "KORVID — Первый запуск"
    settings_title = "KORVID — Настройки программы"
    picker = COLOUR_PICKER
    with j.step("a first start shows the first-run wizard with Binance chosen"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        j.first_start = True
        j.start_korvid()
        j.wait_surface(wizard, STEP, "the first-run wizard at a first start")
        j.wait_node("Binance (выбрано)", surface=wizard, timeout=STEP, what="the Binance card preselected")
        j.settled_screenshot("first-run", surface=wizard)
    with j.step("\"Далее\" applies Binance; \"Далее\" again; \"Пропустить\" closes the wizard"):
        j.click(j.wait_node("Далее", surface=wizard, timeout=STEP))
        j.wait_log(r"first run: source Binance applied", STEP, "the source applied")
        j.wait_node("Binance", surface=wizard, role="label", timeout=STEP, what="the Binance page's title")
        j.click(j.wait_node("Далее", surface=wizard, timeout=STEP))
        j.wait_node("Начать тур", surface=wizard, timeout=STEP, what="the tour page")
        j.click(j.wait_node("Пропустить", surface=wizard, timeout=STEP))
        j.wait_surface_gone(wizard, STEP, "the wizard closing after \"Пропустить\"")
        j.wait_node(r"^Binance.* — (данные идут|ожидание данных)$", role="button", surface="KORVID", match="regex",
                    timeout=STEP, what="the Binance connection the wizard chose, connected by itself")
    with j.step("a DOM on BTCUSDT shows a live ladder"):
        dom = open_window_menu_entry(j, "DOM")
        if "BTCUSDT" not in dom.label:
            pick_instrument(j, dom, "btc", "BTCUSDT")
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids") and book_levels(j, "BTCUSDT", "asks"), STEP,
               "a synced BTCUSDT ladder")
        j.screenshot("ladder")
    with j.step("\"Settings\" opens the global settings; the warning colour becomes green in the colour picker"):
        j.click(title_button(j, "Settings"))
        j.wait_surface(settings_title, STEP, "the global settings after a press on \"Settings\"")
        j.wait_node("Схема", surface=settings_title, timeout=STEP)
        j.click(settings_colour_row(j, "Предупреждение", settings_title))
        j.wait_surface(picker, STEP, "the colour picker after a press on the warning colour")
        pick_hex(j, picker, "00FF00", "color-picker")
        colour = swatch_colour(j, "Предупреждение", settings_title)
        if colour != (0, 255, 0):
            raise Fail(f"the warning swatch shows {colour}, not the green just picked")
        swatch = j.wait_node("Предупреждение", surface=settings_title, timeout=STEP)
        for _ in range(12):
            if j.find("Схема", surface=settings_title):
                break
            j.click(swatch, button=4)
        j.wait(lambda: any(n.value == "Своя" for n in j.find("Схема", surface=settings_title)),
               STEP, "the scheme row reading \"Своя\" after the change")
        j.settled_screenshot("global-settings", surface=settings_title)
    with j.step("the colour survives a restart"):
        j.click(j.wait_node("Закрыть", surface=settings_title, timeout=STEP))
        j.wait_surface_gone(settings_title, STEP, "the global settings closing")
        j.stop_korvid()
        with open(os.path.join(j.base, "config", "theme.toml"), encoding="utf-8") as f:
            theme = f.read()
        j.note("theme.toml warning: " + ", ".join(l for l in theme.splitlines() if l.startswith("warning")))
        j.start_korvid()
        if j.find(surface=wizard):
            raise Fail("the wizard came back after it was finished")
        j.click(title_button(j, "Settings"))
        j.wait_surface(settings_title, STEP, "the global settings after the restart")
        colour = swatch_colour(j, "Предупреждение", settings_title)
        if colour != (0, 255, 0):
            raise Fail(f"after the restart the warning swatch shows {colour}, not green")


MAGENTA = (0xFF, 0x00, 0xFF)
# A trend line over 40 % of the plot's width, 2.5 px wide, covers some thousand pixels; half of
# the rows are sampled, and the candles over it take some.
LINE_PIXELS = 150


def colour_pixels(j, pane, colour, surface="KORVID"):
    """How many pixels of every second row of the plot are within 40 of the colour in each channel (an
    unselected drawing is drawn at alpha 230 over the plot)."""
    _, img = j.settled_screenshot("plot", surface=surface)
    x0, y0, x1, y1 = (int(v) for v in pane.bounds)
    r, g, b = colour
    n = 0
    for y in range(y0, y1, 2):
        row = img.rows[y]
        for x in range(x0, x1):
            i = 3 * x
            n += abs(row[i] - r) <= 40 and abs(row[i + 1] - g) <= 40 and abs(row[i + 2] - b) <= 40
    return n


def chart_drawings_restart(j):
    with j.step("a BTCUSDT chart on the fake exchange, which serves 180 one-minute klines"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("chart", "BTCUSDT", None)]))
        j.start_korvid()
        j.wait(lambda: (lambda t: t if t and not t.startswith("Свечей в окне: 0 ") else None)(
            chart_line(j, "Свечей в окне:")), STEP, "candles in the chart")
    with j.step("Alt+M (the magnet off: anchors where the pointer is), Alt+T, then two presses: a trend line"):
        plot = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot")
        x0, y0, x1, y1 = plot.bounds
        a = (x0 + (x1 - x0) * 0.3, y0 + (y1 - y0) * 0.35)
        b = (x0 + (x1 - x0) * 0.7, y0 + (y1 - y0) * 0.65)
        j.move(a, "KORVID")
        j.key("alt+m")
        j.key("alt+t")
        j.click(a, "KORVID")
        j.move(b, "KORVID")
        j.click(b, "KORVID")
        j.wait(lambda: chart_line(j, "Рисунок 1: Тренд"), STEP, "\"Рисунок 1: Тренд\" in the chart's model")
        path = os.path.join(j.base, "config", "drawings", "panel-1-BTCUSDT.toml")
        j.wait(lambda: 'kind = "trend"' in (read_text(path) or ""), STEP,
               "the drawings file panel-1-BTCUSDT.toml holding the trend line")
        j.screenshot("trend-line")
    with j.step("the line selected by a press on it; \"Свойства\", its colour swatch, magenta in the picker, "
                "two \"Толщина: +\" and ОК: a magenta line 2.5 px wide"):
        if colour_pixels(j, plot, MAGENTA) > 0:
            raise Fail("the plot shows magenta before any colour was picked")
        mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        j.click(mid, "KORVID")
        props = j.wait_node("Свойства", surface="KORVID", timeout=STEP, what="the drawing toolbar's \"Свойства\"")
        press_opens(j, props, "KORVID — Свойства рисунка", "the drawing properties window")
        title = "KORVID — Свойства рисунка"
        before = j.wait_node("Цвет: #", surface=title, match="prefix", timeout=STEP, what="the line's colour in the window")
        if before.label == "Цвет: #ff00ff":
            raise Fail("the line is magenta before any colour was picked")
        press_opens(j, j.wait_node("Цвет", surface=title, timeout=STEP, what="the colour swatch"), COLOUR_PICKER,
                    "the colour picker after a press on the swatch")
        pick_hex(j, COLOUR_PICKER, "FF00FF", "drawing-picker")
        j.wait_node("Цвет: #ff00ff", surface=title, timeout=STEP, what="\"Цвет: #ff00ff\" in the window after \"OK\"")
        j.wait_node("Толщина: 1.5", surface=title, timeout=STEP, what="\"Толщина: 1.5\" in the window")
        plus = j.wait_node("Толщина: +", surface=title, timeout=STEP, what="the width's \"+\"")
        j.click(plus)
        j.wait_node("Толщина: 2.0", surface=title, timeout=STEP, what="\"Толщина: 2.0\" after one press")
        j.click(plus)
        j.wait_node("Толщина: 2.5", surface=title, timeout=STEP, what="\"Толщина: 2.5\" after two presses")
        j.screenshot("properties", title)
        j.click(j.wait_node("ОК", surface=title, timeout=STEP, what="ОК"))
        j.wait_surface_gone(title, STEP, "the properties window closed by ОК")
        j.wait(lambda: chart_line(j, "Рисунок 1: Тренд, толщина 2.5"), STEP, "the trend line 2.5 px wide")
        j.wait(lambda: "width = 2.5" in (read_text(path) or ""), STEP, "width 2.5 in the drawings file")
        j.wait(lambda: 'color = "#ff00ff"' in (read_text(path) or ""), STEP, "colour #ff00ff in the drawings file")
        j.wait(lambda: colour_pixels(j, plot, MAGENTA) >= LINE_PIXELS, STEP, "the line drawn in magenta")
        j.screenshot("trend-line-magenta")
    with j.step("the toolbar's \"MA\" adds two moving averages over the candles"):
        j.click(j.wait_node("MA", surface="KORVID", timeout=STEP, what="the chart's \"MA\" button"))
        j.wait(lambda: chart_line(j, "Индикатор 2: SMA 9") and chart_line(j, "Индикатор 3: SMA 21"), STEP,
               "\"Индикатор 2: SMA 9\" and \"Индикатор 3: SMA 21\" in the chart's model")
        j.screenshot("moving-averages")
    with j.step("a press on the legend's \"SMA 9\" row opens the chart's settings window"):
        x0, y0, x1, y1 = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot").bounds
        # Rows of 15 px under the 18-px strip 4 px inside the plot; "SMA 9" is the second indicator.
        row = (x0 + 60, y0 + 4 + 18 + 2 + 15 + 7)
        j.move(row, "KORVID")
        j.click(row, "KORVID")
        settings = "KORVID — Настройки: График"
        j.wait_surface(settings, STEP, "the chart's settings window after the legend row")
        j.screenshot("indicator-settings", settings)
    with j.step("its Indicators tab: \"+ Добавить\" adds an RSI from the catalogue, \"Период +\" makes it RSI 15"):
        j.click(j.wait_node("+ Добавить", surface=settings, timeout=STEP, what="the Indicators tab's \"+ Добавить\""))
        adder = "KORVID — Индикаторы: Chart"
        j.click(j.wait_node("RSI (индекс силы)", surface=adder, timeout=STEP, what="RSI in the indicator catalogue"))
        j.click(j.wait_node("Добавить", surface=adder, timeout=STEP))
        j.wait_surface_gone(adder, STEP, "the add dialog gone after \"Добавить\"")
        j.wait(lambda: chart_line(j, "Индикатор 4: RSI 14"), STEP, "\"Индикатор 4: RSI 14\" in the chart's model")
        j.click(j.wait_node("RSI 14", surface=settings, timeout=STEP, what="the new RSI in the tab's list"))
        j.click(j.wait_node("Период +", surface=settings, timeout=STEP, what="the RSI's \"Период +\""))
        j.wait(lambda: chart_line(j, "Индикатор 4: RSI 15"), STEP, "the RSI's period 15 on the chart")
        j.screenshot("indicators-tab", settings)
        j.click(j.wait_node("Закрыть", surface=settings, timeout=STEP, what="the settings window's \"Закрыть\""))
        j.wait_surface_gone(settings, STEP, "the settings window closed")
    with j.step("the rail's \"Профиль\", \"Профиль объёма\" and two presses over the newest bars: a volume profile"):
        j.click(j.wait_node("Профиль", surface="KORVID", timeout=STEP, what="the rail's \"Профиль\" button"))
        j.click(j.wait_node("Профиль объёма", surface="KORVID", timeout=STEP, what="the flyout's \"Профиль объёма\""))
        c = (x0 + (x1 - x0) * 0.85, y0 + (y1 - y0) * 0.3)
        d = (x0 + (x1 - x0) * 0.98, y0 + (y1 - y0) * 0.6)
        j.move(c, "KORVID")
        j.click(c, "KORVID")
        j.move(d, "KORVID")
        j.click(d, "KORVID")
        j.wait(lambda: chart_line(j, "Рисунок 2: Профиль объёма"), STEP, "\"Рисунок 2: Профиль объёма\" in the chart's model")
        j.wait(lambda: 'kind = "vprofile"' in (read_text(path) or ""), STEP, "the volume profile in the drawings file")
        j.move(((c[0] + d[0]) / 2, (c[1] + d[1]) / 2), "KORVID")
        j.screenshot("volume-profile")
    with j.step("SIGTERM, start again: the line is back, magenta and 2.5 px wide, the profile and the averages"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        j.start_korvid()
        j.wait(lambda: chart_line(j, "Рисунок 1: Тренд, толщина 2.5"), STEP, "the trend line after the restart")
        if 'color = "#ff00ff"' not in (read_text(path) or ""):
            raise Fail(f"the drawings file lost the colour over the restart:\n{read_text(path)}")
        plot = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot after the restart")
        j.wait(lambda: colour_pixels(j, plot, MAGENTA) >= LINE_PIXELS, STEP, "the line in magenta after the restart")
        j.wait(lambda: chart_line(j, "Индикатор 3: SMA 21"), STEP, "the moving averages after the restart")
        j.wait(lambda: chart_line(j, "Индикатор 4: RSI 15"), STEP, "the RSI with its period 15 after the restart")
        j.wait(lambda: chart_line(j, "Рисунок 2: Профиль объёма"), STEP, "the volume profile after the restart")
        j.screenshot("after-restart")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")


SETTINGS_CHART = "KORVID — Настройки: График"


def plot_share(j, pane, colour, surface="KORVID"):
    """The share of a grid of points over the plot's right quarter (clear of the settings window
    on top) that show the colour, each channel within 2."""
    _, img = j.settled_screenshot("plot", surface=surface)
    x0, y0, x1, y1 = pane.bounds
    hits = total = 0
    for i in range(1, 20):
        for k in range(1, 20):
            px = img.pixel(int(x0 + (x1 - x0) * (0.72 + 0.22 * i / 20)), int(y0 + (y1 - y0) * k / 20))
            total += 1
            hits += all(abs(a - b) <= 2 for a, b in zip(px, colour))
    return hits / total


def chart_colour_picker(j):
    blue = (0x20, 0x40, 0xA0)
    picker = COLOUR_PICKER
    with j.step("a BTCUSDT chart on the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("chart", "BTCUSDT", None)]))
        j.start_korvid()
        plot = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot")
    with j.step("the chart's gear, \"Настройки…\", the tab \"Цвета\""):
        open_panel_settings(j, "Chart", SETTINGS_CHART)
        j.click(j.wait_node("Цвета", surface=SETTINGS_CHART, timeout=STEP, what="the tab \"Цвета\""))
        anchor = j.wait_node("Рост: цвет", surface=SETTINGS_CHART, timeout=STEP, what="the candles' colour rows")
        for _ in range(16):
            if j.find("Фон графика: цвет", surface=SETTINGS_CHART):
                break
            j.click(anchor, button=5)
        j.wait_node("Фон графика: цвет", surface=SETTINGS_CHART, timeout=STEP,
                    what="the plot background's swatch scrolled into view")
        # The rows ease to their place: the swatch is pressed where it comes to rest.
        settled(j, lambda: [tuple(n.bounds) for n in j.find("Фон графика: цвет", surface=SETTINGS_CHART)],
                "the scrolled rows")
        swatch = j.wait_node("Фон графика: цвет", surface=SETTINGS_CHART, timeout=STEP)
        if plot_share(j, plot, blue) > 0.05:
            raise Fail("the plot is blue before any colour was picked")
    with j.step("the swatch opens the colour picker; hex 2040A0 and \"OK\": the plot turns blue at once"):
        j.click(swatch)
        j.wait_surface(picker, STEP, "the colour picker after a press on the swatch")
        pick_hex(j, picker, "2040A0", "picker")
        j.wait(lambda: plot_share(j, plot, blue) > 0.5, STEP, "most of the plot in the picked blue")
        j.wait_node("Фон графика: вернуть", surface=SETTINGS_CHART, timeout=STEP,
                    what="the row's revert mark once the colour differs")
        j.screenshot("chart-blue")
    with j.step("\"Закрыть\", SIGTERM and a new start: the plot is still blue"):
        j.click(j.wait_node("Закрыть", surface=SETTINGS_CHART, timeout=STEP))
        j.wait_surface_gone(SETTINGS_CHART, STEP, "the settings window closing")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        saved = [read_text(p) for p in glob.glob(os.path.join(j.base, "config", "panels", "*.toml"))]
        if not any("plot_bg" in t for t in saved):
            raise Fail("no panel file holds the chart's plot_bg")
        j.start_korvid()
        plot = j.wait_node("Модель графика", role="pane", timeout=STEP, what="the chart's plot after the restart")
        j.wait(lambda: plot_share(j, plot, blue) > 0.5, STEP, "the plot still blue after the restart")
        j.screenshot("after-restart")
        if j.stop_korvid() != 0:
            raise Fail("Korvid did not exit with status 0")


SETTINGS_BUBBLE = "KORVID — Настройки: Bubble DOM"


def bubble_panel_toml(j):
    """The bubble DOM's own settings file."""
    return panel_toml(j, "show_candle_body")


def settings_tab(j, title, surface):
    """A tab of the settings window's strip (above any section header of the same title)."""
    found = [n for n in j.find(title, surface=surface) if not n.empty]
    if not found:
        raise Fail(f"the settings window shows no tab {title!r}")
    return min(found, key=lambda n: n.centre[1])


def settings_row_in_view(j, label, surface):
    """A row of the settings window's tab, the rows scrolled down with the wheel over the middle
    of the window until it is in view."""
    window = j.wait_node(role="window", surface=surface, timeout=STEP, what="the settings window's own node")
    for _ in range(12):
        if j.find(label, surface=surface):
            break
        j.click(window, button=5)
    j.wait_node(label, surface=surface, timeout=STEP, what=f"the row \"{label}\" scrolled into view")
    # The dump may trail the last wheel notch by up to 500 ms: click the row where it stays.
    held = {}

    def row_still():
        found = [n for n in j.find(label, surface=surface) if not n.empty]
        now = time.monotonic()
        if not found:
            held.clear()
            return None
        bounds = found[0].bounds
        if held.get("bounds") != bounds:
            held.update(bounds=bounds, since=now)
            return None
        return found[0] if now - held["since"] >= 0.7 else None

    return j.wait(row_still, STEP, f"the row \"{label}\" standing still after the wheel")


def panel_settings_bubble(j):
    with j.step("a bubble DOM on the fake exchange"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures()]), workspace_toml([("bubble_dom", "BTCUSDT", None)]))
        j.start_korvid()
        j.wait(lambda: pane_of(j, "Bubble DOM", "KORVID"), 10, "the bubble DOM's pane")
    with j.step("its gear's \"Настройки…\", then \"Кластеры\": the candle body on, the imbalance threshold up"):
        open_panel_settings(j, "Bubble DOM", SETTINGS_BUBBLE)
        j.click(settings_tab(j, "Кластеры", SETTINGS_BUBBLE))
        j.click(j.wait_node("Тело свечи", surface=SETTINGS_BUBBLE, timeout=STEP, what="the clusters tab's rows"))
        j.wait_node("Тело свечи: вернуть", surface=SETTINGS_BUBBLE, timeout=STEP,
                    what="the row's revert mark once the candle body is on")
        j.click(settings_row_in_view(j, "Порог имбаланса, × +", SETTINGS_BUBBLE))
        j.wait_node("Порог имбаланса, ×: вернуть", surface=SETTINGS_BUBBLE, timeout=STEP)
        j.screenshot("clusters-tab", surface=SETTINGS_BUBBLE)
    with j.step("\"Торговля\" and \"Общие\": a stop-loss step, the prints' bold font"):
        j.click(settings_tab(j, "Торговля", SETTINGS_BUBBLE))
        j.click(j.wait_node("Стоп-лосс +", surface=SETTINGS_BUBBLE, timeout=STEP, what="the trading tab's rows"))
        j.wait_node("Стоп-лосс: вернуть", surface=SETTINGS_BUBBLE, timeout=STEP)
        j.click(settings_tab(j, "Общие", SETTINGS_BUBBLE))
        j.wait_node("Кегль зон: авто/вручную", surface=SETTINGS_BUBBLE, timeout=STEP,
                    what="the typography rows of \"Общие\"")
        j.click(settings_row_in_view(j, "Жирный шрифт ленты", SETTINGS_BUBBLE))
        j.wait_node("Жирный шрифт ленты: вернуть", surface=SETTINGS_BUBBLE, timeout=STEP)
        settings_row_in_view(j, "Кластеры: покупки: цвет", SETTINGS_BUBBLE)
        j.screenshot("common-tab", surface=SETTINGS_BUBBLE)
        j.click(j.find("Закрыть", surface=SETTINGS_BUBBLE)[0])
        j.wait_surface_gone(SETTINGS_BUBBLE, STEP, "the settings window gone after \"Закрыть\"")
        text = j.wait(lambda: (lambda t: t if "show_candle_body = true" in t else None)(bubble_panel_toml(j)), STEP,
                      "show_candle_body = true in the bubble DOM's panel file")
        for want in ("imbalance_ratio = 4", "stop_loss_steps = 1", "print_bold = true"):
            if want not in text:
                raise Fail(f"the bubble DOM's panel file lacks {want!r}:\n{text}")
    with j.step("SIGTERM and a new start: the clusters' settings come back"):
        if j.stop_korvid() != 0:
            raise Fail("Korvid did not exit with status 0")
        j.start_korvid()
        j.wait(lambda: pane_of(j, "Bubble DOM", "KORVID"), 10, "the bubble DOM after the restart")
        open_panel_settings(j, "Bubble DOM", SETTINGS_BUBBLE)
        j.click(settings_tab(j, "Кластеры", SETTINGS_BUBBLE))
        j.wait_node("Тело свечи", surface=SETTINGS_BUBBLE, timeout=STEP, what="the clusters tab after the restart")
        if j.find("Тело свечи: вернуть", surface=SETTINGS_BUBBLE):
            raise Fail("the restored settings count as changed in a fresh window")
        # Stored on: one press turns the candle body off again.
        j.click(j.find("Тело свечи", surface=SETTINGS_BUBBLE)[0])
        j.wait_node("Тело свечи: вернуть", surface=SETTINGS_BUBBLE, timeout=STEP)
        j.click(j.find("Закрыть", surface=SETTINGS_BUBBLE)[0])
        j.wait_surface_gone(SETTINGS_BUBBLE, STEP, "the settings window gone after \"Закрыть\"")
        j.wait(lambda: "show_candle_body = false" in bubble_panel_toml(j), STEP, "show_candle_body = false after the press")
        if "imbalance_ratio = 4" not in bubble_panel_toml(j):
            raise Fail(f"the imbalance threshold did not survive the restart:\n{bubble_panel_toml(j)}")
        if j.stop_korvid() != 0:
            raise Fail("Korvid did not exit with status 0")


JOURNEYS = {
    "FirstStartConnectWatch": first_start_connect_watch,
    "DemoOrderConfirmCancel": demo_order_confirm_cancel,
    "DialogsLeaveWindowsIntact": dialogs_leave_windows_intact,
    "RestartRestores": restart_restores,
    "QuikBridgeOrder": quik_bridge_order,
    "BadInputsAtStart": bad_inputs_at_start,
    "MenusReachEverything": menus_reach_everything,
    "LauncherUpdates": launcher_updates,
    "BubbleDomPrints": bubble_dom_prints,
    "InfoPanels": info_panels,
    "ChartOpenZoomPanRestart": chart_open_zoom_pan_restart,
    "NotesSurviveRestart": notes_survive_restart,
    "PanelSettingsDom": panel_settings_dom,
    "FirstRunGlobalSettings": first_run_global_settings,
    "ChartDrawingsRestart": chart_drawings_restart,
    "ChartColourPicker": chart_colour_picker,
    "PanelSettingsBubble": panel_settings_bubble,
}

if __name__ == "__main__":
    sys.exit(run(JOURNEYS, sys.argv[1:]))
