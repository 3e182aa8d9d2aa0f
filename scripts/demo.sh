#!/usr/bin/env bash
# Installs, builds (the build makes build/bin a host folder on the tiny sample database) and
# shows the report dialog on it, with the sample's sales days (2020/10/01 to 2020/10/31) filled in.
# Without a display it runs the same report through the batch command and writes a PDF.
set -euo pipefail
export PATH  # under env -i bash has a default path but exports none (see test.sh)
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# What the demo runs: the host program with the plug-in, the preview module, the batch command,
# the templates and the sample host folder (which makes vurido-sampledb); no tests or benchmarks.
bash scripts/build.sh report-host Vurido_02 ZivAzazadu vurido-report rtm_templates sample_host
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/report-host --sample
fi
echo "demo: no display; running the report through the batch command instead"
build/bin/vurido-report --host-dir build/bin --from 2020/10/01 --to 2020/10/31 --level minor \
  --pdf build/bin/report.pdf
echo "demo: the report is in $(pwd)/build/bin/report.pdf"
