#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz/, and runs each for SECONDS (default 60).
#
#   bash scripts/fuzz.sh [SECONDS]
#
# Each target starts from its seeds (tests/fuzz/corpus/NAME, never changed) and the inputs it
# found in earlier runs (build-fuzz/corpus/NAME). VURIDO_JOBS targets run at once (default: the
# cores). An input that crashes, hangs (10 s) or takes over 2 GB is kept as
# build-fuzz/findings/NAME-*, its report is printed, and the run fails.
set -euo pipefail
export PATH  # under env -i bash has a default path but exports none (see test.sh)
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in ''|*[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac
bash scripts/setup.sh

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVURIDO_SANITIZE=ON -DVURIDO_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_targets -j"${VURIDO_JOBS:-$(nproc)}"

targets=()
for seeds in tests/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
mkdir -p "$build/findings" "$build/logs"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_target() {
  local name=$1 dict=() status=0
  mkdir -p "$build/corpus/$name"
  [ -f "tests/fuzz/$name.dict" ] && dict=(-dict="tests/fuzz/$name.dict")
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "${dict[@]}" \
    "$build/corpus/$name" "tests/fuzz/corpus/$name" >"$build/logs/$name.log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$name.log")
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $name: ${runs:-?} inputs in ${seconds} s, no finding"
  else
    echo "fuzz: $name: FINDING (exit $status) after ${runs:-?} inputs; report:"
    grep -A40 -m1 -E "^==[0-9]+==|^SUMMARY|deadly signal|timeout|out-of-memory" "$build/logs/$name.log" | head -60
    return 1
  fi
}

jobs=${VURIDO_JOBS:-$(nproc)}
failed=0
running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz: findings in $build/findings; logs in $build/logs" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, ${seconds} s each, no finding"
