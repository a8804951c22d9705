"""Journey.QuikBridgePlaces: local peers that hold the bridge places. Peers that never greet
and reconnect when closed do not keep the bridge out, and their churn writes a few log lines a
second; peers that greet and only ping keep it out for some seconds after their hellos, the QUIK
chip and a notice saying that a bridge was refused because the places are taken, and then give
way to it."""

from common import *  # noqa: F401,F403

import socket
import threading

PLACES = 8  # bridges one QUIK server keeps at once
GRACE = 10  # seconds after its hello a peer without an instrument list keeps its place
PEER_LINES = r"connection \d+ (from|closed|sent no hello|reader|writer)"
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
    with j.step("the churn of the peers writes a few log lines a second, with the count of those left out"):
        lines0, connects0, t0 = len(j.log_matches(PEER_LINES)), squatters.connects, time.monotonic()
        time.sleep(3)
        lines = len(j.log_matches(PEER_LINES)) - lines0
        connects = squatters.connects - connects0
        seconds = time.monotonic() - t0
        if connects < 30:
            raise Fail(f"the peers reconnected only {connects} times in {seconds:.1f} s")
        if lines > 10 * (seconds + 1):
            raise Fail(f"{lines} log lines of peers in {seconds:.1f} s for {connects} connections")
        j.wait_log(r"more connections since the last such line, each logged only once it greets", STEP,
                   "the count of the peers left out")
    with j.step("the bridge gets in all the same: the DOM shows its SBER book"):
        sim = start_sim(j, port, "sim1")
        j.wait(lambda: book_levels(j, "SBER", "bids") and book_levels(j, "SBER", "asks"), 10,
               "the SBER book from the bridge on the ladder")
        j.wait_node("QUIK — данные идут", role="button", surface="KORVID", timeout=STEP, what="the QUIK chip, live")
        squatters.stop()
        j.stop(sim)
    with j.step("eight peers that greet and only ping: a bridge coming right after their hellos is refused"):
        impostors = Peers(port, PLACES, greet=True)
        j.wait(lambda: impostors.connects >= PLACES, STEP, "the eight peers connected")
        greeted = time.monotonic()
        sim = start_sim(j, port, "sim2")
        j.wait_log(r"refused: 8 bridge connections already open", STEP, "the bridge refused")
        if time.monotonic() - greeted >= GRACE:
            raise Fail("the bridge came only after the peers' hellos were old")
        j.wait_log(r"watchdog: no live connections, source disconnected", 10,
                   "the source down with only the greeting peers left")
        j.wait_node(CHIP_REFUSED, role="button", surface="KORVID", timeout=STEP, what="the chip saying why")
        j.wait_node(NOTICE, surface="KORVID", timeout=STEP, what="the notice saying why")
        j.screenshot("places-taken")
        j.stop(sim)
    with j.step("their hellos some seconds old, the peers give way to the next bridge, and the chip says so"):
        j.wait(lambda: time.monotonic() - greeted > GRACE + 1, GRACE + 5, "the peers' grace over")
        sim = start_sim(j, port, "sim3")
        j.wait_log(r"connection \d+ closed: no instrument list 10 s after its hello and every place taken", STEP,
                   "a place given up by a peer without an instrument list")
        j.wait_node("QUIK — данные идут", role="button", surface="KORVID", timeout=10, what="the QUIK chip, live")
        time.sleep(1)  # the evicted peers come back and are refused in turn
        if j.find("мост отклонён", role="button", surface="KORVID", match="contains"):
            raise Fail("the chip says a bridge was refused with the bridge in")
        j.stop(sim)
    with j.step("the peers gone, a bridge gets in and the chip says so"):
        impostors.stop()
        sim = start_sim(j, port, "sim4")
        j.wait_node("QUIK — данные идут", role="button", surface="KORVID", timeout=10, what="the QUIK chip, live again")
        if j.find(CHIP_REFUSED, surface="KORVID"):
            raise Fail("the chip still says the places are taken with the bridge in")
        j.stop(sim)
