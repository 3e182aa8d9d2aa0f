#!/usr/bin/env bash
# Configures and builds everything into build/ (programs and libraries in build/bin).
# With --sanitize: into build-asan/, with AddressSanitizer and UndefinedBehaviorSanitizer.
# Targets after the options build only those (scripts/demo.sh builds what it runs).
#   bash scripts/build.sh [--sanitize] [TARGET...]
set -euo pipefail
export PATH  # under env -i bash has a default path but exports none (see test.sh)
cd "$(dirname "$0")/.."
build=build
options=()
if [ "${1:-}" = --sanitize ]; then build=build-asan; options=(-DVURIDO_SANITIZE=ON); shift; fi
targets=()
[ $# -gt 0 ] && targets=(--target "$@")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$build" -j"${VURIDO_JOBS:-$(nproc)}" "${targets[@]}"
