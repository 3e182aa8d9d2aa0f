#!/usr/bin/env bash
# Runs of the batch command on the tiny sample, both lines in turn with their cost reset,
# stopped by SIGTERM and by SIGHUP at random moments, as the stop tests run them (four of each
# there), for as many runs of each signal as asked:
#
#   bash scripts/soak-stop.sh [RUNS]     default 100
#
# Every run must end finished or with the signal's status, its file whole or not written, each
# day of the cost reset done and journaled or untouched, no scratch relation and no temporary
# file left. The last lines count how the runs ended. Builds first.
set -euo pipefail
export PATH  # under env -i bash has a default path but exports none (see test.sh)
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
VURIDO_STOP_ROUNDS="${1:-100}" QT_QPA_PLATFORM=offscreen \
  build/tests/test_stop --gtest_filter='BatchStop.SignalsAtRandomMomentsLeaveNothingHalfDone'
