#!/usr/bin/env bash
# Launch to first frame: the game's window opening, loading the boot scene (or
# starting straight in stage 1 or stage 5, as a player returning to a stage
# does), showing its first frame and quitting (--frames 1), against
# launch_clear, which only opens the same kind of window, shows one cleared
# frame and quits. Both are timed from exec to exit (teardown included on both
# sides), the median of N runs, under one X server (Xvfb when there is no
# display, so the GL is llvmpipe's). A build from before --frames is run with
# --seconds 0.001, which shows two frames (the first at no game time); its
# rows say so.
#
#   bench/launch_bench.sh [BUILD [OTHER_BUILD]]
#   RUNS=N (default 9) launches a row; PASSES="warm" leaves out the cold rows;
#   QUIT="--seconds 0.001" quits every build's game that way instead (the same
#   amount on both sides when one of them predates --frames).
#
# With OTHER_BUILD (say main's), its game is launched in turn with this one's
# and the clear program, run by run, each build with its own cache folders:
# single runs of one build minutes apart drift by more than a 40 ms change.
#
# Cold: every run with an empty cache folder (XDG_CACHE_HOME: the driver's
# shader cache and the game's kept mipmap chains), a first launch. Warm: one
# folder per build and scene, filled first by a two-second run and six
# launches (Mesa drops the cache writes still queued when a process exits, so
# a folder fills over a few launches), the launch a returning player has; the
# goal is read on that one.
set -euo pipefail
build=${1:-build/native}
other=${2:-}
runs=${RUNS:-9}
passes=${PASSES:-warm cold}
quit=${QUIT:-}
if [[ -z "${DISPLAY:-}" ]]; then exec xvfb-run -a -s "-screen 0 1080x1920x24" "$0" "$@"; fi
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
once() {
  local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 1000))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# How a build is told to show one frame and quit.
firstFrame() {
  if [[ -n $quit ]]; then echo "$quit"; return; fi
  if "$1/gridlight" --help | grep -q -- '--frames'; then echo "--frames 1"; else echo "--seconds 0.001"; fi
}
# game BUILD SCENE TAG: the command line of one launch (each build its own data folder).
game() { echo "$1/gridlight" --data "$work/data-$3" --screen 540x960 --scene "$2" $(firstFrame "$1"); }
# warmup CACHE COMMAND...: fill a warm folder.
warmup() {
  local cache=$1; shift
  mkdir -p "$cache"
  if [[ $1 == */launch_clear ]]; then
    for _ in 1 2 3; do XDG_CACHE_HOME=$cache once "$@" >/dev/null; done
    return
  fi
  # The launch's last two words say when to quit; the first run plays two seconds.
  XDG_CACHE_HOME=$cache once "${@:1:$#-2}" --seconds 2 >/dev/null
  for _ in 1 2 3 4 5 6; do XDG_CACHE_HOME=$cache once "$@" >/dev/null; done
}
# launch cold|warm CACHE COMMAND...: one timed launch, microseconds.
launch() {
  local how=$1 cache=$2; shift 2
  if [[ $how == cold ]]; then rm -rf "$cache"; mkdir -p "$cache"; fi
  XDG_CACHE_HOME=$cache once "$@"
}
ms() { awk -v u="$1" 'BEGIN {printf "%.1f ms", u / 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
what() { if [[ $1 == 0 ]]; then echo "boot scene"; else echo "stage $1"; fi; }
frames() {
  case $(firstFrame "$1") in
    "--frames 1") echo "one frame" ;;
    "--seconds 0.001") echo "two frames" ;;
    *) firstFrame "$1" ;;
  esac
}

if [[ -n $other ]]; then
  echo "| launch to first frame, interleaved (exec to exit) | $build ($(frames "$build")) | $other ($(frames "$other")) | GLFW clear screen | ratios to the clear screen |"
  echo "|---|---|---|---|---|"
else
  echo "| | gridlight ($(frames "$build")) | GLFW clear screen (one frame) | ratio |"
  echo "|---|---|---|---|"
fi
for how in $passes; do
  # The clear program's folder is shared by the scenes of one pass.
  clearCache=$work/$how-clear
  mkdir -p "$clearCache"
  [[ $how == warm ]] && warmup "$clearCache" "$build/launch_clear"
  for scene in 0 1 5; do
    ours=$work/$how-ours-$scene theirs=$work/$how-other-$scene
    mkdir -p "$ours" "$theirs"
    if [[ $how == warm ]]; then
      warmup "$ours" $(game "$build" "$scene" ours)
      [[ -n $other ]] && warmup "$theirs" $(game "$other" "$scene" other)
    fi
    : >"$work/t-ours" && : >"$work/t-other" && : >"$work/t-clear"
    for _ in $(seq "$runs"); do
      launch "$how" "$ours" $(game "$build" "$scene" ours) >>"$work/t-ours"
      [[ -n $other ]] && launch "$how" "$theirs" $(game "$other" "$scene" other) >>"$work/t-other"
      launch "$how" "$clearCache" "$build/launch_clear" >>"$work/t-clear"
    done
    o=$(median <"$work/t-ours") c=$(median <"$work/t-clear")
    if [[ -n $other ]]; then
      t=$(median <"$work/t-other")
      echo "| $(what "$scene"), $how | $(ms "$o") | $(ms "$t") | $(ms "$c") | $(ratio "$o" "$c") / $(ratio "$t" "$c") |"
    else
      echo "| launch to first frame, $(what "$scene"), $how (exec to exit) | $(ms "$o") | $(ms "$c") | $(ratio "$o" "$c") |"
    fi
  done
done
