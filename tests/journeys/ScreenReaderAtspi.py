"""Journey.ScreenReaderAtspi: what a screen reader on the accessibility bus reads and presses."""

import select

from common import *  # noqa: F401,F403

# pyatspi is the Debian python's (python3-pyatspi), whatever python runs the journeys.
SYSTEM_PYTHON = "/usr/bin/python3"
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py")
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
        self._spawn("at-spi-bus-launcher", [LAUNCHER, "--launch-immediately"], stdout=log, stderr=log)
        # Asked only once the launcher holds its name: an earlier ask would have the bus start another.
        j.wait(lambda: "true" in (dbus_send(self.env, "--session", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus") or ""),
               10, "the bus launcher on the session bus")
        self.address = j.wait(lambda: dbus_send(self.env, "--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                                "org.a11y.Bus.GetAddress"), 10, "the accessibility bus's address")
        self.a11y_env = {**self.env, "AT_SPI_BUS_ADDRESS": self.address}
        self._spawn("at-spi2-registryd", [REGISTRY], env=self.a11y_env, stdout=log, stderr=log)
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

    def close(self):
        if self.client.stdin:
            self.client.stdin.close()
        for pid in reversed(self.groups):
            try:
                os.killpg(pid, signal.SIGTERM)
            except OSError:
                pass


def matching(a, node, origin):
    """The AT-SPI node `a` is the dump's `node`: name, role and extents on the screen (one pixel of rounding)."""
    gx, gy = origin
    x0, y0, x1, y1 = node.bounds
    want = [gx + round(x0), gy + round(y0), round(x1) - round(x0), round(y1) - round(y0)]
    return a["name"] == node.label and a["role"] == "push button" and all(
        abs(u - v) <= 1 for u, v in zip(a["extents"], want))


def press(j, desk, frame, name):
    """The node's first action through AT-SPI. Looked for again while the frame's tree moves under the
    reader (a node gone between two of its calls): nothing was pressed then."""
    seen = []

    def once():
        got = desk.ask(do="press", app="Korvid", frame=frame, name=name, role="push button")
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
    finally:
        desk.close()


def reads_and_presses(j, desk):
    with j.step("a private session bus, accessibility bus and registry; Korvid with a DOM and a tape finds the bus "
                "on the X root window and registers"):
        configure(j, workspace=workspace_toml([("dom", "BTCUSDT", None), ("tape", "BTCUSDT", None)]))
        j.env.update({"DBUS_SESSION_BUS_ADDRESS": desk.env["DBUS_SESSION_BUS_ADDRESS"],
                      "XDG_RUNTIME_DIR": desk.env["XDG_RUNTIME_DIR"], "AT_SPI_BUS_ADDRESS": ""})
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
    with j.step("the toolbar's and the panel headers' buttons: names, roles and extents as the dump has them"):
        gx, gy, _, _ = j.window_geometry("KORVID")
        last = {}

        def same():
            buttons = [n for n in j.nodes("KORVID") if n.role == "button" and n.clickable and not n.empty]
            nodes = desk.frame("KORVID")["nodes"]
            missing = [n for n in buttons if not any(matching(a, n, (gx, gy)) for a in nodes)]
            last.update(buttons=buttons, missing=missing, nodes=nodes)
            return buttons and not missing

        try:
            j.wait(same, STEP, "every pressable button of the dump on the bus")
        except Fail:
            seen = [(a["name"], a["role"], a["extents"]) for a in last.get("nodes", [])][:30]
            raise Fail(f"not on the bus as the dump has them: {last.get('missing')}; the bus has {seen}") from None
        names = {n.label for n in last["buttons"]}
        for want in ("Connect", "Window", "Settings", "Panel menu", "Close panel", "Tick step up"):
            if want not in names:
                raise Fail(f"no pressable {want!r} among the buttons: {sorted(names)}")
        connect = next(a for a in last["nodes"] if a["name"] == "Connect")
        if connect["actions"][:1] != ["click"] or "showing" not in connect["states"]:
            raise Fail(f"\"Connect\" on the bus: actions {connect['actions']}, states {connect['states']}")
        j.note(f"{len(last['buttons'])} pressable buttons of the main window on the bus as in the dump")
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
        conn = j.wait(lambda: desk.frame("KORVID — Подключения"), STEP, "the frame \"KORVID — Подключения\" on the bus")
        events = desk.stop_monitor()
        # A screen reader hears of the new window: the application's new child and the window's creation.
        root = "/org/a11y/atspi/accessible/root"
        told = [(i.rsplit(".", 1)[1], m) for p, i, m in events if p != root]
        if (root, "org.a11y.atspi.Event.Object", "ChildrenChanged") not in events or ("Window", "Create") not in told:
            raise Fail(f"the connections window opened without its events on the bus: {events[:10]}")
        if not any(a["name"] == "Закрыть" and a["role"] == "push button" for a in conn["nodes"]):
            raise Fail(f"no \"Закрыть\" button in the connections frame: {[a['name'] for a in conn['nodes']]}")
        j.screenshot("connections", surface="KORVID — Подключения")
    with j.step("its \"Закрыть\" pressed through AT-SPI closes it; the frame leaves the bus"):
        press(j, desk, "KORVID — Подключения", "Закрыть")
        j.wait_surface_gone("KORVID — Подключения", STEP)
        j.wait(lambda: desk.frames() is not None and not desk.frame("KORVID — Подключения"), STEP,
               "the connections frame gone from the bus")
    with j.step("the same \"Закрыть\" pressed again, its window gone: nothing happens, and the log says so"):
        got = desk.ask(do="press again")
        if got.get("pressed") is True:
            raise Fail(f"a press on the closed window's \"Закрыть\" was taken: {got}")
        j.wait_log(r"accessibility: a press through AT-SPI on \S+ found no such control any more", STEP,
                   "the log line of a press on a control that is gone")
        if len(j.titles()) != 1:
            raise Fail(f"windows after the press on a gone control: {j.titles()}")
    with j.step("Korvid ends on SIGTERM within its bound and leaves the desktop"):
        t = time.monotonic()
        status = j.stop_korvid(timeout=10)
        took = time.monotonic() - t
        if status != 0:
            raise Fail(f"Korvid ended with status {status}")
        j.note(f"Korvid ended {took:.2f}s after SIGTERM while on the accessibility bus")
        j.wait(lambda: "Korvid" not in desk.ask(do="apps")["apps"], STEP, "\"Korvid\" gone from the desktop")
