#!/usr/bin/env python3
"""What the page's wasm is made of: code bytes per function and per group.

    python3 tools/wasm_sizes.py WASM [--top N] [--match TEXT]
        [--symbols MAP] [--profile PROFILE]

The function names come from the wasm's own name section (a page linked
once more with --profiling-funcs: the link command is `ninja -C build/web -t
commands gridlight | tail -1`; change its -o) or, for the wasm as linked,
from its symbol map: build/web/game/gridlight.wasm.orig with --symbols
build/web/game/gridlight.js.symbols. Prints the size of every section, the
code per group (the name with template arguments and parameters cut, up to
two levels of namespace), the largest functions, and with --match only the
functions whose name holds TEXT (e.g. "nlohmann", "__func").

--profile splits all of it as the page's wasm is cut in two
(build/web/split/first-frame.profile, written by web/split/profile.mjs: the
functions that ran up to the boot scene's first frame are the first part):
per library, the code of each part in bytes and brotli (each library's code
compressed alone, so a little more than its share of the whole part), and
the largest functions of the first part.
"""
import argparse
import collections
import re
import struct
import subprocess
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
                    bodies.append((imported + k, n, b[j:j + n]))
                    j += n
        i = end
    return sections, names, [(idx, n, code) for idx, n, code in bodies]


def symbol_names(path):
    # index:name, the name's bytes outside [A-Za-z0-9_] written \\XX; mangled.
    mangled = {}
    for line in open(path, encoding="utf8"):
        idx, _, name = line.rstrip("\n").partition(":")
        if idx.isdigit():
            mangled[int(idx)] = re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)
    keys = sorted(mangled)
    out = subprocess.run(["c++filt"], input="\n".join(mangled[k] for k in keys) + "\n",
                         capture_output=True, text=True, check=True).stdout.split("\n")
    return dict(zip(keys, out))


def ran_before_first_frame(path, count):
    # wasm-split's profile: the module's 8-byte hash, then for each defined
    # function the order it first ran in (0: never).
    b = open(path, "rb").read()
    return [i < (len(b) - 8) // 4 and struct.unpack_from("<I", b, 8 + 4 * i)[0] != 0 for i in range(count)]


# Libraries and our folders by the groups their functions fall in; first
# match wins, libc and the compiler's helpers are what has no namespace.
LIBRARIES = [
    ("nlohmann-json", r"nlohmann::"),
    ("fonts (stb_truetype)", r"stbtt"),
    ("GL (engine/render/gl)", r"eng::gl::|^gl[A-Z]|^emscripten_gl"),
    ("the scene loader (engine/io)", r"eng::io::"),
    ("the store", r"^eng::(web::)?\w*Store::"),
    ("the page (engine/host/web)", r"eng::web::"),
    ("the game (game/)", r"game::"),
    ("app/", r"app::|^main$|^PageOptions$|^gridlight_test"),
    ("engine, other", r"eng::"),
    ("libc++", r"std::|__cxxabiv1::"),
    ("libc, compiler runtime", r"^[\w$.]*$"),
    ("libc++", r"std::"),
]


def library(g):
    for label, pattern in LIBRARIES:
        if re.search(pattern, g):
            return label
    return "other"


def brotli_size(chunks):
    data = b"".join(chunks)
    if not data:
        return 0
    return len(subprocess.run(["brotli", "-q", "11", "-c"], input=data, capture_output=True, check=True).stdout)


def print_parts(bodies, ran, top):
    parts = collections.defaultdict(lambda: ([], []))
    for (name, n, code), first in zip(bodies, ran):
        # A libc++ wrapper around a lambda of ours is ours.
        own = re.sub(r"^std::__2::__function::__func<", "", name)
        parts[library(re.split(r"[(<]", own)[0])][0 if first else 1].append((name, code))
    kb = lambda n: f"{n / 1024:.1f}"
    row = lambda fs: f"{len(fs)} / {kb(sum(len(c) for _, c in fs))} / {kb(brotli_size(c for _, c in fs))}"
    print("\n| source | first part: functions / KB / KB brotli | second part: functions / KB / KB brotli |")
    print("| --- | ---: | ---: |")
    order = sorted(parts.items(), key=lambda kv: -sum(len(c) for _, c in kv[1][0]))
    for label, (first, second) in order:
        print(f"| {label} | {row(first)} | {row(second)} |")
    first = [f for _, (a, _) in order for f in a]
    second = [f for _, (_, b) in order for f in b]
    print(f"| **code in all** | {row(first)} | {row(second)} |")
    print(f"\nlargest functions of the first part:")
    for name, code in sorted(first, key=lambda f: -len(f[1]))[:top]:
        print(f"{len(code):9d}  {name[:160]}")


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
    ap.add_argument("--symbols")
    ap.add_argument("--profile")
    a = ap.parse_args()
    sections, names, found = read(a.wasm)
    if a.symbols:
        names = symbol_names(a.symbols)
    bodies = [(names.get(idx, f"function {idx}"), n, code) for idx, n, code in found]
    if not names:
        print("no function names in this wasm: link it with --profiling-funcs, or give --symbols", file=sys.stderr)
    print("sections (bytes):")
    for s, n in sections.most_common():
        print(f"{n:9d}  {s}")
    code = sum(n for _, n, _ in bodies)
    print(f"\ncode: {code} bytes in {len(bodies)} functions\n\nby group:")
    groups = collections.Counter()
    for name, n, _ in bodies:
        groups[group(name)] += n
    for g, n in groups.most_common(a.top):
        print(f"{n:9d}  {100 * n / code:5.1f} %  {g}")
    chosen = [(n, name) for name, n, _ in bodies if a.match is None or a.match in name]
    total = sum(n for n, _ in chosen)
    print(f"\nlargest functions{' matching ' + repr(a.match) if a.match else ''} ({total} bytes in {len(chosen)}):")
    for n, name in sorted(chosen, reverse=True)[:a.top]:
        print(f"{n:9d}  {name[:160]}")
    if a.profile:
        print_parts(bodies, ran_before_first_frame(a.profile, len(bodies)), a.top)


if __name__ == "__main__":
    main()
