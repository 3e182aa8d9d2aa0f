// Report runs on the large sample database against the floor of the work: one grouped SELECT
// that computes the same figures over the same lines, measured in the same process.
//
//   bench_report FILE      (FILE made by: vurido-sampledb --size large FILE)
//
// Prints each run's time, its ratio to the floor and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "BenchContext.h"
#include "BenchDb.h"
#include "report/RunDriver.h"
#include "report/FormStart.h"
#include "run/RunSettings.h"
#include "platform/sql/Sql.h"

namespace {

using bench::BenchContext;
using bench::best;
using bench::seconds;
using bench::isoDate;
using bench::materialsFloor;
using bench::storeFloor;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_report FILE   (FILE: vurido-sampledb --size large FILE)\n");
        return 2;
    }
    try {
        sql::configureClient();
        sql::ConnectParams params;
        params.database = argv[1];
        sql::Connection conn(params);
        sql::Query query(conn);
        const bench::RunHost host("report");
        BenchContext ctx;
        ctx.host = host.dir();
        run::RunSettings settings;
        run::Session s{conn, settings, ctx};
        report::loadRunSettings(s);
        if (settings.CostColumn.empty()) settings.CostColumn = "STD_COST";

        query.setText("SELECT MIN(SAL_DATE), DATEADD(30 DAY TO MIN(SAL_DATE)) FROM POS_SUB");
        query.open();
        ctx.from = query.text(0);
        ctx.to = query.text(1);
        query.close();
        query.setText("SELECT COUNT(*) FROM POS_SUB WHERE SAL_DATE BETWEEN " + isoDate(ctx.from) + " AND " +
                      isoDate(ctx.to));
        query.open();
        std::printf("range %s .. %s: %s store lines, cost column %s\n", ctx.from.c_str(), ctx.to.c_str(),
                    query.text(0).c_str(), settings.CostColumn.c_str());
        query.close();

        auto read = [&](const std::string& text) {
            sql::Query q(conn);
            q.setText(text);
            q.open();
        };
        auto run = [&](int line, int level) {
            ctx.line = line;
            ctx.level = level;
            report::runReport(s, ctx.request(), bench::toSummaryTable);
        };

        const int reps = 3;
        const double storeFloorTime = best(reps, [&] { read(storeFloor(settings.CostColumn, ctx.from, ctx.to)); });
        const double storeRun = best(reps, [&] { run(0, 2); });
        const double matFloorTime = best(reps, [&] { read(materialsFloor(settings.CostColumn, ctx.from, ctx.to)); });
        const double matRun = best(reps, [&] { run(1, 1); });

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("supermarket, minor level: run %.3f s, floor %.3f s, ratio %.2f (target <= 1.5)\n", storeRun,
                    storeFloorTime, storeRun / storeFloorTime);
        std::printf("materials, middle level:  run %.3f s (0.5 s of it the pause after the store view),"
                    " floor %.3f s, ratio %.2f (target <= 2)\n",
                    matRun, matFloorTime, matRun / matFloorTime);
        std::printf("peak resident memory: %.1f MB (target < 200)\n", usage.ru_maxrss / 1024.0);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_report: %s\n", e.what());
        return 1;
    }
}
