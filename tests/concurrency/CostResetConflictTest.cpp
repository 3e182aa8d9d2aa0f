// A cost reset that meets another one's reset of the same day, through the server: the other
// one is this test, holding in a transaction of its own what a reset holds until it commits:
// the day's lock (a workstation of this version) or only the day's sales lines (another
// program, or an older version of the report), and the day's journal row.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "OverServer.h"
#include "costing/DayLock.h"
#include "support/Process.h"

using namespace testsupport;
using concurrencytest::OverServer;

namespace {

const char* const kDay = "2020-10-14";

struct Holder {
    const char* name;
    bool takesTheDayLock;
    bool dayLockedBefore;  // an earlier reset of the day left its lock row
    bool commits;          // while the run waits; else it holds on until the run has ended
    bool singleDay;        // the run's range is the held day alone, journaled before
    int runsLockTimeout;
    int status;
    const char* said;  // in the run's output
};

const Holder kHolders[] = {
    {"AnotherResetOfTheDaysFirstLockCommits", true, false, true, false, 30, 0, ""},
    {"AnotherResetCommits", true, true, true, false, 30, 0, ""},
    {"AnotherResetOfTheRunsSingleDayCommits", true, true, true, true, 30, 0, ""},
    {"AnotherResetOfTheDaysFirstLockHoldsOn", true, false, false, false, 2, 1, "另一台工作站正在重置 2020/10/14 的成本，等候逾時"},
    {"AnotherResetHoldsOn", true, true, false, false, 2, 1, "另一台工作站正在重置 2020/10/14 的成本，等候逾時"},
    {"AnotherProgramCommits", false, false, true, false, 30, 0, ""},
    {"AnotherProgramHoldsOn", false, false, false, false, 2, 1, "另一個程式正在修改 2020/10/14 的銷售明細"},
};

// The costs of the lines of a day, all tables.
std::string costsOf(ReportHost& shop, const std::string& day) {
    std::string all;
    for (const char* table : {"POS_SUB", "SAL_SUB", "SALBK_SUB"}) {
        const char* date = std::string(table) == "POS_SUB" ? "SAL_DATE" : "BILL_DATE";
        for (const auto& row : shop.rows(std::string("SELECT LIST(DISTINCT STD_COST, ',') FROM ") + table + " WHERE " +
                                         date + " = '" + day + "'"))
            all += row[0] + ";";
    }
    shop.closeConn();
    return all;
}

void PrintTo(const Holder& h, std::ostream* os) { *os << h.name; }

class AnotherHolder : public OverServer, public ::testing::WithParamInterface<Holder> {};

}  // namespace

// The run waits for the holder. One that commits has reset the day, and the run goes on with
// the next day (a range of one day, journaled before and so to be reset again, is then done
// too: reset from the same history meanwhile); one that holds on past the run's lock timeout
// ends the run there, naming the day and the holder's kind. Either way the day is reset once,
// by the holder.
TEST_P(AnotherHolder, TheRunWaitsForItThenGoesOnOrEndsNamingTheDay) {
    const Holder& h = GetParam();
    Workstation loser(shop);
    writeFile(loser.file("connections.ini"),
              readFile(loser.file("connections.ini")) + "LockTimeout=" + std::to_string(h.runsLockTimeout) + "\n");
    for (const char* t : {"UPDATE POS_SUB SET STD_COST = -1 WHERE SAL_DATE", "UPDATE SAL_SUB SET STD_COST = -1 WHERE BILL_DATE",
                          "UPDATE SALBK_SUB SET STD_COST = -1 WHERE BILL_DATE"})
        shop.exec(t + std::string(" BETWEEN '2020-10-13' AND '2020-10-15'"));
    shop.exec("DELETE FROM X_DAYPOS_TEMP");
    const std::string untouched[] = {costsOf(shop, "2020-10-13"), costsOf(shop, kDay), costsOf(shop, "2020-10-15")};
    costing::ensureDayLocks(shop.conn());
    if (h.dayLockedBefore) shop.exec(std::string("INSERT INTO VURIDO_COST_LOCK VALUES ('") + kDay + "', 1)");
    shop.closeConn();
    // The dialog's start upgrades the sample's journal of the former layout.
    ASSERT_EQ(runCommand(reportCommand(loser.dir(), "--from 2021/01/01 --to 2021/01/01 --no-cost-reset -q") +
                         " >/dev/null 2>&1").status, 3);
    if (h.singleDay) shop.exec(std::string("INSERT INTO X_DAYPOS_TEMP (SAL_DATE, CHG_DATE) VALUES ('") + kDay + "', 'earlier')");

    sql::Connection holder(shop.params());
    holder.begin();
    if (h.takesTheDayLock)
        holder.execute(h.dayLockedBefore
                           ? std::string("UPDATE VURIDO_COST_LOCK SET TAKEN = TAKEN + 1 WHERE SAL_DATE = '") + kDay + "'"
                           : std::string("INSERT INTO VURIDO_COST_LOCK VALUES ('") + kDay + "', 1)");
    if (h.singleDay) holder.execute(std::string("DELETE FROM X_DAYPOS_TEMP WHERE SAL_DATE = '") + kDay + "'");
    holder.execute(std::string("INSERT INTO X_DAYPOS_TEMP (SAL_DATE, CHG_DATE) VALUES ('") + kDay + "', 'holder')");
    for (const char* t : {"UPDATE POS_SUB SET STD_COST = STD_COST WHERE SAL_DATE = '",
                          "UPDATE SAL_SUB SET STD_COST = STD_COST WHERE BILL_DATE = '",
                          "UPDATE SALBK_SUB SET STD_COST = STD_COST WHERE BILL_DATE = '"})
        holder.execute(t + std::string(kDay) + "'");

    const std::string range = h.singleDay ? "--from 2020/10/14 --to 2020/10/14 " : "--from 2020/10/13 --to 2020/10/15 ";
    Background run(reportCommand(loser.dir(), range + "--verbose"), loser.file("run.log"));
    if (h.commits) {
        // Committed only once the run waits on what is held: committed earlier, it would hold
        // nothing back.
        const std::string waiting = "SELECT COUNT(*) FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A ON "
                                    "A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID WHERE A.MON$REMOTE_PID = " +
                                    std::to_string(run.pid()) +
                                    " AND S.MON$STATE = 1 AND S.MON$TIMESTAMP < DATEADD(-300 MILLISECOND TO CURRENT_TIMESTAMP)";
        bool blocked = false;
        for (int i = 0; i < 600 && !blocked && run.running(); ++i) {
            blocked = shop.scalar(waiting) != "0";
            shop.closeConn();
            if (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(blocked) << "the run never waited on the held day\n" << run.output();
        holder.commit();
    }
    EXPECT_EQ(run.wait(), h.status) << run.output();
    holder.rollback();
    if (*h.said) {
        EXPECT_NE(run.output().find(h.said), std::string::npos) << run.output();
    }
    // The day's lock keeps the run from the day's lines; without it the run meets them part way.
    EXPECT_EQ(run.output().find("2020/10/14__促銷成本重置") == std::string::npos, h.takesTheDayLock) << run.output();
    const bool goesOn = h.commits && !h.singleDay;
    EXPECT_EQ(run.output().find("2020/10/15__促銷成本重置") != std::string::npos, goesOn) << run.output();

    const auto journal = shop.rows("SELECT CAST(SAL_DATE AS VARCHAR(10)), CHG_DATE = 'holder' FROM X_DAYPOS_TEMP ORDER BY 1");
    shop.closeConn();
    using Rows = std::vector<std::vector<std::string>>;
    const Rows journaled = h.singleDay ? Rows{{kDay, "True"}}
                           : h.commits ? Rows{{"2020-10-13", "False"}, {kDay, "True"}, {"2020-10-15", "False"}}
                                       : Rows{{"2020-10-13", "False"}};
    EXPECT_EQ(journal, journaled);
    EXPECT_EQ(costsOf(shop, "2020-10-13") == untouched[0], h.singleDay);  // the day before is done
    EXPECT_EQ(costsOf(shop, kDay), untouched[1]);  // by the holder, which wrote what it found
    EXPECT_EQ(costsOf(shop, "2020-10-15") == untouched[2], !goesOn);
    EXPECT_EQ(scratchRelations(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Holders, AnotherHolder, ::testing::ValuesIn(kHolders),
                         [](const auto& info) { return std::string(info.param.name); });
