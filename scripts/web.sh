#!/usr/bin/env bash
# The browser build.
#   scripts/web.sh build                     build/web/site: page, wasm, packed assets, icons,
#                                            service worker; hashed names, .br and .gz copies
#   scripts/web.sh serve [--host ADDRESS]    builds, then serves build/web/site (read-only)
#                                            on 127.0.0.1 (or ADDRESS), a free port; prints the address
#   scripts/web.sh e2e                       builds, then runs the page tests in headless Chromium
#   scripts/web.sh bench [RUNS]              builds, then measures download size and first frame
#                                            (also on the slow mobile profile, first and repeat visit)
#   scripts/web.sh lighthouse [RUNS]         builds, then Lighthouse (mobile) on the game and the
#                                            clear-screen page
#   scripts/web.sh node-bench [RUNS]         the headless frames as wasm under Node against
#                                            build/native/gridlight: frame-loop time, same hashes
#   scripts/web.sh node-agree [SECONDS] [SEEDS]  the same two builds over a long autoplay run
#                                            (default 1800 s, seeds 1,2,3): the same state dumps
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs

build() {
  scripts/setup.sh
  # The native game draws the app's icons (web/icon).
  [ -f build/native/build.ninja ] || cmake --preset native >/dev/null
  cmake --build build/native -j "$(nproc)" --target gridlight
  # Closure Compiler for the runtime's JavaScript (web/web.cmake looks for it
  # when it configures, so a build folder made without it configures again).
  if [ ! -x web/closure/node_modules/.bin/google-closure-compiler ]; then
    (cd web/closure && npm ci --no-audit --no-fund >/dev/null)
    rm -f build/web/build.ninja
  fi
  # playwright-core: the build cuts the wasm in two after an instrumented run
  # in headless Chromium (web/split/profile.mjs).
  if [ ! -d web/e2e/node_modules/playwright-core ]; then
    (cd web/e2e && npm ci --no-audit --no-fund >/dev/null)
    rm -f build/web/build.ninja
  fi
  if [ ! -f build/web/build.ninja ]; then
    cmake --preset web >/dev/null
  fi
  cmake --build build/web -j "$(nproc)"
}

cmd="${1:-}"
[ $# -gt 0 ] && shift
case "$cmd" in
  build)
    [ $# -eq 0 ] || { echo "web.sh build takes no options" >&2; exit 2; }
    build
    ;;
  serve)
    host=127.0.0.1
    while [ $# -gt 0 ]; do
      case "$1" in
        --host) [ $# -ge 2 ] || { echo "web.sh serve: --host needs an address" >&2; exit 2; }; host="$2"; shift 2 ;;
        *) echo "web.sh serve: unknown option $1" >&2; exit 2 ;;
      esac
    done
    build >/dev/null
    exec node web/serve.mjs build/web/site --host "$host"
    ;;
  e2e | bench)
    build >/dev/null
    # playwright-core only: the browser is Debian's chromium, never a download.
    (cd web/e2e && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund >/dev/null; })
    if [ "$cmd" = e2e ]; then
      cd web/e2e && exec node --test serve.test.mjs e2e.test.mjs
    fi
    exec node web/e2e/bench.mjs "$@"
    ;;
  lighthouse)
    build >/dev/null
    # Lighthouse 12: the last major that runs on this Node (20).
    (cd web/lighthouse && { [ -d node_modules/lighthouse ] || npm ci --no-audit --no-fund >/dev/null; })
    (cd web/e2e && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund >/dev/null; })
    exec node web/lighthouse/run.mjs "$@"
    ;;
  node-bench | node-agree)
    scripts/setup.sh
    [ -f build/web/build.ninja ] || cmake --preset web >/dev/null
    cmake --build build/web -j "$(nproc)" --target gridlight_node >&2
    [ -f build/native/build.ninja ] || cmake --preset native >/dev/null
    cmake --build build/native -j "$(nproc)" --target gridlight >&2
    [ "$cmd" = node-agree ] && exec node web/node/agree.mjs build/native/gridlight build/web/node/gridlight_node.js "$@"
    exec node web/node/bench.mjs build/native/gridlight build/web/node/gridlight_node.js "$@"
    ;;
  *)
    echo "usage: scripts/web.sh build | serve [--host ADDRESS] | e2e | bench [RUNS] | lighthouse [RUNS] | node-bench [RUNS] | node-agree [SECONDS] [SEEDS]" >&2
    exit 2
    ;;
esac
