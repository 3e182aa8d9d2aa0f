#!/usr/bin/env bash
# Configures and builds everything into build/ (programs and libraries in build/bin).
# With --sanitize: into build-asan/, with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
export PATH  # under env -i bash has a default path but exports none (see test.sh)
cd "$(dirname "$0")/.."
build=build
options=()
if [ "${1:-}" = --sanitize ]; then build=build-asan; options=(-DVURIDO_SANITIZE=ON); fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$build" -j"${VURIDO_JOBS:-$(nproc)}"
