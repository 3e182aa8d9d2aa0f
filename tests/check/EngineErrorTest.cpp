// The engine's errors that a user meets say what to do: an embedded database that another
// program holds, and a ServerCharSet that cannot carry the database's texts. (A lock that
// another program holds: tests/concurrency/CostResetConflictTest.cpp.)
#include <gtest/gtest.h>

#include <string>

#include "support/ReportHost.h"

namespace {

using testsupport::ReportHost;
using testsupport::SampleSeed;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// This test process holds the embedded database open, as a second host program would: after the
// attach's timeout the run says so, and that a server serves several programs at once.
TEST(EngineErrors, AnEmbeddedDatabaseThatAnotherProgramHolds) {
    ReportHost host{SampleSeed{1}};
    testsupport::writeFile(host.file("connections.ini"),
                           "[Orvane]\nDatabase=" + host.path() + "\nUser_Name=SYSDBA\nAttachTimeout=1\n");
    ASSERT_EQ(host.scalar("SELECT COUNT(*) FROM RDB$DATABASE"), "1");
    for (const char* args : {"--check", "--from 2020/10/01 --to 2020/10/31"}) {
        const auto r = testsupport::runCommand(testsupport::reportCommand(host.dir(), args) + " 2>&1");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_TRUE(has(r.output, "another program has it open")) << r.output;
        EXPECT_TRUE(has(r.output, "for several at once let a Firebird server serve it: Database=host/port:" +
                                      host.path()))
            << r.output;
    }
}

// A warehouse name with characters that Big5 lacks, read through a BIG_5 connection.
TEST(EngineErrors, AServerCharSetThatCannotCarryTheTexts) {
    ReportHost host{SampleSeed{1}};
    host.exec("UPDATE STOCK_ITEM SET STOCK_NAME = '们的仓库' WHERE STOCK_ID = '01'");
    host.setServerCharSet("BIG_5");
    const auto r = host.runReport("--from 2020/10/01 --to 2020/10/31");
    EXPECT_EQ(r.status, 1) << r.output;
    for (const char* part : {"A text does not fit the character set that the connection speaks: ServerCharSet=BIG_5 "
                             "of the connection entry 'Orvane'",
                             "the database's texts are UTF8", "The read's text columns: STOCK_ITEM.STOCK_ID, "
                             "STOCK_ITEM.STOCK_NAME."})
        EXPECT_TRUE(has(r.output, part)) << part << "\n" << r.output;
}

}  // namespace
