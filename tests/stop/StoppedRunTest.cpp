// A run asked to stop by its context stops at its next statement: the day in progress of the
// cost reset rolls back, the days before stay journaled, the scratch objects are dropped and no
// data-set file is left. On the tiny sample, whose October days from the 11th are open.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/HostDir.h"
#include "report/FormStart.h"
#include "report/RunDriver.h"
#include "run/Stop.h"
#include "support/TestDb.h"

namespace {

using testsupport::TestDb;

// The cost columns of a day's sales lines, in a fixed order.
std::string dayCosts(TestDb& db, const std::string& day) {
    std::string out;
    for (const char* select :
         {"SELECT STD_COST FROM POS_SUB WHERE SAL_DATE = '", "SELECT STD_COST FROM SAL_SUB WHERE BILL_DATE = '",
          "SELECT STD_COST FROM SALBK_SUB WHERE BILL_DATE = '"}) {
        const std::string table = std::string(select);
        const std::string order = table.find("POS_SUB") != std::string::npos ? "SAL_NO, PROD_ID" : "MASTERBILLID, PROD_ID";
        for (const auto& row : db.rows(table + day + "' ORDER BY " + order + ", STD_COST")) out += row.at(0) + ";";
    }
    return out;
}

std::vector<std::string> journaledOpenDays(TestDb& db) {
    std::vector<std::string> days;
    for (const auto& row : db.rows("SELECT CAST(SAL_DATE AS VARCHAR(10)) FROM X_DAYPOS_TEMP "
                                   "WHERE SAL_DATE >= '2020-10-11' ORDER BY 1"))
        days.push_back(row.at(0));
    return days;
}

struct Sample {
    TestDb db{testsupport::SampleSeed{}};
    run::RunSettings settings;
    testsupport::FakeRunContext ctx;
    run::Session s{db.conn(), settings, ctx};
    Sample() {
        ctx.host = db.dir();
        report::loadRunSettings(s);
        report::upgradeJournal(s);
    }
    std::string scratchRelations() {
        return db.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'TMP_' "
                         "OR RDB$RELATION_NAME STARTING 'VIEW_'");
    }
};

}  // namespace

// Stopped in the cost reset while it works on 2020/10/20.
TEST(StoppedRun, TheDayInProgressRollsBackTheDaysDoneStay) {
    Sample reference;  // the same sample, reset in full
    report::resetCosts(reference.s, reference.ctx.request());
    Sample stopped;
    const std::string original = dayCosts(stopped.db, "2020-10-20");
    ASSERT_NE(original, dayCosts(reference.db, "2020-10-20")) << "the reset changes the day's costs";

    // Well into the day: its stages have written costs by the time the stop comes.
    stopped.ctx.stopWhen = [&ctx = stopped.ctx] {
        const auto day = std::find(ctx.memo.begin(), ctx.memo.end(), "2020/10/20__促銷成本重置 .....");
        return day != ctx.memo.end() && ctx.memo.end() - day > 6;
    };
    EXPECT_THROW(report::runReport(stopped.s, stopped.ctx.request()), run::Interrupted);

    EXPECT_EQ(dayCosts(stopped.db, "2020-10-20"), original) << "the day in progress rolled back";
    EXPECT_EQ(dayCosts(stopped.db, "2020-10-19"), dayCosts(reference.db, "2020-10-19"));
    const std::vector<std::string> journaled = journaledOpenDays(stopped.db);
    ASSERT_FALSE(journaled.empty());
    EXPECT_EQ(journaled.front(), "2020-10-11");
    EXPECT_EQ(journaled.back(), "2020-10-19") << "the day in progress is not journaled";
    EXPECT_EQ(stopped.scratchRelations(), "0");
    EXPECT_FALSE(hostdir::fileExists(stopped.db.dir() + "temp.cds"));
}

// Stopped later: in the aggregation of the materials line, in the output, at the no-data
// message just before the run drops its tables itself. The scratch objects go on the way out,
// and no data-set file is written.
TEST(StoppedRun, LaterStagesDropTheScratchObjectsAndWriteNoFile) {
    struct Case {
        run::Line line;
        const char* from;
        const char* to;
        const char* shown;  // memo line or message after which the stop comes
    };
    const Case cases[] = {{run::Materials, "2020/10/01", "2020/10/31", "門市資料彙集中...2"},
                          {run::Supermarket, "2020/10/01", "2020/10/31", "暫存資料建置中..."},
                          {run::Supermarket, "2021/01/01", "2021/01/31", "查無資料....."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Sample sample;
        sample.ctx.line = c.line;
        sample.ctx.from = c.from;
        sample.ctx.to = c.to;
        sample.ctx.noReset = true;
        const std::string shown = c.shown;
        sample.ctx.stopWhen = [&ctx = sample.ctx, shown] {
            const auto has = [&](const std::vector<std::string>& lines) {
                return std::find(lines.begin(), lines.end(), shown) != lines.end();
            };
            return has(ctx.memo) || has(ctx.messages);
        };
        EXPECT_THROW(report::runReport(sample.s, sample.ctx.request()), run::Interrupted);
        EXPECT_EQ(sample.scratchRelations(), "0");
        EXPECT_FALSE(hostdir::fileExists(sample.db.dir() + "temp.cds"));
        EXPECT_FALSE(hostdir::fileExists(sample.db.dir() + "temp2.cds"));
    }
}
