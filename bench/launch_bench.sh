#!/usr/bin/env bash
# Launch to first frame: the game's window opening, loading the boot scene (or
# starting straight in stage 1 or stage 5, as a player returning to a stage
# does) and showing its first frame (--seconds shorter than a frame: the
# window loop shows the first frame at no game time and one more), against
# launch_clear, which only opens the same kind of window and shows one
# cleared frame. Both are timed from exec to exit, the median of N runs,
# under one X server (Xvfb when there is no display, so the GL is llvmpipe's).
#
# Cold: every run with an empty cache folder (XDG_CACHE_HOME: the driver's
# shader cache and the game's kept mipmap chains), a first launch. Warm: one
# folder per scene, filled first by a two-second run and six launches (Mesa
# drops the cache writes still queued when a process exits, so a folder
# fills over a few launches), the launch a returning player has; the goal is
# read on that one.
set -euo pipefail
build=${1:-build/native}
runs=${RUNS:-9}
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a -s "-screen 0 1080x1920x24" "$0" "$@"; fi
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
once() {
  local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 1000))
}
# timeit cold|warm CACHE_DIR command...: median microseconds.
timeit() {
  local how=$1 cache=$2; shift 2
  for _ in $(seq "$runs"); do
    if [[ $how == cold ]]; then rm -rf "$cache"; mkdir -p "$cache"; fi
    XDG_CACHE_HOME=$cache once "$@"
  done | median
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
game() { echo "$build/gridlight" --data "$work/data" --screen 540x960 --scene "$1"; }
row() {
  awk -v o="$1" -v c="$2" -v w="$3" \
    'BEGIN {printf "| launch to first frame, %s (exec to exit) | %.1f ms | %.1f ms | %.2f |\n", w, o/1000, c/1000, o/c}'
}
for how in warm cold; do
  clearCache=$work/$how-clear
  mkdir -p "$clearCache"
  if [[ $how == warm ]]; then
    for _ in 1 2 3; do XDG_CACHE_HOME=$clearCache once "$build/launch_clear" >/dev/null; done
  fi
  clear=$(timeit "$how" "$clearCache" "$build/launch_clear")
  for scene in 0 1 5; do
    cache=$work/$how-$scene
    mkdir -p "$cache"
    if [[ $how == warm ]]; then
      XDG_CACHE_HOME=$cache once $(game "$scene") --seconds 2 >/dev/null
      for _ in 1 2 3 4 5 6; do XDG_CACHE_HOME=$cache once $(game "$scene") --seconds 0.001 >/dev/null; done
    fi
    ours=$(timeit "$how" "$cache" $(game "$scene") --seconds 0.001)
    what="boot scene"; [ "$scene" != 0 ] && what="stage $scene"
    row "$ours" "$clear" "$what, $how"
  done
done
