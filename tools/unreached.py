#!/usr/bin/env python3
"""What the programs cannot reach: routines of src/ that neither Korvid nor KorvidLogin keeps, and
chain slots bound to a stand-in.

    tools/unreached.py [--build build] [--allowed tools/unreached_allowed.txt] [--write]

The libraries are compiled with -ffunction-sections and the two programs linked with
--gc-sections, so a routine nothing in a program calls is not in that program. A routine of src/
(a global function of the korvid namespace in the libraries under build/src/) is unreached when
neither program holds it and no code a program keeps has it inlined. Both are matched by the
routine's full demangled name: the programs' symbols, and the mangled names the DWARF gives the
origins of the live inlined instances (so a same-named routine elsewhere hides nothing). Only C++
routines of that namespace are counted, so every one has a mangled name. A stand-in is a slot of a
chain table (press, key, wheel, roll, replay) bound to a routine that does nothing.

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
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fn_lengths  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = ("Korvid", "KorvidLogin")
# Programs of tools/ whose routines are named as theirs when the allowed file is written.
TOOL_PROGRAMS = ("history_drill", "trading_drill", "panels_feed")
# Routines that do nothing, bound where a chain expects a link.
STAND_IN_NAMES = ("consumes_nothing", "none_at", "none_window_tab", "empty_slot")
# A stand-in of the same kind: a routine of unnamed parameters whose whole body does nothing.
# Read over a file's text without comments, so a definition may span lines.
STAND_IN_DEF = re.compile(
    r"^[ \t]*(?:static\s+)?(?:bool|void|std::optional<[^>]*>)\s+(\w+)\(([^)]*)\)\s*\{\s*"
    r"(?:return\s+(?:false|std::nullopt|\{\})\s*;)?\s*\}", re.M)
# A lambda whose whole body does nothing, bound where a slot or hook takes it.
STAND_IN_LAMBDA = re.compile(
    r"[,=]\s*\[[^\]]*\]\s*\(([^)]*)\)\s*(?:mutable\s*)?(?:->\s*[\w:<>, ]+?\s*)?\{\s*"
    r"(?:return\s+(?:false|std::nullopt|\{\}|nullptr)\s*;)?\s*\}\s*[,;}]")
# Keywords the function reader can take for a name (alignas(...) { ...).
CPP_WORDS = {"alignas", "requires", "decltype", "sizeof", "static_assert", "noexcept"}
COMPILER_CLONE = re.compile(r"\.(cold|part|isra|constprop|lto_priv|localalias)\b")


def run(cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def defined_routines(build):
    """Global text symbols of the src/ libraries, demangled, with the archive that holds each."""
    libdir = os.path.join(build, "src")
    archives = [os.path.join(libdir, n) for n in sorted(os.listdir(libdir))
                if n.startswith("libkorvid_") and n.endswith(".a")]
    found = {}
    # One nm for all archives: a run per archive costs more in start-up than in reading.
    for line in run(["nm", "-A", "-C", "--defined-only"] + archives).splitlines():
        parts = line.split(" ", 2)
        # Our own namespace only: the separately compiled Asio and Beast are not ours to reach.
        if len(parts) == 3 and parts[1] == "T" and parts[2].startswith("korvid::") \
                and not COMPILER_CLONE.search(parts[2]):
            found.setdefault(parts[2], os.path.basename(parts[0].split(":", 1)[0]))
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


# The DWARF lines the inlined-routine search reads: every DIE's header, and the attributes that name
# a routine (its mangled name, or the declaration it completes) and say whether its code is linked.
# DW_AT_spec* is the attribute by which a definition names the declaration it completes.
DWARF_LINES = r"Abbrev Number|DW_AT_(linkage_name|MIPS_linkage_name|abstract_origin|spec[a-z]*|low_pc|entry_pc)"
# Millions of DIEs: awk boils them down to one line per fact, so that Python reads thousands.
#   L OFFSET MANGLED   a subprogram DIE and its mangled name
#   F OFFSET TARGET    a subprogram DIE that completes (or is an instance of) the DIE at TARGET
#   I TARGET           the abstract origin of a live inlined instance (each origin once)
# An inlined instance is live when its address (low_pc or entry_pc) is not 0: the linker leaves the
# DWARF of the sections --gc-sections dropped in place, with their addresses zeroed.
DWARF_FACTS = r"""
function flush() {
  if (kind == "I" && origin != "" && pc != "" && pc !~ /^(0x)?0+$/ && !(origin in seen)) {
    seen[origin] = 1; print "I", origin
  }
}
function target(ref) { gsub(/[<>]|0x/, "", ref); return ref }
/Abbrev Number/ {
  flush()
  kind = $NF == "(DW_TAG_subprogram)" ? "S" : $NF == "(DW_TAG_inlined_subroutine)" ? "I" : ""
  off = $1; sub(/^<[0-9]+></, "", off); sub(/>:$/, "", off)
  origin = ""; pc = ""
  next
}
kind == "" { next }
/DW_AT_abstract_origin|DW_AT_spec[a-z]*/ {
  origin = target($NF)
  if (kind == "S") print "F", off, origin
  next
}
/_linkage_name/ { if (kind == "S") print "L", off, $NF; next }
kind == "I" { pc = $NF }
END { flush() }
"""


def inlined_routines(build):
    """Demangled names of the routines a program has inlined into code it keeps."""
    procs = []
    for prog in PROGRAMS:
        # Both programs at once, each a readelf | grep | awk pipeline: readelf is the slow part.
        path = os.path.join(build, "bin", prog)
        readelf = subprocess.Popen(["readelf", "--debug-dump=info", "--wide", path], stdout=subprocess.PIPE)
        grep = subprocess.Popen(["grep", "-E", DWARF_LINES], stdin=readelf.stdout, stdout=subprocess.PIPE)
        readelf.stdout.close()
        awk = subprocess.Popen(["awk", DWARF_FACTS], stdin=grep.stdout, stdout=subprocess.PIPE, text=True)
        grep.stdout.close()
        procs.append((readelf, grep, awk))
    mangled = set()
    for readelf, grep, awk in procs:
        mangled |= inlined_mangled(awk.stdout)
        if awk.wait() or grep.wait() > 1 or readelf.wait():
            sys.exit("unreached: readelf could not read the programs' DWARF")
    return demangle(sorted(mangled))


def inlined_mangled(facts):
    """The mangled names of the live inlined origins in one program's DWARF_FACTS lines.

    Each origin is followed through its origin and declaration links to the DIE that carries the
    mangled name, so a routine counts only by its full name, never by a same-named one elsewhere.
    """
    linkage = {}   # DIE offset -> mangled name
    follows = {}   # DIE offset -> the DIE it completes or is an instance of
    origins = []
    for line in facts:
        fact = line.split()
        if fact[0] == "L":
            linkage[fact[1]] = fact[2]
        elif fact[0] == "F":
            follows.setdefault(fact[1], fact[2])
        else:
            origins.append(fact[1])
    mangled = set()
    for o in origins:
        for _ in range(6):
            if o in linkage:
                mangled.add(linkage[o])
                break
            o = follows.get(o)
            if o is None:
                break
    return mangled


def demangle(names):
    """c++filt over a batch of mangled names, in one run."""
    if not names:
        return set()
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True, capture_output=True,
                         text=True).stdout
    return {COMPILER_CLONE.split(n)[0] for n in out.splitlines()}


def source_files(*suffixes):
    src = os.path.join(ROOT, "src")
    files = []
    for d, _, fs in os.walk(src):
        files += [os.path.join(d, f) for f in fs if f.endswith(suffixes)]
    return sorted(files)


def code_of(path):
    """The file's text with comments and string literals blanked (lines kept)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        return fn_lengths.strip(f.read())


def in_call(text, pos):
    """Whether pos lies inside the parentheses of a call: walking back to its statement's start,
    an opening parenthesis is met that nothing closes (braces and brackets that enclose pos, such
    as a table's or a visitor's, are walked out of)."""
    depth = 0
    for i in range(pos - 1, max(-1, pos - 20000), -1):
        c = text[i]
        if c in ")]}":
            depth += 1
        elif c in "([{":
            if depth:
                depth -= 1
            elif c == "(":
                return True
        elif c == ";" and depth == 0:
            return False
    return False


def stand_in_slots():
    """`stand-in FILE: LINE TEXT` for every use of a do-nothing routine or lambda as a chain slot."""
    files = source_files(".cpp", ".h")
    codes = {path: code_of(path) for path in files}
    stand_ins = set(STAND_IN_NAMES)
    for code in codes.values():
        for m in STAND_IN_DEF.finditer(code):
            params = [p.strip() for p in m.group(2).split(",") if p.strip()]
            # Unnamed parameters only: a routine that looks at nothing it is given.
            if params and not any(re.search(r"[\w>&*]\s+\w+$", p) for p in params):
                stand_ins.add(m.group(1))
    uses = []
    use = re.compile(r"[,=]\s*(" + "|".join(sorted(stand_ins)) + r")\b\s*[,;}]")
    for path in files:
        rel = os.path.relpath(path, ROOT)
        code = codes[path]
        with open(path, encoding="utf-8", errors="replace") as f:
            shown = f.read().split("\n")
        for pattern in (use, STAND_IN_LAMBDA):
            for m in pattern.finditer(code):
                # A slot of a table or a hook, not an argument of a call.
                if in_call(code, m.start()):
                    continue
                at = m.start(1) if pattern is use else code.index("[", m.start())
                n = code.count("\n", 0, at)
                uses.append(f"stand-in {rel}: {shown[n].strip()}")
    return uses


def header_routines():
    """`header FILE: NAME` for every routine written wholly in a header of src/ that no code of
    src/ names besides its own definitions: the libraries' symbols cannot show these (a header
    routine is compiled where it is used), so only tests can be calling them."""
    words = {}
    for path in source_files(".cpp", ".h"):
        for w in re.findall(r"[A-Za-z_]\w*", code_of(path)):
            words[w] = words.get(w, 0) + 1
    defs = {}
    for path in source_files(".h"):
        for _, name, _ in fn_lengths.functions(Path(path)):
            short = name.split("::")[-1]
            if re.fullmatch(r"[A-Za-z_]\w*", short) and short not in CPP_WORDS:
                defs.setdefault(short, []).append(os.path.relpath(path, ROOT))
    found = []
    for name, where in sorted(defs.items()):
        if words.get(name, 0) <= len(where):
            found += [f"header {w}: {name}" for w in sorted(set(where))]
    return found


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
    inlined = inlined_routines(a.build)
    unreached = sorted(r for r in defined if r not in kept and r not in inlined)
    found = [f"routine {r}" for r in unreached] + header_routines() + stand_in_slots()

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
