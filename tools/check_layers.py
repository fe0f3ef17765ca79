#!/usr/bin/env python3
"""Fails on an #include that climbs the layers.

The layers, lowest first (docs/architecture.md draws them, cmake/layers.cmake
builds one object library of each):

  core      engine/core
  services  engine/platform  <  engine/tween, engine/physics, engine/input
            <  engine/io  <  engine/render  <  engine/ui  <  engine/dev
  gl        engine/render/gl
  hosts     engine/host/window, engine/host/web
  game      game/
  app       app/

A file may include its own folder and anything in a lower layer or, inside
the services, a lower rung. Folders on the same rung (tween, physics, input;
the two hosts) stay out of each other. Inside game/ and inside app/ anything
goes. bench/, fuzz/ and tests/ may include anything and are not read.

The packages that talk to the machine stay in their layer too: SQLite in the
settings store, GLES and EGL in gl and the hosts, GLFW, Dear ImGui and ALSA
in the native host, Emscripten in the hosts and the app's browser entry.

Usage: tools/check_layers.py [repository root]. Prints file:line for every
climbing include and exits 1 when there is one.
"""
import os
import re
import sys

# (folder, layer, rung): the rung orders the layers and, inside the
# services, the folders. Longest folder wins (render/gl is not render).
FOLDERS = [
    ("engine/core", "core", (0, 0)),
    ("engine/platform", "services", (1, 0)),
    ("engine/tween", "services", (1, 1)),
    ("engine/physics", "services", (1, 1)),
    ("engine/input", "services", (1, 1)),
    ("engine/io", "services", (1, 2)),
    ("engine/render", "services", (1, 3)),
    ("engine/ui", "services", (1, 4)),
    ("engine/dev", "services", (1, 5)),
    ("engine/render/gl", "gl", (2, 0)),
    ("engine/host/window", "hosts", (3, 0)),
    ("engine/host/web", "hosts", (3, 0)),
    ("game", "game", (4, 0)),
    ("app", "app", (5, 0)),
]
# Inside these layers every folder may include every other.
OPEN_LAYERS = {"game", "app"}

# System headers of the packages, by the folders allowed to include them.
PACKAGES = [
    (re.compile(r"sqlite3\.h$"), "SQLite", {"engine/platform"}),
    (re.compile(r"^(GLES\d?|EGL)/"), "GLES/EGL", {"engine/render/gl", "engine/host/window", "engine/host/web"}),
    (re.compile(r"^GLFW/"), "GLFW", {"engine/host/window"}),
    (re.compile(r"^imgui"), "Dear ImGui", {"engine/host/window"}),
    (re.compile(r"^alsa/"), "ALSA", {"engine/host/window"}),
    (re.compile(r"^emscripten"), "Emscripten", {"engine/host/web", "app"}),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".inl")


def folder_of(path):
    """The longest listed folder holding `path`, or None."""
    best = None
    for folder, layer, rung in FOLDERS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, layer, rung)
    return best


def may_include(src, dst):
    """Why src may not include dst, or None when it may."""
    if src[0] == dst[0]:
        return None
    if src[1] == dst[1] and src[1] in OPEN_LAYERS:
        return None
    if dst[2] < src[2]:
        return None
    if dst[2] == src[2]:
        return "a neighbour on the same rung"
    return "a higher rung" if dst[1] == src[1] else "a higher layer"


def describe(entry):
    folder, layer, _ = entry
    return layer if folder in (layer, "engine/core", "engine/render/gl") else f"{layer} ({folder})"


def check(root):
    faults = []
    for top in ("engine", "game", "app"):
        for dirpath, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                src = folder_of(rel)
                if src is None:
                    faults.append(f"{rel}:1: the folder belongs to no layer (add it to tools/check_layers.py "
                                  "and cmake/layers.cmake)")
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        kind, target = m.groups()
                        if kind == "<":
                            for pattern, package, allowed in PACKAGES:
                                if pattern.search(target) and src[0] not in allowed:
                                    faults.append(f"{rel}:{number}: <{target}>: {package} belongs to "
                                                  f"{', '.join(sorted(allowed))}, not {src[0]}")
                            continue
                        # Quoted includes name a path from the root; a bare
                        # name is the including file's own folder.
                        path = target
                        if not folder_of(path):
                            path = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
                        dst = folder_of(path)
                        if dst is None:
                            continue
                        why = may_include(src, dst)
                        if why:
                            faults.append(f"{rel}:{number}: \"{target}\": {describe(src)} may not include "
                                          f"{describe(dst)}, {why}")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} include(s) against the layers (docs/architecture.md)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
