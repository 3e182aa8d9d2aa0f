#!/usr/bin/env bash
# Makes the build's program folder a ready host folder on the embedded sample database:
#   BUILD/bin/sample/tiny.fdb   the tiny sample database (made when missing)
#   BUILD/bin/connections.ini   the entry [Orvane] naming it (written only when missing)
# Usage: scripts/sample-host.sh [BUILD]   (default: the repository's build folder)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
bin="$(cd "$build" 2>/dev/null && pwd)/bin" || { echo "sample-host: no build folder $build" >&2; exit 1; }
tool="$bin/vurido-sampledb"
[ -x "$tool" ] || { echo "sample-host: $tool is missing; build the project first" >&2; exit 1; }

sample="$bin/sample/tiny.fdb"
if [ -e "$sample" ]; then
  echo "sample-host: keeping $sample"
else
  mkdir -p "$bin/sample"
  "$tool" --size tiny "$sample"
fi

ini="$bin/connections.ini"
if [ -e "$ini" ]; then
  echo "sample-host: keeping $ini"
else
  # Embedded access needs no password, so none is written.
  printf '[Orvane]\nDatabase=%s\nUser_Name=SYSDBA\nServerCharSet=UTF8\n' "$sample" > "$ini"
  echo "sample-host: wrote $ini"
fi
