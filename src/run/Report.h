// What names this report, wherever two parts of the program must agree on it. The names and the
// class id are kept as the host's catalog and users know them.
#pragma once

namespace run {

// The dialog's instance name: the catalog's form name and the hand-off's rpt_name.
inline constexpr const char* kFormName = "FormRaduvo02";
// The dialog's caption: the catalog's form caption and the first text of the printed report.
inline constexpr const char* kFormCaption = "銷售日報表";
// The report's class in the host's catalog.
inline constexpr const char* kClassId = "05A0301";

// The business lines: store sales, or wholesale bills and returns with store sales.
enum Line : int { Supermarket = 0, Materials = 1 };
// Their captions in the dialog's line group and in the report's kind line.
inline constexpr const char* kLineCaptions[] = {"超市", "資材"};

// Category levels 0 top, 1 middle, 2 minor; the detail table holds every minor category.
inline constexpr int kTopLevel = 0, kMinorLevel = 2;
// Their captions in the dialog's level group.
inline constexpr const char* kLevelCaptions[] = {"大類", "中類", "小類"};

}  // namespace run
