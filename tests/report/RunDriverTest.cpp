// The run driver on real embedded databases: memo lines and gauge, the cost-reset gate, the
// invalid date, two runs in one second, and a failing statement.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "aggregation/RunFixture.h"
#include "platform/host/HostDir.h"
#include "report/RunDriver.h"
#include "run/Scratch.h"

using namespace runfixture;

TEST_F(RunFixture, MemoLinesAndGaugeOfBothLines) {
    settings.StoreViewName = "VIEW_KEPT";
    testsupport::writeFile(db.dir() + "temp.cds", "old");
    testsupport::writeFile(db.dir() + "temp2.cds", "old");
    ctx.memo = {"left from before"};
    runLine(Supermarket, 0);
    EXPECT_EQ(ctx.memo, (std::vector<std::string>{"資料建置中....", "Reset....", "分類彙總中....", "Reset中....",
                                                  "銷售資料彙集中...", "門市資料彙集中...", "銷售資料彙集完成..."}));
    EXPECT_EQ(ctx.gauge, (std::vector<int>{0, 1}));
    EXPECT_EQ(ctx.gaugeMax, 5);
    EXPECT_EQ(settings.StoreViewName, "VIEW_KEPT");
    EXPECT_FALSE(hostdir::fileExists(db.dir() + "temp.cds"));
    EXPECT_FALSE(hostdir::fileExists(db.dir() + "temp2.cds"));
    // The time, then the run's attachment, which no other run has.
    ASSERT_TRUE(std::regex_match(settings.DetailTableName, std::regex("TMP_\\d{14}_\\d+"))) << settings.DetailTableName;
    const std::string attachment = settings.DetailTableName.substr(18);
    EXPECT_TRUE(std::regex_match(settings.SummaryTableName, std::regex("TMP_\\d{14}2" + attachment)))
        << settings.SummaryTableName;

    ctx.gauge.clear();
    runLine(Materials, 0);
    EXPECT_EQ(ctx.memo, (std::vector<std::string>{
                            "資料建置中....", "Reset....", "分類彙總中....", "Reset中....", "銷售資料彙集中...",
                            "銷售資料彙集中...1", "銷售資料彙集中...2", "門市資料彙集中...", "門市資料彙集中...1",
                            "門市資料彙集中...2", "門市資料彙集中...3", "門市資料彙集中...4", "門市資料彙集中...5",
                            "銷售資料彙集完成..."}));
    EXPECT_EQ(ctx.gauge, (std::vector<int>{0, 1}));
    EXPECT_TRUE(std::regex_match(settings.StoreViewName, std::regex("VIEW_\\d{14}_\\d+"))) << settings.StoreViewName;
}

TEST_F(RunFixture, CostResetGate) {
    struct Case { const char* costYN; bool ticked; int kind; bool runs; bool tickedAfter; } cases[] = {
        {"Y", false, 0, true, false},  {"Y", false, 1, false, false}, {"Y", true, 0, false, true},
        {"y", false, 0, false, true},  {"Y ", false, 0, false, true}, {"", false, 0, false, true},
    };
    for (const auto& c : cases) {
        settings.CostYN = c.costYN;
        settings.CostKind = c.kind;
        ctx.noReset = c.ticked;
        EXPECT_EQ(report::costResetGate(*session, ctx.request()), c.runs) << "'" << c.costYN << "' " << c.kind;
        EXPECT_EQ(ctx.noReset, c.tickedAfter) << "'" << c.costYN << "' " << c.kind;
    }
}

TEST_F(RunFixture, InvalidDateEndsTheRunBeforeAnyStatement) {
    testsupport::writeFile(db.dir() + "temp.cds", "old");
    ctx.to = "2020/13/01";
    EXPECT_THROW(runLine(Supermarket, 0), run::InvalidDate);
    EXPECT_FALSE(hostdir::fileExists(db.dir() + "temp.cds"));
    EXPECT_FALSE(exists(settings.DetailTableName));
    EXPECT_EQ(ctx.gauge, (std::vector<int>{0}));
}

// Two runs of one dialog within the same second: each run attaches anew, so their names share
// the time but not the attachment, and the second fills tables of its own.
TEST_F(RunFixture, TwoRunsInTheSameSecond) {
    db.exec(kClosedDayInRange);
    bool sameSecond = false;
    std::string first;
    for (int attempt = 0; attempt < 10 && !sameSecond; ++attempt) {
        runLine(Supermarket, 2);
        first = settings.DetailTableName;
        runLine(Supermarket, 2);
        sameSecond = settings.DetailTableName.substr(0, 18) == first.substr(0, 18);
    }
    ASSERT_TRUE(sameSecond);
    EXPECT_NE(settings.DetailTableName, first);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + first), "6");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + settings.DetailTableName), "6");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + settings.SummaryTableName), "6");
    EXPECT_EQ(detail("P1", "M1", "SAL_AMT")["SAL_AMT"], "205");
}

// A statement that fails ends the run, and the run drops what it created on its way out; the
// names stay in the settings for the cleanup at close, which then finds nothing. (The last
// merge of the materials line overflows on a cost times quantity past NUMERIC(18,4).)
TEST_F(RunFixture, FailingStatementDropsTheScratchObjectsOfTheRun) {
    db.exec("UPDATE POS_SUB SET STD_COST = 9999999999.99, SAL_QTY = 9999999999.99 WHERE SAL_NO = 'R1'");
    EXPECT_THROW(runLine(Materials, 1), sql::Error);
    EXPECT_EQ(ctx.memo.back(), "門市資料彙集中...5");
    ASSERT_EQ(settings.StoreViewName.substr(0, 5), "VIEW_");
    EXPECT_FALSE(exists(settings.StoreViewName));
    EXPECT_FALSE(exists(settings.DetailTableName));
    EXPECT_FALSE(exists(settings.SummaryTableName));
    EXPECT_NO_THROW(run::dropScratchObjects(db.conn(), run::latestScratchNames(settings)));
}


// A hand-off file that the run could not read or replace stops it before its first write,
// with an error naming the file: the journal and the costs stay as they were, and no stage
// begins. The same run goes through the cost reset once the obstacle is gone.
TEST_F(RunFixture, AHandOffFileThatCannotBeWrittenStopsTheRunBeforeTheCostReset) {
    settings.CostYN = "Y";
    settings.CostKind = 0;
    const std::string costs = "SELECT LIST(STD_COST, ' ') FROM (SELECT STD_COST FROM POS_SUB ORDER BY SAL_NO, PROD_ID)";
    const std::string before = db.scalar(costs);
    struct Case {
        const char* file;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"rpttemp.ini", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"rpttemp.ini", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"rpttemp.ini", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"temp2.cds", [](const std::string& p) { std::filesystem::create_directory(p); }},
    };
    for (const Case& c : cases) {
        const std::string path = db.dir() + c.file;
        c.make(path);
        ctx.memo.clear();
        try {
            runLine(Supermarket, 0);
            ADD_FAILURE() << "ran with " << path;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path + "\""), std::string::npos) << e.what();
        }
        EXPECT_EQ(ctx.memo, std::vector<std::string>{}) << path;
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP"), "0") << path;
        EXPECT_EQ(db.scalar(costs), before) << path;
        std::filesystem::remove(path);
    }
    runLine(Supermarket, 0);
    EXPECT_NE(db.scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP"), "0") << "the reset journals its days";
}
