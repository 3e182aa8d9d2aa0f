// A run killed while it works, and the next run on the same embedded database.
//
// The engine keeps the record format of a table being created even when the creating process
// dies before its transaction ends, and the next table to take the same relation id came up
// with that format: "Column unknown TOP_ITEMID" in the next run's first insert.
//
// The engine's lock table lies in a file of the lock folder, guarded by a process-shared mutex
// that is not robust: a run started while a killed one was still ending joined its lock table
// and waited for good in its attach, on a mutex the dead process held. Each process has a lock
// folder of its own now, and an attach that finds the database still open waits (within
// AttachTimeout) for the other process to let it go.
//
// VURIDO_KILL_ROUNDS rounds of each test, the two lines in turn (4 unless told;
// scripts/soak-kill.sh runs 300).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "support/Holders.h"
#include "support/Process.h"
#include "support/ReportHost.h"

using namespace testsupport;

namespace {

const std::string kRange = "--from 2020/10/01 --to 2020/10/31 --no-cost-reset --verbose ";
const char* const kLines[] = {"supermarket", "materials"};

int rounds() {
    const char* given = std::getenv("VURIDO_KILL_ROUNDS");
    return given && *given ? std::atoi(given) : 4;
}

// A run of the line killed while it creates its scratch tables ("Reset...." comes just before),
// and the next run: reapFirst says whether the killed process is waited for before it starts.
void killAndRunAgain(const char* line, bool reapFirst) {
    ReportHost host(SampleSeed{});
    host.closeConn();
    const std::string args = kRange + "--line " + line + " ";
    Background killed(reportCommand(host.dir(), args + "--csv " + shellQuoted(host.file("k.csv"))), host.file("killed.log"));
    ASSERT_TRUE(killed.waitForOutput("Reset....", 60000)) << killed.output();
    killed.kill(SIGKILL);
    if (reapFirst) killed.wait();
    const auto next = host.runReport(args + "--csv " + shellQuoted(host.file("next.csv")));
    EXPECT_EQ(next.status, 0) << line << "\n" << next.output;
    killed.wait();
}

}  // namespace

TEST(KilledRun, TheNextRunCreatesUsableScratchTables) {
    // The kill lands inside the table creation only now and then: some rounds of each line.
    for (int round = 0; round < rounds() && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        killAndRunAgain(kLines[round % 2], true);
    }
}

// Started while the killed run's process is still ending (its files not yet closed): the next
// run waits until the database is free and goes on.
TEST(KilledRun, ARunStartedWhileTheKilledOneEndsWaitsForIt) {
    for (int round = 0; round < rounds() && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        killAndRunAgain(kLines[round % 2], false);
    }
}

// Another program keeps the database open longer than AttachTimeout: the run ends with a
// message that says which program and where the engine's lock files are, within the bound.
TEST(KilledRun, ARunThatCannotOpenTheDatabaseInTimeSaysWhoHasIt) {
    ReportHost host(SampleSeed{});
    host.closeConn();
    writeFile(host.file("connections.ini"), readFile(host.file("connections.ini")) + "AttachTimeout=1\n");
    DatabaseHolder holder(host.path(), 3);
    ASSERT_TRUE(holder.ready()) << holder.output();
    const auto r = host.runReport(kRange);
    EXPECT_EQ(r.status, 1) << r.output;
    for (const std::string& part : {"The database " + host.path() + " was not opened within 1 s",
                                    std::string("another program has it open"), std::string("Lock folder: "),
                                    std::string("(isql-fb)")})
        EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
}
