// The connection module: named entries, registration in the report catalog, and the same code
// over a Firebird server when the entry names a host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <utility>
#include <vector>

#include "connection/ConnectionEntry.h"
#include "connection/DataModPub.h"
#include "platform/host/HostDir.h"
#include "support/Required.h"
#include "support/TestDb.h"

using namespace testsupport;

namespace {

// Three states of connections.ini in one temporary folder, in order: no file at all, a file with
// only another section, and a complete entry. FAIL() records a failure and returns without
// throwing, so a read that wrongly succeeds cannot end up in the catch block and pass.
TEST(ConnectionEntry, MissingFileOrEntryNamesBoth) {
    TempDir dir;
    try {
        connection::readConnectionEntry(dir.path(), "Orvane");
        FAIL();
    } catch (const connection::ConnectionEntryError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("Orvane"), std::string::npos);
        EXPECT_NE(m.find(dir.path() + "connections.ini"), std::string::npos);
    }
    // The password sits in a section that was not asked for, so the check below shows that the
    // error text does not echo what the file holds.
    writeFile(dir.path() + "connections.ini", "[Other]\nDatabase=/x.fdb\nPassword=s3cret\n");
    try {
        connection::readConnectionEntry(dir.path(), "Orvane");
        FAIL();
    } catch (const connection::ConnectionEntryError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("Orvane"), std::string::npos);
        EXPECT_EQ(m.find("s3cret"), std::string::npos);
    }
    // The entry has no character set key, so the UTF8 expected below is the default. The database
    // text, host and port included, must come back unchanged.
    writeFile(dir.path() + "connections.ini",
              "[Orvane]\nDatabase=h/3051:/d.fdb\nUser_Name=SYSDBA\nPassword=pw\nRoleName=R\n");
    auto p = connection::readConnectionEntry(dir.path(), "Orvane");
    EXPECT_EQ(p.database, "h/3051:/d.fdb");
    EXPECT_EQ(p.user, "SYSDBA");
    EXPECT_EQ(p.password, "pw");
    EXPECT_EQ(p.role, "R");
    EXPECT_EQ(p.charset, "UTF8");
}

// Both timeout keys go through one table of accepted and refused values, so a new key of this kind
// needs only another row.
TEST(ConnectionEntry, TimeoutsInWholeSeconds) {
    TempDir dir;
    struct Key {
        const char* name;
        // A pointer to member, so the same loop can read whichever field belongs to the key, as in
        // readConnectionEntry(...).*key.field.
        int sql::ConnectParams::*field;
        std::vector<std::pair<std::string, int>> good;
        std::vector<std::string> bad;
    };
    // The keys differ at zero: LockTimeout takes 0, while AttachTimeout starts at 1. An empty
    // value gives 30, the same as a missing key, and 86401, one second more than a day, is refused
    // for both.
    const Key keys[] = {
        {"LockTimeout", &sql::ConnectParams::lockTimeout, {{"", 30}, {"0", 0}, {"120", 120}}, {"thirty", "-1", "1.5", "86401"}},
        {"AttachTimeout", &sql::ConnectParams::attachTimeout, {{"", 30}, {"1", 1}, {"600", 600}}, {"0", "-1", "2s", "86401"}},
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        const auto entry = [&](const std::string& value) {
            writeFile(dir.path() + "connections.ini", "[Orvane]\nDatabase=/d.fdb\n" + std::string(key.name) + "=" + value + "\n");
        };
        writeFile(dir.path() + "connections.ini", "[Orvane]\nDatabase=/d.fdb\n");
        EXPECT_EQ(connection::readConnectionEntry(dir.path(), "Orvane").*key.field, 30) << "without the key";
        for (const auto& [value, seconds] : key.good) {
            entry(value);
            EXPECT_EQ(connection::readConnectionEntry(dir.path(), "Orvane").*key.field, seconds) << value;
        }
        for (const std::string& bad : key.bad) {
            entry(bad);
            try {
                connection::readConnectionEntry(dir.path(), "Orvane");
                // ADD_FAILURE does not return as FAIL would, so the remaining values and keys are
                // still tried.
                ADD_FAILURE() << bad << " was taken";
            } catch (const connection::ConnectionEntryError& e) {
                const std::string m = e.what();
                // The message has to lead the user to the exact setting: entry, file, key and the
                // refused value.
                for (const std::string& part :
                     {std::string("Orvane"), dir.path() + "connections.ini", std::string(key.name), bad})
                    EXPECT_NE(m.find(part), std::string::npos) << m;
            }
        }
    }
}

// Asking for the connection must not open it; opening the query does. DataModuleDestroy is called
// by hand here, so the closed state can be checked while the module object still exists.
TEST(DataModPub, OpensAtFirstStatementAndClosesWhenFreed) {
    TestDb db;
    db.closeConn();
    connection::TDataModPub module(db.dir());
    EXPECT_FALSE(module.SQLConnection1().isOpen());
    sql::Query q(module.SQLConnection1());
    q.setText("SELECT COUNT(*) FROM SYS_RPTDATA");
    q.open();
    EXPECT_TRUE(module.SQLConnection1().isOpen());
    module.DataModuleDestroy();
    EXPECT_FALSE(module.SQLConnection1().isOpen());
}

// True means that the report is in the catalog, whether this call inserted it or found it there.
// The caption changed by hand below must therefore survive a third call.
TEST(DataModPub, RegisterReportInsertsOnceAndNeverUpdates) {
    TestDb db;
    connection::TDataModPub module(db.dir());
    EXPECT_TRUE(module.RegisterReport("FormRaduvo02", "銷售日報表", "05A0301"));
    EXPECT_TRUE(module.RegisterReport("FormRaduvo02", "銷售日報表", "05A0301"));
    auto rows = db.rows("SELECT FORM_NAME, FORM_CAPTION, DLL_NAME, CLASS_ID FROM SYS_RPTDATA");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1], "銷售日報表");
    EXPECT_EQ(rows[0][2], hostdir::hostExecutableName());  // the program, not the library
    EXPECT_EQ(rows[0][2].find('/'), std::string::npos);
    EXPECT_EQ(rows[0][3], "05A0301");

    db.exec("UPDATE SYS_RPTDATA SET FORM_CAPTION = 'other'");
    EXPECT_TRUE(module.RegisterReport("FormRaduvo02", "銷售日報表", "05A0301"));
    EXPECT_EQ(db.scalar("SELECT FORM_CAPTION FROM SYS_RPTDATA"), "other");
}

// Two different causes, a missing table and a missing connections.ini, must both end as false. An
// exception escaping from either call would fail the test.
TEST(DataModPub, RegisterReportAnswersFalseSilently) {
    TestDb bare(false);  // no SYS_RPTDATA
    connection::TDataModPub module(bare.dir());
    EXPECT_FALSE(module.RegisterReport("FormRaduvo02", "銷售日報表", "05A0301"));
    TempDir nowhere;  // no connections.ini at all
    // Constructing the module without an entry file must not throw; the problem shows only once a
    // connection is needed.
    connection::TDataModPub lost(nowhere.path());
    EXPECT_FALSE(lost.RegisterReport("FormRaduvo02", "銷售日報表", "05A0301"));
}

// Through the private server that scripts/test.sh starts and names in VURIDO_FB_SERVER.
class OverServer : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so without a server the test
    // fails rather than being skipped.
    void SetUp() override {
        address = testsupport::privateServer();
        ASSERT_FALSE(address.empty()) << testsupport::kNoPrivateServer;
    }
    std::string address;
};

TEST_F(OverServer, SameCodeOverTcpWithThePasswordFromTheEnvironment) {
    TempDir dir;
    sql::ConnectParams p;
    // In the host:path form the server opens the file, so the path must be one the server process
    // can reach.
    p.database = address + ":" + dir.path() + "remote.fdb";
    p.user = "SYSDBA";
    sql::createDatabase(p, false);
    // Password is left out on purpose: neither this entry nor the parameters above supply one.
    writeFile(dir.path() + "connections.ini", "[Orvane]\nDatabase=" + p.database + "\nUser_Name=SYSDBA\n");
    {
        connection::TDataModPub module(dir.path());
        sql::Connection& c = module.SQLConnection1();
        // The new database is empty, and RegisterReport answers false without this table.
        c.execute("CREATE TABLE SYS_RPTDATA (FORM_NAME VARCHAR(40), FORM_CAPTION VARCHAR(60), "
                  "DLL_NAME VARCHAR(80), CLASS_ID VARCHAR(20))");
        EXPECT_TRUE(module.RegisterReport("FormRaduvo02", "銷售日報表", "05A0301"));
        sql::Query q(c);
        q.setText("SELECT FORM_CAPTION FROM SYS_RPTDATA WHERE FORM_NAME = ?");
        q.setParam(0, std::string("FormRaduvo02"));
        q.open();
        EXPECT_EQ(q.text(0), "銷售日報表");
        c.execute("DROP TABLE SYS_RPTDATA");
    }
    // The entry now has a password of its own, which must win over the one from the environment;
    // otherwise connect would succeed and reach FAIL.
    writeFile(dir.path() + "connections.ini",
              "[Orvane]\nDatabase=" + p.database + "\nUser_Name=SYSDBA\nPassword=wrong-secret\n");
    connection::TDataModPub refused(dir.path());
    try {
        refused.connect();
        FAIL() << "a wrong password was accepted";
    } catch (const sql::Error& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("Orvane"), std::string::npos) << m;
        EXPECT_EQ(m.find("wrong-secret"), std::string::npos) << m;
    }
}

}  // namespace
