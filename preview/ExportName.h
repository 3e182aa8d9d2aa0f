// The file name a save dialog offers for a report: its name and its date range, such as
// "銷售日報表_2020-10-01_2020-10-31", without characters that file systems refuse.
#pragma once

#include "ReportModel.h"

#include <string>

namespace preview {

// The summary set's Field0 (the report's name) and the range of Field1 (the start date, or the
// range line "日期區間: yyyy/mm/dd ~ yyyy/mm/dd") and Field2 (the end date); one date when the
// range is one day. Falls back to the printed caption when the summary set has no Field0.
std::string exportBaseName(const ReportModel& model);

}  // namespace preview
