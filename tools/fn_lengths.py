#!/usr/bin/env python3
"""Function lengths in C++ sources by brace matching: median, p90, max and the long ones.

Usage: tools/fn_lengths.py [--over N] [dir...]   (default: src/, N = 120)
A function counts from the line of its name to its closing brace. Lambdas count
with the function that holds them.
"""
import argparse
import re
import statistics
import sys
from pathlib import Path

SCOPE = re.compile(r'^\s*(template\s*<.*>\s*)?(namespace|class|struct|union|enum|extern)\b', re.S)


def ident_char(ch):
    return ch.isalnum() or ch == '_'


def char_literal_at(text, i):
    """Whether the quote at i opens a character literal (U'-', u8'x', 'a'), not a digit
    separator (1'000)."""
    j = i
    for prefix in ('u8', 'u', 'U', 'L'):
        if text[i - len(prefix):i] == prefix:
            j = i - len(prefix)
            break
    return j == 0 or not ident_char(text[j - 1])


def strip(text):
    """Blank out comments, strings and char literals, keeping newlines."""
    out, i, n = [], 0, len(text)
    keep = lambda s: ''.join(c if c == '\n' else ' ' for c in s)
    while i < n:
        c = text[i]
        if c == '#' and text[text.rfind('\n', 0, i) + 1:i].strip() == '':
            j = i
            while True:
                j = text.find('\n', j)
                j = n if j < 0 else j
                if j >= n or text[j - 1] != '\\':
                    break
                j += 1
            out.append(keep(text[i:j])); i = j
        elif text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(keep(text[i:j])); i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2) + 2
            j = n if j < 2 else j
            out.append(keep(text[i:j])); i = j
        elif c == 'R' and i + 1 < n and text[i + 1] == '"' and not (text[i - 1:i].isalnum() or text[i - 1:i] == '_'):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(')' + m.group(1) + '"', i) + len(m.group(1)) + 2
            out.append(keep(text[i:end])); i = end
        elif c == '"' or (c == "'" and char_literal_at(text, i)):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(keep(text[i:j + 1])); i = j + 1
        else:
            out.append(c); i += 1
    return ''.join(out)


def functions(path):
    text = strip(path.read_text(encoding='utf-8', errors='replace'))
    stack, header, hstart, init_depth, found, line = [], '', 0, 0, [], 1
    for pos, c in enumerate(text):
        if c == '\n':
            line += 1
        if stack and stack[-1][0] in ('fn', 'other'):
            if c == '{':
                stack.append(('other', '', line))
            elif c == '}':
                kind, name, start = stack.pop()
                if kind == 'fn':
                    found.append((line - start + 1, name, start))
            continue
        if c == '{':
            h = header
            # a brace after a name in a constructor's initialiser list opens a member's value
            if re.search(r'\)\s*:[^:]', h) and re.search(r'[\w>]\s*$', h):
                init_depth += 1; header += c; continue
            if SCOPE.match(h):
                stack.append(('scope', '', line)); header = ''; continue
            paren = h.find('(')
            if paren >= 0 and '=' not in re.sub(r'operator\s*\S+', '', h[:paren]):
                m = re.search(r'([~\w:]+(?:operator\s*[^\s(]*)?)\s*$', h[:paren])
                name = m.group(1) if m else '?'
                start = hstart + h[:paren].count('\n')
                stack.append(('fn', name, start))
            else:
                stack.append(('other', '', line))
            header = ''
        elif c == '}':
            if init_depth:
                init_depth -= 1; header += c; continue
            if stack:
                stack.pop()
            header = ''
        elif c == ';':
            header = ''
        else:
            if not header.strip() and not c.isspace():
                hstart = line
                header = ''
            header += c
    return found


def main(argv):
    ap = argparse.ArgumentParser(
        prog='tools/fn_lengths.py',
        description='Function lengths in C++ sources: median, p90, max and the long ones.')
    ap.add_argument('--over', type=int, default=120, metavar='N', help='list the functions over N lines (120)')
    ap.add_argument('paths', nargs='*', default=['src'], metavar='dir', help='folders or files to read (src)')
    args = ap.parse_args(argv)
    rows = []
    for d in args.paths:
        if not Path(d).exists():
            ap.error(f'no such file or folder: {d}')
        for p in [Path(d)] if Path(d).is_file() else sorted(Path(d).rglob('*')):
            if p.suffix in ('.cpp', '.h', '.cc', '.hpp'):
                rows += [(n, name, f'{p}:{start}') for n, name, start in functions(p)]
    if not rows:
        print('functions 0')
        return 0
    lengths = sorted(n for n, _, _ in rows)
    p90 = lengths[int(0.9 * (len(lengths) - 1))]
    print(f'functions {len(lengths)}  median {statistics.median(lengths):g}  p90 {p90}  max {lengths[-1]}')
    long_ones = sorted((r for r in rows if r[0] > args.over), reverse=True)
    print(f'over {args.over} lines: {len(long_ones)}')
    for n, name, where in long_ones:
        print(f'{n:5}  {name}  {where}')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
