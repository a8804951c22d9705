"""The journey driver: the built Korvid in an Xvfb of its own, driven through X like a user.

Everything it starts (Xvfb, the fake exchange, the bridge simulator, Korvid) is stopped by its
PID when the journey ends, also on failure. Waits poll against a deadline; nothing sleeps a
fixed time. What a person needs to look at afterwards (screenshots, Korvid's logs, the dumps,
the feed's and the simulator's output) lands in build/journeys/<name>/.
"""

import json
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib


class Fail(Exception):
    """A journey step did not see what a user would: the message says what and where."""


# A window of `xwininfo -root -tree`: id, "name", the size and, last, its place on the screen.
WINDOW_LINE = re.compile(r'^\s*(0x[0-9a-f]+) "((?:[^"\\]|\\.)*)":.*?\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$')
POLL = 0.05  # seconds between two looks at the dump, a log or a file


class Node:
    """One accessibility node with its surface (window) and the bounds in window pixels."""

    def __init__(self, surface, os_id, raw):
        self.surface = surface
        self.os = os_id
        self.role = raw.get("role", "")
        self.label = raw.get("label", "")
        self.value = raw.get("value")
        b = raw.get("bounds") or [0, 0, 0, 0]
        self.bounds = tuple(float(v) for v in b)
        self.clickable = bool(raw.get("pressable", raw.get("clickable")))

    @property
    def centre(self):
        x0, y0, x1, y1 = self.bounds
        return (x0 + x1) / 2, (y0 + y1) / 2

    @property
    def empty(self):
        x0, y0, x1, y1 = self.bounds
        return x1 <= x0 or y1 <= y0

    def __repr__(self):
        b = ",".join(str(int(v)) for v in self.bounds)
        return f"<{self.role} {self.label!r} in {self.surface!r} [{b}]>"


class Image:
    """An RGB picture read from a PNG (8-bit RGB or RGBA, not interlaced)."""

    def __init__(self, width, height, rows):
        self.width = width
        self.height = height
        self.rows = rows  # list of bytes, 3 per pixel

    def pixel(self, x, y):
        r = self.rows[y]
        return r[3 * x], r[3 * x + 1], r[3 * x + 2]

    def crop(self, x, y, w, h):
        x = max(0, min(int(x), self.width))
        y = max(0, min(int(y), self.height))
        w = max(0, min(int(w), self.width - x))
        h = max(0, min(int(h), self.height - y))
        return Image(w, h, [self.rows[j][3 * x:3 * (x + w)] for j in range(y, y + h)])

    def colours(self):
        """How many pixels of each colour."""
        out = {}
        for r in self.rows:
            for i in range(0, len(r), 3):
                c = r[i:i + 3]
                out[c] = out.get(c, 0) + 1
        return out

    def differing(self, other):
        """Pixels that differ between two pictures of one size (all of them when sizes differ)."""
        if (self.width, self.height) != (other.width, other.height):
            return self.width * self.height
        n = 0
        for a, b in zip(self.rows, other.rows):
            if a == b:
                continue
            for i in range(0, len(a), 3):
                if a[i:i + 3] != b[i:i + 3]:
                    n += 1
        return n


def read_ppm(data):
    """An Image from a binary PPM (P6, 8 bits a sample) as `import` writes it."""
    fields, pos = [], 2
    if data[:2] != b"P6":
        raise Fail("the screen grab is not a PPM")
    while len(fields) < 3:
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        at = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(int(data[at:pos]))
    width, height, top = fields
    pos += 1
    stride = 3 * width
    if top != 255 or len(data) - pos < stride * height:
        raise Fail(f"the screen grab is a PPM of {width}x{height} up to {top} in {len(data)} bytes")
    return Image(width, height, [data[pos + y * stride:pos + (y + 1) * stride] for y in range(height)])


class Journey:
    """One journey's processes, files and steps."""

    def __init__(self, name, build):
        self.name = name
        self.build = os.path.abspath(build)
        self.out = os.path.join(self.build, "journeys", name)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.base = os.path.join(self.out, "base")
        self.seal = os.path.join(self.out, "seal", "master.key")
        self.dump_path = os.path.join(self.out, "a11y.json")
        self.procs = []  # (what, Popen), stopped in reverse order
        self.korvid = None
        self.korvid_runs = 0
        self.log_path = None
        self.env = {}
        self.display = None
        self.t0 = time.monotonic()
        self.step_name = "start"
        self.steps = []
        self.notes = []
        self.shots = 0
        self.first_start = False  # True: Korvid meets a configuration that never finished its first run

    # ---- reporting ----

    def elapsed(self):
        return time.monotonic() - self.t0

    def say(self, text):
        print(f"[{self.elapsed():6.2f}s] {text}", flush=True)

    def note(self, text):
        """A figure the journey reports (kept in notes.txt too)."""
        self.notes.append(text)
        self.say("note: " + text)

    def step(self, text):
        journey = self

        class _Step:
            def __enter__(self):
                journey.step_name = text
                self.t = time.monotonic()
                journey.say(f"step: {text}")

            def __exit__(self, kind, exc, tb):
                took = time.monotonic() - self.t
                journey.steps.append((text, took, exc is None))
                if exc is None:
                    return False
                if isinstance(exc, Fail) and not str(exc).startswith("step "):
                    raise Fail(f"step '{text}': {exc}") from None
                return False

        return _Step()

    # ---- processes ----

    def spawn(self, what, argv, **kw):
        p = subprocess.Popen(argv, **kw)
        self.procs.append((what, p))
        return p

    def stop(self, p, timeout=5.0):
        """SIGTERM, then SIGKILL after `timeout`; the exit status (negative: the signal)."""
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(timeout)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.procs = [(w, q) for w, q in self.procs if q is not p]
        return p.returncode

    def close(self):
        for what, p in reversed(list(self.procs)):
            if p.poll() is None:
                self.say(f"stopping {what} (pid {p.pid})")
            self.stop(p, 3.0)
        with open(os.path.join(self.out, "notes.txt"), "w") as f:
            for text, took, ok in self.steps:
                f.write(f"{'ok  ' if ok else 'FAIL'} {took:6.2f}s {text}\n")
            for n in self.notes:
                f.write(f"note: {n}\n")
            f.write(f"total {self.elapsed():.2f}s\n")

    def start_xvfb(self):
        # Larger than the main window's default 1280 x 800, so a window moved on it is not
        # clamped back into the work area.
        r, w = os.pipe()
        xvfb = self.spawn("Xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                                   "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        text = b""
        deadline = time.monotonic() + 10
        while b"\n" not in text and time.monotonic() < deadline:
            ready, _, _ = select.select([r], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(r, 64)
            if not chunk:
                break
            text += chunk
        os.close(r)
        if not text.strip():
            raise Fail(f"Xvfb did not start (status {xvfb.poll()})")
        self.display = ":" + text.decode().strip()
        self.env["DISPLAY"] = self.display
        self.say(f"Xvfb on {self.display}")

    def start_feed(self, *args):
        """The fake Binance futures exchange; sets its hosts for Korvid and returns them."""
        out_path = os.path.join(self.out, "feed.out")
        out = open(out_path, "w")
        err = open(os.path.join(self.out, "feed.err"), "w")
        self.feed = self.spawn("panels_feed", [os.path.join(self.build, "bin", "panels_feed"), *args],
                               stdout=out, stderr=err)
        hosts = self.wait(lambda: self._feed_hosts(out_path), 10, "the fake exchange prints its hosts")
        self.env["KORVID_BINANCE_FUTURES_REST"] = hosts["rest"]
        self.env["KORVID_BINANCE_FUTURES_WS"] = hosts["ws"]
        # The print archive on loopback too: the feed answers 404 there, so nothing leaves the machine.
        self.env["KORVID_BINANCE_ARCHIVE"] = hosts["rest"]
        self.env["KORVID_BINANCE_ARCHIVE_MIRROR"] = hosts["rest"]
        return hosts

    def _feed_hosts(self, path):
        try:
            with open(path) as f:
                found = dict(line.split(None, 1) for line in f if " " in line)
        except OSError:
            return None
        if "rest" in found and "ws" in found:
            return {k: v.strip() for k, v in found.items()}
        return None

    def feed_lines(self, prefix):
        try:
            with open(os.path.join(self.out, "feed.out")) as f:
                return [line.rstrip("\n") for line in f if line.startswith(prefix)]
        except OSError:
            return []

    def mark_first_run_done(self):
        """The first-run wizard stays away: app.toml says the first run is done (kept as written otherwise)."""
        path = os.path.join(self.base, "config", "app.toml")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        old = ""
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if re.search(r"^first_run_done\s*=", old, re.M):
            return
        with open(path, "w", encoding="utf-8") as f:
            f.write("first_run_done = true\n" + old)

    def start_korvid(self, args=(), env=None, wait_main=True):
        """Korvid with the journey's configuration base, seal key, dump and hosts."""
        self.korvid_runs += 1
        suffix = "" if self.korvid_runs == 1 else f"-{self.korvid_runs}"
        if self.korvid_runs == 1 and not self.first_start:
            self.mark_first_run_done()
        self.log_path = os.path.join(self.out, f"korvid{suffix}.log")
        e = dict(os.environ)
        for k in list(e):
            if k.startswith(("KORVID_", "ZELK_")) or k in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY"):
                del e[k]
        e.update({
            "ZELK_CONFIG_DIR": self.base,
            "KORVID_SEAL_KEY_FILE": self.seal,
            "KORVID_A11Y_DUMP": self.dump_path,
            "KORVID_LOG_STYLE": "never",
            "LC_ALL": "C.UTF-8",
        })
        e.update(self.env)
        if env:
            e.update(env)
        try:
            os.remove(self.dump_path)
        except OSError:
            pass
        log = open(self.log_path, "w")
        self.korvid = self.spawn("Korvid", [os.path.join(self.build, "bin", "Korvid"), *args], env=e,
                                 stdout=log, stderr=subprocess.STDOUT, cwd=self.out)
        self.korvid_started = time.monotonic()
        if wait_main:
            self.wait_main_window()
        return self.korvid

    def wait_main_window(self, timeout=20):
        def main():
            self.check_alive()
            return self.surface("KORVID")

        try:
            s = self.wait(main, timeout, "the main window \"KORVID\" in the accessibility dump")
        except Fail as e:
            gl = [l for l in self.log_lines() if re.search(r"GL|OpenGL|context|display", l)]
            raise Fail(f"{e}; log lines about GL or the display: {gl[-5:]}") from None
        self.wait_drawn("KORVID", timeout)
        self.say(f"main window drawn after {time.monotonic() - self.korvid_started:.2f}s")
        return s

    def grab(self, surface):
        """The window (or the whole screen with surface=None) as it is on the screen now, not kept;
        read raw from the X server (decoding a PNG in Python was most of a journey's time)."""
        crop = []
        if surface is not None:
            x, y, w, h = self.window_geometry(surface)
            crop = ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        r = subprocess.run(["import", "-window", "root", *crop, "-depth", "8", "PPM:-"],
                           env={**os.environ, "DISPLAY": self.display}, capture_output=True, timeout=20)
        if r.returncode != 0:
            raise Fail(f"import failed: {r.stderr.decode(errors='replace').strip()}")
        return read_ppm(r.stdout)

    def wait_drawn(self, surface, timeout=10):
        """Until the window shows more than one flat colour (its first frame is on the screen)."""

        def drawn():
            self.check_alive()
            img = self.grab(surface)
            small = img.crop(0, 0, img.width, min(img.height, 60))
            return len(small.colours()) > 2

        self.wait(drawn, timeout, f"the window {surface!r} drawn on the screen")

    def check_alive(self):
        if self.korvid is not None and self.korvid.poll() is not None:
            tail = self.log_lines()[-8:]
            raise Fail(f"Korvid exited with status {self.korvid.returncode}; its log ends: {tail}")

    def stop_korvid(self, timeout=10.0):
        """SIGTERM as a user's session end would; returns the exit status."""
        p = self.korvid
        self.korvid = None
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            raise Fail(f"Korvid did not end within {timeout}s of SIGTERM")
        self.procs = [(w, q) for w, q in self.procs if q is not p]
        return p.returncode

    # ---- waiting ----

    def wait(self, probe, timeout, what):
        """Polls `probe` until it returns something truthy; a Fail naming `what` at the deadline."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            try:
                v = probe()
            except Fail:
                raise
            except Exception as e:  # a half-written file and the like: look again
                v, last = None, e
            if v:
                return v
            if time.monotonic() >= deadline:
                extra = f" (last error: {last})" if last else ""
                raise Fail(f"{what}: not seen within {timeout:g}s{extra}")
            time.sleep(POLL)

    def log_lines(self):
        if not self.log_path:
            return []
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def log_matches(self, pattern):
        rx = re.compile(pattern)
        return [l for l in self.log_lines() if rx.search(l)]

    def wait_log(self, pattern, timeout, what=None):
        def probe():
            self.check_alive()
            return self.log_matches(pattern)

        return self.wait(probe, timeout, what or f"a log line matching {pattern!r}")

    # ---- the accessibility dump ----

    def surfaces(self):
        try:
            with open(self.dump_path, encoding="utf-8") as f:
                data = json.load(f)
        except (OSError, ValueError):
            return []
        return data.get("accessibility", [])

    def surface(self, title):
        for s in self.surfaces():
            if s.get("surface") == title:
                return s
        return None

    def titles(self):
        return [s.get("surface") for s in self.surfaces()]

    def nodes(self, surface=None):
        out = []
        for s in self.surfaces():
            if surface is not None and not _title_match(surface, s.get("surface", "")):
                continue
            for n in s.get("nodes", []):
                out.append(Node(s.get("surface", ""), s.get("os"), n))
        return out

    def find(self, label=None, role=None, surface=None, match="exact"):
        """Nodes whose label matches (`exact`, `prefix`, `contains` or `regex`)."""
        out = []
        for n in self.nodes(surface):
            if role is not None and n.role != role:
                continue
            if label is not None and not _label_match(label, n.label, match):
                continue
            out.append(n)
        return out

    def wait_node(self, label=None, role=None, surface=None, match="exact", timeout=5, what=None, bounded=True):
        def probe():
            self.check_alive()
            found = [n for n in self.find(label, role, surface, match) if not bounded or not n.empty]
            return found[0] if found else None

        desc = what or f"a {role or 'node'} {label!r} ({match}) in {surface or 'any window'}"
        try:
            return self.wait(probe, timeout, desc)
        except Fail as e:
            seen = sorted({n.label for n in self.nodes(surface) if n.label})[:40]
            raise Fail(f"{e}; windows {self.titles()}, labels seen: {seen}") from None

    def wait_gone(self, label=None, role=None, surface=None, match="exact", timeout=5, what=None):
        def probe():
            self.check_alive()
            return not self.find(label, role, surface, match)

        self.wait(probe, timeout, what or f"{label!r} gone from the accessibility dump")

    def wait_surface(self, title, timeout=5, what=None):
        def probe():
            self.check_alive()
            for s in self.surfaces():
                if _title_match(title, s.get("surface", "")):
                    return s
            return None

        try:
            return self.wait(probe, timeout, what or f"the window {title!r}")
        except Fail as e:
            raise Fail(f"{e}; windows: {self.titles()}") from None

    def wait_surface_gone(self, title, timeout=5, what=None):
        def probe():
            self.check_alive()
            return not any(_title_match(title, s.get("surface", "")) for s in self.surfaces())

        try:
            self.wait(probe, timeout, what or f"the window {title!r} gone from the dump")
        except Fail as e:
            raise Fail(f"{e}; windows: {self.titles()}") from None

    # ---- X ----

    def xdo(self, *args, check=True):
        r = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display}, capture_output=True,
                           text=True, timeout=10)
        if check and r.returncode != 0:
            raise Fail(f"xdotool {' '.join(args)} failed: {r.stderr.strip()}")
        return r.stdout

    def windows(self):
        """[(X id, name, x, y, w, h)] of the screen's named windows, from one xwininfo call."""
        r = subprocess.run(["xwininfo", "-root", "-tree"], env={**os.environ, "DISPLAY": self.display},
                           capture_output=True, text=True, timeout=10)
        out = []
        for line in r.stdout.splitlines():
            m = WINDOW_LINE.match(line)
            if m:
                wid, name, w, h, x, y = m.groups()
                out.append((wid, name, int(x), int(y), int(w), int(h)))
        return out

    def window_geometry(self, title):
        """(x, y, w, h) of the X window named `title` on the screen."""
        for _, name, x, y, w, h in self.windows():
            if name == title and w > 1 and h > 1:
                return x, y, w, h
        raise Fail(f"no X window named {title!r}")

    def screen_point(self, node_or_point, surface=None):
        if isinstance(node_or_point, Node):
            x, y = node_or_point.centre
            surface = node_or_point.surface
        else:
            x, y = node_or_point
        gx, gy, _, _ = self.window_geometry(surface or "KORVID")
        return int(round(gx + x)), int(round(gy + y))

    def move(self, target, surface=None):
        x, y = self.screen_point(target, surface)
        # --sync waits for a motion event, which never comes when the pointer is already there.
        at = dict(kv.split(":", 1) for kv in self.xdo("getmouselocation", check=False).split() if ":" in kv)
        if (at.get("x"), at.get("y")) != (str(x), str(y)):
            self.xdo("mousemove", "--sync", str(x), str(y), check=False)
        return x, y

    def click(self, target, surface=None, button=1, twice=False):
        """A real press and release at a node's centre or at window pixels of `surface`."""
        self.check_alive()
        x, y = self.screen_point(target, surface)
        self.xdo("mousemove", str(x), str(y))
        args = ["click"]
        if twice:
            args += ["--repeat", "2", "--delay", "60"]
        self.xdo(*args, str(button))
        self.say(f"click {button} at {x},{y} ({target!r})")

    def type(self, text):
        self.check_alive()
        self.xdo("type", "--delay", "30", text)
        self.say(f"type {text!r}")

    def key(self, *keys):
        self.check_alive()
        self.xdo("key", "--delay", "30", *keys)
        self.say(f"key {' '.join(keys)}")

    # ---- pictures ----

    def screenshot(self, label, surface="KORVID"):
        """The window (or the whole screen with surface=None) as build/journeys/<name>/NN-label.png."""
        self.shots += 1
        path = os.path.join(self.out, f"{self.shots:02d}-{label}.png")
        img = self.grab(surface)
        write_png(path, img, level=1)
        return path, img

    def settled_screenshot(self, label, surface="KORVID", timeout=3):
        """A screenshot once two in a row are equal (the frame stopped changing)."""
        deadline = time.monotonic() + timeout
        path, img = self.screenshot(label, surface)
        while time.monotonic() < deadline:
            p2, img2 = self.screenshot(label, surface)
            os.remove(path)
            path = p2
            if img2.differing(img) == 0:
                return path, img2
            img = img2
        return path, img


def write_png(path, img, level=6):
    raw = b"".join(b"\x00" + r for r in img.rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", img.width, img.height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, level)))
        f.write(chunk(b"IEND", b""))


def _label_match(want, have, match):
    if match == "exact":
        return have == want
    if match == "prefix":
        return have.startswith(want)
    if match == "contains":
        return want in have
    if match == "regex":
        return re.search(want, have) is not None
    raise ValueError(match)


def _title_match(want, have):
    return have == want or (want.endswith("*") and have.startswith(want[:-1]))


def run(journeys, argv):
    """python3 journeys.py NAME --build DIR: runs one journey; exit 0 when it passes."""
    import argparse

    ap = argparse.ArgumentParser()
    ap.add_argument("name", choices=sorted(journeys))
    ap.add_argument("--build", default="build")
    a = ap.parse_args(argv)
    j = Journey(a.name, a.build)
    status = 0
    try:
        journeys[a.name](j)
        j.say(f"PASS {a.name} in {j.elapsed():.2f}s")
    except Fail as e:
        j.say(f"FAIL {a.name}: {e}")
        status = 1
    except Exception as e:  # the driver itself broke: still a failure with the step named
        j.say(f"FAIL {a.name}: step '{j.step_name}': {type(e).__name__}: {e}")
        status = 1
    finally:
        j.close()
        j.say(f"files in {j.out}")
    return status


if __name__ == "__main__":
    sys.exit("run a journey through journeys.py")
