// Cancels from another thread, and the cleanup that follows a stop: a cancel that finds no
// statement running is kept by the server for the next one, which must never be the cleanup's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/TestDb.h"

using testsupport::TestDb;

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Reads that pass enough rows for the server to look for a cancel while they run: some
// milliseconds, and some tenths of a second.
const std::vector<std::string> kRead = {"SELECT COUNT(*) FROM RDB$TYPES A CROSS JOIN RDB$TYPES B"};
const std::vector<std::string> kLongRead = {
    "SELECT COUNT(*) FROM RDB$TYPES A CROSS JOIN RDB$TYPES B CROSS JOIN (SELECT FIRST 40 1 AS N FROM RDB$TYPES) C"};

bool cancelled(sql::Connection& c, const std::vector<std::string>& read) {
    try {
        sql::open(c, read);
        return false;
    } catch (const sql::Error& e) {
        if (std::string(e.what()).find("cancelled") == std::string::npos) throw;
        return true;
    }
}

// One cancel from another thread, `after` from now, as a signal watcher sends it.
class CancelLater {
public:
    CancelLater(sql::Connection& c, microseconds after) : thread_([&c, after, this] {
        std::this_thread::sleep_for(after);
        c.cancelOperation();
        sent_ = true;
    }) {}
    ~CancelLater() { thread_.join(); }
    bool sent() const { return sent_; }
private:
    std::atomic<bool> sent_{false};
    std::thread thread_;
};

// Short statements until the cancel has gone. When it lands on one that ends before the server
// looks for it (in its commit, say), the server keeps it for the connection's next statement.
void shortStatementsUntilACancel(sql::Connection& c, microseconds after) {
    const CancelLater cancel(c, after);
    while (!cancel.sent()) {
        try {
            c.execute("INSERT INTO T VALUES (1)");
        } catch (const sql::Error&) {
            // this one was cancelled
        }
    }
}

}  // namespace

TEST(Cancel, NoCancelReachesAStatementBehindAShield) {
    TestDb db(false);
    db.exec("CREATE TABLE T (K INTEGER)");
    sql::Connection& c = db.conn();
    // The fault: a cancel kept for the next statement, whatever that is.
    int round = 0;
    do shortStatementsUntilACancel(c, microseconds(round * 37 % 3000));
    while (!cancelled(c, kRead) && ++round < 400);
    ASSERT_LT(round, 400) << "no cancel was ever kept for the next statement";

    // Behind a shield: a kept cancel is withdrawn (a quarter of the rounds or so keep one), and
    // a cancel while the shielded work runs is refused.
    for (round = 0; round < 40; ++round) {
        shortStatementsUntilACancel(c, microseconds(round * 37 % 3000));
        const sql::CancelShield shield(c);
        ASSERT_FALSE(cancelled(c, kRead)) << "round " << round;
    }
    {
        const sql::CancelShield shield(c);
        const CancelLater cancel(c, milliseconds(20));
        EXPECT_FALSE(cancelled(c, kLongRead));
        ASSERT_TRUE(cancel.sent());
    }
    // The shield gone, cancels reach statements again.
    const CancelLater cancel(c, milliseconds(20));
    EXPECT_TRUE(cancelled(c, kLongRead));
}

// The attachment of the work is ended from outside (a server restarted, an administrator): the
// cleanup runs again on a new one.
TEST(Cancel, ACleanupWhoseAttachmentIsLostRunsAgainOnANewOne) {
    TestDb db(false);
    db.exec("CREATE TABLE T (K INTEGER)");
    sql::Connection& c = db.conn();
    const std::string id = db.scalar("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    sql::Connection admin(db.params());
    admin.execute("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + id);

    int tries = 0;
    sql::runCleanup(c, [&] {
        ++tries;
        c.execute("INSERT INTO T VALUES (5)");
    });
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(db.scalar("SELECT LIST(K) FROM T"), "5");
    EXPECT_NE(db.scalar("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"), id);
}
