// The same work embedded and through a Firebird server on the loopback address, in one run:
// the report runs of bench_report and the cost reset of bench_costreset (30 days, every stage).
//
//   bench_server FILE [ROUNDS]   (FILE made by: vurido-sampledb --size large FILE; ROUNDS of the
//                                 reset, 5 by default)
//
// The server is the one scripts/bench.sh starts (VURIDO_FB_SERVER=127.0.0.1/PORT, ISC_PASSWORD;
// VURIDO_FB_SERVER_PID, when set, adds the server's CPU time to the figures of the writes).
// The reset writes, so each reset works on a fresh copy of FILE, with FILE's forced writes. An
// attachment opens its file exclusively, so the two sides take turns and never hold the file at
// once.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>
#include <functional>
#include <string>
#include <sys/resource.h>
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
    double total = 0, inCalls = 0;
    uint64_t calls = 0, statements = 0;
};

// The time of one prepared statement that does next to nothing: the price of a round trip.
double secondsPerStatement(sql::Connection& conn) {
    sql::Query q(conn);
    q.setText("UPDATE PUB_PARAM SET COST_YN = COST_YN WHERE 1 = 0");
    q.executeUncounted();
    const int n = 3000;
    sql::Transaction t(conn);
    const double secs = bench::seconds([&] {
        for (int i = 0; i < n; ++i) q.executeUncounted();
    });
    t.commit();
    return secs / n;
}

// One ApplyDayCost call of a reset, as the stages made it.
struct RecordedCall {
    std::string column, prodId;
    run::RunDate day;
    sql::Value value;
};

// The reset's writer, which also keeps every call it forwards.
class RecordingCostWriter : public costing::CostWriter {
public:
    RecordingCostWriter(costing::CostWriter& next, std::vector<RecordedCall>& calls) : next_(next), calls_(calls) {}
    void ApplyDayCost(const std::string& column, const std::string& prodId, const run::RunDate& day,
                      const sql::Value& value) override {
        calls_.push_back({column, prodId, day, value});
        next_.ApplyDayCost(column, prodId, day, value);
    }
    void flush() override { next_.flush(); }
    void discard() override { next_.discard(); }

private:
    costing::CostWriter& next_;
    std::vector<RecordedCall>& calls_;
};

// CPU seconds of this process, all its threads (the embedded engine's included).
double ownCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the server process (VURIDO_FB_SERVER_PID, which scripts/bench.sh sets), 0
// when it is not known.
double serverCpuSeconds() {
    const char* pid = std::getenv("VURIDO_FB_SERVER_PID");
    if (!pid) return 0;
    std::ifstream in(std::string("/proc/") + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {  // fields 14 and 15: user and system time
        if (i == 14) user = std::stod(field);
        if (i == 15) system = std::stod(field);
    }
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct WriteTimes {
    double wall = 0, clientCpu = 0, serverCpu = 0;
};

// The writes of a reset alone: the recorded calls sent again as the reset sends them, a
// transaction a day, with nothing of the stages' work between the statements.
WriteTimes replayWrites(const std::string& file, const std::string& copy, const Side& side,
                        const std::vector<RecordedCall>& calls) {
    bench::copyDatabase(file, copy);
    sql::Connection conn(bench::paramsFor(copy, side.server));
    costing::DayCostWriter writer(conn, costing::kCallsPerStatement);
    WriteTimes w;
    const double cpu0 = ownCpuSeconds(), server0 = serverCpuSeconds();
    w.wall = bench::seconds([&] {
        for (size_t at = 0; at < calls.size();) {
            const std::string day = calls[at].day.text();
            sql::Transaction t(conn);
            for (; at < calls.size() && calls[at].day.text() == day; ++at)
                writer.ApplyDayCost(calls[at].column, calls[at].prodId, calls[at].day, calls[at].value);
            writer.flush();
            t.commit();
        }
    });
    w.clientCpu = ownCpuSeconds() - cpu0;
    w.serverCpu = serverCpuSeconds() - server0;
    return w;
}

// The cost reset over the last 30 days of the store sales, every day open, all five stages, on
// a fresh copy of the database.
ResetTimes costReset(const std::string& file, const std::string& copy, const Side& side,
                     std::vector<RecordedCall>* record = nullptr) {
    bench::copyDatabase(file, copy);
    sql::Connection conn(bench::paramsFor(copy, side.server));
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
    std::vector<RecordedCall> unused;
    RecordingCostWriter recording(counting, record ? *record : unused);
    costing::CostWriter& writer = record ? static_cast<costing::CostWriter&>(recording) : counting;
    r.total = bench::seconds([&] { costing::resetCosts(s, ctx.request(), writer); });
    r.calls = counting.calls();
    r.statements = counting.statements();
    r.inCalls = counting.seconds();
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median and the spread (lowest, highest) of one figure of the rounds.
template <class Figure>
std::string summary(const std::vector<ResetTimes>& rounds, Figure figure) {
    std::vector<double> v;
    for (const auto& r : rounds) v.push_back(figure(r));
    char buf[96];
    std::snprintf(buf, sizeof buf, "%6.2f (%.2f-%.2f)", median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return buf;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: bench_server FILE [ROUNDS]   (FILE: vurido-sampledb --size large FILE)\n");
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

    // The reset in rounds of two turns each, embedded then server, then server then embedded,
    // and so on: the machine's load changes while it runs, and the median of several rounds
    // says more than the best of one.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const bench::TempFolder work("server-reset");
    const std::string copy = (work.path() / "reset.fdb").string();
    std::printf("cost reset, 30 days, %d rounds (load average %s)\n", rounds, loadAverage().c_str());
    std::vector<ResetTimes> re, rs;
    std::vector<double> pairRatios;
    std::vector<RecordedCall> recorded;
    for (int i = 0; i < rounds; ++i) {
        const bool embeddedFirst = i % 2 == 0;
        ResetTimes a = costReset(argv[1], copy, embeddedFirst ? embedded : remote, i == 0 ? &recorded : nullptr);
        ResetTimes b = costReset(argv[1], copy, embeddedFirst ? remote : embedded);
        const ResetTimes& e = embeddedFirst ? a : b;
        const ResetTimes& r = embeddedFirst ? b : a;
        std::printf("  round %d: embedded %.2f s (%.2f in the calls), server %.2f s (%.2f in the calls), ratio %.2f\n",
                    i + 1, e.total, e.inCalls, r.total, r.inCalls, r.total / e.total);
        std::fflush(stdout);
        re.push_back(e);
        rs.push_back(r);
        pairRatios.push_back(r.total / e.total);
    }
    // The same writes without the stages between them, in rounds of two turns as well.
    std::vector<double> writesE, writesS, writeRatios, cpuE, cpuClient, cpuServer;
    for (int i = 0; i < rounds; ++i) {
        const bool embeddedFirst = i % 2 == 0;
        const WriteTimes a = replayWrites(argv[1], copy, embeddedFirst ? embedded : remote, recorded);
        const WriteTimes b = replayWrites(argv[1], copy, embeddedFirst ? remote : embedded, recorded);
        const WriteTimes& e = embeddedFirst ? a : b;
        const WriteTimes& r = embeddedFirst ? b : a;
        writesE.push_back(e.wall);
        writesS.push_back(r.wall);
        writeRatios.push_back(r.wall / e.wall);
        cpuE.push_back(e.clientCpu);
        cpuClient.push_back(r.clientCpu);
        cpuServer.push_back(r.serverCpu);
    }
    auto perStatement = [&](const Side& side) {
        sql::Connection c(bench::paramsFor(copy, side.server));
        return secondsPerStatement(c);
    };
    const double perStatementE = perStatement(embedded), perStatementS = perStatement(remote);
    auto total = [](const ResetTimes& r) { return r.total; };
    auto inCalls = [](const ResetTimes& r) { return r.inCalls; };
    auto outside = [](const ResetTimes& r) { return r.total - r.inCalls; };
    std::printf("%-28s %-20s %-20s\n", "median (lowest-highest), s", "embedded", "server");
    std::printf("%-28s %-20s %-20s\n", "cost reset, 30 days", summary(re, total).c_str(), summary(rs, total).c_str());
    std::printf("%-28s %-20s %-20s\n", "  in ApplyDayCost", summary(re, inCalls).c_str(), summary(rs, inCalls).c_str());
    std::printf("%-28s %-20s %-20s\n", "  outside the calls", summary(re, outside).c_str(), summary(rs, outside).c_str());
    std::vector<double> totalsE, totalsS;
    for (size_t i = 0; i < re.size(); ++i) {
        totalsE.push_back(re[i].total);
        totalsS.push_back(rs[i].total);
    }
    std::printf("cost reset, server / embedded: %.2f (medians), %.2f (median of the rounds' ratios, %.2f-%.2f)\n",
                median(totalsS) / median(totalsE), median(pairRatios),
                *std::min_element(pairRatios.begin(), pairRatios.end()),
                *std::max_element(pairRatios.begin(), pairRatios.end()));
    std::printf("the reset's writes alone (its calls sent again, a transaction a day), median s: embedded %.2f, "
                "server %.2f, server / embedded %.2f (rounds %.2f-%.2f)\n",
                median(writesE), median(writesS), median(writesS) / median(writesE),
                *std::min_element(writeRatios.begin(), writeRatios.end()),
                *std::max_element(writeRatios.begin(), writeRatios.end()));
    if (std::getenv("VURIDO_FB_SERVER_PID"))
        std::printf("  CPU of those writes, median s: embedded process %.2f; through the server: client %.2f, "
                    "server %.2f\n",
                    median(cpuE), median(cpuClient), median(cpuServer));
    std::printf("ApplyDayCost calls: %llu, sent in %llu statements; a statement that does nothing takes %.0f us "
                "embedded, %.0f us through the server (load average %s)\n",
                static_cast<unsigned long long>(re.front().calls), static_cast<unsigned long long>(re.front().statements),
                1e6 * perStatementE, 1e6 * perStatementS, loadAverage().c_str());
    std::printf("target: server <= 1.2 x embedded\n");
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_server: %s\n", e.what());
    return 1;
}
