// A statement that meets rows another transaction holds waits for the connection's lock timeout
// and then fails with LockConflict; its own transaction keeps nothing.
#include <gtest/gtest.h>

#include "support/TestDb.h"

namespace {

class LockedRow : public ::testing::TestWithParam<int> {};

TEST_P(LockedRow, WaitsTheLockTimeoutThenFailsWithLockConflict) {
    testsupport::TestDb db(false);
    db.exec("CREATE TABLE T (K INTEGER, V INTEGER)");
    db.exec("INSERT INTO T VALUES (1, 10)");
    db.exec("INSERT INTO T VALUES (2, 20)");

    sql::ConnectParams p = db.params();
    p.lockTimeout = GetParam();
    sql::Connection other(p);  // another user's attachment to the same file
    db.conn().begin();
    db.exec("UPDATE T SET V = 11 WHERE K = 1");

    sql::Transaction work(other);
    other.execute("UPDATE T SET V = 21 WHERE K = 2");
    try {
        other.execute("UPDATE T SET V = 12 WHERE K = 1");
        FAIL() << "the locked row was written";
    } catch (const sql::LockConflict& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("Another user holds rows"), std::string::npos) << m;
        EXPECT_NE(m.find(GetParam() > 0 ? std::to_string(GetParam()) + " s" : "not to wait"), std::string::npos) << m;
    }
    // The failing work rolls back as a whole; the holder's row is untouched by it.
    other.rollback();
    db.conn().rollback();
    EXPECT_EQ(db.rows("SELECT V FROM T ORDER BY K"), (std::vector<std::vector<std::string>>{{"10"}, {"20"}}));
}

INSTANTIATE_TEST_SUITE_P(Timeouts, LockedRow, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? std::string("OneSecond") : std::string("NoWait"); });

}  // namespace
