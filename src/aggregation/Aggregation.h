// The aggregation of a report run: the scratch tables, the category skeleton, the figures of
// each business line and the condensing insert into the summary table.
//
// The figures of one source (store lines, wholesale bills, wholesale returns, the store view)
// are computed by one grouped read of that source merged into the detail table: every figure is
// its own SUM over its own expression, a null sum adds 0, and rows whose expression is null do
// not contribute, exactly as one correlated-sum update per figure would leave them.
#pragma once

#include <string>
#include <vector>

#include "run/ReportRequest.h"
#include "run/Scratch.h"
#include "run/Session.h"

namespace aggregation {

// The lines of the create statement of a layout; level -1 gives the detail table.
std::vector<std::string> createTableLines(const std::string& name, int line, int level);

// The whole aggregation of a run: create the scratch tables when missing, insert the category
// skeleton, zero the figures, fill them from the sales lines of the line, apply the closing-day
// check and condense into the summary table at the chosen level.
void aggregate(run::Session& s, const run::ReportRequest& r, const run::ScratchNames& names);

// Its single steps, in the order aggregate runs them.
// Returns true when the detail table was created by this call.
bool createScratchTables(sql::Connection& c, const run::ScratchNames& names, int line, int level);
void insertSkeleton(sql::Connection& c, const std::string& detail);
void zeroFigures(sql::Connection& c, const std::string& detail, int line);
void aggregateStore(run::Session& s, const run::ReportRequest& r, const run::ScratchNames& names);
void aggregateMaterials(run::Session& s, const run::ReportRequest& r, const run::ScratchNames& names);
// Replaces the cost of the categories by the estimate when no day of the range is closed.
void closingDayCheck(sql::Connection& c, const run::DayColumns& days, const run::ReportRequest& r,
                     const std::string& detail);
void condense(sql::Connection& c, const run::ScratchNames& names, int line, int level);

}  // namespace aggregation
