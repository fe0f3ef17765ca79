#!/usr/bin/env bash
# Launch to first frame: the game's window opening, loading the boot scene and
# showing one frame (--seconds shorter than a frame), against launch_clear,
# which only opens the same kind of window and shows one cleared frame. Both
# are timed from exec to exit, the median of N runs, under one X server
# (Xvfb when there is no display, so the GL is llvmpipe's).
set -euo pipefail
build=${1:-build/native}
runs=${RUNS:-9}
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a -s "-screen 0 1080x1920x24" "$0" "$@"; fi
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
timeit() {
  for _ in $(seq "$runs"); do
    local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 1000))
  done | median
}
data=$(mktemp -d)
ours=$(timeit "$build/gridlight" --seconds 0.001 --data "$data" --screen 540x960)
clear=$(timeit "$build/launch_clear")
rm -rf "$data"
awk -v o="$ours" -v c="$clear" 'BEGIN {printf "| launch to first frame (exec to exit) | %.1f ms | %.1f ms | %.2f |\n", o/1000, c/1000, o/c}'
