"""Journey.QuikBridgeOrder."""

from common import *  # noqa: F401,F403


def journey(j):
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
        def new_orders():
            return [l for l in sim_lines(j) if re.match(r"< N\|[^|]*\|[^|]*\|SBER\|B\|", l)]

        sent = j.wait(new_orders, STEP, "the order's N line (SBER, buy) at the simulator")
        if len(sent) != 1:
            raise Fail(f"{len(sent)} order lines reached the simulator after one confirmation: {sent}")
        f = sent[0][2:].split("|")
        if float(f[6]) != price or f[7] != "2":
            raise Fail(f"the simulator got {sent[0]!r}, the order was 2 at {price:g}")
        j.note(f"at the simulator: {sent[0]!r}")
        accepted = [l for l in sim_lines(j) if l.startswith(f"> R|{f[1]}|accepted|")]
        if not accepted:
            raise Fail(f"the simulator did not accept the order {f[1]}: {sim_lines(j)[-6:]}")
        settled(j, lambda: len(j.log_lines()), "Korvid's log after the reply")
        refused = j.log_matches(r"отказал заявке|venue rejected order")
        if refused:
            raise Fail(f"the simulator answered {accepted[0]!r}, Korvid took it for a rejection: {refused[0][-120:]}")
        rows = [n for n in j.find("Заявка #", role="label", surface=trading.surface, match="prefix")
                if inside(n, trading)]
        j.note(f"the order's row after the reply: {[(n.label, n.value) for n in rows]}")
