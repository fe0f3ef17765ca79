#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, the "fuzz" preset) and runs them.
#
#   scripts/fuzz.sh quick          every target for a short while from its seeds (CI; about a minute on 2 cores)
#   scripts/fuzz.sh long [seconds] every target for longer (default 1800 s each), one worker per core
#   scripts/fuzz.sh run <target> [seconds] [libFuzzer options...]
#   scripts/fuzz.sh build          only builds them
#
# Targets: scene, play, trace, touch, store. Each run starts from the
# target's seeds (fuzz/seeds/<target>, plus the shipped scenes and prefabs
# for "scene" and the boot scene and stages for "play") and grows a
# working corpus in build/fuzz/corpus/<target> ("quick" starts afresh in
# build/fuzz/quick-corpus each time). A crash leaves its input in
# build/fuzz/artifacts/<target>/ and fails the run; once fixed, the input
# goes to fuzz/regressions/<target>/, where the test binary replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS=(scene play trace touch store)
mode="${1:-quick}"

build() {
  scripts/setup.sh clang libclang-rt-14-dev
  if [ ! -f build/fuzz/build.ninja ]; then
    cmake --preset fuzz >/dev/null
  fi
  cmake --build build/fuzz -j "$(nproc)" --target "${TARGETS[@]/#/fuzz_}"
}

# Per-target input size limit and dictionary.
options_for() {
  case "$1" in
    scene) echo "-max_len=65536 -dict=fuzz/scene.dict" ;;
    play) echo "-max_len=65536 -dict=fuzz/play.dict" ;;
    trace) echo "-max_len=8192 -dict=fuzz/trace.dict" ;;
    touch) echo "-max_len=4000" ;;
    store) echo "-max_len=16384" ;;
  esac
}

# libFuzzer takes folders: the shipped scenes whose game components run (the
# boot scene and the stages) are gathered into one.
seeds_for() {
  echo "fuzz/seeds/$1"
  if [ "$1" = scene ]; then echo "assets/scenes assets/prefabs"; fi
  if [ "$1" = play ]; then
    rm -rf build/fuzz/seeds/play
    mkdir -p build/fuzz/seeds/play
    cp assets/scenes/boot.json assets/scenes/stage*.json build/fuzz/seeds/play/
    echo build/fuzz/seeds/play
  fi
}

# Seconds of the quick run, shared so that two at a time end together: the
# loaders get the most, the small formats less (scaled by FUZZ_SECONDS, the
# share of the largest).
quick_seconds() {
  local top="${FUZZ_SECONDS:-24}" share
  case "$1" in
    scene | play) share=4 ;;
    trace) share=3 ;;
    *) share=2 ;;
  esac
  echo $(( (top * share + 3) / 4 ))
}

# run <target> <seconds> [extra libFuzzer options]
run() {
  local t="$1" seconds="$2"
  shift 2
  local corpus="${corpus_root:-build/fuzz/corpus}/$t" artifacts="build/fuzz/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  # shellcheck disable=SC2046
  if ! "build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" $(options_for "$t") "$@" "$corpus" $(seeds_for "$t") \
      >"build/fuzz/$t.log" 2>&1; then
    echo "fuzz $t: FAILED (log build/fuzz/$t.log, input in $artifacts/)" >&2
    grep -E "ERROR|runtime error|Input:|: .*[a-z]" "build/fuzz/$t.log" | grep -vE "^#|INFO" | head -5 >&2 || true
    return 1
  fi
  local runs
  runs=$(grep -Eo '^#[0-9]+' "build/fuzz/$t.log" | tail -1 || true)
  echo "fuzz $t: ${runs#\#} inputs in ${seconds} s, no faults"
}

# A crashed input ends its process before it can remove its scratch folder.
tidy() {
  local d pid
  for d in /dev/shm/gridlight-fuzz-* "${TMPDIR:-/tmp}"/gridlight-fuzz-*; do
    [ -d "$d" ] || continue
    pid="${d##*-}"
    kill -0 "$pid" 2>/dev/null || rm -rf "$d"
  done
}
trap tidy EXIT

case "$mode" in
  build)
    build
    ;;
  quick)
    build
    # Two at a time fits a 2-core machine: 24 + 24, then 18 + 12, then 12 s.
    # From the seeds only: libFuzzer replays a whole corpus before its clock
    # is looked at, and a grown play corpus takes minutes to replay.
    corpus_root=build/fuzz/quick-corpus
    rm -rf "$corpus_root"
    parallel=$(( $(nproc) < 4 ? $(nproc) : 4 ))
    status=0
    pids=()
    for t in "${TARGETS[@]}"; do
      run "$t" "$(quick_seconds "$t")" &
      pids+=($!)
      if [ "${#pids[@]}" -ge "$parallel" ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
      fi
    done
    for p in "${pids[@]}"; do wait "$p" || status=1; done
    exit $status
    ;;
  long)
    build
    seconds="${2:-1800}"
    status=0
    for t in "${TARGETS[@]}"; do
      run "$t" "$seconds" -fork="$(nproc)" || status=1
    done
    exit $status
    ;;
  run)
    build
    t="${2:?target: scene, play, trace, touch or store}"
    seconds="${3:-60}"
    shift $(( $# < 3 ? $# : 3 ))
    run "$t" "$seconds" "$@"
    ;;
  *)
    echo "usage: scripts/fuzz.sh quick | long [seconds] | run <target> [seconds] [options] | build" >&2
    exit 2
    ;;
esac
