#!/usr/bin/env bash
# Runs one benchmark of this tree beside the same benchmark built on another commit, in rounds
# that take turns (ref, this; then this, ref; ...), so that both builds meet the same load of a
# shared machine. The other commit's engine is built with this tree's benchmark sources (bench/),
# so both print the same figures; its tree is exported (git archive) into build-baseline/src and
# built in build-baseline/build. A benchmark that ends with a line "figures NAME=VALUE ..." gets
# a summary: each figure's median on both sides, and this / ref of the medians and of each round.
#
#   scripts/bench-against.sh REF NAME [ROUNDS]      e.g. scripts/bench-against.sh main bench_costreset 5
#
# The benchmark is given the large sample (build/bench/large.fdb, made when missing), as
# scripts/bench.sh gives it. Each round's output stays in build-baseline/NAME-SIDE-ROUND.log.
set -euo pipefail
export PATH  # under env -i bash has a default path but exports none (see test.sh)
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: $0 REF NAME [ROUNDS]" >&2; exit 2; }
ref=$1 name=$2 rounds=${3:-4}
sha=$(git rev-parse --verify "$ref^{commit}")
base=$PWD/build-baseline

bash scripts/build.sh
if [ "$(cat "$base/src.commit" 2>/dev/null)" != "$sha" ]; then
  rm -rf "$base/src" "$base/build"
  mkdir -p "$base/src"
  git archive "$sha" | tar -x -C "$base/src"
  echo "$sha" >"$base/src.commit"
fi
rm -rf "$base/src/bench"
cp -r bench "$base/src/bench"
cmake -S "$base/src" -B "$base/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$base/build" -j"${VURIDO_JOBS:-$(nproc)}" --target "$name"

mkdir -p build/bench
large=build/bench/large.fdb
[ -f "$large" ] || build/bin/vurido-sampledb --size large --seed 1 "$large"

run_side() {  # side round
  local bin=build/bin/$name
  [ "$1" = ref ] && bin=$base/build/bin/$name
  echo "== $name, $1 ($( [ "$1" = ref ] && echo "$ref ${sha:0:10}" || echo "this tree")), round $2, load $(cut -d' ' -f1-3 /proc/loadavg)"
  "$bin" "$large" | tee "$base/$name-$1-$2.log"
}
for ((i = 1; i <= rounds; i++)); do
  if ((i % 2)); then run_side ref "$i"; run_side this "$i"; else run_side this "$i"; run_side ref "$i"; fi
done

python3 - "$base" "$name" "$rounds" <<'EOF'
import statistics, sys
base, name, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
def figures(side, i):
    for line in open(f"{base}/{name}-{side}-{i}.log", encoding="utf-8"):
        if line.startswith("figures "):
            return dict((k, float(v)) for k, v in (kv.split("=", 1) for kv in line.split()[1:]))
    return None
runs = {side: [figures(side, i) for i in range(1, rounds + 1)] for side in ("ref", "this")}
if any(f is None for side in runs.values() for f in side):
    sys.exit(0)
print(f"\n{'figure':40} {'ref':>12} {'this':>12} {'this/ref':>9}  rounds")
for key in runs["ref"][0]:
    ref = [f[key] for f in runs["ref"]]
    this = [f[key] for f in runs["this"]]
    mr, mt = statistics.median(ref), statistics.median(this)
    ratio = f"{mt / mr:9.3f}" if mr else f"{'-':>9}"
    each = " ".join(f"{t / r:.2f}" if r else "-" for r, t in zip(ref, this))
    print(f"{key:40} {mr:12.4g} {mt:12.4g} {ratio}  {each}")
EOF
