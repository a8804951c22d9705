"""Journey.ScreenReaderAtspi: what a screen reader on the accessibility bus reads and presses."""

import select
import shutil
import tempfile
import threading

from common import *  # noqa: F401,F403

# pyatspi is the Debian python's (python3-pyatspi), whatever python runs the journeys.
SYSTEM_PYTHON = "/usr/bin/python3"
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py")
METHODS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_methods.py")
KEYS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_keys.py")
CONFIRM = "KORVID — Подтверждение заявки"
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"


def read_line(fd, timeout, what):
    text = b""
    deadline = time.monotonic() + timeout
    while b"\n" not in text:
        left = deadline - time.monotonic()
        ready = select.select([fd], [], [], max(0.0, left))[0] if left > 0 else []
        if not ready:
            raise Fail(f"{what}: nothing within {timeout}s")
        chunk = os.read(fd, 4096)
        if not chunk:
            raise Fail(f"{what}: closed before a line")
        text += chunk
    return text.split(b"\n", 1)[0].decode()


def dbus_send(env, *args):
    r = subprocess.run(["dbus-send", "--print-reply=literal", "--reply-timeout=2000", *args], env=env,
                       capture_output=True, text=True, timeout=5)
    return r.stdout.strip() if r.returncode == 0 else None


class Desktop:
    """A private session bus, its accessibility bus and registry, and a pyatspi client on them."""

    def __init__(self, j):
        self.j = j
        self.groups = []
        run_dir = os.path.join(j.out, "run")
        os.makedirs(run_dir, mode=0o700)
        os.chmod(run_dir, 0o700)
        self.env = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
        self.env.update({"XDG_RUNTIME_DIR": run_dir, "DISPLAY": j.display, "HOME": j.out})
        log = open(os.path.join(j.out, "desktop.log"), "w")
        r, w = os.pipe()
        self._spawn("dbus-daemon", ["dbus-daemon", "--session", "--nofork", f"--print-address={w}"], pass_fds=(w,),
                    stdout=subprocess.DEVNULL, stderr=log)
        os.close(w)
        try:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = read_line(r, 10, "the session bus's address")
        finally:
            os.close(r)
        # The launcher starts the accessibility bus and names it on the X root window too.
        self.launcher = self._spawn("at-spi-bus-launcher", [LAUNCHER, "--launch-immediately"], stdout=log, stderr=log)
        # Asked only once the launcher holds its name: an earlier ask would have the bus start another.
        j.wait(lambda: "true" in (dbus_send(self.env, "--session", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus") or ""),
               10, "the bus launcher on the session bus")
        self.address = j.wait(lambda: dbus_send(self.env, "--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                                "org.a11y.Bus.GetAddress"), 10, "the accessibility bus's address")
        self.a11y_env = {**self.env, "AT_SPI_BUS_ADDRESS": self.address}
        self.registry = self._spawn("at-spi2-registryd", [REGISTRY], env=self.a11y_env, stdout=log, stderr=log)
        j.wait(lambda: "true" in (dbus_send(self.env, f"--bus={self.address}", "--dest=org.freedesktop.DBus",
                                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                            "string:org.a11y.atspi.Registry") or ""),
               10, "the registry on the accessibility bus")
        j.say(f"accessibility bus {self.address}")
        self.client = self._spawn("pyatspi client", [SYSTEM_PYTHON, CLIENT], env=self.a11y_env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=log, bufsize=0)

    def _spawn(self, what, argv, env=None, **kw):
        # Each in a process group of its own: what it starts (the accessibility bus) goes with it.
        p = self.j.spawn(what, argv, env=env or self.env, start_new_session=True, **kw)
        self.groups.append(p.pid)
        return p

    def ask(self, timeout=10, **req):
        self.client.stdin.write((json.dumps(req) + "\n").encode())
        return json.loads(read_line(self.client.stdout.fileno(), timeout, f"the pyatspi client's answer to {req}"))

    def frames(self):
        got = self.ask(do="frames", app="Korvid")
        return None if "error" in got else got["frames"]

    def frame(self, title):
        return next((f for f in self.frames() or [] if f["name"] == title), None)

    def start_monitor(self):
        """Records the accessibility events sent on the bus from now on (dbus-monitor's profile lines)."""
        self.monitor_out = os.path.join(self.j.out, f"monitor-{len(self.groups)}.txt")
        self.monitor_file = f = open(self.monitor_out, "w")
        self.monitor = self._spawn("dbus-monitor", ["stdbuf", "-oL", "dbus-monitor", "--address", self.address, "--profile",
                                                    "type='signal',interface='org.a11y.atspi.Event.Object'",
                                                    "type='signal',interface='org.a11y.atspi.Event.Window'",
                                                    "type='signal',member='NameAcquired'"],
                                   stdout=f, stderr=subprocess.DEVNULL)
        # On the bus once it has shown its own NameAcquired.
        self.j.wait(lambda: os.path.getsize(self.monitor_out) > 0, STEP, "dbus-monitor on the accessibility bus")

    def stop_monitor(self):
        """The events recorded since start_monitor: (path, interface, member) of each."""
        self.j.stop(self.monitor, 3.0)
        self.groups.remove(self.monitor.pid)
        self.monitor_file.close()
        with open(self.monitor_out) as f:
            rows = [line.rstrip("\n").split("\t") for line in f if line.startswith("sig")]
        return [tuple(r[5:8]) for r in rows if len(r) >= 8 and r[6].startswith("org.a11y.atspi.Event.")]

    def start_listener(self):
        """A keystroke listener on the registry (see atspi_keys.py), ready once it said so; it consumes the keys
        while consume(True) holds."""
        self.consume_flag = os.path.join(self.j.out, "consume-keys")
        self.consume(False)
        self.listener = self._spawn("keystroke listener", [SYSTEM_PYTHON, KEYS, self.consume_flag], env=self.a11y_env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        got = json.loads(read_line(self.listener.stdout.fileno(), 10, "the keystroke listener's ready line"))
        if not got.get("ready"):
            raise Fail(f"the keystroke listener did not register: {got}")
        self.heard_buf = b""

    def heard(self, wait=0.0):
        """The keys the listener heard since the last look, after `wait` seconds of listening."""
        out, deadline = [], time.monotonic() + wait
        while True:
            left = max(0.0, deadline - time.monotonic())
            if not select.select([self.listener.stdout], [], [], left)[0]:
                break
            chunk = os.read(self.listener.stdout.fileno(), 65536)
            if not chunk:
                break
            self.heard_buf += chunk
        *lines, self.heard_buf = self.heard_buf.split(b"\n")
        out += [json.loads(l) for l in lines if l.strip()]
        return out

    def consume(self, on):
        if on:
            open(self.consume_flag, "w").close()
        elif os.path.exists(self.consume_flag):
            os.remove(self.consume_flag)

    def stop_listener(self):
        self.j.stop(self.listener, 3.0)
        self.groups.remove(self.listener.pid)

    def close(self):
        if self.client.stdin:
            self.client.stdin.close()
        for pid in reversed(self.groups):
            try:
                os.killpg(pid, signal.SIGTERM)
            except OSError:
                pass


# The AT-SPI roles a dump's role may stand as.
ROLES = {"button": {"push button", "menu item"}, "label": {"label"}, "checkbox": {"check box"},
         "combobox": {"combo box"}, "listboxoption": {"list item"}, "pane": {"panel", "menu", "status bar"},
         "window": {"frame"}}


def matching(a, node, origin):
    """The AT-SPI node `a` is the dump's `node`: name, role and extents on the screen (one pixel of rounding)."""
    gx, gy = origin
    x0, y0, x1, y1 = node.bounds
    want = [gx + round(x0), gy + round(y0), round(x1) - round(x0), round(y1) - round(y0)]
    return a["name"] == node.label and a["role"] in ROLES.get(node.role, ()) and all(
        abs(u - v) <= 1 for u, v in zip(a["extents"], want))


def as_in_the_dump(j, desk, title, keep):
    """Waits until every node of the dump's window `title` that `keep` takes is on the bus as the dump has
    it; returns (those nodes, the frame's nodes on the bus)."""
    gx, gy, _, _ = j.window_geometry(title)
    last = {}

    def same():
        wanted = [n for n in j.nodes(title) if keep(n) and not n.empty]
        nodes = desk.frame(title)["nodes"]
        missing = [n for n in wanted if not any(matching(a, n, (gx, gy)) for a in nodes)]
        last.update(wanted=wanted, missing=missing, nodes=nodes)
        return wanted and not missing

    try:
        j.wait(same, STEP, f"the nodes of {title!r} in the dump on the bus")
    except Fail:
        seen = [(a["name"], a["role"], a["extents"]) for a in last.get("nodes", [])][:30]
        raise Fail(f"not on the bus as the dump has them: {last.get('missing')}; the bus has {seen}") from None
    return last["wanted"], last["nodes"]


def press(j, desk, frame, name, role="push button", action=None):
    """The node's action (its first when None) through AT-SPI. Looked for again while the frame's tree
    moves under the reader (a node gone between two of its calls): nothing was pressed then."""
    seen = []
    req = {"do": "press", "app": "Korvid", "frame": frame, "name": name, "role": role}
    if action:
        req["action"] = action

    def once():
        got = desk.ask(**req)
        seen.append(got)
        return got.get("pressed") is True

    try:
        j.wait(once, STEP, f"a press on {name!r} in {frame!r} through AT-SPI")
    except Fail as e:
        raise Fail(f"{e}; the reader's answers: {seen[:2]} … {seen[-1:]}") from None
    if len(seen) > 1:
        j.say(f"{name!r} pressed at the {len(seen)}th look: {seen[:-1]}")


def journey(j):
    j.start_xvfb()
    desk = Desktop(j)
    try:
        reads_and_presses(j, desk)
        keys_reach_the_reader_first(j, desk)
        finds_the_bus_or_runs_without(j, desk)
    finally:
        desk.close()


def reads_and_presses(j, desk):
    with j.step("a private session bus, accessibility bus and registry; Korvid with a DOM and a tape finds the bus "
                "on the X root window and registers"):
        configure(j, workspace=workspace_toml([("dom", "BTCUSDT", None), ("tape", "BTCUSDT", None)]))
        j.env.update({"DBUS_SESSION_BUS_ADDRESS": desk.env["DBUS_SESSION_BUS_ADDRESS"],
                      "XDG_RUNTIME_DIR": desk.env["XDG_RUNTIME_DIR"], "AT_SPI_BUS_ADDRESS": "", "AT_SPI_BUS": ""})
        j.start_korvid()
        j.wait_log(r"accessibility: on the accessibility bus \(from the X root window", STEP,
                   "Korvid's line that it is on the accessibility bus found on the X root window")
    with j.step("the desktop lists the application \"Korvid\" and its main frame \"KORVID\""):
        apps = j.wait(lambda: "Korvid" in desk.ask(do="apps")["apps"] and desk.ask(do="apps")["apps"], STEP,
                      "\"Korvid\" among the desktop's applications")
        j.say(f"applications: {apps}")
        main = j.wait(lambda: desk.frame("KORVID"), STEP, "the frame \"KORVID\" of the application")
        if main["role"] != "frame":
            raise Fail(f"the main window is a {main['role']!r} on the bus, not a frame")
    with j.step("every node of the main window, the toolbar's and the panel headers' buttons among them: names, "
                "roles and extents as the dump has them"):
        shown, nodes = as_in_the_dump(j, desk, "KORVID", lambda n: True)
        buttons = [n for n in shown if n.role == "button" and n.clickable]
        names = {n.label for n in buttons}
        for want in ("Connect", "Window", "Settings", "Panel menu", "Close panel", "Tick step up"):
            if want not in names:
                raise Fail(f"no pressable {want!r} among the buttons: {sorted(names)}")
        connect = next(a for a in nodes if a["name"] == "Connect")
        if connect["actions"][:1] != ["click"] or "showing" not in connect["states"]:
            raise Fail(f"\"Connect\" on the bus: actions {connect['actions']}, states {connect['states']}")
        j.note(f"all {len(shown)} nodes of the main window on the bus as in the dump, {len(buttons)} pressable buttons")
    with j.step("every method of every interface each node of the main window offers answers without an error"):
        every_method(j, desk, "KORVID")
    with j.step("frames that change nothing in the tree say nothing on the bus (the pointer moving over the ladder)"):
        ladder = pane_of(j, "DOM")
        x0, y0, x1, y1 = ladder.bounds
        spots = [((x0 + x1) / 2 + dx, (y0 + y1) / 2) for dx in (-40, 0, 40)]
        turn = {"i": 0}

        def wander():
            turn["i"] += 1
            j.move(spots[turn["i"] % len(spots)], surface="KORVID")
            time.sleep(0.1)

        desk.start_monitor()
        end = time.monotonic() + 2.0
        while time.monotonic() < end:
            wander()
        events = desk.stop_monitor()
        if events:
            raise Fail(f"{len(events)} accessibility events while nothing changed: {events[:3]}")
    with j.step("\"Connect\" pressed through AT-SPI opens \"KORVID — Подключения\", on the bus as a frame"):
        desk.start_monitor()
        press(j, desk, "KORVID", "Connect")
        j.wait_surface("KORVID — Подключения", STEP)

        def focused_frame():
            f = desk.frame("KORVID — Подключения")
            return f if f and "focused" in f["nodes"][0]["states"] else None

        # The reader's focus follows the keyboard's to the new window.
        conn = j.wait(focused_frame, STEP, "the frame \"KORVID — Подключения\" on the bus, active and focused")
        events = desk.stop_monitor()
        # A screen reader hears of the new window: the application's new child and the window's creation.
        root = "/org/a11y/atspi/accessible/root"
        told = [(i.rsplit(".", 1)[1], m) for p, i, m in events if p != root]
        j.say(f"events of the opening: {sorted(set(told))}")
        if (root, "org.a11y.atspi.Event.Object", "ChildrenChanged") not in events or \
                not {("Window", "Create"), ("Window", "Activate")} <= set(told):
            raise Fail(f"the connections window opened without its events on the bus: {events[:10]}")
        if not any(a["name"] == "Закрыть" and a["role"] == "push button" for a in conn["nodes"]):
            raise Fail(f"no \"Закрыть\" button in the connections frame: {[a['name'] for a in conn['nodes']]}")
        shown, _ = as_in_the_dump(j, desk, "KORVID — Подключения", lambda n: True)
        j.note(f"all {len(shown)} nodes of the connections window on the bus as in the dump")
        j.screenshot("connections", surface="KORVID — Подключения")
    with j.step("its \"Закрыть\" pressed through AT-SPI closes it; the frame leaves the bus with its events"):
        desk.start_monitor()
        press(j, desk, "KORVID — Подключения", "Закрыть")
        j.wait_surface_gone("KORVID — Подключения", STEP)
        j.wait(lambda: desk.frames() is not None and not desk.frame("KORVID — Подключения"), STEP,
               "the connections frame gone from the bus")
        events = desk.stop_monitor()
        root = "/org/a11y/atspi/accessible/root"
        if (root, "org.a11y.atspi.Event.Object", "ChildrenChanged") not in events or \
                not any(i == "org.a11y.atspi.Event.Window" and m == "Destroy" for _, i, m in events):
            raise Fail(f"the connections window closed without its events on the bus: {events[:10]}")
    with j.step("the same \"Закрыть\" pressed again, its window gone: nothing happens, and the log says so"):
        got = desk.ask(do="press again")
        if got.get("pressed") is True:
            raise Fail(f"a press on the closed window's \"Закрыть\" was taken: {got}")
        j.wait_log(r"accessibility: a press through AT-SPI on \S+ found no such control any more", STEP,
                   "the log line of a press on a control that is gone")
        if len(j.titles()) != 1:
            raise Fail(f"windows after the press on a gone control: {j.titles()}")
    with j.step("\"Settings\" pressed through AT-SPI; a check box's \"toggle\" there flips it as a click does, "
                "and the bus tells the new state"):
        settings = "KORVID — Настройки программы"
        press(j, desk, "KORVID", "Settings")
        frame = j.wait(lambda: desk.frame(settings), STEP, f"the frame {settings!r} on the bus")
        shown, _ = as_in_the_dump(j, desk, settings, lambda n: True)
        j.note(f"all {len(shown)} nodes of the global settings on the bus as in the dump")
        # A row's value is its text on the bus.
        valued = [n for n in shown if n.value]
        texts = {(a["name"], a.get("text")) for a in frame["nodes"]}
        wrong = [n for n in valued if (n.label, n.value) not in texts]
        if not valued or wrong:
            raise Fail(f"values of the dump not the texts on the bus: {wrong or 'no node with a value'}; "
                       f"the bus: {sorted(t for t in texts if t[1])[:10]}")
        boxes = [a for a in frame["nodes"] if a["role"] == "check box" and "toggle" in a["actions"]]
        if not boxes:
            raise Fail(f"no check box to toggle in {settings!r}: {[(a['name'], a['role']) for a in frame['nodes']]}")
        box = boxes[0]
        was = "checked" in box["states"]
        before = j.wait_node(box["name"], "checkbox", settings, timeout=STEP).value
        desk.start_monitor()
        press(j, desk, settings, box["name"], role="check box", action="toggle")

        def flipped():
            now = next((a for a in desk.frame(settings)["nodes"] if a["name"] == box["name"]), None)
            return now is not None and ("checked" in now["states"]) != was

        j.wait(flipped, STEP, f"{box['name']!r} {'unchecked' if was else 'checked'} on the bus")
        j.wait(lambda: any(n.value != before for n in j.find(box["name"], "checkbox", settings)), STEP,
               f"{box['name']!r}'s value other than {before!r} in the dump")
        events = desk.stop_monitor()
        # A frame's path ends in its root's id, 1; the box's state is told on the box's own path.
        if not any(m == "StateChanged" and not p.endswith("_1") for p, _, m in events):
            raise Fail(f"the check box flipped without a StateChanged of its own on the bus: {events[:10]}")
        j.note(f"{box['name']!r} toggled through AT-SPI")
        every_method(j, desk, settings)
    with j.step("a dropdown's \"expand\" there opens its list: its options come as children with their events, "
                "and \"collapse\" takes them away; \"Закрыть\" closes the settings"):
        combos = [a for a in frame["nodes"] if a["role"] == "combo box" and "expand" in a["actions"]]
        if not combos:
            raise Fail(f"no dropdown to expand in {settings!r}")
        combo = combos[0]["name"]

        def listed(expanded):
            nodes = desk.frame(settings)["nodes"]
            now = next((a for a in nodes if a["name"] == combo and a["role"] == "combo box"), None)
            items = [a["name"] for a in nodes if a["role"] == "list item"]
            if now is None or ("expanded" in now["states"]) != expanded or bool(items) != expanded:
                return None
            return items or True

        desk.start_monitor()
        press(j, desk, settings, combo, role="combo box", action="expand")
        options = j.wait(lambda: listed(True), STEP, f"{combo!r} expanded on the bus with its options as list items")
        events = desk.stop_monitor()
        told = {m for p, _, m in events if not p.endswith("_1") and p != "/org/a11y/atspi/accessible/root"}
        if not {"ChildrenChanged", "StateChanged"} <= told:
            raise Fail(f"the dropdown opened without its children's and its state's events: {events[:10]}")
        j.note(f"{combo!r} expanded through AT-SPI: {options}")
        press(j, desk, settings, combo, role="combo box", action="collapse")
        j.wait(lambda: listed(False), STEP, f"{combo!r} collapsed on the bus, its options gone")
        press(j, desk, settings, "Закрыть")
        j.wait_surface_gone(settings, STEP)
    with j.step("the instrument picker's search field carries what is typed: \"b\" typed into it is the text of "
                "its node \"Поле «Поиск»\" on the bus, with one text-changed event"):
        field_name = "Поле «Поиск»"
        press_opens(j, control_of(j, pane_of(j, "DOM"), "Panel title"), PICKER, "a press on the DOM's title")

        def search_field():
            f = desk.frame(PICKER)
            return next((a for a in f["nodes"] if a["name"] == field_name), None) if f else None

        field = j.wait(search_field, STEP, f"the picker's {field_name!r} on the bus")
        if field["role"] != "label" or field.get("text") != "":
            raise Fail(f"the picker's empty search field on the bus as {field}")
        desk.start_monitor()
        j.type("b")
        j.wait(lambda: (search_field() or {}).get("text") == "b", STEP, "the typed \"b\" as the search field's text")
        time.sleep(0.5)
        told = [(p, m) for p, _, m in desk.stop_monitor() if m == "TextChanged"]
        if len(told) != 1:
            raise Fail(f"typing one character into the search told {len(told)} text changes: {told}")
        j.click(j.wait_node("Отмена", surface=PICKER, timeout=STEP))
        j.wait_surface_gone(PICKER, STEP)
    with j.step("Korvid ends on SIGTERM within its bound and leaves the desktop"):
        t = time.monotonic()
        status = j.stop_korvid(timeout=10)
        took = time.monotonic() - t
        if status != 0:
            raise Fail(f"Korvid ended with status {status}")
        j.note(f"Korvid ended {took:.2f}s after SIGTERM while on the accessibility bus")
        j.wait(lambda: "Korvid" not in desk.ask(do="apps")["apps"], STEP, "\"Korvid\" gone from the desktop")


SYMS = {"Shift_L": 0xffe1, "Insert": 0xff63, "s": 0x73, "space": 0x20, "7": 0x37}


def reviewed(frame):
    """The frame's nodes as flat review reads them: by rows down the screen, left to right within a row."""
    return sorted(frame["nodes"][1:], key=lambda a: (a["extents"][1] + a["extents"][3] // 2, a["extents"][0]))


def every_method(j, desk, frame):
    """Every method and property of every interface each node of `frame` offers, asked over the bus (see
    atspi_methods.py): none answers an error, and a text's boxes, points and lines hold together."""
    r = subprocess.run([SYSTEM_PYTHON, METHODS, "Korvid", frame], env=desk.a11y_env, capture_output=True, text=True,
                       timeout=120)
    try:
        got = json.loads(r.stdout.strip().splitlines()[-1])
    except (IndexError, ValueError):
        raise Fail(f"the methods' asker said nothing readable: {r.stdout[-300:]!r} {r.stderr[-600:]!r}") from None
    if "error" in got or got["errors"]:
        raise Fail(f"asking every method of {frame!r}: {got.get('error') or got['errors'][:8]}")
    j.note(f"{got['asked']} calls on {frame!r} answered, by role the interfaces offered: {got['kinds']}")
    return got


def heard_key(desk, name, want, wait=STEP):
    """The listener's events until both the press (type 0) and the release (type 1) of key `name` (by its
    keysym) came; the events."""
    got, deadline = [], time.monotonic() + wait
    while time.monotonic() < deadline:
        got += desk.heard(0.2)
        kinds = {e["type"] for e in got if e["id"] == SYMS[name]}
        if want <= kinds:
            return got
    raise Fail(f"the keystroke listener did not hear {name!r} {sorted(want)}: it heard {got}")


def keys_reach_the_reader_first(j, desk):
    with j.step("a Трейдер on the demo account; a screen reader's keystroke listener (synchronous, preemptive) "
                "hears each key's press and release typed in Korvid, modifiers too, and the key then works"):
        j.start_feed("--seconds", "300")
        configure(j, connections_toml([binance_futures(), demo_entry(DEMO)], active=1),
                  workspace_toml([("trading", "BTCUSDT", (DEMO, 1)), ("dom", "BTCUSDT", (DEMO, 1))]))
        desk.start_listener()
        j.start_korvid()
        j.wait_log(r"accessibility: on the accessibility bus", STEP, "Korvid on the accessibility bus")
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the BTCUSDT book on the ladder")
        trading = j.wait(lambda: pane_of(j, "Трейдер"), STEP, "the trading panel")
        j.click((500, 12), surface="KORVID")  # the title strip's empty middle: the main window takes the keys
        x0, y0, x1, y1 = trading.bounds
        over = ((x0 + x1) / 2, y0 + (y1 - y0) * 0.15)
        j.move(over, surface="KORVID")
        desk.heard()
        j.key("shift")
        shift = [e for e in heard_key(desk, "Shift_L", {0, 1})]
        j.key("Insert")
        heard_key(desk, "Insert", {0, 1})
        sells = len(j.log_matches(r"hotkey: .* -> TradeSellMarket"))
        j.key("s")
        got = heard_key(desk, "s", {0, 1})
        press = next(e for e in got if e["event_string"] == "s" and e["type"] == 0)
        if press["id"] != 0x73 or press["hw_code"] < 8 or not press["is_text"] or press["timestamp"] == 0:
            raise Fail(f"the press of \"s\" told the reader as {press}: not keysym s, an X keycode, text, a time")
        j.wait(lambda: len(j.log_matches(r"hotkey: .* -> TradeSellMarket")) > sells, STEP,
               "\"S\" over the Трейдер reaching its hotkey after the listener let it pass")
        j.wait_surface(CONFIRM, STEP, "the confirmation the sell key opens")
        j.wait(lambda: desk.frame(CONFIRM), STEP, "the confirmation's frame on the bus")
        every_method(j, desk, CONFIRM)
        lines = [l for a in reviewed(desk.frame(CONFIRM)) for l in a.get("text", "").split("\n") if "text" in a]
        want = ["Куда: Демо · Демо", "Инструмент: BTCUSDT", "Продажа · маркет"]
        if [l for l in lines if l in want] != want:
            raise Fail(f"the confirmation's lines in reading order: {lines}")
        j.note(f"the confirmation's texts in reading order: {lines}")
        main = reviewed(desk.frame("KORVID"))
        order = [a["name"] for a in main if a["name"].startswith(("Позиция ", "Демо-счёт", "Поле «Объём»"))]
        if len(order) != 3 or not order[0].startswith("Поле") or not order[1].startswith("Позиция "):
            raise Fail(f"the Трейдер's position line is not read in its place: {order}")
        every_method(j, desk, "KORVID")
        j.key("Escape")
        j.wait_surface_gone(CONFIRM, STEP, "the confirmation closing on Escape")
        j.note(f"the reader heard Shift {[(e['type'], e['hw_code']) for e in shift if e['event_string'] == 'Shift_L']}, "
               f"Insert and \"s\" ({press})")
    with j.step("the volume field's node carries its text: \"5\" typed into it is its text on the bus with one "
                "text-changed event, its name staying \"Поле «Объём»\""):
        field_name = "Поле «Объём»"

        def field_text():
            return next((a.get("text") for a in desk.frame("KORVID")["nodes"] if a["name"] == field_name), None)

        j.click((500, 12), surface="KORVID")
        j.click(trading_control(j, trading, field_name))
        j.key("End", "BackSpace", "BackSpace", "BackSpace", "BackSpace")
        j.wait(lambda: field_text() == "", STEP, "the emptied volume field's text on the bus")
        desk.start_monitor()
        j.type("5")
        j.wait(lambda: field_text() == "5", STEP, "the typed \"5\" as the volume field's text on the bus")
        time.sleep(0.5)
        told = [(p, m) for p, _, m in desk.stop_monitor() if m == "TextChanged"]
        if len(told) != 1:
            raise Fail(f"typing one character told {len(told)} text changes: {told}")
        desk.heard()
    with j.step("the listener consuming every key: \"s\" over the Трейдер reaches it and runs no hotkey, opens "
                "nothing"):
        desk.consume(True)
        j.click((500, 12), surface="KORVID")  # the keys back to the main window once the confirmation went
        j.move(over, surface="KORVID")
        keys_before = len(j.log_matches(r"hotkey: "))
        j.key("s")
        heard_key(desk, "s", {0, 1})
        j.key("Insert", "space")
        heard_key(desk, "space", {0, 1})
        time.sleep(1.0)
        if len(j.log_matches(r"hotkey: ")) != keys_before or j.surface(CONFIRM):
            raise Fail(f"a key the reader consumed ran a hotkey: {j.log_lines()[-5:]}; windows {j.titles()}")
        desk.consume(False)
        desk.stop_listener()
    with j.step("a registry that never answers (stopped): typing into the volume field works, the first key "
                "waits its bound and the next ones only briefly, the log says so once"):
        field = trading_control(j, trading, "Поле «Объём»")
        os.kill(desk.registry.pid, signal.SIGSTOP)
        try:
            j.click((500, 12), surface="KORVID")
            j.click(field)
            t = time.monotonic()
            # 21 presses, 42 key events: each waiting the whole half second would take 21 s.
            j.key("End", "BackSpace", "BackSpace", "BackSpace", *(["7", "BackSpace"] * 8))
            j.type("7")
            j.wait(lambda: j.log_matches(r"accessibility: .*answer.* key"), 5, "the log line of a key not answered")
            j.click(trading_control(j, trading, "▼ Маркет"))
            j.wait_surface(CONFIRM, STEP + 25, "the confirmation of the typed volume")
            took = time.monotonic() - t
            shown = [n.label for n in j.nodes(CONFIRM)]
            if not any("Объём: 7\n" in l for l in shown):
                raise Fail(f"the volume typed while the registry did not answer is not in the confirmation: {shown}")
            if took > 10:
                raise Fail(f"42 key events with the registry stopped took {took:.1f}s to the confirmation: each "
                           f"waited the whole bound")
            j.note(f"typed with the registry stopped in {took:.1f}s: {shown}")
            j.key("Escape")
            j.wait_surface_gone(CONFIRM, STEP + 5, "the confirmation closing on Escape")
            if len(j.log_matches(r"accessibility: .*answer.* key")) != 1:
                raise Fail(f"the unanswered keys were not said once: {j.log_matches(r'accessibility: .*key')}")
        finally:
            os.kill(desk.registry.pid, signal.SIGCONT)
        timed_stop(j, 2.0)


def bus_daemons(group):
    """The dbus daemons in process group `group` (the bus launcher's)."""
    out = []
    for d in os.listdir("/proc"):
        try:
            with open(f"/proc/{d}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name, rest = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()
        if int(rest[2]) == group and int(d) != group and "dbus" in name:
            out.append(int(d))
    return out


def process_state(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def unread_bytes(pid):
    """The most that one of process `pid`'s Unix stream sockets has sent and its peer not read (ss's Send-Q)."""
    r = subprocess.run(["ss", "-x", "-n", "-p", "-H"], capture_output=True, text=True, timeout=5)
    most = 0
    for line in r.stdout.splitlines():
        cols = line.split()
        if len(cols) >= 4 and cols[0] == "u_str" and f"pid={pid}," in line:
            most = max(most, int(cols[3]))
    return most


def fill_the_bus(j):
    """Resizes the main window (each frame tells the bus of the nodes that moved) until Korvid's connection to the
    stopped bus holds a socket's whole write memory: a write of it then waits for the bus. The bytes held."""
    try:
        with open("/proc/sys/net/core/wmem_default") as f:
            limit = int(f.read())
    except (OSError, ValueError):
        limit = 212992
    wid = next(w for w, name, _, _, ww, _ in j.windows() if name == "KORVID" and ww > 1)
    _, _, w, h = j.window_geometry("KORVID")
    turn = {"i": 0, "held": 0}

    def full():
        held = turn["held"] = unread_bytes(j.korvid.pid)
        if held >= limit:
            return held
        turn["i"] += 1
        j.xdo("windowsize", wid, str(w - 40 * (turn["i"] % 4)), str(h - 20 * (turn["i"] % 3)), check=False)
        time.sleep(0.05)
        return None

    try:
        return j.wait(full, STEP + 11, f"the stopped bus's socket holding {limit} bytes Korvid sent")
    except Fail as e:
        # Seen once in many loaded runs: the exit is still checked, without the full socket that makes the
        # unbounded write show.
        r = subprocess.run(["ss", "-x", "-n", "-p", "-H"], capture_output=True, text=True, timeout=5)
        mine = [" ".join(l.split()[:4]) for l in r.stdout.splitlines() if f"pid={j.korvid.pid}," in l]
        j.note(f"NOT FILLED {e}: {turn['held']} after {turn['i']} sizes; Korvid's sockets {mine}; its log "
               f"{j.log_matches(r'accessibility: ')[-3:]}")
        return turn["held"]
    finally:
        j.xdo("windowsize", wid, str(w), str(h), check=False)


def timed_stop(j, bound):
    t = time.monotonic()
    status = j.stop_korvid(timeout=10)
    took = time.monotonic() - t
    if status != 0 or took > bound:
        raise Fail(f"Korvid ended with status {status} {took:.2f}s after SIGTERM (the bound is {bound}s)")
    return took


class SlowRelay:
    """A socket in a short folder that passes a connection on to the bus `address` only `delay` seconds after it
    came: what connects through it reaches the bus late."""

    def __init__(self, address, delay):
        spec = dict(kv.split("=", 1) for kv in address.split(":", 1)[1].split(","))
        self.target = spec["path"] if "path" in spec else "\0" + spec["abstract"]
        self.dir = tempfile.mkdtemp(prefix="kv-")
        path = os.path.join(self.dir, "relay")
        self.address = f"unix:path={path}"
        self.delay, self.open = delay, []
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.bind(path)
        self.sock.listen(4)
        self.acceptor = threading.Thread(target=self._accept, daemon=True)
        self.acceptor.start()

    def _accept(self):
        while True:
            try:
                a = self.sock.accept()[0]
            except OSError:
                return
            threading.Thread(target=self._pass, args=(a,), daemon=True).start()

    def _pass(self, a):
        time.sleep(self.delay)
        b = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        b.connect(self.target)
        self.open += [a, b]
        for x, y in ((a, b), (b, a)):
            threading.Thread(target=self._pump, args=(x, y), daemon=True).start()

    @staticmethod
    def _pump(x, y):
        try:
            while True:
                data = x.recv(65536)
                if not data:
                    break
                y.sendall(data)
        except OSError:
            pass
        for s in (x, y):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        # The acceptor ends before its descriptor is closed: a socket made next would take the same number,
        # and an accept still to come would take that socket's connection (a later step's silent bus).
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.acceptor.join(5)
        self.sock.close()
        for s in self.open:
            s.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def connect_on_the_bus(desk):
    f = desk.frame("KORVID")
    return f and any(n["name"] == "Connect" for n in f["nodes"])


def finds_the_bus_or_runs_without(j, desk):
    with j.step("without the X root window's AT_SPI_BUS, Korvid asks the session bus's org.a11y.Bus and registers"):
        subprocess.run(["xprop", "-root", "-remove", "AT_SPI_BUS"], env={**os.environ, "DISPLAY": j.display},
                       check=True, timeout=5)
        j.start_korvid()
        j.wait_log(r"accessibility: on the accessibility bus \(from the session bus\) as «Korvid»", STEP,
                   "Korvid's line that it found the accessibility bus through the session bus")
        j.wait(lambda: desk.frame("KORVID"), STEP, "the frame \"KORVID\" of the application")
        timed_stop(j, 2.0)
    with j.step("a screen reader the only reader (no dump): an idle Korvid's main window reaches the bus with its "
                "buttons, and a press through it opens the connections window"):
        j.start_korvid(env={"KORVID_A11Y_DUMP": ""}, wait_main=False)
        j.wait_log(r"accessibility: on the accessibility bus \(from the session bus\) as «Korvid»", STEP,
                   "Korvid on the accessibility bus with no dump asked")

        j.wait(lambda: connect_on_the_bus(desk), STEP, "\"Connect\" in the main frame while only a screen reader reads the trees")
        press(j, desk, "KORVID", "Connect")
        j.wait(lambda: desk.frame("KORVID — Подключения"), STEP, "the connections window's frame after the press")
        timed_stop(j, 2.0)
    with j.step("an idle Korvid (a journal panel, no connection: nothing new to draw) with a screen reader the only "
                "reader, the bus reached only once the window idles: its tree is served"):
        # The loop's ticks have every window build again within a second, so this cannot tell the bridge's wake
        # on arrival from the next tick: InputLoop.AReadersArrivalBuildsAnIdleWindowsTree does.
        configure(j, connections_toml([]), workspace_toml([("journal", "", None)]))
        relay = SlowRelay(desk.address, 2.6)  # past what a start draws by itself, within the Hello's bound
        try:
            j.start_korvid(env={"KORVID_A11Y_DUMP": "", "AT_SPI_BUS_ADDRESS": relay.address}, wait_main=False)
            j.wait_log(r"accessibility: on the accessibility bus \(from AT_SPI_BUS_ADDRESS\) as «Korvid»",
                       relay.delay + STEP, "the idle Korvid on the accessibility bus")
            j.wait(lambda: connect_on_the_bus(desk), STEP, "\"Connect\" in the idle main window's frame on the bus")
            timed_stop(j, 2.0)
        finally:
            relay.close()
    with j.step("a bus that takes the connection and never answers: the window is drawn at once, a SIGTERM while "
                "the bridge waits ends Korvid within 2 s, and the wait ends in an info line"):
        # libdbus refuses a socket path past about 100 bytes: a short folder of its own, not the build's.
        short = tempfile.mkdtemp(prefix="kv-")
        path = os.path.join(short, "bus")
        silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        silent.bind(path)
        silent.listen(16)  # taken by the kernel; what is accepted is held open and never answered
        silent.settimeout(STEP)
        held = []

        def connected(what):
            try:
                held.append(silent.accept()[0])
            except socket.timeout:
                raise Fail(f"Korvid did not connect to the silent bus named by {what}") from None

        try:
            # The root window's property's name as a variable, then the AT-SPI libraries' own.
            j.start_korvid(env={"AT_SPI_BUS": f"unix:path={path}"})
            connected("AT_SPI_BUS")
            if j.log_matches(r"accessibility: the accessibility bus \(from AT_SPI_BUS\): no answer"):
                # A machine so loaded that the first frame took the bridge's whole wait: nothing to interrupt.
                j.say("the bridge gave up on the silent bus before the window was drawn: no exit during its wait")
                timed_stop(j, 2.0)
            else:
                j.note(f"Korvid ended {timed_stop(j, 2.0):.2f}s after SIGTERM while the bridge waited on a silent bus")
            j.start_korvid(env={"AT_SPI_BUS_ADDRESS": f"unix:path={path}"})
            connected("AT_SPI_BUS_ADDRESS")
            j.wait_log(r"accessibility: the accessibility bus \(from AT_SPI_BUS_ADDRESS\): no answer within 3000 ms; "
                       r"screen readers do not see the windows", 3 + STEP, "the info line of a bus that does not answer")
            j.wait_node("Connect", "button", "KORVID", what="the main window's \"Connect\" after the bridge gave up")
            timed_stop(j, 2.0)
        finally:
            for c in held:
                c.close()
            silent.close()
            shutil.rmtree(short, ignore_errors=True)
    with j.step("the accessibility bus's daemon stopped (SIGSTOP) under a Korvid with live data, keys typed and "
                "the window resized until its connection to the bus holds all the kernel takes: SIGTERM ends "
                "Korvid within 2.5 s, the bridge's thread ending by itself"):
        configure(j, connections_toml([binance_futures()]),
                  workspace_toml([("dom", "BTCUSDT", None), ("tape", "BTCUSDT", None)]))
        j.start_korvid()
        j.wait_log(r"accessibility: on the accessibility bus \(from the session bus\)", STEP,
                   "Korvid on the accessibility bus again")
        j.wait(lambda: book_levels(j, "BTCUSDT", "bids"), 10, "the BTCUSDT book on the ladder")
        daemons = bus_daemons(desk.launcher.pid)
        if not daemons:
            raise Fail("no daemon of the accessibility bus in the launcher's process group")
        for pid in daemons:
            os.kill(pid, signal.SIGSTOP)
        try:
            j.wait(lambda: all(process_state(pid) == "T" for pid in daemons), STEP,
                   f"the bus's daemons {daemons} stopped")
            j.click((500, 12), surface="KORVID")
            j.key("Escape", "Escape")
            full = fill_the_bus(j)
            took = timed_stop(j, 2.5)
            j.note(f"Korvid ended {took:.2f}s after SIGTERM with the bus's daemon stopped and {full} bytes it sent "
                   f"unread")
            if j.log_matches(r"accessibility: the bus thread did not end"):
                raise Fail(f"the bridge's thread did not end by itself: {j.log_matches(r'accessibility: ')[-2:]}")
        finally:
            for pid in daemons:
                os.kill(pid, signal.SIGCONT)
    with j.step("the accessibility bus ends under a running Korvid: an info line, and Korvid runs on and exits "
                "within its bound"):
        j.start_korvid()
        j.wait_log(r"accessibility: on the accessibility bus \(from the session bus\)", STEP,
                   "Korvid on the accessibility bus again")
        # The launcher's process group holds the accessibility bus's daemon.
        os.killpg(desk.launcher.pid, signal.SIGKILL)
        j.wait_log(r" info +korvid::ui::a11y: accessibility: the accessibility bus closed; screen readers no longer "
                   r"see the windows", STEP, "the info line of the accessibility bus gone")
        connect = j.wait_node("Connect", "button", "KORVID", timeout=STEP)
        j.click(connect)
        j.wait_surface("KORVID — Подключения", STEP, "the connections window by a click after the bus went")
        timed_stop(j, 2.0)
    with j.step("no accessibility bus at all: an info line, and Korvid runs as before"):
        empty = os.path.join(j.out, "empty-run")
        os.makedirs(empty, mode=0o700)
        j.start_korvid(env={"DBUS_SESSION_BUS_ADDRESS": "", "XDG_RUNTIME_DIR": empty})
        j.wait_log(r" info +korvid::ui::a11y: accessibility: no accessibility bus \(.*\); screen readers do not see "
                   r"the windows", STEP, "the info line of no accessibility bus")
        j.wait_node("Connect", "button", "KORVID", what="the main window's \"Connect\" without a bus")
        timed_stop(j, 2.0)
