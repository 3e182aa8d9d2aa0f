#!/usr/bin/env bash
# Builds, makes the sample databases once (build/bench/large.fdb, build/bench/xlarge.fdb), starts
# a private Firebird server on the loopback address for the server-mode figures and runs the
# benchmarks. Each benchmark prints its own figures and its ratios against a baseline of the same
# run. The scale figures land in build/bench/scale.tsv; `scripts/scale-chart.py
# build/bench/scale.tsv docs/scale.png` draws them (python3-matplotlib).
#
#   scripts/bench.sh [NAME...]    only the benchmarks named (e.g. bench_costreset bench_server)
set -euo pipefail
export PATH  # under env -i bash has a default path but exports none (see test.sh)
cd "$(dirname "$0")/.."
bash scripts/build.sh
mkdir -p build/bench
large=build/bench/large.fdb xlarge=build/bench/xlarge.fdb
[ -f "$large" ] || build/bin/vurido-sampledb --size large --seed 1 "$large"

names=("$@")
[ ${#names[@]} -gt 0 ] || names=(bench_report bench_costreset bench_render bench_server bench_scale bench_dialog bench_memory bench_stop bench_readers)

srv=""
cleanup() { if [ -n "$srv" ]; then bash scripts/fbserver.sh stop "$srv"; rm -rf "$srv"; fi; }
trap cleanup EXIT

for b in "${names[@]}"; do
  [ -x "build/bin/$b" ] || { echo "== $b: not built" >&2; continue; }
  echo "== $b"
  case "$b" in
  bench_server)
    srv=$(mktemp -d /tmp/vurido-bench-server-XXXXXX)
    eval "$(bash scripts/fbserver.sh start "$srv" "${VURIDO_FB_PORT:-3051}")"
    VURIDO_FB_SERVER="$VURIDO_FB_SERVER" ISC_PASSWORD="$ISC_PASSWORD" VURIDO_FB_SERVER_PID="$(cat "$srv/server.pid")" \
      build/bin/bench_server "$large"
    cleanup; srv=""
    ;;
  bench_scale)
    [ -f "$xlarge" ] || build/bin/vurido-sampledb --size xlarge --seed 1 "$xlarge"
    build/bin/bench_scale "$large" "$xlarge" build/bench/scale.tsv
    ;;
  bench_dialog)
    if [ -n "${DISPLAY:-}" ]; then build/bin/bench_dialog "$large"
    else xvfb-run -a build/bin/bench_dialog "$large"; fi
    ;;
  bench_memory)
    # Memory of a long-lived process: the tiny sample is enough (the bench works on a copy).
    tiny=build/bench/tiny.fdb
    [ -f "$tiny" ] || build/bin/vurido-sampledb --seed 1 "$tiny" >/dev/null
    build/bin/bench_memory "$tiny"
    ;;
  bench_readers) build/bin/bench_readers ;;
  *) "build/bin/$b" "$large" ;;
  esac
done
