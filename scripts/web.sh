#!/usr/bin/env bash
# The browser build.
#   scripts/web.sh build                     build/web/site: page, wasm, packed assets
#   scripts/web.sh serve [--host ADDRESS]    builds, then serves build/web/site (read-only)
#                                            on 127.0.0.1 (or ADDRESS), a free port; prints the address
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs

build() {
  scripts/setup.sh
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
  *)
    echo "usage: scripts/web.sh build | serve [--host ADDRESS]" >&2
    exit 2
    ;;
esac
