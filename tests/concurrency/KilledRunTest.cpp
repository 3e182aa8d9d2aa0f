// A run killed while it creates its scratch tables, and the next run on the same database.
// The engine keeps the record format of a table being created even when the creating process
// dies before its transaction ends, and the next table to take the same relation id came up
// with that format: "Column unknown TOP_ITEMID" in the next run's first insert.
#include <gtest/gtest.h>

#include <csignal>

#include "support/Process.h"
#include "support/ReportHost.h"

using namespace testsupport;

namespace {

const std::string kRange = "--from 2020/10/01 --to 2020/10/31 --no-cost-reset --verbose ";

}  // namespace

TEST(KilledRun, TheNextRunCreatesUsableScratchTables) {
    // The kill lands inside the table creation only now and then: a few rounds of each line.
    for (const char* line : {"supermarket", "materials"}) {
        for (int round = 0; round < 4; ++round) {
            ReportHost host(SampleSeed{});
            host.closeConn();
            const std::string args = kRange + "--line " + line + " ";
            Background killed(reportCommand(host.dir(), args + "--csv " + shellQuoted(host.file("k.csv"))),
                              host.file("killed.log"));
            ASSERT_TRUE(killed.waitForOutput("Reset....", 60000)) << killed.output();
            killed.kill(SIGKILL);
            killed.wait();
            const auto next = host.runReport(args + "--csv " + shellQuoted(host.file("next.csv")));
            EXPECT_EQ(next.status, 0) << line << " round " << round << "\n" << next.output;
        }
    }
}
