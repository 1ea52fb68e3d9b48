#!/usr/bin/env bash
# Builds Tavune with clang under AddressSanitizer and UndefinedBehaviorSanitizer
# in build/sanitize, runs every test there, then runs each libFuzzer target
# over its seeds in fuzz/corpus/<target>/.
#
#   scripts/sanitize.sh [seconds per fuzz target, default 30]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
"$root/scripts/setup.sh" --test

build="$root/build/sanitize"
# -O0 for the tree (the build is most of the time), -O1 for the code the
# fuzzers run (fuzz/CMakeLists.txt); line tables for readable reports.
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -gline-tables-only" \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
  -DTAVUNE_BUILD_BENCH=OFF -DTAVUNE_SANITIZE=ON -DTAVUNE_FUZZ=ON >/dev/null
cmake --build "$build"

# Leaks inside system libraries only (see the file); a report stops the run.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
# SQLite's synced writes cost nothing on a memory file system.
if [[ -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi

(cd "$build" && ctest --output-on-failure --timeout 900 -j2)

# Two fuzzers at a time, each for its time over a scratch copy of its seeds
# (what they find new is not written into the committed corpus).
work=$(mktemp -d)
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
trap 'rm -rf "$work"' EXIT
fuzz() {
  local target=$1 corpus="$work/$1"
  mkdir -p "$corpus"
  cp "$root/fuzz/corpus/${target#fuzz_}/"* "$corpus/"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -artifact_prefix="$artifacts/$target-" "$corpus" >"$work/$target.log" 2>&1; then
    tail -n 60 "$work/$target.log"
    echo "sanitize: $target failed; its input is in $artifacts" >&2
    return 1
  fi
  grep -E '^Done [0-9]+ runs' "$work/$target.log" | sed "s/^/$target: /"
}
status=0
targets=(fuzz_records fuzz_answers fuzz_store fuzz_insights)
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for t in "${targets[@]:i:2}"; do
    fuzz "$t" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do
    wait "$p" || status=1
  done
done
exit $status
