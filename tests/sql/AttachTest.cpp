// An attach within a bound (AttachTimeout): while another program has an embedded database open
// the attach waits for it, and in the end names it; a server that does not answer is given up
// on, and no second attach queues behind the one that did not come back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/Holders.h"
#include "support/TestDb.h"

using testsupport::TestDb;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Opens c; answers the AttachTimeout's message, "" when it opened.
std::string openTimedOut(sql::Connection& c) {
    try {
        c.open();
        return "";
    } catch (const sql::AttachTimeout& e) {
        return e.what();
    }
}

}  // namespace

TEST(Attach, WaitsWhileAnotherProgramHasTheDatabaseOpenThenSaysWhichOne) {
    TestDb db(false);
    db.closeConn();
    testsupport::DatabaseHolder holder(db.path(), 3);
    ASSERT_TRUE(holder.ready()) << holder.output();

    sql::ConnectParams p = db.params();
    p.attachTimeout = 1;
    sql::Connection c(p);
    auto start = std::chrono::steady_clock::now();
    const std::string m = openTimedOut(c);
    const double waited = secondsSince(start);
    EXPECT_GE(waited, 1.0);
    EXPECT_LT(waited, 5.0);
    for (const std::string& part : {"The database " + db.path() + " was not opened within 1 s (AttachTimeout",
                                    std::string("another program has it open"), "Lock folder: " + sql::lockFolder(),
                                    std::string("(isql-fb)")})
        EXPECT_NE(m.find(part), std::string::npos) << part << "\n" << m;

    // Given time enough, the attach waits for the holder to end.
    p.attachTimeout = 30;
    c.setParams(p);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(openTimedOut(c), "");
    EXPECT_LT(secondsSince(start), 20.0);
    EXPECT_EQ(holder.wait(), 0) << holder.output();
}

TEST(Attach, AServerThatDoesNotAnswerIsGivenUpOnAndNothingQueuesBehindIt) {
    testsupport::SilentServer server;
    sql::ConnectParams p;
    p.database = server.address() + ":/nowhere.fdb";
    p.password = "unused";
    p.attachTimeout = 1;
    sql::Connection c(p);
    auto start = std::chrono::steady_clock::now();
    const std::string m = openTimedOut(c);
    EXPECT_GE(secondsSince(start), 1.0);
    EXPECT_NE(m.find("was not opened within 1 s"), std::string::npos) << m;
    EXPECT_NE(m.find("the database server " + server.address() + " did not answer"), std::string::npos) << m;
    EXPECT_TRUE(sql::attachStillHung());

    start = std::chrono::steady_clock::now();
    EXPECT_EQ(openTimedOut(c), m) << "refused at once while the first attach is pending";
    EXPECT_LT(secondsSince(start), 0.5);

    // The server goes away: the pending attach fails, and the next one is tried again.
    server.close();
    for (int i = 0; i < 100 && sql::attachStillHung(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(sql::attachStillHung());
    EXPECT_THROW(
        try { c.open(); } catch (const sql::AttachTimeout&) { FAIL() << "a new attach was not tried"; },
        sql::Error);
}
