// A cost reset that meets another workstation's reset of the same day, through the server: the
// other one is this test, holding the day's sales lines and journal row in a transaction of its
// own as a reset does until it commits.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "OverServer.h"
#include "support/Process.h"

using namespace testsupport;
using concurrencytest::OverServer;

namespace {

const char* const kDay = "2020-10-14";

std::string costsOf(ReportHost& shop, const std::string& day) {
    std::string all;
    for (const char* table : {"POS_SUB", "SAL_SUB", "SALBK_SUB"}) {
        const char* date = std::string(table) == "POS_SUB" ? "SAL_DATE" : "BILL_DATE";
        for (const auto& row : shop.rows(std::string("SELECT LIST(STD_COST, ',') FROM (SELECT STD_COST FROM ") + table +
                                         " WHERE " + date + " = '" + day + "' ORDER BY 1)"))
            all += row[0] + ";";
    }
    shop.closeConn();
    return all;
}

}  // namespace

// The loser ends with the day named and nothing of that day or the rest of the range written;
// the day before it is done; the journal holds one row of the day, the winner's.
TEST_F(OverServer, ACostResetThatMeetsAnothersResetOfTheDayEndsNamingIt) {
    Workstation loser(shop);
    // The dialog's start upgrades the sample's journal of the former layout.
    ASSERT_EQ(runCommand(reportCommand(loser.dir(), "--from 2021/01/01 --to 2021/01/01 --no-cost-reset -q") +
                         " >/dev/null 2>&1").status, 3);
    const std::string before = costsOf(shop, kDay), after = costsOf(shop, "2020-10-15");

    sql::Connection winner(shop.params());
    winner.begin();
    winner.execute(std::string("INSERT INTO X_DAYPOS_TEMP (SAL_DATE, CHG_DATE) VALUES ('") + kDay + "', 'winner')");
    for (const char* t : {"UPDATE POS_SUB SET STD_COST = STD_COST WHERE SAL_DATE = '",
                          "UPDATE SAL_SUB SET STD_COST = STD_COST WHERE BILL_DATE = '",
                          "UPDATE SALBK_SUB SET STD_COST = STD_COST WHERE BILL_DATE = '"})
        winner.execute(t + std::string(kDay) + "'");

    Background run(reportCommand(loser.dir(), "--from 2020/10/13 --to 2020/10/15 --verbose"), loser.file("run.log"));
    ASSERT_TRUE(run.waitForOutput("2020/10/14__促銷成本重置", 60000)) << run.output();
    // Commit only once the loser waits on the held lines: committed earlier, they would hold
    // nothing back.
    const std::string waiting = "SELECT COUNT(*) FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A ON "
                                "A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID WHERE A.MON$REMOTE_PID = " +
                                std::to_string(run.pid()) +
                                " AND S.MON$STATE = 1 AND S.MON$TIMESTAMP < DATEADD(-300 MILLISECOND TO CURRENT_TIMESTAMP)";
    bool blocked = false;
    for (int i = 0; i < 300 && !blocked && run.running(); ++i) {
        blocked = shop.scalar(waiting) != "0";
        shop.closeConn();
        if (!blocked) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(blocked) << "the run never waited on the held day\n" << run.output();
    winner.commit();

    EXPECT_EQ(run.wait(), 1) << run.output();
    EXPECT_NE(run.output().find("另一台工作站正在重置 2020/10/14 的成本"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("2020/10/15__促銷成本重置"), std::string::npos) << "the run went on after the day";
    const auto journal = shop.rows("SELECT CAST(SAL_DATE AS VARCHAR(10)), CHG_DATE FROM X_DAYPOS_TEMP WHERE "
                                   "SAL_DATE BETWEEN '2020-10-13' AND '2020-10-15' ORDER BY 1");
    shop.closeConn();
    ASSERT_EQ(journal.size(), 2u) << ::testing::PrintToString(journal);
    EXPECT_EQ(journal[0][0], "2020-10-13");  // the day before is done
    EXPECT_EQ(journal[1], (std::vector<std::string>{kDay, "winner"}));
    EXPECT_EQ(costsOf(shop, kDay), before);
    EXPECT_EQ(costsOf(shop, "2020-10-15"), after);
    EXPECT_EQ(scratchRelations(), std::set<std::string>{});
}
