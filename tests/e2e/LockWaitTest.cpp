// A run whose cost reset meets rows another workstation holds (an open transaction of another
// attachment on the same server) waits the entry's LockTimeout, then ends with an error that
// says so; the day it was on is rolled back, the days before it stay done (2020/10/13 done,
// 2020/10/14 held by the other workstation).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ReportHost.h"
#include "support/Required.h"

namespace {

using testsupport::ReportHost;

TEST(LockWait, RunEndsAfterTheLockTimeoutAndTheDayIsRolledBack) {
    const std::string server = testsupport::privateServer();
    ASSERT_FALSE(server.empty()) << testsupport::kNoPrivateServer;
    ReportHost host(testsupport::SampleSeed{1});
    host.closeConn();  // from here on, only through the server
    sql::ConnectParams p;
    p.database = server + ":" + host.path();
    p.user = "SYSDBA";
    testsupport::writeFile(host.file("connections.ini"),
                           "[Orvane]\nDatabase=" + p.database + "\nUser_Name=SYSDBA\nLockTimeout=2\n");

    sql::Connection other(p);  // the other workstation
    auto scalar = [&](const std::string& select) {
        sql::Query q(other);
        q.setText(select);
        q.open();
        return q.text(0);
    };
    const std::string costsOfTheDay = scalar("SELECT SUM(STD_COST) FROM POS_SUB WHERE SAL_DATE = DATE '2020-10-14'");
    other.begin();
    other.execute("UPDATE POS_SUB SET AMT = AMT WHERE SAL_DATE = DATE '2020-10-14'");

    const auto run = host.runReport("--from 2020/10/13 --to 2020/10/15");
    other.rollback();
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Another user holds rows that this work must change"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("within 2 s"), std::string::npos) << run.output;

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP WHERE SAL_DATE = DATE '2020-10-13'"), "1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP WHERE SAL_DATE > DATE '2020-10-13'"), "0");
    EXPECT_EQ(scalar("SELECT SUM(STD_COST) FROM POS_SUB WHERE SAL_DATE = DATE '2020-10-14'"), costsOfTheDay);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'TMP_'"), "0");
}

}  // namespace
