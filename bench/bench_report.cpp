// Report runs on the large sample database against the floor of the work: one grouped SELECT
// that computes the same figures over the same lines, measured in the same process.
//
//   bench_report FILE      (FILE made by: vurido-sampledb --size large FILE)
//
// Prints each run's time, its ratio to the floor and the peak resident memory.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "ReportRuns.h"
#include "platform/sql/Sql.h"

namespace {

using bench::BenchContext;
using bench::best;
using bench::isoDate;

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
        bench::ReportRuns runs(conn, "report");
        const BenchContext& ctx = runs.ctx;
        std::printf("range %s .. %s: %s store lines, cost column %s\n", ctx.from.c_str(), ctx.to.c_str(),
                    bench::firstValue(conn, "SELECT COUNT(*) FROM POS_SUB WHERE SAL_DATE BETWEEN " +
                                                isoDate(ctx.from) + " AND " + isoDate(ctx.to)).c_str(),
                    runs.settings.CostColumn.c_str());

        const int reps = 3;
        const double storeFloorTime = best(reps, [&] { bench::readAll(conn, runs.storeFloorRead()); });
        const double storeRun = best(reps, [&] { runs.run(0, 2); });
        const double matFloorTime = best(reps, [&] { bench::readAll(conn, runs.materialsFloorRead()); });
        const double matRun = best(reps, [&] { runs.run(1, 1); });

        std::printf("supermarket, minor level: run %.3f s, floor %.3f s, ratio %.2f (target <= 1.5)\n", storeRun,
                    storeFloorTime, storeRun / storeFloorTime);
        std::printf("materials, middle level:  run %.3f s (0.5 s of it the pause after the store view),"
                    " floor %.3f s, ratio %.2f (target <= 2)\n",
                    matRun, matFloorTime, matRun / matFloorTime);
        std::printf("peak resident memory: %.1f MB (target < 200)\n", bench::peakRssMb());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_report: %s\n", e.what());
        return 1;
    }
}
