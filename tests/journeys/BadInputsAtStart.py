"""Journey.BadInputsAtStart."""

from common import *  # noqa: F401,F403


def journey(j):
    canary_key = "kvjourneykey0123456789abcdefghijklmnopq"
    canary_secret = "kvjourneysecret0123456789abcdefghijklm"
    cfg = os.path.join(j.base, "config")
    with j.step("keys typed by hand into connections.toml are sealed at start"):
        j.start_xvfb()
        entry = binance_futures(autoconnect=False)
        entry.update(api_key=canary_key, api_secret=canary_secret)
        configure(j, connections_toml([entry]), workspace_toml([("dom", "", None)]))
        j.start_korvid()
        j.wait(lambda: os.path.exists(os.path.join(cfg, "secrets.bin")) or glob.glob(j.base + "/**/secrets.bin",
                                                                                      recursive=True), STEP,
               "secrets.bin written")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        leaks = key_text_outside_secrets(j, (canary_key, canary_secret))
        if leaks:
            raise Fail(f"key text outside secrets.bin: {leaks}")
    with j.step("a settings file that is not UTF-8: a .broken copy, defaults, a clear message"):
        bad = b"[workspace]\nname = \"\xff\xfe main\"\n"
        write(os.path.join(cfg, "workspace.toml"), bad, "wb")
        j.start_korvid()
        j.wait(lambda: glob.glob(os.path.join(cfg, "workspace.toml*.broken")) or
               glob.glob(os.path.join(cfg, "*.broken")), STEP, "workspace.toml kept as a .broken copy")
        msg = j.wait_log(r"workspace\.toml", STEP, "a log line naming workspace.toml")
        j.note(f"not UTF-8: {msg[0][-160:]}")
        with open(glob.glob(os.path.join(cfg, "*.broken"))[0], "rb") as f:
            if f.read() != bad:
                raise Fail("the .broken copy does not hold the file as it was")
    with j.step("a second instance: a clear message and exit status 2"):
        second_log = os.path.join(j.out, "second.log")
        env = {k: v for k, v in os.environ.items() if not k.startswith(("KORVID_", "ZELK_"))}
        env.update(ZELK_CONFIG_DIR=j.base, KORVID_SEAL_KEY_FILE=j.seal, KORVID_LOG_STYLE="never")
        env.pop("DISPLAY", None)  # without a display the message goes to standard error
        with open(second_log, "w") as f:
            p = j.spawn("second Korvid", [os.path.join(j.build, "bin", "Korvid")], env=env, stdout=f,
                        stderr=subprocess.STDOUT)
            try:
                p.wait(STEP * 2)
            except subprocess.TimeoutExpired:
                raise Fail("a second Korvid on the same configuration did not exit") from None
        text = open(second_log, encoding="utf-8", errors="replace").read().strip()
        j.note(f"second instance: status {p.returncode}, says {text[-200:]!r}")
        if p.returncode != 2:
            raise Fail(f"the second instance exited with status {p.returncode}, expected 2; it said {text[-200:]!r}")
        if not text:
            raise Fail("the second instance said nothing")
        status = j.stop_korvid()
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
    with j.step("a truncated secrets.bin: a clear message, a .broken copy, no key text elsewhere"):
        secrets = (glob.glob(j.base + "/**/secrets.bin", recursive=True) or [None])[0]
        with open(secrets, "rb") as f:
            sealed = f.read()
        with open(secrets, "wb") as f:
            f.write(sealed[:len(sealed) // 2])
        j.start_korvid()
        msg = j.wait_log(r"secrets", STEP, "a log line about secrets.bin")
        j.note(f"truncated secrets.bin: {msg[0][-160:]}")
        broken_at_start = glob.glob(os.path.join(os.path.dirname(secrets), "secrets.bin*.broken"))
        status = j.stop_korvid()
        errors = j.log_matches(r" error ")
        j.note(f"truncated secrets.bin: exit status {status}; .broken copy while running: {bool(broken_at_start)}; "
               f"errors: {[e[-120:] for e in errors]}")
        if status != 0:
            raise Fail(f"Korvid exited with status {status}")
        if not glob.glob(os.path.join(os.path.dirname(secrets), "secrets.bin*.broken")):
            raise Fail("secrets.bin was not kept as a .broken copy")
        leaks = key_text_outside_secrets(j, (canary_key, canary_secret))
        if leaks:
            raise Fail(f"key text outside secrets.bin: {leaks}")
