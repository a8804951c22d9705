#!/usr/bin/env python3
"""What the journeys share: the configurations they start from and the steps several of them take."""

import collections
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
from driver import Fail, run  # noqa: E402,F401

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


def listed(j, trading):
    """The trading panel's rows of open orders."""
    return [n for n in j.find("Заявка #", role="label", surface=trading.surface, match="prefix") if inside(n, trading)]


def status_of(j, trading):
    """The trading panel's status lines."""
    return [n.label for n in j.find("Состояние: ", surface=trading.surface, match="prefix") if inside(n, trading)]


def said(j, trading, text, timeout=STEP):
    """Waits for the trading panel's status line to say `text`."""
    try:
        return j.wait(lambda: [l for l in status_of(j, trading) if text in l], timeout, f"the status line saying {text!r}")
    except Fail as e:
        raise Fail(f"{e}; the panel says {status_of(j, trading)}") from None


def sim_lines(j, name="sim.out"):
    """The lines the bridge simulator traced to `name` so far (none before it wrote any)."""
    try:
        with open(os.path.join(j.out, name), encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()
    except OSError:
        return []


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


def start_quik_trading(j, port, sim_args=()):
    """Korvid with a QUIK connection, a DOM and a trading panel of SBER, and the bridge simulator
    connected (its trace in sim.out, `sim_args` added); the trading panel's pane."""
    j.start_xvfb()
    configure(j, connections_toml([quik_entry(port)]),
              workspace_toml([("dom", "SBER", None), ("trading", "SBER", None)]))
    j.start_korvid()
    j.wait_log(r"QUIK|quik", STEP, "the QUIK server starting")
    out = open(os.path.join(j.out, "sim.out"), "w")
    j.sim = j.spawn("quik_bridge_sim", [sim_path(j), "--connect", f"127.0.0.1:{port}", "--seconds", "120",
                                         *sim_args], stdout=out, stderr=subprocess.STDOUT)
    j.wait(lambda: book_levels(j, "SBER", "bids") and book_levels(j, "SBER", "asks"), 10, "the SBER book")
    return j.wait(lambda: pane_of(j, "Трейдер"), STEP, "the trading panel")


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
    # Counted, not a set: windows of one symbol share a title, so a second trading panel of the
    # symbol in a window of its own has the same surface and label as the first.
    before = collections.Counter((n.surface, n.label) for n in all_panes(j))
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
        now = all_panes(j)
        grown = collections.Counter((n.surface, n.label) for n in now) - before
        new = [n for n in now if grown[(n.surface, n.label)] and n.label.startswith("Panel " + entry) and not n.empty]
        if new:
            return new[-1]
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
    j.wait_node(symbol + " ·", surface=title, match="prefix", timeout=STEP,
                what=f"the row {symbol} in the picker after typing {typed!r}")
    # The dump trails the typing by up to 500 ms: the row is pressed where it stays once filtered.
    settled(j, lambda: [n.bounds for n in j.find(symbol + " ·", surface=title, match="prefix")][:1],
            f"the row {symbol} in the filtered list")
    j.click(j.wait_node(symbol + " ·", surface=title, match="prefix", timeout=STEP))
    # The confirm button reads, on screen and in the tree, "Создать" for a new panel.
    confirm = "Создать" if title.startswith("KORVID — Выбор: ") else "Выбрать"
    if j.find("Выбрать" if confirm == "Создать" else "Создать", surface=title):
        raise Fail(f"the picker {title!r} names its confirm button other than \"{confirm}\"")
    choose = j.wait_node(confirm, surface=title, timeout=STEP)
    j.click(choose)
    j.wait_surface_gone(title, STEP, f"the picker closing after \"{confirm}\"")


def pick_instrument(j, pane, typed, symbol):
    title = control_of(j, pane, "Panel title")
    if title is None:
        raise Fail(f"the panel {pane.label!r} shows no title control to open the instrument picker")
    j.click(title)
    j.wait_surface(PICKER, STEP, "the instrument picker window after a press on the panel's title")
    choose_in_picker(j, typed, symbol)


DEMO = 2  # the demo connection's id beside the Binance one that brings the book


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
    """The fake exchange speaks until the market is live and its book moves, then holds its book still: it
    sends a diff that changes nothing twice a second, so the market stays live and the picture stands still.
    The session's history comes in some moments after the ladder and fills its traded volumes: it is waited for
    first, or it lands between two pictures meant to be equal."""
    j.wait_log(r"история сессии BTCUSDT: (\d+ сделок|задача упала)", 10, "the session's history of BTCUSDT")
    still = (book_levels(j, "BTCUSDT", "bids"), book_levels(j, "BTCUSDT", "asks"))
    j.feed.send_signal(signal.SIGUSR2)
    j.wait(lambda: j.find("Binance Futures — данные идут", surface="KORVID") and
           (book_levels(j, "BTCUSDT", "bids"), book_levels(j, "BTCUSDT", "asks")) != still, 10,
           "the market live again, its book moving")
    j.feed.send_signal(signal.SIGUSR1)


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


def chart_line(j, prefix, surface="KORVID"):
    """The chart model's line starting with `prefix`, its text; None when not shown."""
    got = j.find(prefix, surface=surface, match="prefix")
    return got[0].label if got else None


def chart_control(j, text, surface="KORVID", prefix=False, timeout=STEP, what=None):
    """A chart's pressable control named "График <symbol>: " and `text` (or a text starting with it)."""
    tail = re.escape(text) + ("" if prefix else "$")
    return j.wait_node(r"^График [^:]*: " + tail, role="button", surface=surface, match="regex", timeout=timeout,
                       what=what or f"the chart's \"{text}\"")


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
    """The DOM's gear, then "Настройки…": the settings window opens on "Колонки" (its columns list);
    then "Общие настройки" with its rows."""
    open_panel_settings(j, "DOM", SETTINGS_DOM)
    j.wait_node("Price", surface=SETTINGS_DOM, timeout=STEP, what="the columns list of the tab it opens on")
    if j.find("Горизонтальные линии", surface=SETTINGS_DOM):
        raise Fail("the DOM's settings window opened on \"Общие настройки\", not on \"Колонки\"")
    j.click(settings_tab(j, "Общие настройки", SETTINGS_DOM))
    j.wait_log(r"settings: tab panel=\d+ tab=Общие настройки", STEP)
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
    """In the open colour picker: the hex field retyped, a screenshot, then "ОК" closing it."""
    j.click(j.wait_node("HEX: ", surface=picker, match="prefix", timeout=STEP))
    j.key("BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace")
    j.type(hex_text)
    j.settled_screenshot(shot, surface=picker)
    j.click(j.wait_node("ОК", surface=picker, timeout=STEP))
    j.wait_surface_gone(picker, STEP, "the picker closing after \"OK\"")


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


SETTINGS_CHART = "KORVID — Настройки: Chart"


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
