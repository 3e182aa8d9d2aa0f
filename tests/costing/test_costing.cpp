// The day-by-day cost reset: days, closings, journal, the five stages and their winners,
// one transaction per day, and the reuse of the three prepared updates.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "support/TestDb.h"
#include "costing/CostReset.h"
#include "costing/CostStages.h"
#include "report/FormStart.h"
#include "run/RunSettings.h"
#include "sampledb/SampleDb.h"

namespace {

using testsupport::FakeRunContext;
using testsupport::TestDb;
using Memo = std::vector<std::string>;

const char* const kSaleTables[] = {"POS_SUB", "SAL_SUB", "SALBK_SUB"};

std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y/%m/%d", &local);
    return buf;
}

class CostReset : public ::testing::Test {
protected:
    TestDb db;
    run::RunSettings settings;
    FakeRunContext ctx;
    run::Session session{db.conn(), settings, ctx};

    void SetUp() override { settings.CostKind = 0; }

    void product(const std::string& id) { db.exec("INSERT INTO PRODUCT (PROD_ID) VALUES ('" + id + "')"); }

    // One line of the product in each of the three sales tables, with cost 99.
    void lines(const std::string& id, const std::string& day) {
        db.exec("INSERT INTO POS_SUB (SAL_DATE, SAL_NO, PROD_ID, STD_COST) VALUES ('" + day + "', 'R1', '" + id + "', 99)");
        db.exec("INSERT INTO SAL_SUB (BILL_DATE, MASTERBILLID, PROD_ID, STD_COST) VALUES ('" + day + "', 'B1', '" + id + "', 99)");
        db.exec("INSERT INTO SALBK_SUB (BILL_DATE, MASTERBILLID, PROD_ID, STD_COST) VALUES ('" + day + "', 'K1', '" + id + "', 99)");
    }
    void receipt(const std::string& day) {
        db.exec("INSERT INTO POS_MASTER (SAL_DATE, SAL_NO) VALUES ('" + day + "', 'R1')");
    }
    void journal(const std::string& day, const std::string& chg = "2000/01/01") {
        db.exec("INSERT INTO X_DAYPOS_TEMP (SAL_DATE, CHG_DATE) VALUES ('" + day + "', '" + chg + "')");
    }
    void change(const std::string& id, const std::string& date, const std::string& oldCost, const std::string& newCost) {
        db.exec("INSERT INTO CHGPRICE_SUB VALUES ('" + id + "', '" + date + "', " + oldCost + ", " + newCost + ")");
    }

    // The cost of the product's line on the day, the same in all three tables (checked).
    std::string cost(const std::string& id, const std::string& day) {
        std::string pos = db.scalar("SELECT STD_COST FROM POS_SUB WHERE PROD_ID = '" + id + "' AND SAL_DATE = '" + day + "'");
        for (const char* t : {"SAL_SUB", "SALBK_SUB"}) {
            std::string other = db.scalar(std::string("SELECT STD_COST FROM ") + t + " WHERE PROD_ID = '" + id +
                                          "' AND BILL_DATE = '" + day + "'");
            EXPECT_EQ(other, pos) << t << " " << id << " " << day;
        }
        return pos;
    }
    std::vector<std::string> journaledDays() {
        std::vector<std::string> out;
        for (auto& r : db.rows("SELECT SAL_DATE FROM X_DAYPOS_TEMP ORDER BY SAL_DATE")) out.push_back(r[0]);
        return out;
    }
    void reset(const std::string& from, const std::string& to) {
        ctx.memo.clear();
        ctx.from = from;
        ctx.to = to;
        costing::resetCosts(session, ctx.request());
    }
    // The memo lines that name a day.
    Memo dayLines() const {
        Memo out;
        for (auto& l : ctx.memo)
            if (l.find("__促銷成本重置") != std::string::npos) out.push_back(l);
        return out;
    }
};

Memo stageLines(const Memo& rows1 = {}, bool mode1 = false, const Memo& rows5 = {}) {
    Memo m{"標準促銷成本重置 .....", "成本重置中...1"};
    m.insert(m.end(), rows1.begin(), rows1.end());
    m.insert(m.end(), {"成本重置中...2", "成本重置中...3", "成本重置中...4"});
    if (mode1) {
        m.push_back("成本重置中...5");
        m.insert(m.end(), rows5.begin(), rows5.end());
    }
    return m;
}

// ---- the driver ------------------------------------------------------------------------

TEST_F(CostReset, StartAfterEndRunsNoStatement) {
    db.conn().open();
    auto prepares = db.conn().prepareCount();
    reset("2020/10/05", "2020/10/04");
    EXPECT_EQ(ctx.memo, Memo{"成本重置中....2"});
    EXPECT_EQ(db.conn().prepareCount(), prepares);
}

TEST_F(CostReset, ClosedDaysInEitherTableAreSkippedAndStayUnjournaled) {
    product("P1");
    change("P1", "2020/12/01", "12", "13");
    for (auto day : {"2020/10/01", "2020/10/02", "2020/10/03"}) {
        lines("P1", day);
        receipt(day);
    }
    db.exec("INSERT INTO X_DAYPOS_MASTER (SAL_DATE) VALUES ('2020/10/01')");
    db.exec("INSERT INTO X_DAYSPOS_MASTER (SAL_DATE) VALUES ('2020/10/02')");
    reset("2020/10/01", "2020/10/03");
    EXPECT_EQ(dayLines(), Memo{"2020/10/03__促銷成本重置 ....."});
    // After each day: the days done, the worked ones among them, the range's days.
    ASSERT_EQ(ctx.resetDays.size(), 3u);
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(ctx.resetDays[d].done, d + 1);
        EXPECT_EQ(ctx.resetDays[d].worked, d == 2 ? 1 : 0);
        EXPECT_EQ(ctx.resetDays[d].days, 3);
    }
    EXPECT_EQ(journaledDays(), std::vector<std::string>{"2020/10/03"});
    EXPECT_EQ(cost("P1", "2020/10/01"), "99");
    EXPECT_EQ(cost("P1", "2020/10/02"), "99");
    EXPECT_EQ(cost("P1", "2020/10/03"), "12");
    // A closed day is never redone, not even as a one-day range, and its journal row stays.
    journal("2020/10/01");
    reset("2020/10/01", "2020/10/01");
    EXPECT_EQ(ctx.memo, Memo{"成本重置中....2"});
    EXPECT_EQ(journaledDays(), (std::vector<std::string>{"2020/10/01", "2020/10/03"}));
}

TEST_F(CostReset, JournaledDaysOfALongerRangeAreSkipped) {
    product("P1");
    change("P1", "2020/12/01", "12", "13");
    for (auto day : {"2020/10/01", "2020/10/02"}) {
        lines("P1", day);
        receipt(day);
        journal(day);
    }
    reset("2020/10/01", "2020/10/02");
    EXPECT_EQ(ctx.memo, Memo{"成本重置中....2"});
    EXPECT_EQ(cost("P1", "2020/10/01"), "99");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP WHERE CHG_DATE = '2000/01/01'"), "2");
}

TEST_F(CostReset, OneDayRangeRedoesAJournaledDay) {
    product("P1");
    change("P1", "2020/12/01", "12", "13");
    lines("P1", "2020/10/01");
    receipt("2020/10/01");
    journal("2020/10/01");
    reset("2020/10/01", "2020/10/01");
    Memo expected{"成本重置中....2", "2020/10/01__促銷成本重置 ....."};
    for (auto& l : stageLines({"01___P1"})) expected.push_back(l);
    EXPECT_EQ(ctx.memo, expected);
    EXPECT_EQ(cost("P1", "2020/10/01"), "12");
    auto rows = db.rows("SELECT SAL_DATE, CHG_DATE FROM X_DAYPOS_TEMP");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"2020/10/01", today()}));
}

// Which documents make a processed day journaled: any of the three kinds, none gives no row.
TEST_F(CostReset, DayIsJournaledWhenItHasAnyDocument) {
    struct Case { const char* insert; bool journaled; };
    const Case cases[] = {
        {"INSERT INTO POS_MASTER (SAL_DATE, SAL_NO) VALUES ('2020/10/01', 'R')", true},
        {"INSERT INTO SAL_MASTER (BILL_DATE, MASTERBILLID) VALUES ('2020/10/02', 'B')", true},
        {"INSERT INTO SALBK_MASTER (BILL_DATE, MASTERBILLID) VALUES ('2020/10/03', 'K')", true},  // returns only
        {nullptr, false},  // 2020/10/04: no document at all
    };
    for (const auto& c : cases)
        if (c.insert) db.exec(c.insert);
    reset("2020/10/01", "2020/10/04");
    EXPECT_EQ(dayLines().size(), 4u);
    EXPECT_EQ(journaledDays(), (std::vector<std::string>{"2020/10/01", "2020/10/02", "2020/10/03"}));
    // The day without documents is processed again on the next run, and still not journaled.
    reset("2020/10/01", "2020/10/04");
    EXPECT_EQ(dayLines(), Memo{"2020/10/04__促銷成本重置 ....."});
    EXPECT_EQ(journaledDays().size(), 3u);
}

TEST_F(CostReset, ThreeDaysInOrderEachOnceWithEveryStage) {
    settings.PromoCostMode = 1;
    product("P1");
    product("P2");
    change("P1", "2020/12/01", "12", "13");
    change("P2", "2020/09/01", "10", "15");
    db.exec("INSERT INTO ASMPROD_TARSUB VALUES ('P2', '2020/09/15', 6)");
    db.exec("INSERT INTO PSALE_SUB VALUES ('P3', 9, '2020/10/01', '2020/10/31', 2, 1)");
    std::vector<std::string> days{"2020/10/01", "2020/10/02", "2020/10/03"};
    for (auto& d : days) {
        receipt(d);
        for (auto p : {"P1", "P2", "P3"}) lines(p, d);
    }
    reset(days.front(), days.back());
    Memo expected{"成本重置中....2"};
    for (auto& d : days) {
        expected.push_back(d + "__促銷成本重置 .....");
        for (auto& l : stageLines({"01___P1"}, true, {"05___P3"})) expected.push_back(l);
    }
    EXPECT_EQ(ctx.memo, expected);
    for (auto& d : days) {
        EXPECT_EQ(cost("P1", d), "12");
        EXPECT_EQ(cost("P2", d), "6");
        EXPECT_EQ(cost("P3", d), "6");  // 9*2/3
    }
    EXPECT_EQ(journaledDays(), days);
}

// ---- the stages ----------------------------------------------------------------------

// One day processed with the given history; answers the cost of each product's lines.
class CostStages : public CostReset {
protected:
    const std::string day = "2020/10/10";
    void SetUp() override {
        CostReset::SetUp();
        receipt(day);
    }
    void withLines(std::initializer_list<const char*> ids) {
        for (auto id : ids) {
            product(id);
            lines(id, day);
        }
    }
    void run() { reset(day, day); }
};

TEST_F(CostStages, PriceChangeHistoryGivesTheCostInForceOnTheDay) {
    withLines({"A", "B", "C", "D", "E"});
    change("A", "2020/10/20", "12", "20");          // only a later change: its former cost
    change("B", "2020/10/01", "10", "15");          // an earlier change wins over a later one
    change("B", "2020/10/15", "14", "16");
    change("C", "2020/10/01", "10", "11");          // the latest on or before the day wins
    change("C", "2020/10/10", "11", "NULL");        // ... and a null new cost writes nothing
    change("D", "2020/10/11", "7", "8");            // the earliest later change gives the cost
    change("D", "2020/10/30", "8", "9");
    run();
    EXPECT_EQ(cost("A", day), "12");
    EXPECT_EQ(cost("B", day), "15");
    EXPECT_EQ(cost("C", day), "99");
    EXPECT_EQ(cost("D", day), "7");
    EXPECT_EQ(cost("E", day), "99");  // no history: untouched
    Memo firstStage;
    for (auto& l : ctx.memo)
        if (l.rfind("01___", 0) == 0) firstStage.push_back(l);
    std::sort(firstStage.begin(), firstStage.end());
    EXPECT_EQ(firstStage, (Memo{"01___A", "01___B", "01___D"}));
}

// A later price change recorded without its former cost neither fails the reset nor blanks
// the cost: stage 1 shows the product's line but writes nothing, the other stages still apply.
TEST_F(CostStages, LaterChangeWithoutFormerCostLeavesTheProductToTheOtherStages) {
    withLines({"A", "B"});
    change("A", "2020/10/20", "NULL", "20");
    change("B", "2020/10/01", "10", "15");
    change("B", "2020/10/20", "NULL", "20");
    run();
    EXPECT_EQ(cost("A", day), "99");
    EXPECT_EQ(cost("B", day), "15");
    // Both products still show their stage 1 line, in the server's row order.
    Memo shown;
    for (auto& l : ctx.memo)
        if (l.rfind("01___", 0) == 0) shown.push_back(l);
    Memo sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (Memo{"01___A", "01___B"}));
    Memo expected{"成本重置中....2", day + "__促銷成本重置 ....."};
    for (auto& l : stageLines(shown)) expected.push_back(l);
    EXPECT_EQ(ctx.memo, expected);
}

TEST_F(CostStages, AssemblyCostLatestRecordWinsThenTheHigherCost) {
    withLines({"A", "B", "C"});
    db.script("INSERT INTO ASMPROD_TARSUB VALUES ('A', '2020/10/01', 5);"
              "INSERT INTO ASMPROD_TARSUB VALUES ('A', '2020/10/05', 6);"
              "INSERT INTO ASMPROD_TARSUB VALUES ('A', '2020/10/10', 5);"
              "INSERT INTO ASMPROD_TARSUB VALUES ('A', '2020/10/11', 9);"   // after the day
              "INSERT INTO ASMPROD_TARSUB VALUES ('B', '2020/10/03', 4);"
              "INSERT INTO ASMPROD_TARSUB VALUES ('B', '2020/10/03', 3);"
              "INSERT INTO ASMPROD_TARSUB VALUES ('B', '2020/10/04', 0);"   // not positive
              "INSERT INTO ASMPROD_TARSUB VALUES ('C', '2020/10/02', 6);");
    change("C", "2020/10/01", "1", "2");
    run();
    EXPECT_EQ(cost("A", day), "5");
    EXPECT_EQ(cost("B", day), "4");
    EXPECT_EQ(cost("C", day), "6");  // assembly over the price change
}

TEST_F(CostStages, PromotionCostLatestStartWinsThenTheHigherCost) {
    withLines({"A", "B", "C", "D", "E", "F"});
    db.script(
        // A: starts 10/01 at 8 and 10/03 at 7 (in two promotion kinds): 7.
        "INSERT INTO PSALE_SUB VALUES ('A', 8, '2020/10/01', '2020/10/31', 0, 0);"
        "INSERT INTO PGPROMOTION_SUB VALUES ('A', 7, '2020/10/03', '2020/10/31');"
        // B: both start the same day at 8 and 7: 8.
        "INSERT INTO PSALE_SUB VALUES ('B', 8, '2020/10/01', '2020/10/31', 0, 0);"
        "INSERT INTO PSALE_SUB VALUES ('B', 7, '2020/10/01', '2020/10/31', 0, 0);"
        // C: time-limited promotion read through INI_DATE/END_DATE; the PINI/PEND dates do not count.
        "INSERT INTO PTSALE_SUB VALUES ('C', 4, '2020/10/10', '2020/10/10', '2020/01/01', '2020/01/02', 0, 0);"
        // D: assembly and a promotion: the promotion cost.
        "INSERT INTO ASMPROD_TARSUB VALUES ('D', '2020/10/01', 5);"
        "INSERT INTO PSALE_SUB VALUES ('D', 3, '2020/10/10', '2020/10/10', 0, 0);"
        // E: a promotion over, one not begun, and a zero cost: untouched.
        "INSERT INTO PSALE_SUB VALUES ('E', 3, '2020/10/01', '2020/10/09', 0, 0);"
        "INSERT INTO PGPROMOTION_SUB VALUES ('E', 3, '2020/10/11', '2020/10/31');"
        "INSERT INTO PSALE_SUB VALUES ('E', 0, '2020/10/01', '2020/10/31', 0, 0);"
        // F: the time-limited kind whose INI/END dates miss the day: untouched.
        "INSERT INTO PTSALE_SUB VALUES ('F', 4, '2020/01/01', '2020/01/02', '2020/10/10', '2020/10/10', 0, 0);");
    run();
    EXPECT_EQ(cost("A", day), "7");
    EXPECT_EQ(cost("B", day), "8");
    EXPECT_EQ(cost("C", day), "4");
    EXPECT_EQ(cost("D", day), "3");
    EXPECT_EQ(cost("E", day), "99");
    EXPECT_EQ(cost("F", day), "99");
}

TEST_F(CostStages, BuyGetCostOnlyWithPromoCostModeOne) {
    withLines({"A", "B", "C", "D"});
    db.script(
        "INSERT INTO PSALE_SUB VALUES ('A', 30, '2020/10/01', '2020/10/31', 2, 1);"
        // The server's arithmetic: 1.00*30/32 truncates to 0.93.
        "INSERT INTO PSALE_SUB VALUES ('B', 1, '2020/10/01', '2020/10/31', 30, 2);"
        // A zero promotion cost is left out of stage 4 but written by stage 5.
        "INSERT INTO PSALE_SUB VALUES ('C', 0, '2020/10/01', '2020/10/31', 1, 1);"
        // Time-limited lines through PINI/PEND here; the later start wins over an earlier one.
        "INSERT INTO PSALE_SUB VALUES ('D', 30, '2020/10/01', '2020/10/31', 2, 1);"
        "INSERT INTO PTSALE_SUB VALUES ('D', 30, '2020/01/01', '2020/01/02', '2020/10/05', '2020/10/31', 1, 2);");
    struct Case { int mode; const char* a; const char* b; const char* c; const char* d; };
    for (const Case& c : {Case{0, "30", "1", "99", "30"}, Case{1, "20", "0.93", "0", "10"}}) {
        SCOPED_TRACE(c.mode);
        settings.PromoCostMode = c.mode;
        run();
        EXPECT_EQ(cost("A", day), c.a);
        EXPECT_EQ(cost("B", day), c.b);
        EXPECT_EQ(cost("C", day), c.c);
        EXPECT_EQ(cost("D", day), c.d);
    }
    // Stage 5 rows come ordered by start date only; each gives a memo line.
    Memo fifth;
    for (auto& l : ctx.memo)
        if (l.rfind("05___", 0) == 0) fifth.push_back(l);
    ASSERT_EQ(fifth.size(), 5u);
    EXPECT_EQ(fifth.back(), "05___D");
}

// In stages 2 to 5 a value that is null, or a text that is not a number, is no known cost: the
// stage writes nothing for the product, whose lines keep the cost they had (the original, or
// what an earlier stage wrote). The new cost column is a text here, as some hosts keep it.
TEST_F(CostStages, NullOrNonNumberValueWritesNothing) {
    settings.PromoCostMode = 1;
    db.exec("ALTER TABLE CHGPRICE_SUB ALTER COLUMN N_STD_COST TYPE VARCHAR(21)");
    withLines({"A", "B", "C", "D", "E", "F"});
    db.script(
        "INSERT INTO CHGPRICE_SUB VALUES ('A', '2020/10/01', 10, NULL);"        // stage 2: null
        "INSERT INTO CHGPRICE_SUB VALUES ('B', '2020/10/01', 10, NULL);"        // stage 2: null after ...
        "INSERT INTO CHGPRICE_SUB VALUES ('B', '2020/10/20', 12, '13');"        // ... stage 1 wrote 12
        "INSERT INTO CHGPRICE_SUB VALUES ('C', '2020/10/01', 10, 'n/a');"       // stage 2: not a number
        "INSERT INTO CHGPRICE_SUB VALUES ('D', '2020/10/01', 10, '15.5');"      // stage 2: a number as text
        "INSERT INTO PSALE_SUB VALUES ('E', NULL, '2020/10/01', '2020/10/31', 2, 1);"  // stage 5: no cost
        "INSERT INTO PSALE_SUB VALUES ('F', 30, '2020/10/01', '2020/10/31', NULL, 1);");  // stage 4 writes 30, stage 5 no quantity
    run();
    struct Case { const char* product; const char* cost; };
    for (const Case& c : {Case{"A", "99"}, Case{"B", "12"}, Case{"C", "99"}, Case{"D", "15.5"}, Case{"E", "99"},
                          Case{"F", "30"}})
        EXPECT_EQ(cost(c.product, day), c.cost) << c.product;
    // The buy-X-get-Y rows still show their memo lines.
    EXPECT_NE(std::find(ctx.memo.begin(), ctx.memo.end(), "05___E"), ctx.memo.end());
    EXPECT_NE(std::find(ctx.memo.begin(), ctx.memo.end(), "05___F"), ctx.memo.end());
}

TEST_F(CostStages, DayWithoutHistoryShowsTheNumberedLinesOnly) {
    settings.PromoCostMode = 1;
    withLines({"A"});
    run();
    Memo expected{"成本重置中....2", day + "__促銷成本重置 ....."};
    for (auto& l : stageLines({}, true)) expected.push_back(l);
    EXPECT_EQ(ctx.memo, expected);
    EXPECT_EQ(cost("A", day), "99");
}

// ---- one day, one transaction -----------------------------------------------------------

TEST_F(CostReset, FailureInADayRollsBackThatDayAndKeepsTheDaysBefore) {
    settings.PromoCostMode = 1;
    product("P1");
    change("P1", "2020/12/01", "12", "13");
    std::vector<std::string> days{"2020/10/01", "2020/10/02", "2020/10/03"};
    for (auto& d : days) {
        receipt(d);
        lines("P1", d);
    }
    // Stage 5 of the second day divides by zero (BUY_Q + BUY_G = 0), after stage 1 wrote.
    db.exec("INSERT INTO PSALE_SUB VALUES ('P9', 5, '2020/10/02', '2020/10/02', -1, 1)");
    EXPECT_THROW(reset(days.front(), days.back()), sql::Error);
    EXPECT_FALSE(db.conn().inTransaction());
    EXPECT_EQ(journaledDays(), std::vector<std::string>{"2020/10/01"});
    EXPECT_EQ(cost("P1", "2020/10/01"), "12");
    EXPECT_EQ(cost("P1", "2020/10/02"), "99");  // stage 1's write undone
    EXPECT_EQ(cost("P1", "2020/10/03"), "99");  // never reached
    // Once the data is mended, the next run over the range does the failed day again.
    db.exec("DELETE FROM PSALE_SUB");
    reset(days.front(), days.back());
    EXPECT_EQ(dayLines(), (Memo{"2020/10/02__促銷成本重置 .....", "2020/10/03__促銷成本重置 ....."}));
    EXPECT_EQ(journaledDays(), days);
    EXPECT_EQ(cost("P1", "2020/10/02"), "12");
}

// A write that fails (a cost beyond the column's range) fails where the day's queued writes are
// sent: the day rolls back with every write queued before it, and the next run does it again.
TEST_F(CostReset, FailedWriteRollsBackItsDayWithTheWritesQueuedBeforeIt) {
    db.exec("ALTER TABLE CHGPRICE_SUB ALTER COLUMN N_STD_COST TYPE VARCHAR(21)");
    product("P1");
    product("P2");
    change("P1", "2020/09/01", "10", "'12'");
    change("P2", "2020/10/02", "10", "'1e17'");
    std::vector<std::string> days{"2020/10/01", "2020/10/02", "2020/10/03"};
    for (auto& d : days) {
        receipt(d);
        lines("P1", d);
        lines("P2", d);
    }
    EXPECT_THROW(reset(days.front(), days.back()), sql::Error);
    EXPECT_EQ(journaledDays(), std::vector<std::string>{"2020/10/01"});
    EXPECT_EQ(cost("P1", "2020/10/01"), "12");
    EXPECT_EQ(cost("P1", "2020/10/02"), "99");  // queued before the failing write, undone with it
    db.exec("UPDATE CHGPRICE_SUB SET N_STD_COST = '15' WHERE PROD_ID = 'P2'");
    reset(days.front(), days.back());
    EXPECT_EQ(journaledDays(), days);
    EXPECT_EQ(cost("P1", "2020/10/02"), "12");
    EXPECT_EQ(cost("P2", "2020/10/03"), "15");
}

TEST_F(CostReset, FailedOneDayRedoKeepsItsFormerJournalRowAndCosts) {
    settings.PromoCostMode = 1;
    product("P1");
    change("P1", "2020/12/01", "12", "13");
    receipt("2020/10/01");
    lines("P1", "2020/10/01");
    journal("2020/10/01");
    db.exec("INSERT INTO PSALE_SUB VALUES ('P9', 5, '2020/10/01', '2020/10/01', -1, 1)");
    EXPECT_THROW(reset("2020/10/01", "2020/10/01"), sql::Error);
    EXPECT_EQ(db.rows("SELECT CHG_DATE FROM X_DAYPOS_TEMP"), (std::vector<std::vector<std::string>>{{"2000/01/01"}}));
    EXPECT_EQ(cost("P1", "2020/10/01"), "99");
}

// ---- ApplyDayCost ---------------------------------------------------------------------

TEST_F(CostReset, ApplyDayCostSetsOnlyTheProductsLinesOfTheDay) {
    product("A");
    product("B");
    lines("A", "2020/10/01");
    lines("A", "2020/10/02");
    lines("B", "2020/10/01");
    costing::DayCostWriter writer(db.conn());
    writer.ApplyDayCost("STD_COST", "A", run::RunDate::parse("2020/10/01"), sql::Value{12.5});
    EXPECT_EQ(cost("A", "2020/10/01"), "12.5");
    EXPECT_EQ(cost("A", "2020/10/02"), "99");
    EXPECT_EQ(cost("B", "2020/10/01"), "99");
    // Stage 1 passes the cost as read, an exact number.
    writer.ApplyDayCost("STD_COST", "A", run::RunDate::parse("2020/10/02"), sql::Value{sql::Scaled{1234, 2}});
    EXPECT_EQ(cost("A", "2020/10/02"), "12.34");
}

// The cost column is composed into the updates: a name that is not one of the sales lines'
// cost columns is refused before any statement is made of it.
TEST_F(CostReset, ApplyDayCostTakesOnlyACostColumn) {
    product("A");
    lines("A", "2020/10/01");
    costing::DayCostWriter writer(db.conn(), costing::kCallsPerStatement);
    for (const char* column : {"AMT", "STD_COST = 0, AMT", ""})
        EXPECT_THROW(writer.ApplyDayCost(column, "A", run::RunDate::parse("2020/10/01"), sql::Value{1.0}),
                     std::runtime_error)
            << column;
    writer.flush();
    EXPECT_EQ(cost("A", "2020/10/01"), "99");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM POS_SUB WHERE AMT = 1"), "0");
}

TEST_F(CostReset, ApplyDayCostReusesItsThreePreparedStatements) {
    std::vector<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        ids.push_back("P" + std::to_string(i));
        product(ids.back());
        lines(ids.back(), "2020/10/0" + std::to_string(1 + i % 5));
    }
    costing::DayCostWriter writer(db.conn());
    writer.ApplyDayCost("STD_COST", ids[0], run::RunDate::parse("2020/10/01"), sql::Value{1.0});
    auto prepares = db.conn().prepareCount();
    for (int i = 0; i < 100; ++i)
        writer.ApplyDayCost("STD_COST", ids[i % 20], run::RunDate::of(2020, 10, 1 + i % 5),
                              sql::Value{double(i)});
    EXPECT_EQ(db.conn().prepareCount(), prepares);
}

// Sent 32 calls to a statement, the writes end as the single updates leave them: values of
// every kind (rounded to the column's scale alike), later calls over earlier ones, products
// without lines, a full statement and a short last one.
TEST(CostWriterBatches, EndAsTheSingleUpdates) {
    auto linesAfter = [](int callsPerStatement) {
        TestDb db;
        std::string s;
        for (int p = 0; p < 30; ++p)
            for (int d = 1; d <= 2; ++d)
                s += "INSERT INTO POS_SUB (SAL_DATE, SAL_NO, PROD_ID, STD_COST) VALUES ('2020/10/0" + std::to_string(d) +
                     "', 'R1', 'P" + std::to_string(p) + "', 99);"
                     "INSERT INTO SAL_SUB (BILL_DATE, MASTERBILLID, PROD_ID, STD_COST) VALUES ('2020/10/0" +
                     std::to_string(d) + "', 'B1', 'P" + std::to_string(p) + "', 99);";
        db.script(s);
        costing::DayCostWriter writer(db.conn(), callsPerStatement);
        sql::Transaction t(db.conn());
        for (int i = 0; i < 75; ++i) {
            const sql::Value values[] = {sql::Value{12.345 + i}, sql::Value{sql::Scaled{1234 + i, 2}}, sql::Value{},
                                         sql::Value{int64_t{i}}};
            writer.ApplyDayCost("STD_COST", "P" + std::to_string((i * 7) % 40), run::RunDate::of(2020, 10, 1 + i % 2),
                                values[i % 4]);
        }
        writer.flush();
        t.commit();
        return db.rows("SELECT 'P', PROD_ID, SAL_DATE, STD_COST FROM POS_SUB UNION ALL "
                       "SELECT 'S', PROD_ID, BILL_DATE, STD_COST FROM SAL_SUB ORDER BY 1, 2, 3");
    };
    const auto single = linesAfter(1);
    EXPECT_EQ(linesAfter(costing::kCallsPerStatement), single);
    EXPECT_NE(std::count_if(single.begin(), single.end(), [](auto& r) { return r[3] != "99"; }), 0);
}

// The calls of one day go many to a statement, in a loop over their parameters, and end as the
// single updates leave them: full statements and a short last one, values of every kind
// (rounded to the column's scale alike), later calls over earlier ones, products without
// lines. Where one table's cost column has another type, its updates get the value converted to
// that type, as its single update does, not to the type of the others.
TEST(CostWriterBatches, OneDayInStatementsOfManyCallsEndsAsTheSingleUpdates) {
    auto linesAfter = [](int callsPerStatement, const char* alter) {
        TestDb db;
        if (alter) db.exec(alter);
        std::string s;
        for (int p = 0; p < 40; ++p) {
            const std::string id = "P" + std::to_string(p);
            s += "INSERT INTO POS_SUB (SAL_DATE, SAL_NO, PROD_ID, STD_COST) VALUES ('2020/10/01', 'R1', '" + id + "', 99);"
                 "INSERT INTO SAL_SUB (BILL_DATE, MASTERBILLID, PROD_ID, STD_COST) VALUES ('2020/10/01', 'B1', '" + id +
                 "', 99);INSERT INTO SALBK_SUB (BILL_DATE, MASTERBILLID, PROD_ID, STD_COST) VALUES ('2020/10/01', 'K1', '" +
                 id + "', 99);";
        }
        db.script(s);
        costing::DayCostWriter writer(db.conn(), callsPerStatement);
        sql::Transaction t(db.conn());
        for (int i = 0; i < 600; ++i) {
            const sql::Value values[] = {sql::Value{12.3456 + i}, sql::Value{sql::Scaled{1234 + i, 2}}, sql::Value{},
                                         sql::Value{int64_t{i}}, sql::Value{0.005 * i}};
            writer.ApplyDayCost("STD_COST", "P" + std::to_string((i * 7) % 50), run::RunDate::of(2020, 10, 1),
                                values[i % 5]);
        }
        writer.flush();
        t.commit();
        return db.rows("SELECT 'P', PROD_ID, STD_COST FROM POS_SUB UNION ALL SELECT 'S', PROD_ID, STD_COST FROM SAL_SUB "
                       "UNION ALL SELECT 'K', PROD_ID, STD_COST FROM SALBK_SUB ORDER BY 1, 2");
    };
    for (const char* alter : {static_cast<const char*>(nullptr), "ALTER TABLE SALBK_SUB ALTER COLUMN STD_COST TYPE NUMERIC(18,4)"}) {
        const auto single = linesAfter(1, alter);
        EXPECT_NE(std::count_if(single.begin(), single.end(), [](auto& r) { return r[2] != "99"; }), 0);
        for (int callsPerStatement : {7, costing::kCallsPerStatement, 1000})
            EXPECT_EQ(linesAfter(callsPerStatement, alter), single) << callsPerStatement << (alter ? " altered" : "");
    }
}

// The statement that carries the calls keeps its text, so a month's reset prepares it once.
TEST(CostWriterBatches, PreparedOnceForAllDays) {
    TestDb db;
    costing::DayCostWriter writer(db.conn(), costing::kCallsPerStatement);
    sql::Transaction t(db.conn());
    writer.ApplyDayCost("STD_COST", "P1", run::RunDate::of(2020, 10, 1), sql::Value{1.0});
    writer.flush();
    const auto prepares = db.conn().prepareCount();
    for (int d = 2; d <= 31; ++d) {
        for (int i = 0; i < 300; ++i)
            writer.ApplyDayCost("STD_COST", "P" + std::to_string(i), run::RunDate::of(2020, 10, d), sql::Value{double(i)});
        writer.flush();
    }
    t.commit();
    EXPECT_EQ(db.conn().prepareCount(), prepares);
}

// The writer leaves a line alone when it already has the cost, null included, and sends only
// the last call of each product of a day: a trigger on the three tables sees only the lines
// whose cost changes, and the lines end as the calls one by one leave them. "A " reaches the
// lines of "A" (trailing blanks do not count), so the calls must keep their order.
TEST(CostWriterBatches, OnlyRealChangesReachTheLines) {
    auto after = [](int callsPerStatement) {
        TestDb db;
        db.exec("CREATE TABLE COST_LOG (TBL VARCHAR(10), PROD_ID VARCHAR(20), OLD_COST NUMERIC(12,2), "
                "NEW_COST NUMERIC(12,2))");
        for (const char* t : kSaleTables)
            db.exec(std::string("CREATE TRIGGER ") + t + "_LOG FOR " + t + " AFTER UPDATE AS BEGIN INSERT INTO COST_LOG "
                    "VALUES ('" + t + "', NEW.PROD_ID, OLD.STD_COST, NEW.STD_COST); END");
        // Product, its lines' cost before, the costs of its calls in order ("-" for null).
        struct Line { const char* id; const char* before; };
        for (const Line& l : {Line{"A", "99"}, Line{"B", "12"}, Line{"C", "NULL"}, Line{"D", "NULL"},
                              Line{"E", "99"}, Line{"F", "99"}, Line{"G", "5"}})
            for (const char* t : kSaleTables)
                db.exec(std::string("INSERT INTO ") + t + " (PROD_ID, " +
                        (std::string(t) == "POS_SUB" ? "SAL_DATE" : "BILL_DATE") + ", STD_COST) VALUES ('" + l.id +
                        "', '2020/10/01', " + l.before + ")");
        struct Call { const char* id; sql::Value value; };
        const Call calls[] = {
            {"A", 12.0}, {"B", sql::Scaled{1200, 2}}, {"C", sql::Value{}}, {"D", int64_t{5}},
            {"E", 3.0},  {"F", sql::Value{}},         {"E", 99.0},         {"F", 7.0},
            {"G", 1.0},  {"G ", 2.0},                 {"G", 3.0},          {"B", 12.004}};  // 12.004 rounds to 12.00
        costing::DayCostWriter writer(db.conn(), callsPerStatement);
        sql::Transaction t(db.conn());
        for (const Call& c : calls) writer.ApplyDayCost("STD_COST", c.id, run::RunDate::of(2020, 10, 1), c.value);
        writer.flush();
        t.commit();
        return std::pair{db.rows("SELECT PROD_ID, STD_COST FROM POS_SUB UNION ALL SELECT PROD_ID, STD_COST FROM SAL_SUB "
                                 "UNION ALL SELECT PROD_ID, STD_COST FROM SALBK_SUB ORDER BY 1, 2"),
                         db.rows("SELECT TBL, PROD_ID, OLD_COST, NEW_COST FROM COST_LOG ORDER BY 1, 2, 3")};
    };
    const auto [oneByOne, logOneByOne] = after(1);
    std::vector<std::vector<std::string>> expected;
    for (const char* id : {"A", "B", "C", "D", "E", "F", "G"}) {
        const std::map<std::string, std::string> end{{"A", "12"}, {"B", "12"}, {"C", ""}, {"D", "5"},
                                                     {"E", "99"}, {"F", "7"}, {"G", "3"}};
        for (int n = 0; n < 3; ++n) expected.push_back({id, end.at(id)});
    }
    EXPECT_EQ(oneByOne, expected);
    for (const auto& row : logOneByOne) EXPECT_TRUE(row[1] != "B" && row[1] != "C") << row[0] << " " << row[1];

    const auto [batched, logBatched] = after(costing::kCallsPerStatement);
    EXPECT_EQ(batched, oneByOne);
    std::vector<std::vector<std::string>> changes;
    for (const char* t : kSaleTables)
        for (const auto& c : std::vector<std::vector<std::string>>{{"A", "99", "12"}, {"D", "", "5"}, {"F", "99", "7"},
                                                                   {"G", "5", "2"}, {"G", "2", "3"}})
            changes.push_back({t, c[0], c[1], c[2]});
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ(logBatched, changes);
}

TEST(CostDay, StageValue) {
    EXPECT_EQ(costing::stageValue("12.5"), 12.5);
    EXPECT_EQ(costing::stageValue(""), std::nullopt);
    EXPECT_EQ(costing::stageValue("abc"), std::nullopt);
}

}  // namespace

// ---- the sample database ----------------------------------------------------------------

namespace {

// The writer of the runs, counting its calls.
struct CountingWriter : costing::CostWriter {
    costing::DayCostWriter writer;
    uint64_t calls = 0;
    explicit CountingWriter(sql::Connection& c) : writer(c) {}
    void ApplyDayCost(const std::string& column, const std::string& prodId, const run::RunDate& day,
                      const sql::Value& value) override {
        ++calls;
        writer.ApplyDayCost(column, prodId, day, value);
    }
};

TEST(CostResetSample, ReDerivesTheOpenDaysOnceAndSkipsThemOnTheNextRun) {
    testsupport::TempDir dir;
    const std::string file = dir.path() + "sample.fdb";
    sampledb::build(file, sampledb::Size::Tiny, 1,
                    {testsupport::readFile(VURIDO_SCHEMA_FILE), testsupport::readFile(VURIDO_INDEX_FILE)});
    sql::ConnectParams p;
    p.database = file;
    sql::Connection conn(p);

    run::RunSettings settings;
    settings.CostYN = "Y";
    settings.PromoCostMode = 1;
    FakeRunContext ctx;
    run::Session s{conn, settings, ctx};
    report::upgradeJournal(s);

    auto all = [&](const std::string& select) {
        sql::Query q(conn);
        q.add(select);
        q.open();
        std::vector<std::string> out;
        for (auto& row : q.rows()) out.push_back(sql::toText(row[0]) + "|" + (row.size() > 1 ? sql::toText(row[1]) : ""));
        return out;
    };
    const std::string closedLines =
        "SELECT SAL_DATE, SUM(STD_COST) FROM POS_SUB WHERE SAL_DATE IN (SELECT SAL_DATE FROM X_DAYPOS_MASTER "
        "UNION SELECT SAL_DATE FROM X_DAYSPOS_MASTER) GROUP BY SAL_DATE ORDER BY 1";
    const std::string costs = "SELECT SAL_DATE, SUM(STD_COST) FROM POS_SUB GROUP BY SAL_DATE ORDER BY 1";
    const auto closedBefore = all(closedLines);
    const auto costsBefore = all(costs);
    const auto journalBefore = all("SELECT SAL_DATE, CHG_DATE FROM X_DAYPOS_TEMP ORDER BY 1");

    ctx.from = "2020/10/01";
    ctx.to = "2020/10/31";
    CountingWriter counting(conn);
    costing::resetCosts(s, ctx.request(), counting);
    EXPECT_GT(counting.calls, 0u);
    EXPECT_EQ(all(closedLines), closedBefore);
    EXPECT_NE(all(costs), costsBefore);
    // Journal: the rows before plus one per processed day with documents, each day once.
    const auto journal = all("SELECT SAL_DATE, COUNT(*) FROM X_DAYPOS_TEMP GROUP BY SAL_DATE ORDER BY 1");
    EXPECT_GT(journal.size(), journalBefore.size());
    for (auto& row : journal) EXPECT_EQ(row.substr(row.find('|')), "|1") << row;

    const auto costsAfter = all(costs);
    const size_t processed = std::count_if(ctx.memo.begin(), ctx.memo.end(), [](const std::string& l) {
        return l.find("__促銷成本重置") != std::string::npos;
    });
    EXPECT_GT(processed, 0u);
    ctx.memo.clear();
    costing::resetCosts(s, ctx.request());
    // Only days without any document come again.
    for (auto& line : ctx.memo)
        if (line.find("__促銷成本重置") != std::string::npos) {
            const std::string day = line.substr(0, 10);
            EXPECT_EQ(all("SELECT SAL_NO FROM POS_MASTER WHERE SAL_DATE = '" + day + "' UNION ALL "
                          "SELECT MASTERBILLID FROM SAL_MASTER WHERE BILL_DATE = '" + day + "' UNION ALL "
                          "SELECT MASTERBILLID FROM SALBK_MASTER WHERE BILL_DATE = '" + day + "'").size(), 0u)
                << day;
        }
    EXPECT_EQ(all(costs), costsAfter);
}

// A reset of days whose history has not changed gives every line the cost it already has: no
// line gets a new record version, and the memo lines are those of the first reset. After one
// price change, exactly the lines whose cost changes get one.
TEST(CostResetSample, ResetAgainWritesOnlyTheLinesWhoseCostChanges) {
    TestDb db(testsupport::SampleSeed{1});
    run::RunSettings settings;
    settings.CostYN = "Y";
    settings.PromoCostMode = 1;
    FakeRunContext ctx;
    run::Session s{db.conn(), settings, ctx};
    report::upgradeJournal(s);
    ctx.from = "2020/10/01";
    ctx.to = "2020/10/31";
    auto resetRange = [&] {
        db.exec("DELETE FROM X_DAYPOS_TEMP WHERE SAL_DATE BETWEEN '2020/10/01' AND '2020/10/31'");
        ctx.memo.clear();
        costing::resetCosts(s, ctx.request());
        return ctx.memo;
    };
    // Each line by its place: its cost and the transaction that wrote its current version.
    auto lines = [&] {
        std::map<std::string, std::pair<std::string, std::string>> out;
        for (const char* t : kSaleTables)
            for (auto& r : db.rows(std::string("SELECT RDB$DB_KEY, STD_COST, RDB$RECORD_VERSION FROM ") + t))
                out[t + r[0]] = {r[1], r[2]};
        return out;
    };
    const Memo memo = resetRange();
    const auto first = lines();
    EXPECT_EQ(resetRange(), memo);
    EXPECT_EQ(lines(), first);

    db.exec("INSERT INTO CHGPRICE_SUB VALUES ((SELECT MIN(PROD_ID) FROM POS_SUB WHERE SAL_DATE = '2020/10/20'), "
            "'2020/10/15', 666.66, 777.77)");
    resetRange();
    int changed = 0;
    for (const auto& [place, now] : lines()) {
        const auto& before = first.at(place);
        EXPECT_EQ(now.first != before.first, now.second != before.second) << place << " " << now.first;
        changed += now.first != before.first;
    }
    EXPECT_GT(changed, 0);
}

}  // namespace
