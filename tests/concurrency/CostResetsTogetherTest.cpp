// Cost resets of the same days by several workstations at once, through the server: each run
// waits for the day another one is resetting and takes it as that one left it, so every run
// ends well and the sales lines end with the costs that one run alone writes.
//
// VURIDO_RESET_RUNS (8), VURIDO_RESET_ROUNDS (1) and VURIDO_RESET_SAMPLE (tiny, or large) make a
// heavier soak of the same test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "OverServer.h"
#include "support/Process.h"

using namespace testsupport;
using concurrencytest::validationOf;

namespace {

int setting(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

SampleSeed sample() {
    SampleSeed seed;
    if (const char* size = std::getenv("VURIDO_RESET_SAMPLE")) seed.size = size;
    return seed;
}

// No day of the month journaled, and every line's cost -1, which no stage writes: a line that
// the reset of its day leaves alone keeps it, so costs compare between databases made alike.
void unresetMonth(TestDb& db) {
    db.exec("DELETE FROM X_DAYPOS_TEMP");
    db.exec("UPDATE POS_SUB SET STD_COST = -1 WHERE SAL_DATE BETWEEN '2020-10-01' AND '2020-10-31'");
    db.exec("UPDATE SAL_SUB SET STD_COST = -1 WHERE BILL_DATE BETWEEN '2020-10-01' AND '2020-10-31'");
    db.exec("UPDATE SALBK_SUB SET STD_COST = -1 WHERE BILL_DATE BETWEEN '2020-10-01' AND '2020-10-31'");
    db.closeConn();
}

// The costs of all sales lines, by table, day, product and cost, with their counts; and the
// journal's days with their counts of rows.
std::vector<std::vector<std::string>> costsAndJournal(TestDb& db) {
    std::vector<std::vector<std::string>> all;
    for (const char* select :
         {"SELECT 'POS', SAL_DATE, PROD_ID, STD_COST, COUNT(*) FROM POS_SUB GROUP BY 2, 3, 4 ORDER BY 2, 3, 4",
          "SELECT 'SAL', BILL_DATE, PROD_ID, STD_COST, COUNT(*) FROM SAL_SUB GROUP BY 2, 3, 4 ORDER BY 2, 3, 4",
          "SELECT 'SALBK', BILL_DATE, PROD_ID, STD_COST, COUNT(*) FROM SALBK_SUB GROUP BY 2, 3, 4 ORDER BY 2, 3, 4",
          "SELECT 'JOURNAL', SAL_DATE, COUNT(*) FROM X_DAYPOS_TEMP GROUP BY 2 ORDER BY 2"})
        for (auto& row : db.rows(select)) all.push_back(std::move(row));
    db.closeConn();
    return all;
}

std::string dataSets(const std::string& dir) {
    return dataSetCsvOf(dir + "temp.cds") + "--\n" + dataSetCsvOf(dir + "temp2.cds");
}

// Runs of the same range started together, rounds times, on a database of the sample asked for:
// every run ends well with the data sets of one run alone, and the lines with its costs and the
// journal with its rows. Answers how many of all the runs reset the day named.
int startedTogether(const std::string& range, const std::string& day) {
    const int runs = setting("VURIDO_RESET_RUNS", 8), rounds = setting("VURIDO_RESET_ROUNDS", 1);
    const SampleSeed seed = sample();
    const std::string args = range + "--line supermarket --level minor --verbose";
    ReportHost solo(seed);
    solo.useServer(privateServer());
    unresetMonth(solo);
    const auto soloStart = std::chrono::steady_clock::now();
    const auto alone = runCommand(reportCommand(solo.dir(), args) + " 2>&1 >/dev/null");
    const double soloSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - soloStart).count();
    EXPECT_EQ(alone.status, 0) << alone.output;
    const auto soloCosts = costsAndJournal(solo);
    const std::string soloSets = dataSets(solo.dir());

    ReportHost shop(seed);
    shop.useServer(privateServer());
    std::vector<std::unique_ptr<Workstation>> stations;
    for (int i = 0; i < runs; ++i) stations.push_back(std::make_unique<Workstation>(shop));
    double slowest = 0;
    int resets = 0;
    for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
        unresetMonth(shop);
        sleepUntilNextSecond();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<Background>> started;
        for (const auto& w : stations)
            started.push_back(std::make_unique<Background>(reportCommand(w->dir(), args), w->file("run.log")));
        for (size_t i = 0; i < started.size(); ++i) {
            EXPECT_EQ(started[i]->wait(), 0) << "round " << round << ", run " << i << "\n" << started[i]->output();
            resets += started[i]->output().find(day + "__促銷成本重置") != std::string::npos;
        }
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (const auto& w : stations)
            EXPECT_EQ(dataSetCsvDifference(soloSets, dataSets(w->dir())), "") << "round " << round << ", " << w->dir();
        EXPECT_EQ(costsAndJournal(shop), soloCosts) << "round " << round;
    }
    EXPECT_EQ(validationOf(shop), "");
    std::printf("%d rounds of %d cost resets (%s) of the %s sample started together: %s; the slowest round %.1f s, "
                "one run alone %.1f s; %d of the %d runs reset %s\n",
                rounds, runs, range.c_str(), seed.size.c_str(),
                ::testing::Test::HasFailure() ? "FAILED" : "every run exit 0, the costs and the journal of one run alone",
                slowest, soloSeconds, resets, rounds * runs, day.c_str());
    return resets;
}

}  // namespace

TEST(CostResetsTogether, OfTheSameMonthAllSucceedWithTheCostsOfOneRun) {
    ASSERT_FALSE(privateServer().empty()) << kNoPrivateServer;
    const int resets = startedTogether("--from 2020/10/01 --to 2020/10/31 ", "2020/10/14");
    EXPECT_GE(resets, setting("VURIDO_RESET_ROUNDS", 1)) << "the day was reset in every round";
}

// Each run of a single day would reset it again; one that waited for another's reset takes the
// day as that one left it.
TEST(CostResetsTogether, OfTheSameSingleDayAllSucceedWithTheCostsOfOneRun) {
    ASSERT_FALSE(privateServer().empty()) << kNoPrivateServer;
    const int resets = startedTogether("--from 2020/10/14 --to 2020/10/14 ", "2020/10/14");
    EXPECT_GE(resets, setting("VURIDO_RESET_ROUNDS", 1)) << "the day was reset in every round";
}
