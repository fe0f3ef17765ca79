#!/usr/bin/env bash
# Launch to first frame: the game's window opening, loading the boot scene (or
# starting straight in stage 1 or stage 5, as a player returning to a stage
# does) and showing one frame (--seconds shorter than a frame), against launch_clear,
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
clear=$(timeit "$build/launch_clear")
for scene in 0 1 5; do
  ours=$(timeit "$build/gridlight" --seconds 0.001 --data "$data" --screen 540x960 --scene "$scene")
  what="boot scene"; [ "$scene" != 0 ] && what="stage $scene"
  awk -v o="$ours" -v c="$clear" -v w="$what" \
    'BEGIN {printf "| launch to first frame, %s (exec to exit) | %.1f ms | %.1f ms | %.2f |\n", w, o/1000, c/1000, o/c}'
done
rm -rf "$data"
