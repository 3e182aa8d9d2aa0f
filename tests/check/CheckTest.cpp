// vurido-report --check on the sample and on a copy that lacks things; a run on such a copy
// stops before it writes anything, with the same lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ReportHost.h"

namespace {

using testsupport::ReportHost;
using testsupport::SampleSeed;
using testsupport::linesOf;

testsupport::CommandResult check(ReportHost& host) {
    host.closeConn();
    return testsupport::runCommand(testsupport::pinnedProgram("vurido-report") + " --host-dir " +
                                   testsupport::shellQuoted(host.dir()) + " --check 2>&1");
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Check, SampleLacksNothing) {
    ReportHost host(SampleSeed{1});
    const auto r = check(host);
    EXPECT_EQ(r.status, 0) << r.output;
    const auto lines = linesOf(r.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("nothing is missing", 0), 0u) << r.output;
    for (const auto& l : lines)
        EXPECT_TRUE(l.rfind("warning: ", 0) == 0 || l == lines.back()) << l;
}

// The check drops what a run that ended left, as a run's start does, and nothing else.
TEST(Check, DropsWhatARunThatEndedLeft) {
    ReportHost host(SampleSeed{1});
    const std::string gone = host.scalar("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");  // closed below
    host.script("CREATE TABLE TMP_20201023141530_" + gone + " (PD_ITEMID VARCHAR(20));"
                "CREATE TABLE TMP_20201023141531_" + gone + " (PD_ITEMID VARCHAR(20));"
                "COMMENT ON TABLE TMP_20201023141531_" + gone + " IS 'kept by vurido-report --keep-scratch'");
    const auto r = check(host);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(linesOf(r.output), "dropped TMP_20201023141530_" + gone + ", a scratch relation left by a run that ended"))
        << r.output;
    EXPECT_EQ(host.scalar("SELECT LIST(TRIM(RDB$RELATION_NAME)) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'TMP_'"),
              "TMP_20201023141531_" + gone);
}

// The sample without the promotion table, without a column of the store lines, with an integer
// cost column in the wholesale lines and without the index the cost reset updates by.
class Damaged : public ::testing::Test {
protected:
    ReportHost host{SampleSeed{1}};
    void SetUp() override {
        host.script(R"(
DROP TABLE PGPROMOTION_SUB;
ALTER TABLE POS_SUB DROP TTT_SHARE;
ALTER TABLE SAL_SUB DROP STD_COST;
ALTER TABLE SAL_SUB ADD STD_COST INTEGER;
DROP INDEX IX_POS_SUB_PROD_DATE)");
    }
};

const char* const kMissingTable = "PGPROMOTION_SUB: the promotion costs";
const char* const kMissingColumn = "POS_SUB.TTT_SHARE: store sales figures";

TEST_F(Damaged, CheckNamesEachThingAndFails) {
    const auto r = check(host);
    EXPECT_EQ(r.status, 1) << r.output;
    const auto lines = linesOf(r.output);
    for (const std::string& expected :
         {std::string(kMissingTable), std::string(kMissingColumn),
          std::string("SAL_SUB.STD_COST: INTEGER cannot hold the costs the cost reset writes (numbers with two decimals)"),
          std::string("warning: no index on POS_SUB (PROD_ID, SAL_DATE): slows the cost reset's writes of the store "
                      "sales lines"),
          std::string("3 missing, 2 warnings")})
        EXPECT_TRUE(has(lines, expected)) << "no line \"" << expected << "\" in:\n" << r.output;
}

// A run meets a missing table or column only after the cost reset has written a month of costs
// (the store lines' columns) or in the middle of it (the promotion table): it must stop first.
struct Lack {
    const char* name;
    const char* statement;
    const char* line;
};

void PrintTo(const Lack& l, std::ostream* os) { *os << l.name; }

class RunOnADamagedCopy : public ::testing::TestWithParam<Lack> {};

TEST_P(RunOnADamagedCopy, StopsBeforeItWritesAnything) {
    ReportHost host{SampleSeed{1}};
    host.exec(GetParam().statement);
    const std::string journal = host.scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP");
    const std::string costs = host.scalar("SELECT SUM(STD_COST) FROM POS_SUB");
    const auto run = host.runReport("--from 2020/10/01 --to 2020/10/31");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(has(linesOf(run.output), GetParam().line)) << run.output;
    EXPECT_EQ(host.scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP"), journal);
    EXPECT_EQ(host.scalar("SELECT SUM(STD_COST) FROM POS_SUB"), costs);
    EXPECT_EQ(host.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'TMP_'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Lacks, RunOnADamagedCopy,
                         ::testing::Values(Lack{"Table", "DROP TABLE PGPROMOTION_SUB", kMissingTable},
                                           Lack{"Column", "ALTER TABLE POS_SUB DROP TTT_SHARE", kMissingColumn}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
