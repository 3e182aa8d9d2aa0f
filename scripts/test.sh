#!/usr/bin/env bash
# Installs what is missing, builds, starts a private Firebird server on the loopback address
# for the server tests, runs every test, and stops the server again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

srv=$(mktemp -d /tmp/vurido-fbserver-XXXXXX)
port=${VURIDO_FB_PORT:-3051}
trap 'bash scripts/fbserver.sh stop "$srv"; rm -rf "$srv"' EXIT
eval "$(bash scripts/fbserver.sh start "$srv" "$port")"
export VURIDO_FB_SERVER ISC_PASSWORD

ctest --test-dir build --output-on-failure -j"${VURIDO_JOBS:-$(nproc)}" --timeout 600
