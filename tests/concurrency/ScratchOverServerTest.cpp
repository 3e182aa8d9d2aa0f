// Runs of several workstations on one database through the private server: runs started in
// the same second never share their scratch objects and each gets the data sets of a run
// alone; a killed run's objects go at the next start while those of a live run stay; and the
// database is sound afterwards (gfix -v -full).
//
// VURIDO_CONCURRENT_ROUNDS sets the rounds of simultaneous starts (10, about a second each;
// scripts/soak-concurrent.sh runs as many as it is told).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "OverServer.h"
#include "support/Process.h"
#include "support/ReportHost.h"

using namespace testsupport;
using concurrencytest::OverServer;

namespace {

const std::string kRange = "--from 2020/10/01 --to 2020/10/31 --no-cost-reset --verbose ";

struct Options {
    const char* args;
    const char* name;
};
const Options kLines[] = {{"--line materials --level middle ", "materials, middle level"},
                          {"--line supermarket --level minor ", "supermarket, minor level"}};

int rounds() {
    const char* n = std::getenv("VURIDO_CONCURRENT_ROUNDS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 10;
}

// Both data-set files of a host folder, as vurido-cds prints them.
std::string dataSets(const std::string& dir) {
    return dataSetCsvOf(dir + "temp.cds") + "--\n" + dataSetCsvOf(dir + "temp2.cds");
}

// The time part of the summary table's name the materials line prints ("TMP_<time>2_<id>").
std::string summaryName(const std::string& output) {
    static const std::regex name("TMP_\\d{14}2_\\d+");
    std::smatch m;
    return std::regex_search(output, m, name) ? m.str() : "";
}

}  // namespace

TEST_F(OverServer, RunsStartedInTheSameSecondEachGetTheDataSetsOfASoloRun) {
    Workstation a(shop), b(shop);
    std::string solo[2];
    for (int line = 0; line < 2; ++line) {
        const auto r = runCommand(reportCommand(a.dir(), kRange + kLines[line].args) + " 2>&1 >/dev/null");
        ASSERT_EQ(r.status, 0) << r.output;
        solo[line] = dataSets(a.dir());
    }
    // The shop's server has the database open all day: without any attachment it would open
    // the file anew for each round, and the first run's attachment would wait for that.
    auto open = std::make_unique<sql::Connection>(shop.params());
    sql::open(*open, {"SELECT 1 FROM RDB$DATABASE"});
    int sameSecond = 0, materialsRounds = 0;
    for (int round = 0; round < rounds(); ++round) {
        const int line = round % 2;
        sleepUntilNextSecond();
        Background runA(reportCommand(a.dir(), kRange + kLines[line].args), a.file("run.log"));
        Background runB(reportCommand(b.dir(), kRange + kLines[line].args), b.file("run.log"));
        const int statusA = runA.wait(), statusB = runB.wait();
        ASSERT_EQ(statusA, 0) << "round " << round << "\n" << runA.output();
        ASSERT_EQ(statusB, 0) << "round " << round << "\n" << runB.output();
        EXPECT_EQ(dataSetCsvDifference(solo[line], dataSets(a.dir())), "") << "round " << round << ", workstation A";
        EXPECT_EQ(dataSetCsvDifference(solo[line], dataSets(b.dir())), "") << "round " << round << ", workstation B";
        if (line == 0) {
            ++materialsRounds;
            const std::string nameA = summaryName(runA.output()), nameB = summaryName(runB.output());
            EXPECT_NE(nameA, nameB);
            if (nameA.substr(0, 19) == nameB.substr(0, 19)) ++sameSecond;
        }
    }
    open.reset();
    EXPECT_EQ(scratchRelations(), std::set<std::string>{});
    const std::string gfix = validation();
    EXPECT_EQ(gfix, "");
    std::printf("%d rounds of two runs started in the same second through the server: every run exit 0 with the "
                "solo run's data sets, no relation left, gfix -v -full %s (the scratch names of %d of %d materials "
                "rounds share their second)\n",
                rounds(), gfix.empty() ? "clean" : "REPORTS ERRORS", sameSecond, materialsRounds);
    EXPECT_GT(sameSecond, 0) << "no round started both runs in one second";
}

// L stands still with its tables made (stopped); K is killed with its tables and view made; the next
// run N drops K's and leaves L's, and L then finishes as if nothing had happened.
TEST_F(OverServer, AKilledRunsObjectsGoAtTheNextStartWhileALiveRunsStay) {
    Workstation l(shop), k(shop), n(shop);
    const std::string args = kRange + kLines[0].args;
    ASSERT_EQ(runCommand(reportCommand(n.dir(), args) + " >/dev/null 2>&1").status, 0);
    const std::string solo = dataSets(n.dir());

    Background live(reportCommand(l.dir(), args), l.file("run.log"));
    // Stopped amid its statements on its own tables.
    ASSERT_TRUE(live.waitForOutput("銷售資料彙集中...1", 60000)) << live.output();
    live.kill(SIGSTOP);
    const std::set<std::string> ofLive = scratchRelations();
    ASSERT_GE(ofLive.size(), 2u) << "the detail and the summary table, perhaps the view";

    Background killed(reportCommand(k.dir(), args), k.file("run.log"));
    ASSERT_TRUE(killed.waitForOutput("門市資料彙集中...1", 60000)) << killed.output();  // its view made too
    killed.kill(SIGKILL);
    killed.wait();
    std::set<std::string> ofKilled;
    for (const std::string& name : scratchRelations())
        if (!ofLive.count(name)) ofKilled.insert(name);
    ASSERT_EQ(ofKilled.size(), 3u) << "both tables and the view";
    // The server notices the closed connection of the killed process.
    for (int i = 0; i < 300 && attachments() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(attachments(), 1) << "the killed run's attachment is still there";

    const auto next = runCommand(reportCommand(n.dir(), args) + " 2>&1 >/dev/null");
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_NE(next.output.find("清除已結束執行遺留的暫存表 3 個"), std::string::npos) << next.output;
    EXPECT_EQ(scratchRelations(), ofLive);

    live.kill(SIGCONT);
    EXPECT_EQ(live.wait(), 0) << live.output();
    EXPECT_EQ(dataSetCsvDifference(solo, dataSets(l.dir())), "");
    EXPECT_EQ(scratchRelations(), std::set<std::string>{});
    EXPECT_EQ(validation(), "");
}
