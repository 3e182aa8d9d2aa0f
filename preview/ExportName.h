// The file name a save dialog offers for a report: the template's file_name (the report, its
// level and line) and the date range, such as "銷售日報表_小類_超市_2020-10-01_2020-10-31",
// without characters that file systems refuse.
#pragma once

#include "ReportModel.h"

#include <string>

namespace preview {

// The model's file name (the template's file_name, "{Field0}" unless it says otherwise) and the
// range of Field1 (the start date, or the range line "日期區間: yyyy/mm/dd ~ yyyy/mm/dd") and
// Field2 (the end date); one date when the range is one day. Falls back to the printed caption
// when the file name comes out empty.
std::string exportBaseName(const ReportModel& model);

}  // namespace preview
