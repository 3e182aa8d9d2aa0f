// The batch command stopped by a signal: in the middle of a cost reset, by a closed pipe, and
// at random moments of whole runs. Whatever the moment, the run ends with the signal's status,
// each day of the cost reset done and journaled or untouched, no scratch relation, no file half
// written. On the tiny sample, whose October days from the 11th are open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "platform/signals/StopSignals.h"
#include "stop/Child.h"
#include "support/FileRules.h"
#include "support/ReportHost.h"

using namespace stoptest;
using testsupport::ReportHost;

namespace {

// What a cost reset touches: the costs of every sales line of October by day, and the days
// the journal holds.
struct CostState {
    std::map<std::string, std::string> costs;
    std::map<std::string, bool> journaled;
};

CostState costStateOf(ReportHost& host) {
    CostState state;
    for (const auto& row : host.rows(
             "SELECT CAST(SAL_DATE AS VARCHAR(10)), SAL_NO || '/' || PROD_ID || '=' || COALESCE(STD_COST, -1) FROM POS_SUB "
             "UNION ALL SELECT CAST(BILL_DATE AS VARCHAR(10)), MASTERBILLID || '/' || PROD_ID || '=' || COALESCE(STD_COST, -1) "
             "FROM SAL_SUB UNION ALL SELECT CAST(BILL_DATE AS VARCHAR(10)), MASTERBILLID || '/' || PROD_ID || '=' || "
             "COALESCE(STD_COST, -1) FROM SALBK_SUB ORDER BY 1, 2"))
        state.costs[row.at(0)] += row.at(1) + ";";
    for (const auto& row : host.rows("SELECT CAST(SAL_DATE AS VARCHAR(10)) FROM X_DAYPOS_TEMP")) state.journaled[row.at(0)] = true;
    host.closeConn();
    return state;
}

// Each open day of October either newly journaled with the costs of a whole reset, or not
// journaled and untouched: an interrupted day rolled back as a whole.
void expectEachDayDoneOrUntouched(const CostState& before, const CostState& after, const CostState& reset) {
    for (const auto& [day, costs] : before.costs) {
        if (day < "2020-10-11" || day > "2020-10-31") continue;
        if (after.journaled.count(day) && !before.journaled.count(day))
            EXPECT_EQ(after.costs.at(day), reset.costs.at(day)) << day << " is journaled: its costs are reset";
        else
            EXPECT_EQ(after.costs.at(day), costs) << day << " is not journaled: its costs are as they were";
    }
}

void expectNoScratchRelationNorPartFile(ReportHost& host) {
    EXPECT_EQ(host.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'TMP_' "
                          "OR RDB$RELATION_NAME STARTING 'VIEW_'"),
              "0");
    host.closeConn();
    EXPECT_EQ(testsupport::partFiles(host.dir()), std::vector<std::string>{});
}

std::string reportCommand(ReportHost& host, const std::string& args) {
    return testsupport::reportCommand(host.dir(), args);
}

// A year from October: a stop after the 15th comes while October's days are done, long before
// the end.
const char* const kYear = "--from 2020/10/01 --to 2021/09/30 --long-range --verbose";

}  // namespace

// Stopped while it re-derives the costs of October's days: exit 128 + the signal, one line
// saying so, and no data-set file.
TEST(BatchStop, ASignalInTheCostResetEndsWithTheSignalsStatus) {
    ReportHost reference(testsupport::SampleSeed{});
    ASSERT_EQ(reference.runReport("--from 2020/10/01 --to 2020/10/31 --quiet").status, 0);
    const CostState reset = costStateOf(reference);

    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(stopsignal::name(sig));
        ReportHost host(testsupport::SampleSeed{});
        const CostState before = costStateOf(host);
        Spawned report(reportCommand(host, kYear));
        ASSERT_TRUE(report.waitFor("2020/10/15__", 60)) << report.output();
        const Ended e = report.stop(sig, 30);
        EXPECT_TRUE(exitedWith(e.status, 128 + sig)) << e.status << "\n" << e.said;
        EXPECT_EQ(lastLine(e.said), std::string("vurido-report: interrupted by ") + stopsignal::name(sig));
        std::cout << "[ stopped  ] " << stopsignal::name(sig) << " ended the run " << e.seconds << " s after it was sent\n";

        expectEachDayDoneOrUntouched(before, costStateOf(host), reset);
        expectNoScratchRelationNorPartFile(host);
        EXPECT_FALSE(std::filesystem::exists(host.file("temp.cds")));
    }
}

// The reader of the progress goes away (`2>&1 | head`): the command's next write fails, and
// the run stops at its next statement as at SIGPIPE, its line lost with the pipe.
TEST(BatchStop, AClosedPipeStopsTheRunAsSigpipe) {
    ReportHost reference(testsupport::SampleSeed{});
    ASSERT_EQ(reference.runReport("--from 2020/10/01 --to 2020/10/31 --quiet").status, 0);
    const CostState reset = costStateOf(reference);
    ReportHost host(testsupport::SampleSeed{});
    const CostState before = costStateOf(host);

    Spawned report(reportCommand(host, kYear));
    ASSERT_TRUE(report.waitFor("2020/10/15__", 60)) << report.output();
    report.closeOutput();
    const Ended e = report.finish(60);
    EXPECT_TRUE(exitedWith(e.status, 141)) << e.status << "\n" << e.said;

    const CostState after = costStateOf(host);
    EXPECT_LT(after.journaled.size(), reset.journaled.size()) << "the run stopped before the end of October";
    expectEachDayDoneOrUntouched(before, after, reset);
    expectNoScratchRelationNorPartFile(host);
}

// SIGTERM and SIGHUP at random moments of whole runs of both lines with their cost reset:
// every run ends finished or stopped, its file whole or not written, and leaves nothing half
// done.
// VURIDO_STOP_ROUNDS runs for each signal, of the two lines in turn (4 unless told;
// scripts/soak-stop.sh runs 100).
TEST(BatchStop, SignalsAtRandomMomentsLeaveNothingHalfDone) {
    const char* given = std::getenv("VURIDO_STOP_ROUNDS");
    const int rounds = given && *given ? std::atoi(given) : 4;
    const std::string range = "--from 2020/10/01 --to 2020/10/31 --verbose --csv ";

    // A whole run of each line: its file, and how long it takes.
    struct Line {
        const char* name;
        std::string csv;
        double seconds = 0;
    };
    Line lines[] = {{"supermarket", {}, 0}, {"materials", {}, 0}};
    CostState reset;
    for (Line& line : lines) {
        ReportHost whole(testsupport::SampleSeed{});
        const auto start = std::chrono::steady_clock::now();
        const auto r = whole.runReport(range + testsupport::shellQuoted(whole.file("out.csv")) + " --line " + line.name);
        line.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(r.status, 0) << r.output;
        line.csv = testsupport::readFile(whole.file("out.csv"));
        reset = costStateOf(whole);
    }

    std::mt19937 random(std::random_device{}());
    for (const int sig : {SIGTERM, SIGHUP}) {
        std::map<std::string, int> outcomes;
        for (int round = 0; round < rounds; ++round) {
            {
                const Line& line = lines[round % 2];
                const double at = std::uniform_real_distribution<double>(0, 1.2 * line.seconds)(random);
                SCOPED_TRACE(std::string(stopsignal::name(sig)) + " " + line.name + " at " + std::to_string(at) + " s");
                ReportHost host(testsupport::SampleSeed{});
                const CostState before = costStateOf(host);
                const std::string csv = host.file("out.csv");
                Spawned report(reportCommand(host, range + testsupport::shellQuoted(csv) + " --line " + line.name));
                std::this_thread::sleep_for(std::chrono::duration<double>(at));
                const Ended e = report.stop(sig, 60);

                if (exitedWith(e.status, 0)) {
                    ++outcomes["finished"];
                    EXPECT_EQ(testsupport::readFile(csv), line.csv);
                } else if (exitedWith(e.status, 128 + sig)) {
                    ++outcomes["stopped"];
                    EXPECT_EQ(lastLine(e.said), std::string("vurido-report: interrupted by ") + stopsignal::name(sig));
                    // Stopped after the preview module wrote it, in the drop that follows: whole.
                    if (std::filesystem::exists(csv)) {
                        EXPECT_EQ(testsupport::readFile(csv), line.csv);
                    }
                } else {
                    // Before the command took the signals, its default action ended it: nothing was done.
                    EXPECT_TRUE(endedBy(e.status, sig) && e.said.empty()) << e.status << "\n" << e.said;
                    ++outcomes["before the takeover"];
                }
                expectEachDayDoneOrUntouched(before, costStateOf(host), reset);
                expectNoScratchRelationNorPartFile(host);
                if (HasFailure()) return;
            }
        }
        std::cout << "[ rounds   ] " << stopsignal::name(sig) << ":";
        for (const auto& [outcome, count] : outcomes) std::cout << " " << outcome << " " << count;
        std::cout << "\n";
    }
}
