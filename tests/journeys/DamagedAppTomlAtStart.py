"""Journey.DamagedAppTomlAtStart: a damaged app.toml loses its first-run flag, never the user's setup."""

import tomllib

from common import *  # noqa: F401,F403

WIZARD = "KORVID — Первый запуск"


def connection_items(cfg):
    with open(os.path.join(cfg, "connections.toml"), "rb") as f:
        c = tomllib.load(f)["connection"]
    keep = ("id", "kind", "name", "addr", "market", "autoconnect", "demo_on")
    return c.get("active"), [{k: it.get(k) for k in keep} for it in c.get("items", [])]


def journey(j):
    cfg = os.path.join(j.base, "config")
    with j.step("random bytes in app.toml beside configured connections and a workspace: no wizard"):
        j.start_xvfb()
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        configure(j, connections_toml([quik_entry(port, cid=1), demo_entry(cid=2)]),
                  workspace_toml([("dom", "SBER", (2, 1)), ("tape", "SBER", None)]))
        write(os.path.join(cfg, "app.toml"), os.urandom(600), "wb")
        j.first_start = True  # app.toml is the journey's own: no flag is written into it
        before = connection_items(cfg)
        j.start_korvid()
        j.wait(lambda: glob.glob(os.path.join(cfg, "app.toml*.broken")), STEP, "app.toml set aside as .broken")
        j.wait(lambda: pane_of(j, "Tape"), STEP, "the configured workspace")
        time.sleep(1.5)  # the wizard would have opened by now
        j.screenshot("after-start")
        if j.find(surface=WIZARD) or WIZARD in j.titles():
            raise Fail("the first-run wizard opened over the configured connections and workspace")
        if j.log_matches(r"first run: source \w+ applied"):
            raise Fail("a first-run source was applied to the configured connections")
    with j.step("the connections are as they were after a restart"):
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        after = connection_items(cfg)
        if after != before:
            raise Fail(f"the connections changed: {after}, were {before}")
        j.start_korvid()
        j.wait(lambda: pane_of(j, "Tape"), STEP, "the workspace after the restart")
        time.sleep(1)
        if j.find(surface=WIZARD) or WIZARD in j.titles():
            raise Fail("the first-run wizard opened after the restart")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
