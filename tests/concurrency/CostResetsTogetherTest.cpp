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
using concurrencytest::OverServer;

namespace {

const std::string kMonth = "--from 2020/10/01 --to 2020/10/31 --line materials --level minor ";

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

}  // namespace

TEST_F(OverServer, CostResetsOfTheSameDaysStartedTogetherAllSucceedWithTheCostsOfOneRun) {
    const int runs = setting("VURIDO_RESET_RUNS", 8), rounds = setting("VURIDO_RESET_ROUNDS", 1);
    const SampleSeed seed = sample();
    ReportHost solo(seed);
    solo.useServer(privateServer());
    unresetMonth(solo);
    const auto soloStart = std::chrono::steady_clock::now();
    const auto alone = runCommand(reportCommand(solo.dir(), kMonth + "-q") + " 2>&1 >/dev/null");
    const double soloSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - soloStart).count();
    ASSERT_EQ(alone.status, 0) << alone.output;
    const auto soloCosts = costsAndJournal(solo);
    const std::string soloSets = dataSets(solo.dir());
    ASSERT_GT(soloCosts.size(), 31u);

    ReportHost big(seed);  // the size asked for; the fixture's shop is the tiny sample
    big.useServer(privateServer());
    std::vector<std::unique_ptr<Workstation>> stations;
    for (int i = 0; i < runs; ++i) stations.push_back(std::make_unique<Workstation>(big));
    double slowest = 0;
    for (int round = 0; round < rounds; ++round) {
        unresetMonth(big);
        sleepUntilNextSecond();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<Background>> started;
        for (const auto& w : stations)
            started.push_back(std::make_unique<Background>(reportCommand(w->dir(), kMonth + "-q"), w->file("run.log")));
        for (size_t i = 0; i < started.size(); ++i)
            ASSERT_EQ(started[i]->wait(), 0) << "round " << round << ", run " << i << "\n" << started[i]->output();
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (const auto& w : stations)
            EXPECT_EQ(dataSetCsvDifference(soloSets, dataSets(w->dir())), "") << "round " << round << ", " << w->dir();
        ASSERT_EQ(costsAndJournal(big), soloCosts) << "round " << round;
    }
    EXPECT_EQ(validation(big), "");
    std::printf("%d rounds of %d cost resets of the %s sample's month started together: every run exit 0, the costs "
                "and the journal of one run alone; the slowest round %.1f s, one run alone %.1f s\n",
                rounds, runs, seed.size.c_str(), slowest, soloSeconds);
}
