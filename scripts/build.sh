#!/usr/bin/env bash
# Configures (once) and builds one preset: native, debug or asan.
set -euo pipefail
preset="$1"
cd "$(dirname "$0")/.."
if [ ! -f "build/$preset/build.ninja" ]; then
  cmake --preset "$preset" >/dev/null
fi
jobs=$(nproc)
cmake --build "build/$preset" -j "$jobs"
