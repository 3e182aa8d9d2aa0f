// Exports of a report beside the printed form: the category rows as CSV, the whole report as
// an XLSX workbook. Both write through a temporary file (OutFile) and throw ReportError with a
// message that names the file or folder.
#pragma once

#include "ReportModel.h"

#include <string>

namespace preview {

// UTF-8 with a byte-order mark (spreadsheets then read the Chinese headings), the template's
// headings, one line per category row; numbers with the column's decimals and no grouping.
void exportCsv(const ReportModel& model, const std::string& path);

// Sheet "報表": header lines, the headings (frozen), the category rows with autofilter,
// subtotal and total rows as formulas, the totals and signature lines. Sheet "資料": the raw
// rows of the detail set, every field, nulls as empty cells.
void exportXlsx(const ReportModel& model, const std::string& path);

inline constexpr const char* kReportSheet = "報表";
inline constexpr const char* kDataSheet = "資料";

}  // namespace preview
