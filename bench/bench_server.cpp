// The same work embedded and through a Firebird server on the loopback address, in one run:
// the report runs of bench_report and the cost reset of bench_costreset (30 days, every stage).
//
//   bench_server FILE      (FILE made by: vurido-sampledb --size large FILE)
//
// The server is the one scripts/bench.sh starts (VURIDO_FB_SERVER=127.0.0.1/PORT, ISC_PASSWORD).
// The reset writes, so each side works on its own copy of FILE. An attachment opens its file
// exclusively, so the two sides take turns and never hold the file at once.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "BenchContext.h"
#include "BenchDb.h"
#include "CountingCostWriter.h"
#include "ReportRuns.h"
#include "report/RunDriver.h"
#include "costing/CostReset.h"
#include "report/FormStart.h"
#include "run/RunSettings.h"
#include "platform/sql/Sql.h"

namespace fs = std::filesystem;

namespace {

using bench::BenchContext;

struct Side {
    const char* name;
    std::string server;  // "" embedded
};

struct ReportTimes {
    double store = 1e30, materials = 1e30, storeFloor = 1e30;
};

// One round of the report runs (supermarket minor, materials middle, 31 days) and the
// supermarket floor; keeps the best of each.
void reportRound(const std::string& file, const Side& side, ReportTimes& t) {
    sql::Connection conn(bench::paramsFor(file, side.server));
    bench::ReportRuns runs(conn, "server");
    t.storeFloor = std::min(t.storeFloor, bench::seconds([&] { bench::readAll(conn, runs.storeFloorRead()); }));
    t.store = std::min(t.store, bench::seconds([&] { runs.run(0, 2); }));
    t.materials = std::min(t.materials, bench::seconds([&] { runs.run(1, 1); }));
}

struct ResetTimes {
    double total = 0, inCalls = 0, perStatement = 0;
    uint64_t calls = 0;
};

// The time of one prepared statement that does next to nothing: the price of a round trip.
double secondsPerStatement(sql::Connection& conn) {
    sql::Query q(conn);
    q.setText("UPDATE PUB_PARAM SET COST_YN = COST_YN WHERE 1 = 0");
    q.execute();
    const int n = 3000;
    sql::Transaction t(conn);
    const double secs = bench::seconds([&] {
        for (int i = 0; i < n; ++i) q.execute();
    });
    t.commit();
    return secs / n;
}

// The cost reset over the last 30 days of the store sales, every day open, all five stages.
ResetTimes costReset(const std::string& file, const Side& side) {
    sql::Connection conn(bench::paramsFor(file, side.server));
    const auto [from, to] = bench::lastThirtyDays(conn);
    bench::openDaysForReset(conn, from, to);
    run::RunSettings settings = bench::resetSettings();
    BenchContext ctx;
    ctx.from = from;
    ctx.to = to;
    ctx.noReset = false;
    run::Session s{conn, settings, ctx};
    report::upgradeJournal(s);
    ResetTimes r;
    bench::CountingCostWriter counting(conn);
    r.total = bench::seconds([&] { costing::resetCosts(s, ctx.request(), counting); });
    r.calls = counting.calls();
    r.inCalls = counting.seconds();
    r.perStatement = secondsPerStatement(conn);
    return r;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_server FILE   (FILE: vurido-sampledb --size large FILE)\n");
        return 2;
    }
    const std::string server = bench::serverAddress();
    if (server.empty()) {
        std::printf("no server named (VURIDO_FB_SERVER); scripts/bench.sh starts one\n");
        return 0;
    }
    sql::configureClient();
    const Side embedded{"embedded", ""}, remote{"server", server};
    std::printf("server %s, database %s\n", server.c_str(), argv[1]);

    // Turns: embedded, server, server, embedded, so that neither side always finds the file
    // cache warmed by the other.
    ReportTimes e, r;
    for (const Side* side : {&embedded, &remote, &remote, &embedded})
        reportRound(argv[1], *side, side == &embedded ? e : r);
    std::printf("%-28s %10s %10s %7s\n", "best of two, seconds", "embedded", "server", "ratio");
    auto line = [](const char* what, double a, double b) {
        std::printf("%-28s %10.3f %10.3f %7.2f\n", what, a, b, b / a);
    };
    line("supermarket floor read", e.storeFloor, r.storeFloor);
    line("supermarket run, minor", e.store, r.store);
    line("materials run, middle", e.materials, r.materials);

    const fs::path work = fs::temp_directory_path() / ("bench_server_" + std::to_string(getpid()));
    fs::create_directories(work);
    const std::string copyE = (work / "embedded.fdb").string(), copyS = (work / "server.fdb").string();
    bench::copyDatabase(argv[1], copyE);
    bench::copyDatabase(argv[1], copyS);
    const ResetTimes re = costReset(copyE, embedded);
    const ResetTimes rs = costReset(copyS, remote);
    fs::remove_all(work);
    line("cost reset, 30 days", re.total, rs.total);
    line("  in ApplyDayCost", re.inCalls, rs.inCalls);
    line("  outside the calls", re.total - re.inCalls, rs.total - rs.inCalls);
    // The reset sends its ApplyDayCost calls 32 to a statement, and each day's rest in one more.
    const double statements = static_cast<double>(re.calls) / costing::kCallsPerStatement + 30;
    std::printf("ApplyDayCost calls: %llu, sent in about %.0f statements; each statement takes %.0f us more "
                "through the server, of which %.0f us are the round trip of a statement that does nothing\n",
                static_cast<unsigned long long>(re.calls), statements, 1e6 * (rs.inCalls - re.inCalls) / statements,
                1e6 * (rs.perStatement - re.perStatement));
    std::printf("target: server <= 1.2 x embedded\n");
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_server: %s\n", e.what());
    return 1;
}
