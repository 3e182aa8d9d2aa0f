// vurido-report --check on the sample and on a copy that lacks things; a run on such a copy
// stops before it writes anything, with the same lines.
#include <gtest/gtest.h>

#include <filesystem>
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

// A host folder whose rtm/ holds no template: the programs take the templates from the host
// folder when it has rtm/, else from their own folder.
void withoutTemplates(ReportHost& host) {
    std::filesystem::remove_all(host.file("rtm"));  // a link to the build's rtm/, or a folder of the test's
    std::filesystem::create_directory(host.file("rtm"));
}

bool hasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// A new database without any table: every table is named, and nothing fails on the way.
TEST(Check, ListsWhatAnEmptyDatabaseLacks) {
    testsupport::TestDb empty(false);
    empty.closeConn();
    const auto r = testsupport::runCommand(testsupport::pinnedProgram("vurido-report") + " --host-dir " +
                                           testsupport::shellQuoted(empty.dir()) + " --check 2>&1");
    EXPECT_EQ(r.status, 1) << r.output;
    const auto lines = linesOf(r.output);
    for (const char* table : {"SYS_RPTDATA: ", "PUB_PARAM: ", "POS_SUB: ", "PGPROMOTION_SUB: "})
        EXPECT_TRUE(hasLineStarting(lines, table)) << table << " in:\n" << r.output;
    EXPECT_EQ(r.output.find("SQL"), std::string::npos) << r.output;
    EXPECT_TRUE(hasLineStarting(lines, "21 missing")) << r.output;
}

// The host schema without a row in PUB_PARAM; then a tax rate of 5 (5 %, written as a percentage)
// and a tax kind that no figure counts; then a host folder without its templates and login.ini.
TEST(Check, NamesWhatARunNeedsBeyondTheTables) {
    ReportHost host;
    auto r = check(host);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(hasLineStarting(linesOf(r.output), "PUB_PARAM: no row: ")) << r.output;

    host.exec("INSERT INTO PUB_PARAM (TAX_SAL, COST_YN, PSALE_COST, COST_KIND) VALUES ('5', 'Y', '0', '0')");
    host.exec("INSERT INTO POS_SUB (SAL_DATE, PROD_ID, TAX_KIND, AMT) VALUES ('2020/10/01', 'P1', '零稅率', 1)");
    host.writeLogin("a", "b", "c");
    r = check(host);
    EXPECT_EQ(r.status, 0) << r.output;
    auto lines = linesOf(r.output);
    EXPECT_TRUE(has(lines, "warning: PUB_PARAM.TAX_SAL: 5 is not a tax rate as a fraction (0.05 for 5%): the report "
                           "divides the taxable amounts by 6"))
        << r.output;
    EXPECT_TRUE(hasLineStarting(lines, "warning: POS_SUB.TAX_KIND: 1 store sales lines hold '零稅率', which no tax "
                                       "figure counts"))
        << r.output;

    // Templates without the parts they include.
    withoutTemplates(host);
    for (const auto& f : std::filesystem::directory_iterator(std::string(VURIDO_BIN_DIR) + "/rtm"))
        if (f.path().extension() == ".rtm") std::filesystem::copy_file(f.path(), host.file("rtm/" + f.path().filename().string()));
    r = check(host);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(hasLineStarting(linesOf(r.output), "找不到報表範本 " + host.file("rtm/Raduvo_14.rtm") + " 引入的 " +
                                                       host.file("rtm/materials-figures.rtmi")))
        << r.output;

    withoutTemplates(host);
    std::filesystem::remove(host.file("login.ini"));
    r = check(host);
    EXPECT_EQ(r.status, 1) << r.output;
    lines = linesOf(r.output);
    EXPECT_TRUE(has(lines, "找不到報表範本 (report template not found): " + host.file("rtm/Raduvo_14.rtm") +
                               " (the template of 資材, 小類)"))
        << r.output;
    EXPECT_TRUE(hasLineStarting(lines, "warning: " + host.file("login.ini") + ": missing")) << r.output;
    EXPECT_TRUE(hasLineStarting(lines, "6 missing")) << r.output;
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
          std::string("3 missing, 4 warnings")})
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
    if (std::string(GetParam().statement).rfind("--", 0) == 0)
        withoutTemplates(host);
    else
        host.exec(GetParam().statement);
    const std::string journal = host.scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP");
    const std::string costs = host.scalar("SELECT SUM(STD_COST) FROM POS_SUB");
    const auto run = host.runReport("--from 2020/10/01 --to 2020/10/31");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(GetParam().line), std::string::npos) << run.output;
    EXPECT_EQ(host.scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP"), journal);
    EXPECT_EQ(host.scalar("SELECT SUM(STD_COST) FROM POS_SUB"), costs);
    EXPECT_EQ(host.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'TMP_'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Lacks, RunOnADamagedCopy,
                         ::testing::Values(Lack{"Table", "DROP TABLE PGPROMOTION_SUB", kMissingTable},
                                           Lack{"Column", "ALTER TABLE POS_SUB DROP TTT_SHARE", kMissingColumn},
                                           Lack{"WarehouseColumn", "ALTER TABLE POS_SUB DROP STOCK_ID",
                                                "POS_SUB.STOCK_ID: store sales figures"},
                                           Lack{"Templates", "-- the host folder's rtm/ without templates",
                                                "找不到報表範本 (report template not found)"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
