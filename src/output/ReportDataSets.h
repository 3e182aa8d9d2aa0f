// The two data sets of a report: the detail set (one row per category of the chosen level,
// with each category's share of the grand total) and the summary set (one row of texts and
// numbers for the report's header and footer).
#pragma once

#include <string>

#include "output/Figures.h"
#include "platform/dataset/DataSet.h"
#include "run/ReportRequest.h"
#include "run/Session.h"

namespace output {

// Sets T_PERS of every row of the summary table to its share of the whole-number grand total,
// in percent; throws when a row is not written.
void writeShares(sql::Connection& c, const std::string& summaryTable, int64_t grandTotal);

// The report statement: every summary row, less the all-zero rows unless they are to be
// shown, in the order of the line, level and sort option.
std::string reportStatement(int line, int level, int sort, bool showZeroQty, const std::string& table);
std::string orderingLine(int line, int level, int sort);

// Reads the rows of the report into the detail set.
void readReportRows(sql::Connection& c, const run::ReportRequest& r, const std::string& summaryTable,
                    dataset::DataSet& detail);

// The field definitions of the summary set of a line (34 fields supermarket, 19 materials).
// Field9, the warehouse range line, holds the warehouse texts whole: it is as long as the line
// needs (warehouseLineBytes, in CP950 bytes), never shorter than the other texts' 50.
void defineSummaryFields(dataset::DataSet& summary, int line, size_t warehouseLineBytes = 0);

// Fills the summary set's single row, running the totals figures and the quantity ratio on
// the way, and appending the progress lines of these steps.
void fillSummaryRow(run::Session& s, const run::ReportRequest& r, const std::string& summaryTable, SummaryFigures& f,
                    dataset::DataSet& summary);

}  // namespace output
