#!/usr/bin/env bash
# Rounds of a batch run killed while it creates its scratch tables and the next run on the same
# embedded database, as the concurrency tests run them (four of each there), for as many rounds
# as asked: the next run started once the killed process is reaped, and started while it still
# ends.
#
#   bash scripts/soak-kill.sh [ROUNDS]     default 300
#
# Every next run must end with status 0 within its AttachTimeout; a hang fails the round after
# 30 s with the message that names who holds the database. Builds first. Run it beside a build
# or another test run to load the machine.
set -euo pipefail
export PATH  # under env -i bash has a default path but exports none (see test.sh)
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
VURIDO_KILL_ROUNDS="${1:-300}" QT_QPA_PLATFORM=offscreen \
  build/tests/test_concurrency --gtest_filter='KilledRun.TheNextRunCreatesUsableScratchTables:KilledRun.ARunStartedWhileTheKilledOneEndsWaitsForIt'
