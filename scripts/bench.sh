#!/usr/bin/env bash
# Builds, makes the large sample database once (build/bench/large.fdb) and runs the benchmarks.
# Each benchmark prints its own figures and its ratios against a baseline of the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
mkdir -p build/bench
db=build/bench/large.fdb
[ -f "$db" ] || build/bin/vurido-sampledb --size large --seed 1 "$db"
for b in bench_report bench_costreset bench_render; do
  if [ -x "build/bin/$b" ]; then
    echo "== $b"
    "build/bin/$b" "$db"
  fi
done
# Memory of a long-lived process: the tiny sample is enough (the bench works on a copy).
tiny=build/bench/tiny.fdb
[ -f "$tiny" ] || build/bin/vurido-sampledb --seed 1 "$tiny" >/dev/null
echo "== bench_memory"
build/bin/bench_memory "$tiny"
