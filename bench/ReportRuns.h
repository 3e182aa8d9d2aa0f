// The report runs that bench_report and bench_server time: on the database's own settings, as
// the dialog's start reads them, over the first 31 days of the store sales, in a host folder of
// their own, each ending at the summary table; and the floors they are measured against.
#pragma once

#include <string>

#include "BenchContext.h"
#include "BenchDb.h"
#include "report/FormStart.h"
#include "report/RunDriver.h"

namespace bench {

class ReportRuns {
public:
    ReportRuns(sql::Connection& c, const std::string& name) : host_(name), session_{c, settings, ctx} {
        ctx.host = host_.dir();
        report::loadRunSettings(session_);
        if (settings.CostColumn.empty()) settings.CostColumn = "STD_COST";
        ctx.from = firstValue(c, "SELECT MIN(SAL_DATE) FROM POS_SUB");
        ctx.to = firstValue(c, "SELECT DATEADD(30 DAY TO MIN(SAL_DATE)) FROM POS_SUB");
    }

    // One run of the line (0 supermarket, 1 materials) at the level (0 top, 1 middle, 2 minor).
    void run(int line, int level) {
        ctx.line = line;
        ctx.level = level;
        report::runReport(session_, ctx.request(), toSummaryTable);
    }
    // One grouped read of the figures of a run of the line over the same lines.
    std::string storeFloorRead() const { return storeFloor(settings.CostColumn, ctx.from, ctx.to); }
    std::string materialsFloorRead() const { return materialsFloor(settings.CostColumn, ctx.from, ctx.to); }

    BenchContext ctx;
    run::RunSettings settings;

private:
    RunHost host_;
    run::Session session_;
};

}  // namespace bench
