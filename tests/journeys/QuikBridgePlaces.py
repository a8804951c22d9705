"""Journey.QuikBridgePlaces: local peers that hold the bridge places. Peers that never greet
and reconnect when closed do not keep the bridge out; peers that greet and only ping do, and
then the QUIK chip and a notice say that a bridge was refused because the places are taken."""

from common import *  # noqa: F401,F403

import socket
import threading

PLACES = 8  # bridges one QUIK server keeps at once
CHIP_REFUSED = "QUIK · мост отклонён: места заняты — ожидание данных"
NOTICE = "QUIK: мост не подключён — все места заняты"


class Peers:
    """Local peers of the bridge port, run on threads until stopped: `greet` ones say a hello
    and ping every 5 s; the others say nothing and connect again whenever they are closed."""

    def __init__(self, port, count, greet):
        self.port, self.greet = port, greet
        self.done = threading.Event()
        self.connects = 0
        self.threads = [threading.Thread(target=self.run, args=(i,), daemon=True) for i in range(count)]
        for t in self.threads:
            t.start()

    def run(self, i):
        while not self.done.is_set():
            try:
                s = socket.create_connection(("127.0.0.1", self.port), timeout=2)
            except OSError:
                self.done.wait(0.2)
                continue
            self.connects += 1
            with s:
                if self.greet:
                    s.sendall(f"H|5.4|peer-{i}|1.0|v20.4\n".encode())
                s.settimeout(1)
                last_ping = 0.0
                while not self.done.is_set():
                    if self.greet and time.monotonic() - last_ping >= 5:
                        last_ping = time.monotonic()
                        try:
                            s.sendall(f"P|{int(time.time())}\n".encode())
                        except OSError:
                            break
                    try:
                        if s.recv(4096) == b"":
                            break  # closed by the server
                    except socket.timeout:
                        continue
                    except OSError:
                        break
            self.done.wait(0.05)

    def stop(self):
        self.done.set()
        for t in self.threads:
            t.join(8)


def start_sim(j, port, name):
    out = open(os.path.join(j.out, f"{name}.out"), "w")
    return j.spawn(name, [sim_path(j), "--connect", f"127.0.0.1:{port}", "--seconds", "60"],
                   stdout=out, stderr=subprocess.STDOUT)


def journey(j):
    port = free_port()
    with j.step("a QUIK connection and a DOM of SBER; twelve peers hold the port without ever greeting"):
        j.start_xvfb()
        configure(j, connections_toml([quik_entry(port)]), workspace_toml([("dom", "SBER", None)]))
        j.start_korvid()
        j.wait_log(r"QuikAdapter listening on", STEP, "the QUIK server listening")
        squatters = Peers(port, 12, greet=False)
        j.wait(lambda: squatters.connects >= 12, STEP, "the twelve peers connected")
        j.wait_log(r"connection \d+ closed: no hello yet and every place taken", STEP,
                   "a place given up by an ungreeted peer")
    with j.step("the bridge gets in all the same: the DOM shows its SBER book"):
        sim = start_sim(j, port, "sim1")
        j.wait(lambda: book_levels(j, "SBER", "bids") and book_levels(j, "SBER", "asks"), 10,
               "the SBER book from the bridge on the ladder")
        j.wait_node("QUIK — данные идут", role="button", surface="KORVID", timeout=STEP, what="the QUIK chip, live")
        squatters.stop()
        j.stop(sim)
    with j.step("eight peers that greet and only ping: the source is down, and the next bridge is refused"):
        impostors = Peers(port, PLACES, greet=True)
        j.wait_log(r"watchdog: no live connections, source disconnected", 10,
                   "the source down with only the greeting peers left")
        sim = start_sim(j, port, "sim2")
        j.wait_log(r"refused: 8 bridge connections already open", STEP, "the bridge refused")
        j.wait_node(CHIP_REFUSED, role="button", surface="KORVID", timeout=STEP, what="the chip saying why")
        j.wait_node(NOTICE, surface="KORVID", timeout=STEP, what="the notice saying why")
        j.screenshot("places-taken")
        j.stop(sim)
    with j.step("the peers gone, a bridge gets in and the chip says so"):
        impostors.stop()
        sim = start_sim(j, port, "sim3")
        j.wait_node("QUIK — данные идут", role="button", surface="KORVID", timeout=10, what="the QUIK chip, live again")
        if j.find(CHIP_REFUSED, surface="KORVID"):
            raise Fail("the chip still says the places are taken with the bridge in")
        j.stop(sim)
