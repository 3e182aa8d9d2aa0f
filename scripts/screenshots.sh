#!/usr/bin/env bash
# Remakes the pictures of the README from the build (scripts/build.sh first), on the offscreen
# platform: the dialog as report-host --sample opens it (docs/dialog.png), the pages of the tiny
# sample's minor-category report as the batch command writes its PDF (docs/report-page-N.png),
# the preview window of that report with its thumbnails and a search
# (docs/preview-window.png), the calendar pop-up and the save dialog in Chinese
# (docs/calendar-zh.png, docs/save-dialog-zh.png). The preview's remembered settings go to a
# scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(pwd)/build/bin"
[ -x "$bin/report-host" ] || { echo "screenshots: build the project first (scripts/build.sh)" >&2; exit 1; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$scratch"

VURIDO_SCREENSHOT="$(pwd)/docs/dialog.png" "$bin/report-host" --sample >/dev/null

# A run that writes the data sets, the hand-off file and the PDF, whose pages the README shows;
# then the module's preview on the same data sets.
"$bin/vurido-report" --host-dir "$bin" --from 2020/10/01 --to 2020/10/31 --level minor \
  --pdf "$scratch/report.pdf" >/dev/null 2>&1
rm -f docs/report-page-*.png
pdftoppm -png -scale-to-x 1100 -scale-to-y -1 "$scratch/report.pdf" docs/report-page
VURIDO_HOST_DIR="$bin/" VURIDO_PREVIEW_SCREENSHOT="$(pwd)/docs/preview-window.png" VURIDO_PREVIEW_FIND="茶" \
  python3 -c "import ctypes, sys; ctypes.CDLL(sys.argv[1]).ShowForm()" "$bin/libZivAzazadu.so"
# The calendar pop-up and the export's save dialog in Traditional Chinese, as their tests see them.
VURIDO_SHOT_DIR="$(pwd)/docs" build/tests/test_dialog --gtest_filter=Chinese.TheCalendarPopupSpeaksChinese >/dev/null
VURIDO_SHOT_DIR="$(pwd)/docs" build/tests/test_preview --gtest_filter='PreviewLanguage.*' >/dev/null
# The first page of the large sample's materials report (docs/templates.md); makes the large
# sample, about a minute in all.
VURIDO_SHOT_DIR="$(pwd)/docs" build/tests/test_largesample >/dev/null
echo "screenshots: docs/dialog.png" docs/report-page-*.png "docs/preview-window.png docs/calendar-zh.png" \
  "docs/save-dialog-zh.png docs/large-materials-totals.png"
