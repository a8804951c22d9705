"""Journey.FirstRunQuikDemo: the first-run wizard's QUIK page says "Торговля начнётся в демо-режиме: заявки
виртуальные."; a Трейдер opened after it trades on the demo account, and its first order goes to the demo
venue, not to the bridge."""

import socket

from common import *  # noqa: F401,F403

WIZARD = "KORVID — Первый запуск"
CONFIRM = "KORVID — Подтверждение заявки"
BRIDGE = "127.0.0.1:9001"  # a fresh configuration's QUIK address: the wizard's page names it


def journey(j):
    with j.step("a first start with the bridge's port taken by another program: the QUIK page says so"):
        j.start_xvfb()
        host, port = BRIDGE.split(":")
        taken = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        taken.bind((host, int(port)))
        taken.listen(1)
        j.first_start = True
        j.start_korvid()
        j.wait_surface(WIZARD, STEP, "the first-run wizard at a first start")
        j.click(j.wait_node("QUIK (мост)", surface=WIZARD, timeout=STEP, what="the QUIK card"))
        j.wait_node("QUIK (мост) (выбрано)", surface=WIZARD, timeout=STEP, what="the QUIK card chosen")
        j.click(j.wait_node("Далее", surface=WIZARD, timeout=STEP))
        j.wait_log(r"first run: source Quik applied", STEP, "the QUIK source applied")
        busy = j.wait_node("Адрес не открыт (порт занят?): ", surface=WIZARD, match="prefix", timeout=STEP,
                           what="the QUIK page's word on the taken port")
        j.note(f"the QUIK page says: {busy.label!r}")
        j.settled_screenshot("quik-page-port-taken", surface=WIZARD)
        taken.close()
    with j.step("the port free again, \"Назад\" and \"Далее\": the QUIK source applied again, the word gone"):
        j.click(j.wait_node("Назад", surface=WIZARD, timeout=STEP))
        j.wait_node("QUIK (мост) (выбрано)", surface=WIZARD, timeout=STEP, what="the cards again")
        applied = len(j.log_matches(r"first run: source Quik applied"))
        j.click(j.wait_node("Далее", surface=WIZARD, timeout=STEP))
        j.wait(lambda: len(j.log_matches(r"first run: source Quik applied")) > applied, STEP,
               "the QUIK source applied again")
        j.wait_log(r"QuikAdapter listening on " + re.escape(BRIDGE), STEP, "the QUIK connection listening now")
        j.wait_gone("Адрес не открыт (порт занят?): ", surface=WIZARD, match="prefix", timeout=STEP,
                    what="no word on the port once it is open")
        j.wait_node("QUIK (мост)", surface=WIZARD, role="label", timeout=STEP, what="the QUIK page's title")
        j.settled_screenshot("quik-page", surface=WIZARD)
    with j.step("\"Далее\", then \"Пропустить\": the wizard closes; the bridge connects to its address"):
        j.click(j.wait_node("Далее", surface=WIZARD, timeout=STEP))
        j.click(j.wait_node("Пропустить", surface=WIZARD, timeout=STEP, what="the tour page's \"Пропустить\""))
        j.wait_surface_gone(WIZARD, STEP, "the wizard closing after \"Пропустить\"")
        j.sim_out = os.path.join(j.out, "sim.out")
        j.sim = j.spawn("quik_bridge_sim", [sim_path(j), "--connect", BRIDGE, "--seconds", "120", "--trace"],
                        stdout=open(j.sim_out, "w"), stderr=subprocess.STDOUT)
    with j.step("a Трейдер of SBER from \"Window\""):
        trading = open_window_menu_entry(j, "Трейдер", typed="sber", symbol="SBER")
        j.note("the trading panel's account lines: " + repr(
            [n.label for n in j.nodes(trading.surface) if inside(n, trading) and "счёт" in n.label.lower()]))
        j.settled_screenshot("trader", surface=trading.surface)
    with j.step("its first order: the confirmation says the demo account; it goes to the demo venue, not the bridge"):
        fill_field(j, trading_control(j, trading, "Поле «Объём»"), "1")
        j.click(trading_control(j, trading, "▲ Маркет"))
        j.wait_surface(CONFIRM, STEP, "the confirmation after \"▲ Маркет\"")
        shown = [n.label for n in j.nodes(CONFIRM)]
        j.screenshot("confirm", surface=CONFIRM)
        if not any("Куда: Демо" in l for l in shown) or any("РЕАЛЬНЫЙ СЧЁТ" in l for l in shown):
            raise Fail(f"the first order after the wizard does not go to the demo account: {shown}")
        sent = len(j.log_matches(SENT))
        j.click(j.wait_node("Подтвердить", surface=CONFIRM, timeout=STEP))
        j.wait_surface_gone(CONFIRM, STEP, "the confirmation closing after \"Подтвердить\"")
        j.wait(lambda: len(j.log_matches(SENT)) > sent, STEP, "the order handed to its venue")
        j.wait_node("Состояние: Заявка 1 исполнена", surface=trading.surface, timeout=STEP,
                    what="the demo venue's fill of the first order")
        # The bridge's trace never settles (its requests go on): an order line would be there by now.
        time.sleep(2)
        with open(j.sim_out, encoding="utf-8", errors="replace") as f:
            lines = [l for l in f.read().splitlines() if l.startswith("< N|")]
        if lines:
            raise Fail(f"the first order after the wizard reached the bridge: {lines}")
        j.settled_screenshot("order-sent", surface=trading.surface)
