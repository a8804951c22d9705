#!/usr/bin/env python3
"""The shape of src/: fails, naming each place, on a function over 120 lines, a file over 1,300
lines, a file over 600 lines whose opening index is missing or names a section that has no
banner in the body, and a file of a room (ui/panels/<kind>/, ui/dialogs/<name>/), of history_load/ or of a
shared ui/ folder (app, a11y, dock, history, input, kit, model, render, trade_entry) that defines in a namespace other than its folder's (korvid::ui::panels::<kind>,
korvid::history_load, ..., or one nested in it; util/ korvid itself or its korvid::fs, ::log, ::utf8; a block of
forward declarations only may name any). Counts src/ only (no build needed).

Usage: tools/check_shape.py [dir...]   (default: src/)
An index is a comment near the top starting "// Index:", its sections separated by ";", ended by
"."; a banner is a line "// ---- name ----" (any run of dashes after the name).
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from fn_lengths import functions  # noqa: E402

MAX_FN = 120
MAX_FILE = 1300
INDEXED_FROM = 600
INDEX_WITHIN = 40  # lines from the top where the index must start
BANNER = re.compile(r'^\s*//\s*-{2,}\s*(.*?)\s*-*\s*$')
END = re.compile(r'\.(\s|$)')  # the index is its first sentence
SUFFIXES = ('.cpp', '.h', '.cc', '.hpp')


def norm(name):
    return ' '.join(name.lower().split())


def index_of(lines):
    """The sections an index names, or None when the file has none."""
    for i, line in enumerate(lines[:INDEX_WITHIN]):
        m = re.match(r'^\s*//\s*Index:\s*(.*)$', line)
        if not m:
            continue
        text = m.group(1).strip()
        j = i + 1
        while not END.search(text) and j < len(lines) and re.match(r'^\s*//', lines[j]):
            more = re.sub(r'^\s*//\s?', '', lines[j]).strip()
            if not more:
                break
            text += ' ' + more
            j += 1
        end = END.search(text)
        text = text[:end.start()] if end else text
        return [norm(s) for s in text.split(';') if s.strip()]
    return None


def banners_of(lines):
    found = set()
    for line in lines:
        m = BANNER.match(line)
        if m and m.group(1):
            found.add(norm(m.group(1)))
    return found


NS_BLOCK = re.compile(r'^namespace (korvid[\w:]*) \{\n(.*?)^\}', re.M | re.S)
FORWARD_ONLY = re.compile(r'(\s*(template\s*<[^>]*>\s*)?(struct|class|enum class|enum)\s+\w+(\s*:\s*\w+)?;'
                          r'|\s*//[^\n]*)*\s*')


# Folders outside the rooms whose files define in the folder's namespace (their subfolders too).
NAMED_FOLDERS = {('history_load',): 'korvid::history_load'}
NAMED_FOLDERS.update({('ui', f): f'korvid::ui::{f}' for f in
                      ('a11y', 'app', 'dock', 'history', 'input', 'kit', 'model', 'render', 'trade_entry')})
# util/ defines in korvid itself and in its own three (a helper of another layer does not belong there).
NAMED_FOLDERS[('util',)] = ('korvid', 'korvid::fs', 'korvid::log', 'korvid::utf8')


def room_namespace(path):
    """The namespace a room's file (or one of NAMED_FOLDERS) defines in, from its folder; None elsewhere."""
    parts = path.parts
    for i in range(len(parts) - 3):
        if parts[i] == 'ui' and parts[i + 1] in ('panels', 'dialogs'):
            return f'korvid::ui::{parts[i + 1]}::{parts[i + 2]}'
    for i in range(len(parts) - 1):
        for folder, ns in NAMED_FOLDERS.items():
            if i > 0 and parts[i - 1] == 'korvid' and tuple(parts[i:i + len(folder)]) == folder \
                    and len(parts) > i + len(folder):
                return ns
    return None


def namespace_faults(path, text):
    want = room_namespace(path)
    if want is None:
        return []
    faults = []
    for m in NS_BLOCK.finditer(text):
        ns, body = m.group(1), m.group(2)
        wants = want if isinstance(want, tuple) else (want,)
        if any(ns == w or (w != 'korvid' and ns.startswith(w + '::')) for w in wants) or FORWARD_ONLY.fullmatch(body):
            continue
        line = text.count('\n', 0, m.start()) + 1
        faults.append(f'{path}:{line}: defines in namespace {ns}, not its folder\'s {" or ".join(wants)}')
    return faults


def check_file(path):
    faults = []
    text = path.read_text(encoding='utf-8', errors='replace')
    lines = text.split('\n')
    count = len(lines) - (1 if lines and lines[-1] == '' else 0)
    if count > MAX_FILE:
        faults.append(f'{path}: {count} lines (at most {MAX_FILE})')
    if count > INDEXED_FROM:
        sections = index_of(lines)
        if sections is None:
            faults.append(f'{path}: {count} lines and no "// Index:" in its first {INDEX_WITHIN} lines')
        else:
            banners = banners_of(lines)
            for s in sections:
                if s not in banners:
                    faults.append(f'{path}: its index names "{s}", which has no "// ---- {s} ----" banner')
    faults += namespace_faults(path, text)
    for n, name, start in functions(path):
        if n > MAX_FN:
            faults.append(f'{path}:{start}: function {name} is {n} lines (at most {MAX_FN})')
    return faults


def main(argv):
    if any(a in ('-h', '--help') for a in argv):
        print(__doc__)
        return 0
    faults = []
    for d in argv or ['src']:
        if not Path(d).exists():
            print(f'shape: no such file or folder: {d}', file=sys.stderr)
            return 2
        root = Path(d)
        for p in [root] if root.is_file() else sorted(root.rglob('*')):
            if p.suffix in SUFFIXES and p.is_file():
                faults += check_file(p)
    for f in faults:
        print(f)
    if faults:
        print(f'shape: {len(faults)} fault(s)')
        return 1
    print('shape: ok')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
