#!/usr/bin/env python3
"""What the page's wasm is made of: code bytes per function and per group.

    python3 tools/wasm_sizes.py WASM [--top N] [--match TEXT]

WASM must carry function names: link the page once more with
--profiling-funcs (the link command is `ninja -C build/web -t commands
gridlight | tail -1`; change its -o). Prints the size of every section, the
code per group (the name with template arguments and parameters cut, up to
two levels of namespace), the largest functions, and with --match only the
functions whose name holds TEXT (e.g. "nlohmann", "__func").
"""
import argparse
import collections
import re
import sys


def leb(b, i):
    r = s = 0
    while True:
        x = b[i]
        i += 1
        r |= (x & 0x7F) << s
        s += 7
        if x < 0x80:
            return r, i


def skip_limits(b, j):
    flags, j = leb(b, j)
    _, j = leb(b, j)
    if flags & 1:
        _, j = leb(b, j)
    return j


SECTIONS = {1: "type", 2: "import", 3: "function", 4: "table", 5: "memory", 6: "global", 7: "export",
            8: "start", 9: "elem", 10: "code", 11: "data", 12: "datacount", 13: "tag"}


def read(path):
    b = open(path, "rb").read()
    if b[:4] != b"\0asm":
        sys.exit(f"{path}: not a wasm file")
    i, imported, bodies, names, sections = 8, 0, [], {}, collections.Counter()
    while i < len(b):
        sid = b[i]
        size, i = leb(b, i + 1)
        end, j = i + size, i
        if sid == 0:
            n, j = leb(b, j)
            custom = b[j:j + n].decode()
            j += n
            sections["custom " + custom] += size
            while custom == "name" and j < end:
                sub, ss = b[j], None
                ss, j = leb(b, j + 1)
                if sub == 1:  # function names
                    count, k = leb(b, j)
                    for _ in range(count):
                        idx, k = leb(b, k)
                        n, k = leb(b, k)
                        names[idx] = b[k:k + n].decode("utf8", "replace")
                        k += n
                j += ss
        else:
            sections[SECTIONS.get(sid, str(sid))] += size
            if sid == 2:  # imported functions come first in the index space
                count, j = leb(b, j)
                for _ in range(count):
                    for _ in range(2):
                        n, j = leb(b, j)
                        j += n
                    kind = b[j]
                    j += 1
                    if kind == 0:
                        _, j = leb(b, j)
                        imported += 1
                    elif kind == 1:
                        j = skip_limits(b, j + 1)
                    elif kind == 2:
                        j = skip_limits(b, j)
                    elif kind == 3:
                        j += 2
                    elif kind == 4:
                        _, j = leb(b, j + 1)
            elif sid == 10:
                count, j = leb(b, j)
                for k in range(count):
                    n, j = leb(b, j)
                    bodies.append((imported + k, n))
                    j += n
        i = end
    return sections, [(names.get(idx, f"function {idx}"), n) for idx, n in bodies]


def group(name):
    # Template arguments and parameter lists cut, nested brackets and all.
    out, depth = [], 0
    for c in name:
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        elif depth == 0:
            out.append(c)
    flat = "".join(out)
    m = re.match(r"(?:[\w~$]+ )?((?:[\w~$]+::){1,2})", flat)
    return m.group(1) if m else flat


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("wasm")
    ap.add_argument("--top", type=int, default=40)
    ap.add_argument("--match")
    a = ap.parse_args()
    sections, bodies = read(a.wasm)
    if not any(not n.startswith("function ") for n, _ in bodies):
        print("no function names in this wasm: link it with --profiling-funcs", file=sys.stderr)
    print("sections (bytes):")
    for s, n in sections.most_common():
        print(f"{n:9d}  {s}")
    code = sum(n for _, n in bodies)
    print(f"\ncode: {code} bytes in {len(bodies)} functions\n\nby group:")
    groups = collections.Counter()
    for name, n in bodies:
        groups[group(name)] += n
    for g, n in groups.most_common(a.top):
        print(f"{n:9d}  {100 * n / code:5.1f} %  {g}")
    chosen = [(n, name) for name, n in bodies if a.match is None or a.match in name]
    total = sum(n for n, _ in chosen)
    print(f"\nlargest functions{' matching ' + repr(a.match) if a.match else ''} ({total} bytes in {len(chosen)}):")
    for n, name in sorted(chosen, reverse=True)[:a.top]:
        print(f"{n:9d}  {name[:160]}")


if __name__ == "__main__":
    main()
