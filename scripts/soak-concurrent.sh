#!/usr/bin/env bash
# Rounds of two report runs of two workstations started in the same second through a private
# Firebird server, as the concurrency tests run them (ten there), for as many rounds as asked:
#
#   bash scripts/soak-concurrent.sh [ROUNDS]     default 100
#
# Every run must exit 0 with the data sets of a run alone, no scratch relation may be left,
# and gfix -v -full of the database must report nothing; the last line says so. Builds first;
# the server runs in build/fbserver-soak on VURIDO_FB_PORT (3051) and stops at the end.
set -euo pipefail
export PATH  # under env -i bash has a default path but exports none (see test.sh)
cd "$(dirname "$0")/.."
rounds=${1:-100}
bash scripts/build.sh >/dev/null
srv="$PWD/build/fbserver-soak"
port=${VURIDO_FB_PORT:-3051}
trap 'bash scripts/fbserver.sh stop "$srv"' EXIT
eval "$(bash scripts/fbserver.sh start "$srv" "$port")"
export VURIDO_FB_SERVER ISC_PASSWORD QT_QPA_PLATFORM=offscreen VURIDO_CONCURRENT_ROUNDS="$rounds"
build/tests/test_concurrency --gtest_filter='OverServer.RunsStartedInTheSameSecond*'
