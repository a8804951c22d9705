"""Journey.QuikOrderNoReply: the bridge takes an order's line and answers only much later. The
order stays listed after its five seconds without a reply, and the panel says its state is not
known; "Снять выбранную" a second after a press on its row keeps the cancel until QUIK numbers the order, and the cancel
goes with the late reply; the order leaves the list once it is cancelled."""

import time

from common import *  # noqa: F401,F403

LATE = 15  # seconds the simulator holds every answer to an order or a cancel line


def journey(j):
    port = free_port()
    with j.step("a QUIK connection with a DOM and a trading panel of SBER; a bridge that answers late connects"):
        trading = start_quik_trading(j, port, ["--late-replies", str(LATE), "--trace"])

    order_steps(j, trading, "SBER", far=True)
    with j.step("no reply in 5 s: the order stays listed and the panel says its state is not known"):
        row = listed(j, trading)[0]
        oid = row.label[len("Заявка #"):]
        said(j, trading, f"Заявка {oid}: ответа нет, состояние неизвестно", timeout=8)
        if [l for l in sim_lines(j) if l.startswith(f"> R|{oid}|")]:
            raise Fail("the simulator answered before the order's reply was given up")
        if not [n for n in listed(j, trading) if n.label == f"Заявка #{oid}"]:
            raise Fail(f"the order of unknown state left the list: {[n.label for n in listed(j, trading)]}")
        j.screenshot("unknown-listed", surface=trading.surface)
    with j.step("\"Снять выбранную\" a second after a press on its row: the cancel waits for the number, in words"):
        j.click(listed(j, trading)[0])
        time.sleep(1)  # the pick holds over the ticks between: the order may be working
        j.click(trading_control(j, trading, "Снять выбранную"))
        said(j, trading, f"Заявка {oid}: отмена уйдёт, как только придёт номер")
        if [l for l in sim_lines(j) if l.startswith("< C|")]:
            raise Fail(f"a cancel line went before the order had a number: {[l for l in sim_lines(j) if '< C|' in l]}")
    with j.step("the late reply numbers the order: its cancel goes at once, on the same row"):
        accepted = j.wait(lambda: [l for l in sim_lines(j) if l.startswith(f"> R|{oid}|accepted|")], LATE + STEP,
                          "the simulator's late reply")
        number = accepted[0].split("|")[3]
        j.wait(lambda: [l for l in sim_lines(j) if l.startswith(f"< C|{number}|")], STEP,
               f"the cancel line of order number {number} at the simulator")
        rows = listed(j, trading)
        if [n.label for n in rows] != [f"Заявка #{oid}"]:
            raise Fail(f"the late reply did not update the order's own row: {[n.label for n in rows]}")
    with j.step("the cancel answered (late too): the order leaves the list"):
        j.wait(lambda: not listed(j, trading), LATE + STEP, "the cancelled order leaving the list")
        said(j, trading, f"Заявка {oid} снята")
        j.settled_screenshot("cancelled", surface=trading.surface)
