// The cost reset over 30 days: ApplyDayCost calls, their rate, and that rate against a plain
// loop of the same three prepared updates inside one transaction on the same database, and
// against ApplyDayCost alone sending its calls many to a statement as the reset does.
//
// The same days are reset three times, their journal rows removed before each: a first reset,
// a second with nothing changed, and a third after one price change. Each prints its time and
// what it wrote, from the attachment's own counters (MON$IO_STATS, MON$RECORD_STATS).
//
//   bench_costreset [DATABASE]
// Works on a copy of DATABASE (the reset writes costs). Without DATABASE it builds a smaller
// sample of its own (schema.sql and indexes.sql beside the program). The last line, "figures"
// and NAME=VALUE pairs, is for scripts/bench-against.sh, which compares two builds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchContext.h"
#include "BenchDb.h"
#include "CountingCostWriter.h"
#include "report/RunDriver.h"
#include "costing/CostReset.h"
#include "costing/CostStages.h"
#include "report/FormStart.h"
#include "run/RunSettings.h"
#include "run/Scratch.h"
#include "platform/sql/Sql.h"
#include "run/Session.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::BenchContext;
using bench::CountingCostWriter;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string readText(const fs::path& p) {
    std::ifstream in(p);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A sample of its own: 2,000 products with price changes, 31 days of store lines and
// wholesale bills, some assembly records and promotions.
void buildSmallSample(const std::string& file) {
    const fs::path dir = bench::programFolder();
    sql::ConnectParams p;
    p.database = file;
    sql::createDatabase(p, false);
    sql::Connection c(p);
    sql::runScript(c, readText(dir / "schema.sql"));
    const int products = 2000, linesPerDay = 1500;
    sql::Transaction t(c);
    sql::Query q(c);
    auto insert = [&](const std::string& text, std::vector<sql::Value> values) {
        q.close();
        q.clear();
        q.add(text);
        for (size_t i = 0; i < values.size(); ++i) q.setParam(static_cast<int>(i), values[i]);
        q.execute();
    };
    for (int i = 0; i < products; ++i) {
        std::string id = "P" + std::to_string(100000 + i);
        insert("INSERT INTO PRODUCT (PROD_ID, STD_COST) VALUES (?, ?)", {id, 10.0 + i % 50});
        insert("INSERT INTO CHGPRICE_SUB VALUES (?, ?, ?, ?)",
               {id, sql::Date{2020, 9, 1 + i % 28}, 9.0 + i % 50, 10.0 + i % 50});
        insert("INSERT INTO CHGPRICE_SUB VALUES (?, ?, ?, ?)",
               {id, sql::Date{2020, 11, 1 + i % 28}, 10.0 + i % 50, 11.0 + i % 50});
        if (i % 10 == 0)
            insert("INSERT INTO ASMPROD_TARSUB VALUES (?, ?, ?)", {id, sql::Date{2020, 9, 15}, 7.0});
        if (i % 20 == 0)
            insert("INSERT INTO PSALE_SUB VALUES (?, ?, ?, ?, ?, ?)",
                   {id, 6.0, sql::Date{2020, 10, 1}, sql::Date{2020, 10, 31}, int64_t{2}, int64_t{1}});
    }
    for (int d = 1; d <= 31; ++d) {
        const sql::Date day{2020, 10, d};
        insert("INSERT INTO POS_MASTER (SAL_DATE, SAL_NO) VALUES (?, ?)", {day, std::string("R1")});
        insert("INSERT INTO SAL_MASTER (MASTERBILLID, BILL_DATE) VALUES (?, ?)", {std::string("B1"), day});
        for (int n = 0; n < linesPerDay; ++n) {
            std::string id = "P" + std::to_string(100000 + (n * 7 + d) % products);
            insert("INSERT INTO POS_SUB (SAL_DATE, SAL_NO, PROD_ID, SAL_QTY, AMT, STD_COST) "
                   "VALUES (?, 'R1', ?, 1, 20, 10)", {day, id});
            if (n % 5 == 0)
                insert("INSERT INTO SAL_SUB (MASTERBILLID, BILL_DATE, PROD_ID, QTY, AMT, STD_COST) "
                       "VALUES ('B1', ?, ?, 1, 20, 10)", {day, id});
        }
    }
    t.commit();
    sql::runScript(c, readText(dir / "indexes.sql"));
    c.close();
}

// The (product, day) pairs of the plain loop: products with price changes, over the range.
std::vector<std::pair<std::string, std::string>> loopPairs(sql::Connection& c, const std::string& from,
                                                           size_t count) {
    sql::Query q(c);
    q.add("SELECT DISTINCT PROD_ID FROM CHGPRICE_SUB");
    q.open();
    std::vector<std::string> ids;
    for (auto& row : q.rows()) ids.push_back(sql::toText(row[0]));
    sql::Query d(c);
    d.add("SELECT DISTINCT SAL_DATE FROM POS_SUB WHERE SAL_DATE BETWEEN '" + from +
          "' AND DATEADD(29 DAY TO CAST('" + from + "' AS DATE)) ORDER BY 1");
    d.open();
    std::vector<std::string> days;
    for (auto& row : d.rows()) days.push_back(sql::toText(row[0]));
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t i = 0; i < count && !ids.empty() && !days.empty(); ++i)
        out.push_back({ids[i % ids.size()], days[(i / ids.size()) % days.size()]});
    return out;
}

// The three updates of ApplyDayCost, each prepared once and executed in a plain loop.
// Each round writes a cost of its own, so that every update changes its lines: the writer of
// the runs leaves a line alone that already has the cost.
double plainLoopRate(sql::Connection& c, const std::vector<std::pair<std::string, std::string>>& pairs, double cost) {
    const char* texts[] = {
        "UPDATE POS_SUB SET STD_COST = ? WHERE PROD_ID = ? AND SAL_DATE = ?",
        "UPDATE SAL_SUB SET STD_COST = ? WHERE PROD_ID = ? AND BILL_DATE = ?",
        "UPDATE SALBK_SUB SET STD_COST = ? WHERE PROD_ID = ? AND BILL_DATE = ?"};
    sql::Query q0(c), q1(c), q2(c);
    sql::Query* qs[] = {&q0, &q1, &q2};
    for (int i = 0; i < 3; ++i) qs[i]->add(texts[i]);
    sql::Transaction t(c);
    auto start = Clock::now();
    for (auto& [id, day] : pairs) {
        const sql::Date date = run::RunDate::parse(day).sqlDate();
        for (auto* q : qs) {
            q->setParam(0, cost);
            q->setParam(1, id);
            q->setParam(2, date);
            q->execute();
        }
    }
    double secs = seconds(start);
    t.commit();
    return pairs.size() / secs;
}

// ApplyDayCost in a loop; with callsPerStatement above 1 as the reset sends it, its calls that
// many to a statement.
double applyDayCostRate(sql::Connection& c, const std::vector<std::pair<std::string, std::string>>& pairs, double cost,
                        int callsPerStatement = 1) {
    costing::DayCostWriter writer(c, callsPerStatement);
    sql::Transaction t(c);
    auto start = Clock::now();
    for (auto& [id, day] : pairs) writer.ApplyDayCost("STD_COST", id, run::RunDate::parse(day), sql::Value{cost});
    writer.flush();
    double secs = seconds(start);
    t.commit();
    return pairs.size() / secs;
}

// The attachment's page writes and record versions written (inserts, updates and deletes) so
// far, and the page writes of the whole database (the engine's own threads included: the cache
// writer, the garbage collector). Each read is a transaction of its own, and so a fresh look at
// the counters.
struct Written {
    int64_t pageWrites = 0, recordVersions = 0, databasePageWrites = 0;
    Written operator-(const Written& o) const {
        return {pageWrites - o.pageWrites, recordVersions - o.recordVersions, databasePageWrites - o.databasePageWrites};
    }
};
Written writtenSoFar(sql::Connection& c) {
    sql::Query q(c);
    q.add("SELECT IO.MON$PAGE_WRITES, R.MON$RECORD_INSERTS + R.MON$RECORD_UPDATES + R.MON$RECORD_DELETES, "
          "(SELECT D.MON$PAGE_WRITES FROM MON$DATABASE B JOIN MON$IO_STATS D ON D.MON$STAT_ID = B.MON$STAT_ID) "
          "FROM MON$ATTACHMENTS A JOIN MON$IO_STATS IO ON IO.MON$STAT_ID = A.MON$STAT_ID "
          "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    q.open();
    auto count = [&](int column) { return static_cast<int64_t>(sql::toDouble(q.value(column)).value_or(0)); };
    return {count(0), count(1), count(2)};
}

struct ResetFigures {
    double seconds = 0, inCalls = 0;
    uint64_t calls = 0, statements = 0, prepares = 0;
    size_t memoLines = 0;
    Written written;
};

// One reset of the range with every day open (the journal rows of the range removed first).
ResetFigures timedReset(run::Session& s, BenchContext& ctx) {
    bench::openDaysForReset(s.conn, ctx.from, ctx.to);
    ctx.memoLines = 0;
    CountingCostWriter counting(s.conn);
    const uint64_t preparesBefore = s.conn.prepareCount();
    const Written before = writtenSoFar(s.conn);
    const auto start = Clock::now();
    costing::resetCosts(s, ctx.request(), counting);
    ResetFigures f;
    f.seconds = seconds(start);
    f.written = writtenSoFar(s.conn) - before;
    f.inCalls = counting.seconds();
    f.calls = counting.calls();
    f.statements = counting.statements();
    f.prepares = s.conn.prepareCount() - preparesBefore;
    f.memoLines = ctx.memoLines;
    return f;
}

void printReset(const char* what, const ResetFigures& f, const ResetFigures* first) {
    std::printf("%s: %.2f s, %llu ApplyDayCost calls (%.0f/s), %llu statements, %lld page writes (the "
                "database's %lld), %lld record versions, %zu memo lines\n",
                what, f.seconds, static_cast<unsigned long long>(f.calls), f.calls / f.seconds,
                static_cast<unsigned long long>(f.statements), static_cast<long long>(f.written.pageWrites),
                static_cast<long long>(f.written.databasePageWrites), static_cast<long long>(f.written.recordVersions),
                f.memoLines);
    if (first)
        std::printf("  against the first reset: time %.0f%%, page writes %.1f%%, record versions %.2f%%\n",
                    100 * f.seconds / first->seconds,
                    100.0 * f.written.pageWrites / std::max<int64_t>(first->written.pageWrites, 1),
                    100.0 * f.written.recordVersions / std::max<int64_t>(first->written.recordVersions, 1));
}

// One price change in the middle of the range: the product with the most store lines that day
// costs 1 more from that day on; the change records the cost its lines had as the former one.
std::string changeOnePrice(sql::Connection& c, const std::string& from) {
    const std::string day = bench::firstValue(c, "SELECT DATEADD(15 DAY TO CAST('" + from + "' AS DATE)) FROM RDB$DATABASE");
    const std::string id = bench::firstValue(
        c, "SELECT FIRST 1 PROD_ID FROM POS_SUB WHERE SAL_DATE = '" + day + "' GROUP BY PROD_ID ORDER BY COUNT(*) DESC");
    sql::execute(c,
                 {"INSERT INTO CHGPRICE_SUB (PROD_ID, CHGPRICE_DATE, O_STD_COST, N_STD_COST) SELECT FIRST 1 PROD_ID, "
                  "SAL_DATE, STD_COST, STD_COST + 1 FROM POS_SUB WHERE PROD_ID = ? AND SAL_DATE = ?"},
                 {id, run::RunDate::parse(day).sqlDate()});
    return id + " from " + day;
}

}  // namespace

int main(int argc, char** argv) try {
    sql::configureClient();
    // The copy and the report run's host folder.
    const bench::RunHost work("costreset");
    const std::string copy = (work.path() / "copy.fdb").string();
    if (argc > 1) {
        fs::copy_file(argv[1], copy);
        std::printf("database: copy of %s\n", argv[1]);
    } else {
        auto start = Clock::now();
        buildSmallSample(copy);
        std::printf("database: own small sample (2,000 products, 31 days), built in %.1f s\n", seconds(start));
    }

    sql::ConnectParams p;
    p.database = copy;
    sql::Connection conn(p);
    const auto [from, to] = bench::lastThirtyDays(conn);
    // Every day of the range is worked: no journal rows and no closings in the copy.
    std::printf("closed or journaled days of the range, removed in the copy: %s\n",
                [&] {
                    sql::Query q(conn);
                    q.add("SELECT (SELECT COUNT(*) FROM X_DAYPOS_MASTER WHERE SAL_DATE BETWEEN '" + from + "' AND '" + to +
                          "'), (SELECT COUNT(*) FROM X_DAYSPOS_MASTER WHERE SAL_DATE BETWEEN '" + from + "' AND '" + to +
                          "'), (SELECT COUNT(*) FROM X_DAYPOS_TEMP WHERE SAL_DATE BETWEEN '" + from + "' AND '" + to +
                          "') FROM RDB$DATABASE");
                    q.open();
                    return q.text(0) + " / " + q.text(1) + " / " + q.text(2);
                }().c_str());
    bench::openDaysForReset(conn, from, to);

    run::RunSettings settings = bench::resetSettings();
    BenchContext ctx;
    ctx.host = work.dir();
    ctx.from = from;
    ctx.to = to;
    ctx.noReset = false;
    run::Session s{conn, settings, ctx};
    report::upgradeJournal(s);  // the dialog start brings the journal to its current layout

    std::printf("PromoCostMode 1 (all five stages), CostKind 0, days %s .. %s\n", from.c_str(), to.c_str());
    const ResetFigures first = timedReset(s, ctx);
    printReset("first reset", first, nullptr);
    std::printf("  %llu prepares\n", static_cast<unsigned long long>(first.prepares));
    const ResetFigures again = timedReset(s, ctx);
    printReset("second reset, nothing changed", again, &first);
    std::printf("  targets: time <= 50%%, record versions <= 1%%\n");
    const std::string changed = changeOnePrice(conn, from);
    const ResetFigures afterChange = timedReset(s, ctx);
    printReset(("second reset after one price change (" + changed + ")").c_str(), afterChange, &first);
    const double resetSecs = first.seconds, callSecs = first.inCalls;
    const uint64_t calls = first.calls;

    const size_t loopCount = std::min<uint64_t>(std::max<uint64_t>(calls, 1000), 30000);
    auto pairs = loopPairs(conn, from, loopCount);
    // Rounds in the order plain, ApplyDayCost, batched, batched, ApplyDayCost, plain: repeated
    // updates of the same rows slow down as back versions pile up, and this order lets that
    // drift weigh on all alike. The means count.
    double plainRates[2], applyRates[2], batchedRates[2];
    plainRates[0] = plainLoopRate(conn, pairs, 12.5);
    applyRates[0] = applyDayCostRate(conn, pairs, 13.5);
    batchedRates[0] = applyDayCostRate(conn, pairs, 14.5, costing::kCallsPerStatement);
    batchedRates[1] = applyDayCostRate(conn, pairs, 15.5, costing::kCallsPerStatement);
    applyRates[1] = applyDayCostRate(conn, pairs, 16.5);
    plainRates[1] = plainLoopRate(conn, pairs, 17.5);
    const double plain = (plainRates[0] + plainRates[1]) / 2, apply = (applyRates[0] + applyRates[1]) / 2;
    const double batched = (batchedRates[0] + batchedRates[1]) / 2;
    std::printf("plain loop of the three prepared updates, one transaction, %zu iterations: %.0f/s "
                "(rounds %.0f, %.0f)\n",
                pairs.size(), plain, plainRates[0], plainRates[1]);
    std::printf("ApplyDayCost alone, one transaction: %.0f calls/s = %.0f%% of the plain loop "
                "(rounds %.0f, %.0f)\n",
                apply, 100 * apply / plain, applyRates[0], applyRates[1]);
    std::printf("ApplyDayCost alone, %d calls a statement as the reset sends them, one transaction: %.0f calls/s "
                "= %.0f%% of the plain loop (rounds %.0f, %.0f)\n",
                costing::kCallsPerStatement, batched, 100 * batched / plain, batchedRates[0], batchedRates[1]);
    std::printf("ApplyDayCost inside the reset: %.2f s in the calls, %.0f calls/s = %.0f%% of the plain loop "
                "(target >= 70%%)\n",
                callSecs, calls / callSecs, 100 * (calls / callSecs) / plain);
    std::printf("whole reset (the stage reads, journal and commits included): %.0f calls/s = %.0f%% of the "
                "plain loop (target >= 80%%), %.0f%% of ApplyDayCost alone as the reset sends it; %.2f s of %.2f s "
                "outside the calls\n",
                calls / resetSecs, 100 * (calls / resetSecs) / plain, 100 * (calls / resetSecs) / batched,
                resetSecs - callSecs, resetSecs);

    // The report run that the reset precedes: the same days, supermarket line, minor level,
    // through the condensing insert (no preview).
    settings.TaxDivisor = "1.05";
    settings.CostColumn = "STD_COST";
    ctx.level = 2;
    ctx.noReset = true;
    const auto start = Clock::now();
    report::runReport(s, ctx.request(), [](run::Session&, const run::ReportRequest&, run::RunScratch& scratch) {
        scratch.keep();  // dropped after the timing
        return run::RunOutcome::Produced;
    });
    const double runSecs = seconds(start);
    run::dropScratchObjects(conn, run::latestScratchNames(settings));
    std::printf("report run over the same days (supermarket, minor level, to the summary table): %.2f s; "
                "the reset takes %.1f times as long\n",
                runSecs, resetSecs / runSecs);
    std::printf("figures");
    const std::pair<const char*, const ResetFigures*> resets[] = {{"first", &first}, {"unchanged", &again},
                                                                  {"price_change", &afterChange}};
    for (const auto& [name, f] : resets)
        std::printf(" %s_s=%.4f %s_calls_per_s=%.0f %s_page_writes=%lld %s_database_page_writes=%lld "
                    "%s_record_versions=%lld",
                    name, f->seconds, name, f->calls / f->seconds, name, static_cast<long long>(f->written.pageWrites),
                    name, static_cast<long long>(f->written.databasePageWrites), name,
                    static_cast<long long>(f->written.recordVersions));
    std::printf(" plain_loop_per_s=%.0f\n", plain);
    conn.close();
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_costreset: %s\n", e.what());
    return 1;
}
