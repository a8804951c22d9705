"""Journey.LauncherUpdates."""

from common import *  # noqa: F401,F403


def journey(j):
    j.start_xvfb()
    with j.step("no update: the launcher opens and starts the installed terminal by itself"):
        d, p = start_launcher(j, "up-to-date")
        j.wait_log(r"launcher: окно 400×330", STEP)
        j.wait_log(r"launcher: обновлений нет", STEP)
        launcher_exits(j, p, "KorvidLogin ends after starting the terminal")
        if read_text(os.path.join(d, "terminal-ran")) != "started\n0\n":
            raise Fail(f"the stub terminal did not note a start without arguments: {read_text(os.path.join(d, 'terminal-ran'))!r}")
        j.wait_log(r"launcher: терминал запущен, pid \d+", 1)

    with j.step("a signed update is offered in the banner; accepted, it downloads, verifies and runs with /S"):
        d, p = start_launcher(j, "offer")
        j.wait_log(r"launcher: доступна версия 0\.2\.0 \(\d+ байт\)", STEP)
        launcher_window(j, 356)
        j.move((200, 150), LAUNCHER_TITLE)
        _, offer = j.settled_screenshot("offer", LAUNCHER_TITLE)
        if region_has_text(offer, 1, 329, 398, 26) is False:
            raise Fail("the banner shows no text")
        j.click((200, 342), LAUNCHER_TITLE)
        j.move((200, 150), LAUNCHER_TITLE)
        j.wait(lambda: banner_differs(j.screenshot("downloading", LAUNCHER_TITLE)[1], offer), STEP,
               "the banner changes to the download")
        j.wait(lambda: read_text(os.path.join(d, "installer-ran")), STEP, "the installer runs")
        if read_text(os.path.join(d, "installer-ran")) != "/S\n":
            raise Fail(f"the installer got {read_text(os.path.join(d, 'installer-ran'))!r}, not /S")
        launcher_exits(j, p, "KorvidLogin ends after starting the installer")
        j.wait_log(r"launcher: установщик 0\.2\.0 скачан \(1572864 байт, sha256 [0-9a-f]{64}\)", 1)
        j.wait_log(r"launcher: установщик запущен \(.*/update/KORVID-0\.2\.0\.run\), вход закрывается", 1)
        if read_text(os.path.join(d, "terminal-ran")) is not None:
            raise Fail("the terminal was started as well as the installer")

    with j.step("an installer that does not match the signed digest is refused; the installed terminal still starts"):
        d, p = start_launcher(j, "bad-digest")
        j.wait_log(r"launcher: доступна версия 0\.2\.0", STEP)
        launcher_window(j, 356)
        j.move((200, 150), LAUNCHER_TITLE)
        _, offer = j.settled_screenshot("bad-digest-offer", LAUNCHER_TITLE)
        j.click((200, 342), LAUNCHER_TITLE)
        j.wait_log(r"launcher: обновление: SHA-256 установщика не совпал с манифестом: [0-9a-f]{12}$", STEP)
        j.move((200, 150), LAUNCHER_TITLE)
        _, failed = j.settled_screenshot("failed", LAUNCHER_TITLE)
        if not banner_differs(failed, offer):
            raise Fail("the banner does not show the failure")
        if read_text(os.path.join(d, "installer-ran")) is not None or executables(os.path.join(d, "base", "update")):
            raise Fail("an unverified installer was kept or run")
        j.key("Return")
        j.wait(lambda: read_text(os.path.join(d, "terminal-ran")), STEP, "Enter starts the installed terminal")
        launcher_exits(j, p, "KorvidLogin ends after starting the terminal")

    with j.step("a manifest not signed by the trusted key is refused; nothing is downloaded, the terminal starts"):
        d, p = start_launcher(j, "bad-signature")
        j.wait_log(r"launcher: проверка обновлений: подпись манифеста обновлений не сходится: ни один зашитый ключ "
                   r"не подписывал", STEP)
        # The card says why before the terminal starts by itself.
        j.move((200, 150), LAUNCHER_TITLE)
        _, refused = j.settled_screenshot("check-failed", LAUNCHER_TITLE)
        if not region_has_text(refused, 23, 204, 354, 30):
            raise Fail("the card does not say that the update check failed")
        if read_text(os.path.join(d, "terminal-ran")) is not None:
            raise Fail("the terminal started before the card could say why the check failed")
        launcher_exits(j, p, "KorvidLogin ends after starting the terminal")
        if read_text(os.path.join(d, "terminal-ran")) is None or os.path.exists(os.path.join(d, "base", "update")):
            raise Fail("the terminal did not start, or something was downloaded")

    with j.step("no terminal beside the launcher: the card says so and Escape closes the window"):
        d, p = start_launcher(j, "up-to-date", terminal=False)
        j.wait_log(r"launcher: рядом с лаунчером нет терминала: .*/bin/Korvid$", STEP)
        launcher_window(j, 330)
        j.move((200, 150), LAUNCHER_TITLE)
        _, card = j.settled_screenshot("card", LAUNCHER_TITLE)
        if not region_has_text(card, 23, 204, 354, 30):
            raise Fail("the card's message line is empty")
        j.key("Escape")
        launcher_exits(j, p, "Escape closes the launcher")
        j.wait_log(r"launcher: выход из окна входа", 1)
