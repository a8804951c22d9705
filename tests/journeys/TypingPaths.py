"""Journey.TypingPaths: what a trader types and pastes goes where the trader looks, and only what
was typed is sent: a window rename that sends nothing, "1e20" refused, select-all then type, a
press elsewhere then a hotkey, an empty paste that changes nothing, protection percentages typed
into the trading panel's settings and stored as typed, a key pair pasted into the connection form,
and a 1 MB paste from another program into a notes page."""

from common import *  # noqa: F401,F403

GROUP = "KORVID — Группа"
CONFIRM = "KORVID — Подтверждение заявки"
CONNECTIONS = "KORVID — Подключения"
SETTINGS_TRADING = "KORVID — Настройки: Трейдер"


def typing_workspace():
    """The main window: a DOM, a trading panel and a notes panel of BTCUSDT on the demo account;
    a child window "Группа" with a trading panel and a DOM."""
    acct = f"[workspace.windows.panels.account]\nconnection = {DEMO}\naccount = 1\n\n"

    def panel(pid, kind, symbol):
        return (f'[[workspace.windows.panels]]\nid = {pid}\nkind = "{kind}"\nsymbol = "{symbol}"\ntick_group = 1\n'
                'header_hidden = false\n\n' + (acct if kind in ("dom", "trading") else ""))

    def split(ids, ratios):
        out = f'[workspace.windows.content]\ntype = "split"\naxis = "horizontal"\nratios = {json.dumps(ratios)}\n\n'
        for i in ids:
            out += f'[[workspace.windows.content.children]]\ntype = "leaf"\npanel_id = {i}\n\n'
        return out

    out = '[workspace]\nname = "main"\nactive_window = 0\n\n'
    out += '[[workspace.windows]]\nid = 1\nname = "main"\nsymbol = ""\nkind = "main"\n\n'
    out += "[workspace.windows.geom]\nx = 0\ny = 0\nwidth = 1240\nheight = 760\nmaximized = false\n\n"
    out += panel(1, "dom", "BTCUSDT") + panel(2, "trading", "BTCUSDT") + panel(3, "notes", "")
    out += split([1, 2, 3], [0.3, 0.35, 0.35])
    out += '[[workspace.windows]]\nid = 2\nname = "Группа"\nsymbol = ""\nkind = "child"\n\n'
    out += "[workspace.windows.geom]\nx = 700\ny = 120\nwidth = 560\nheight = 520\nmaximized = false\n\n"
    out += panel(4, "trading", "BTCUSDT") + panel(5, "dom", "BTCUSDT")
    out += split([4, 5], [0.5, 0.5])
    return out


def own_clipboard(j, text, name):
    """Another program takes the X clipboard with `text` (a large one goes in parts)."""
    path = os.path.join(j.out, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    exe = os.path.join(j.build, "tests", "x_clipboard_owner")
    if not os.path.exists(exe):
        raise Fail("the clipboard owner x_clipboard_owner is not built")
    p = j.spawn("clipboard", [exe, path, "--seconds", "60"], stdout=subprocess.PIPE, env=j.env)
    line = p.stdout.readline().decode().strip()
    if line != "ready":
        raise Fail(f"the clipboard owner did not take the clipboard: {line!r}")
    return p


def sent(j):
    return len(j.log_matches(SENT))


def journey(j):
    with j.step("a DOM, a trading panel and notes on the demo account; a child window \"Группа\" with a trading panel"):
        j.start_xvfb()
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures(), demo_entry(DEMO)], active=1), typing_workspace())
        j.start_korvid()
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the BTCUSDT book on the ladder")
        j.wait_surface(GROUP, STEP, "the child window \"Группа\"")
        trading = pane_of(j, "Трейдер", "KORVID")
        j.screenshot("start")

    with j.step("a rename of \"Группа\" typed \"ws \" changes its name and sends nothing"):
        before = sent(j)
        j.click((24, 14), surface=GROUP, twice=True)
        j.type("ws ")
        j.key("Return")
        j.wait_surface("KORVID — Группаws", STEP, "the window's title after the rename")
        if j.surface(CONFIRM) or sent(j) != before:
            raise Fail("the letters typed into the rename editor reached the order hotkeys")

    with j.step("\"1e20\" typed into the volume is refused: the field says why and no order reads it"):
        volume = trading_control(j, trading, "Поле «Объём»")
        j.click(volume)
        j.type("1e20")
        j.wait(lambda: [s for s in status_of(j, trading) if "не принято" in s], STEP, "the refusal on the panel")
        j.screenshot("refused", surface="KORVID")
        j.key("Escape")
        j.click(trading_control(j, trading, "▲ Маркет"))
        j.wait(lambda: [s for s in status_of(j, trading) if "введено с ошибкой" in s], STEP,
               "the market button refusing the marked volume")
        if j.surface(CONFIRM):
            raise Fail("an order form opened on a refused volume")

    with j.step("select-all then type: the volume is what was typed"):
        j.click(volume)
        j.key("ctrl+a")
        j.type("0.01")
        j.key("Return")
        j.click(trading_control(j, trading, "▲ Маркет"))
        j.wait_surface(CONFIRM, STEP, "the order form")
        j.wait(lambda: [n for n in j.nodes(CONFIRM) if re.search(r"Объём: 0[.,]010?(\n|$)", n.label)], STEP,
               "the form's title with the typed volume 0.01")
        j.screenshot("form-typed-volume", surface=CONFIRM)
        j.key("Escape")
        j.wait_surface_gone(CONFIRM, STEP, "the form closing on Escape")

    with j.step("a press elsewhere ends the typing and gives the keys back: \"W\" asks for the typed volume"):
        j.click(volume)
        j.type("3")
        money = [n for n in j.nodes(trading.surface) if inside(n, trading) and "счёт" in n.label.lower()]
        if not money:
            raise Fail("the trading panel shows no money line to press beside the fields")
        j.click(money[0])  # a line of text, no control
        j.key("w")
        j.wait_surface(CONFIRM, STEP, "the form \"W\" opens once the field let the keyboard go")
        j.wait(lambda: [n for n in j.nodes(CONFIRM) if re.search(r"Объём: 3([.,]0+)?(\n|$)", n.label)], STEP,
               "the form with the volume typed before the press elsewhere")
        j.key("Escape")
        j.wait_surface_gone(CONFIRM, STEP, "the form closing on Escape")

    with j.step("an empty paste into the volume \"3\" says so and changes nothing: \"▲ Маркет\" asks for 3"):
        empty = own_clipboard(j, "", "empty-clipboard.txt")
        j.click(volume)
        j.key("ctrl+v")
        j.wait(lambda: [s for s in status_of(j, trading) if "Нечего вставить" in s], STEP,
               "the empty paste's notice on the panel")
        j.key("Escape")
        empty.terminate()
        j.click(trading_control(j, trading, "▲ Маркет"))
        j.wait_surface(CONFIRM, STEP, "the order form: the volume was not marked by the empty paste")
        j.wait(lambda: [n for n in j.nodes(CONFIRM) if re.search(r"Объём: 3([.,]0+)?(\n|$)", n.label)], STEP,
               "the form with the volume shown before the empty paste")
        j.key("Escape")
        j.wait_surface_gone(CONFIRM, STEP, "the form closing on Escape")

    with j.step("protection percentages typed into the trading panel's settings are stored as typed"):
        open_panel_settings(j, "Трейдер", SETTINGS_TRADING)
        for label, typed in (("Тейк-профит, %", "0.15"), ("Безубыток, %", "0.05"), ("Трейлинг, %", "0.05")):
            j.click(settings_row_in_view(j, label, SETTINGS_TRADING))
            j.type(typed)
            j.key("Return")
            j.wait(lambda: [n for n in j.find(label + ": вернуть", surface=SETTINGS_TRADING)], STEP,
                   f"\"{label}\" marked changed after {typed}")
        j.screenshot("protection-typed", surface=SETTINGS_TRADING)
        j.click(j.wait_node("Закрыть", surface=SETTINGS_TRADING, timeout=STEP))
        j.wait_surface_gone(SETTINGS_TRADING, STEP, "the settings window closing")
        text = j.wait(lambda: (lambda t: t if "tp_pct = 0.15" in t else None)(panel_toml(j, "tp_pct")), STEP,
                      "tp_pct = 0.15 in the trading panel's file")
        for line in ("breakeven_pct = 0.05", "trailing_pct = 0.05"):
            if line not in text:
                raise Fail(f"{line} is not in the trading panel's file:\n{text}")

    with j.step("a key pair pasted from another program into a new Binance connection's form, a line break inside the secret"):
        j.click(title_button(j, "Connect"))
        j.wait_surface(CONNECTIONS, STEP, "the connections window")
        j.click(j.wait_node("Добавить подключение", surface=CONNECTIONS, timeout=STEP))
        j.click(j.wait_node("Binance — фьючерсы USDT-M", timeout=STEP, what="the Binance futures choice"))
        ok = j.wait_node("ОК", surface=CONNECTIONS, timeout=STEP, what="the new entry's form")
        # The form's fields are drawn where the form lays them out: the rows "API-ключ" and "Секрет API"
        # 116 and 146 px below the form's top, their inputs 128 px from its left.
        form = j.wait_node("KORVID — Подключения — форма", surface=CONNECTIONS, timeout=STEP,
                           what="the new connection's form")
        fx, fy = form.bounds[0], form.bounds[1]
        key_field = (fx + 128 + 60, fy + 116 + 15)
        secret_field = (fx + 128 + 60, fy + 146 + 15)
        key, secret = "PaStEdKeY0123456789abcdef", "PaStEdSeCrEt9876543210fedcba"
        pastes = len(j.log_matches(r"connections: paste into the form taken"))
        owner = own_clipboard(j, key + "\n", "key.txt")
        j.click(key_field, surface=CONNECTIONS)
        j.key("ctrl+v")
        j.wait(lambda: len(j.log_matches(r"connections: paste into the form taken")) > pastes, STEP, "the key pasted")
        j.stop(owner)
        # A line break inside the copied secret: the form takes the secret without it.
        owner = own_clipboard(j, secret[:14] + "\r\n" + secret[14:], "secret.txt")
        j.click(secret_field, surface=CONNECTIONS)
        j.key("ctrl+v")
        j.wait(lambda: len(j.log_matches(r"connections: paste into the form taken")) > pastes + 1, STEP,
               "the secret pasted")
        j.stop(owner)
        j.settled_screenshot("pasted-keys", surface=CONNECTIONS)
        # "ОК" saves only a form whose key and secret are both there.
        j.click(ok)
        j.wait_log(r"connections: saved new row \(Binance", STEP, "the new connection with its pasted key pair saved")
        with open(os.path.join(j.base, "config", "connections.toml"), encoding="utf-8") as f:
            stored = f.read()
        if key in stored or secret in stored:
            raise Fail("the pasted key pair is in connections.toml in the clear")
        j.click(j.wait_node("Закрыть", surface=CONNECTIONS, timeout=STEP))
        j.wait_surface_gone(CONNECTIONS, STEP, "the connections window closing")

    with j.step("a 1 MB paste from another program into a notes page fills the page; the notice says how much was left out"):
        notes = pane_of(j, "Заметки", "KORVID")
        x0, y0, x1, y1 = notes.bounds
        owner = own_clipboard(j, "x" * (1 << 20), "big.txt")
        j.click(((x0 + x1) / 2, y1 - 30), surface="KORVID")
        j.key("ctrl+v")
        j.wait_log(r"notice: Вставка сокращена", STEP, "the notice of the 1 MB paste cut to the page's room")
        j.wait_node("Не поместилось символов: 948576 из 1048576 (предел страницы 100000 символов)", surface="KORVID",
                    timeout=STEP, what="the notice's count of what was left out")
        j.wait(lambda: any(n.label.startswith("xxxxxxxx") for n in j.nodes("KORVID")) or None, STEP,
               "the page's first 100 000 characters shown")
        j.screenshot("big-paste-cut", surface="KORVID")
        j.stop(owner)
        j.key("ctrl+z")  # the page empty again for the next paste
        j.wait(lambda: not any(n.label.startswith("xxxxxxxx") for n in j.nodes("KORVID")) or None, STEP,
               "the cut paste undone")
        whole = "".join(f"строка {i:05d} цена 101.5\n" for i in range(3000))  # 72 000 characters, 93 kB: sent in parts
        owner = own_clipboard(j, whole, "whole.txt")
        j.key("ctrl+v")
        j.wait(lambda: any(n.label.startswith("строка 02999") for n in j.nodes("KORVID")) or None, STEP,
               "the pasted page's last line shown")
        j.stop(owner)
        # Another program's CR LF lines with a tab and a control character: the page takes the lines only.
        owner = own_clipboard(j, "crlf первая\r\n\tвторая\x01 строка\r\n", "crlf.txt")
        j.key("ctrl+v")
        j.wait_node("вторая строка", surface="KORVID", timeout=STEP, what="the CR LF paste's second line, cleaned")
        j.screenshot("crlf-paste", surface="KORVID")
        j.stop(owner)

    with j.step("the 72 000 characters pasted are in the notebook file whole"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        files = glob.glob(os.path.join(j.base, "config", "notes", "panel-*.notebook.toml"))
        text = ""
        for p in files:
            with open(p, encoding="utf-8") as f:
                text += f.read()
        for probe in ("строка 00000 цена 101.5", "строка 02999 цена 101.5", "crlf первая\nвторая строка\n"):
            if probe not in text:
                raise Fail(f"the pasted text is not whole in the notebook file: {probe!r} missing")
        if "\\r" in text or "\\t" in text or "\\u0001" in text:
            raise Fail("the notebook file keeps a carriage return, tab or control character of the paste")
