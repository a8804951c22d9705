#!/usr/bin/env python3
"""What the programs cannot reach: routines of src/ that neither Korvid nor KorvidLogin keeps, and
chain slots bound to a stand-in.

    tools/unreached.py [--build build] [--allowed tools/unreached_allowed.txt] [--write]

The libraries are compiled with -ffunction-sections and the two programs linked with
--gc-sections, so a routine nothing in a program calls is not in that program. A routine of src/
(a global function of the libraries under build/src/) is unreached when neither program holds it
and no kept code has it inlined. A stand-in is a slot of a chain table (press, key, wheel, roll,
replay) bound to a routine that does nothing.

Every unreached routine and stand-in slot must be listed in the allowed file with its reason
("NAME  # reason"); the run fails naming each one that is not, and each listed one that is now
reached or gone. --write rewrites the allowed file from what was found, keeping the reasons of the
entries that stay (new entries get the reason "TODO").
"""

import argparse
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = ("Korvid", "KorvidLogin")
# Programs of tools/ whose routines are named as theirs when the allowed file is written.
TOOL_PROGRAMS = ("history_drill", "trading_drill", "panels_feed")
# Routines that do nothing, bound where a chain expects a link.
STAND_IN_NAMES = ("consumes_nothing", "none_at", "none_window_tab", "empty_slot")
# A stand-in of the same kind: a routine of unnamed parameters whose whole body does nothing.
STAND_IN_DEF = re.compile(
    r"^\s*(?:static\s+)?(?:bool|void|std::optional<[^>]*>)\s+(\w+)\(([^)]*)\)\s*\{\s*(?:return\s+(?:false|std::nullopt|\{\})\s*;)?\s*\}")
COMPILER_CLONE = re.compile(r"\.(cold|part|isra|constprop|lto_priv|localalias)\b")


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def defined_routines(build):
    """Global text symbols of the src/ libraries, demangled, with the archive that holds each."""
    libdir = os.path.join(build, "src")
    found = {}
    for name in sorted(os.listdir(libdir)):
        if not (name.startswith("libkorvid_") and name.endswith(".a")):
            continue
        for line in run(["nm", "-C", "--defined-only", os.path.join(libdir, name)]).splitlines():
            parts = line.split(" ", 2)
            # Our own namespace only: the separately compiled Asio and Beast are not ours to reach.
            if len(parts) == 3 and parts[1] == "T" and parts[2].startswith("korvid::") \
                    and not COMPILER_CLONE.search(parts[2]):
                found.setdefault(parts[2], name)
    return found


def kept_routines(build, programs=PROGRAMS):
    kept = set()
    for prog in programs:
        path = os.path.join(build, "bin", prog)
        if not os.path.exists(path):
            continue
        for line in run(["nm", "-C", "--defined-only", path]).splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[1] in "TtWw":
                kept.add(COMPILER_CLONE.split(parts[2])[0])
    return kept


def inlined_names(build):
    """Short names of the subprograms a program's line tables show inlined somewhere."""
    names = {}
    origins = set()
    offset = None
    tag = None
    die = re.compile(r"^\s*<\d+><([0-9a-f]+)>: Abbrev Number: \d+ \((\w+)\)")
    for prog in PROGRAMS:
        path = os.path.join(build, "bin", prog)
        proc = subprocess.Popen(["readelf", "--debug-dump=info", "--wide", path], stdout=subprocess.PIPE, text=True,
                                errors="replace")
        for line in proc.stdout:
            m = die.match(line)
            if m:
                offset, tag = int(m.group(1), 16), m.group(2)
                continue
            if "DW_AT_name" in line and tag in ("DW_TAG_subprogram",):
                names[(prog, offset)] = line.rsplit(":", 1)[-1].strip()
            elif "DW_AT_abstract_origin" in line or "DW_AT_specification" in line:
                ref = re.search(r"<0x([0-9a-f]+)>", line)
                if ref:
                    target = int(ref.group(1), 16)
                    if tag == "DW_TAG_inlined_subroutine":
                        origins.add((prog, target))
                    elif tag == "DW_TAG_subprogram":
                        # An out-of-line or abstract copy names its declaration: follow it once.
                        names.setdefault((prog, offset), ("ref", target))
        proc.wait()

    def resolve(key, depth=0):
        v = names.get(key)
        if isinstance(v, tuple) and depth < 4:
            return resolve((key[0], v[1]), depth + 1)
        return v if isinstance(v, str) else None

    return {n for n in (resolve(o) for o in origins) if n}


def short_name(demangled):
    """The unqualified name of a demangled routine: `a::b<c>::f(int) const` -> `f`."""
    depth = 0
    end = len(demangled)
    for i, ch in enumerate(demangled):
        if ch in "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif ch == "(" and depth == 0 and not demangled[:i].endswith("operator"):
            end = i
            break
    head = demangled[:end]
    depth = 0
    start = 0
    for i, ch in enumerate(head):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif ch == ":" and depth == 0 and i + 1 < len(head) and head[i + 1] == ":":
            start = i + 2
    name = head[start:]
    return re.sub(r"<.*>$", "", name) or head


def stand_in_slots():
    """`stand-in FILE: LINE TEXT` for every use of a do-nothing routine as a chain slot."""
    src = os.path.join(ROOT, "src")
    files = []
    for d, _, fs in os.walk(src):
        files += [os.path.join(d, f) for f in fs if f.endswith((".cpp", ".h"))]
    stand_ins = set(STAND_IN_NAMES)
    for path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = STAND_IN_DEF.match(line)
                params = [p.strip() for p in m.group(2).split(",") if p.strip()] if m else []
                # Unnamed parameters only: a routine that looks at nothing it is given.
                if params and not any(re.search(r"[\w>&*]\s+\w+$", p) for p in params):
                    stand_ins.add(m.group(1))
    uses = []
    use = re.compile(r"[,=]\s*(" + "|".join(sorted(stand_ins)) + r")\b\s*[,;}]")
    for path in sorted(files):
        rel = os.path.relpath(path, ROOT)
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = use.search(line)
                # A slot of a table or a hook, not an argument of a call.
                if m and line[:m.start()].count("(") <= line[:m.start()].count(")"):
                    uses.append(f"stand-in {rel}: {line.strip()}")
    return uses


def read_allowed(path):
    allowed = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line.strip() or line.lstrip().startswith("#"):
                    continue
                name, _, reason = line.partition("  # ")
                allowed[name.strip()] = reason.strip()
    return allowed


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--allowed", default=os.path.join(ROOT, "tools", "unreached_allowed.txt"))
    ap.add_argument("--write", action="store_true")
    a = ap.parse_args(argv)
    for prog in PROGRAMS:
        if not os.path.exists(os.path.join(a.build, "bin", prog)):
            sys.exit(f"unreached: {prog} is not built in {a.build}")

    defined = defined_routines(a.build)
    kept = kept_routines(a.build)
    inlined = inlined_names(a.build)
    unreached = sorted(r for r in defined if r not in kept and short_name(r) not in inlined)
    found = [f"routine {r}" for r in unreached] + stand_in_slots()

    allowed = read_allowed(a.allowed)
    if a.write:
        by_tool = {t: kept_routines(a.build, (t,)) for t in TOOL_PROGRAMS}

        def reason(item):
            if item in allowed and allowed[item] != "TODO":
                return allowed[item]
            if item.startswith("routine "):
                tools = [t for t, k in by_tool.items() if item[len("routine "):] in k]
                if tools:
                    return "called by " + ", ".join(f"tools/{t}" for t in tools)
                return "only tests call it: to be wired where it belongs or deleted"
            return "TODO"

        with open(a.allowed, "w", encoding="utf-8") as f:
            f.write("# What the programs may leave unreached, each with its reason (tools/unreached.py).\n")
            f.write("# routine NAME: a routine of src/ that neither Korvid nor KorvidLogin keeps;\n")
            f.write("# stand-in FILE: LINE: a chain slot bound to a routine that does nothing.\n")
            for item in found:
                f.write(f"{item}  # {reason(item)}\n")
        print(f"unreached: {len(found)} entries written to {os.path.relpath(a.allowed, ROOT)}")
        return 0

    new = [i for i in found if i not in allowed]
    stale = [i for i in allowed if i not in set(found)]
    routines = sum(1 for i in found if i.startswith("routine "))
    print(f"unreached: {routines} routines of src/ that the programs do not keep, "
          f"{len(found) - routines} stand-in slots; {len(allowed)} allowed")
    for i in new:
        print(f"unreached, not allowed: {i}")
    for i in stale:
        print(f"allowed but now reached or gone (drop it from {os.path.relpath(a.allowed, ROOT)}): {i}")
    return 1 if new or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
