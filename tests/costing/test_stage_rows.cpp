// The stage rows derived from the history of a range against the stages' own daily reads:
// the same rows in the same order for every stage and day, and the same memo lines and costs
// from a whole reset, on a fixture of the stages' edge cases, on a generated history dense
// with same-date records and nulls, and on the tiny sample database.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "costing/CostReset.h"
#include "costing/StageRows.h"
#include "report/FormStart.h"
#include "run/RunSettings.h"
#include "support/TestDb.h"

namespace {

using testsupport::FakeRunContext;
using testsupport::TestDb;

std::vector<std::string> daysOf(int first, int last) {
    std::vector<std::string> out;
    for (int d = first; d <= last; ++d) out.push_back("2020/10/" + std::string(d < 10 ? "0" : "") + std::to_string(d));
    return out;
}

// Lines of cost 99 in all three sales tables for the products on the days, and a receipt a day.
void salesLines(TestDb& db, const std::vector<std::string>& products, const std::vector<std::string>& days) {
    std::string s;
    for (const auto& day : days) {
        s += "INSERT INTO POS_MASTER (SAL_DATE, SAL_NO) VALUES ('" + day + "', 'R1');";
        for (const auto& p : products) {
            s += "INSERT INTO POS_SUB (SAL_DATE, SAL_NO, PROD_ID, STD_COST) VALUES ('" + day + "', 'R1', '" + p + "', 99);";
            s += "INSERT INTO SAL_SUB (BILL_DATE, MASTERBILLID, PROD_ID, STD_COST) VALUES ('" + day + "', 'B1', '" + p + "', 99);";
            s += "INSERT INTO SALBK_SUB (BILL_DATE, MASTERBILLID, PROD_ID, STD_COST) VALUES ('" + day + "', 'K1', '" + p + "', 99);";
        }
    }
    db.script(s);
}

// The edge cases of the stages over 2020/10/01 .. 2020/10/10. Product rows are inserted out of
// id order, so that the natural order of PRODUCT is not the order of the ids.
void edgeCases(TestDb& db) {
    std::string s;
    for (auto id : {"P05", "P01", "P09", "P03", "P10", "P02", "P07", "P04", "P06"})
        s += std::string("INSERT INTO PRODUCT (PROD_ID) VALUES ('") + id + "');";
    s +=
        // Several changes on one day with different costs (the server's first wins), a later one.
        "INSERT INTO CHGPRICE_SUB VALUES ('P01', '2020/09/20', 8, 9);"
        "INSERT INTO CHGPRICE_SUB VALUES ('P01', '2020/10/05', 9, 10);"
        "INSERT INTO CHGPRICE_SUB VALUES ('P01', '2020/10/05', 9.5, 11);"
        "INSERT INTO CHGPRICE_SUB VALUES ('P01', '2020/10/20', 10, 12);"
        // Same-date changes that agree.
        "INSERT INTO CHGPRICE_SUB VALUES ('P02', '2020/10/03', 5, 6);"
        "INSERT INTO CHGPRICE_SUB VALUES ('P02', '2020/10/03', 5, 6);"
        // A change without its former cost, one without its new cost.
        "INSERT INTO CHGPRICE_SUB VALUES ('P03', '2020/10/07', NULL, 7);"
        "INSERT INTO CHGPRICE_SUB VALUES ('P03', '2020/09/01', 3, NULL);"
        // Changes on the first and on the last day of the range.
        "INSERT INTO CHGPRICE_SUB VALUES ('P04', '2020/10/01', 1, 2);"
        "INSERT INTO CHGPRICE_SUB VALUES ('P04', '2020/10/10', 2, 3);"
        // Only after the range; an undated change.
        "INSERT INTO CHGPRICE_SUB VALUES ('P05', '2020/11/01', 4, 5);"
        "INSERT INTO CHGPRICE_SUB VALUES ('P06', NULL, 1, 2);"
        "INSERT INTO CHGPRICE_SUB VALUES ('P06', '2020/10/04', 6, 7);"
        // A product without sales; a change of a product that is not in PRODUCT.
        "INSERT INTO CHGPRICE_SUB VALUES ('P07', '2020/10/02', 7, 8);"
        "INSERT INTO CHGPRICE_SUB VALUES ('P99', '2020/10/02', 7, 8);"
        // Three changes on one day.
        "INSERT INTO CHGPRICE_SUB VALUES ('P09', '2020/10/06', 1, 2);"
        "INSERT INTO CHGPRICE_SUB VALUES ('P09', '2020/10/06', 2, 3);"
        "INSERT INTO CHGPRICE_SUB VALUES ('P09', '2020/10/06', 3, 4);"
        // Assembly: a cost that comes back, a zero cost, two costs on one date, no date, no cost.
        "INSERT INTO ASMPROD_TARSUB VALUES ('P01', '2020/10/01', 5);"
        "INSERT INTO ASMPROD_TARSUB VALUES ('P01', '2020/10/05', 6);"
        "INSERT INTO ASMPROD_TARSUB VALUES ('P01', '2020/10/08', 5);"
        "INSERT INTO ASMPROD_TARSUB VALUES ('P01', '2020/10/03', 0);"
        "INSERT INTO ASMPROD_TARSUB VALUES ('P02', '2020/10/04', 4);"
        "INSERT INTO ASMPROD_TARSUB VALUES ('P02', '2020/10/04', 3);"
        "INSERT INTO ASMPROD_TARSUB VALUES ('P02', '2020/09/01', 4);"
        "INSERT INTO ASMPROD_TARSUB VALUES ('P10', NULL, 3);"
        "INSERT INTO ASMPROD_TARSUB VALUES ('P03', '2020/10/02', NULL);"
        // Promotions starting and ending in the range, on one day, ending before they start,
        // without an end, with a zero or a null cost; buy-X-get-Y lines of one start date.
        "INSERT INTO PSALE_SUB VALUES ('P01', 8, '2020/10/01', '2020/10/31', 0, 0);"
        "INSERT INTO PSALE_SUB VALUES ('P01', 7, '2020/10/03', '2020/10/05', 0, 0);"
        "INSERT INTO PSALE_SUB VALUES ('P04', 9, '2020/10/05', '2020/10/05', 2, 1);"
        "INSERT INTO PSALE_SUB VALUES ('P05', 0, '2020/10/01', '2020/10/10', 2, 1);"
        "INSERT INTO PSALE_SUB VALUES ('P06', NULL, '2020/10/02', '2020/10/06', 1, 1);"
        "INSERT INTO PSALE_SUB VALUES ('P07', 5, '2020/10/06', '2020/10/04', 0, 0);"
        "INSERT INTO PSALE_SUB VALUES ('P02', 6, '2020/10/02', NULL, 0, 0);"
        // The same (product, cost, start) in two kinds: one row after the union.
        "INSERT INTO PTSALE_SUB VALUES ('P01', 7, '2020/10/03', '2020/10/05', '2020/10/04', '2020/10/09', 0, 0);"
        "INSERT INTO PTSALE_SUB VALUES ('P04', 9, '2020/10/05', '2020/10/07', '2020/10/05', '2020/10/07', 1, 2);"
        "INSERT INTO PTSALE_SUB VALUES ('P09', 3, '2020/09/25', '2020/10/02', '2020/10/08', '2020/10/10', 2, 1);"
        "INSERT INTO PGPROMOTION_SUB VALUES ('P01', 7, '2020/10/03', '2020/10/10');"
        "INSERT INTO PGPROMOTION_SUB VALUES ('P02', 6.5, '2020/10/02', '2020/10/02');"
        "INSERT INTO PGPROMOTION_SUB VALUES ('P08', 2, '2020/10/01', '2020/10/10');";
    db.script(s);
    salesLines(db, {"P01", "P02", "P03", "P04", "P05", "P06", "P08", "P09", "P10"}, daysOf(1, 10));
}

// Product ids as a host may hold them: PRODUCT without its unique index and a product twice (in
// a row and apart), ids that differ only in trailing blanks (equal for the server), and one id
// spelt two ways among the promotions.
void idQuirks(TestDb& db) {
    db.exec("DROP INDEX IX_PRODUCT_ID");
    std::string s;
    for (auto id : {"Q2", "Q1", "Q1", "Q3", "Q2"}) s += std::string("INSERT INTO PRODUCT (PROD_ID) VALUES ('") + id + "');";
    s += "INSERT INTO CHGPRICE_SUB VALUES ('Q1', '2020/10/03', 4, 5);"
         "INSERT INTO CHGPRICE_SUB VALUES ('Q2 ', '2020/10/05', 6, 7);"
         "INSERT INTO CHGPRICE_SUB VALUES ('Q3', '2020/10/02', 8, 9);"
         "INSERT INTO CHGPRICE_SUB VALUES ('Q3  ', '2020/10/02', 8.5, 9.5);"
         "INSERT INTO ASMPROD_TARSUB VALUES ('Q1', '2020/10/01', 3);"
         "INSERT INTO ASMPROD_TARSUB VALUES ('Q1 ', '2020/10/04', 2);"
         "INSERT INTO PSALE_SUB VALUES ('Q2', 6, '2020/10/01', '2020/10/08', 0, 0);"
         "INSERT INTO PGPROMOTION_SUB VALUES ('Q2 ', 5, '2020/10/03', '2020/10/08');";
    db.script(s);
    salesLines(db, {"Q1", "Q2", "Q3"}, daysOf(1, 10));
}

// A history drawn from a seed, dense enough that one product often has several records on one
// date and several promotions at once; about one value in ten is null.
void generatedHistory(TestDb& db, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto day = [&] { const int d = pick(-5, 15); return d < 1 ? "'2020/09/" + std::to_string(30 + d) + "'" : "'2020/10/" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "'"; };
    auto cost = [&] { return pick(0, 9) == 0 ? std::string("NULL") : std::to_string(pick(0, 6)) + "." + std::to_string(pick(0, 1) * 5); };
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) ids.push_back("G" + std::to_string(100 + (i * 17) % 40));  // out of id order
    std::string s;
    for (const auto& id : ids) {
        s += "INSERT INTO PRODUCT (PROD_ID) VALUES ('" + id + "');";
        for (int n = pick(0, 4); n > 0; --n) s += "INSERT INTO CHGPRICE_SUB VALUES ('" + id + "', " + day() + ", " + cost() + ", " + cost() + ");";
        for (int n = pick(0, 3); n > 0; --n) s += "INSERT INTO ASMPROD_TARSUB VALUES ('" + id + "', " + day() + ", " + cost() + ");";
        for (int n = pick(0, 2); n > 0; --n)
            s += "INSERT INTO PSALE_SUB VALUES ('" + id + "', " + cost() + ", " + day() + ", " + day() + ", " +
                 std::to_string(pick(0, 3)) + ", " + std::to_string(pick(0, 1)) + ");";
        for (int n = pick(0, 2); n > 0; --n)
            s += "INSERT INTO PTSALE_SUB VALUES ('" + id + "', " + cost() + ", " + day() + ", " + day() + ", " + day() +
                 ", " + day() + ", " + std::to_string(pick(1, 3)) + ", " + std::to_string(pick(0, 2)) + ");";
        for (int n = pick(0, 1); n > 0; --n)
            s += "INSERT INTO PGPROMOTION_SUB VALUES ('" + id + "', " + cost() + ", " + day() + ", " + day() + ");";
    }
    db.script(s);
    std::vector<std::string> sold(ids.begin(), ids.begin() + 30);
    salesLines(db, sold, daysOf(1, 10));
}

// The rows of both forms for every stage and day of the range. Answers the reads that the range
// form sent, which must stay far below the daily form's five a day.
uint64_t expectSameRows(sql::Connection& c, const std::vector<std::string>& dayTexts) {
    costing::DailyStageReads daily(c);
    costing::RangeStageReads range(c, run::RunDate::parse(dayTexts.front()), run::RunDate::parse(dayTexts.back()));
    for (const auto& text : dayTexts)
        for (const costing::Stage stage : costing::kStages) {
            const run::RunDate day = run::RunDate::parse(text);
            SCOPED_TRACE("stage " + std::to_string(costing::number(stage)) + " on " + text);
            const auto a = daily.rows(stage, day), b = range.rows(stage, day);
            EXPECT_EQ(a.size(), b.size());
            if (a.size() != b.size()) continue;
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].prodId, b[i].prodId) << "row " << i;
                EXPECT_EQ(sql::toText(a[i].value), sql::toText(b[i].value)) << "row " << i << " " << a[i].prodId;
                EXPECT_EQ(a[i].value.index(), b[i].value.index()) << "row " << i << " " << a[i].prodId;
            }
        }
    return range.readCount();
}

struct ResetResult {
    std::vector<std::string> memo;
    std::vector<std::vector<std::string>> lines;
};

ResetResult resetWith(TestDb& db, costing::StageReadForm form, const std::string& from, const std::string& to) {
    run::RunSettings settings;
    settings.CostKind = 0;
    settings.PromoCostMode = 1;
    FakeRunContext ctx;
    ctx.from = from;
    ctx.to = to;
    run::Session s{db.conn(), settings, ctx};
    report::upgradeJournal(s);  // the sample's journal has the former layout
    costing::DayCostWriter writer(db.conn(), costing::kCallsPerStatement);
    costing::resetCosts(s, ctx.request(), writer, form);
    ResetResult r{ctx.memo, {}};
    for (const char* select :
         {"SELECT PROD_ID, SAL_DATE, STD_COST FROM POS_SUB ORDER BY 1, 2, 3",
          "SELECT PROD_ID, BILL_DATE, STD_COST FROM SAL_SUB ORDER BY 1, 2, 3",
          "SELECT PROD_ID, BILL_DATE, STD_COST FROM SALBK_SUB ORDER BY 1, 2, 3"})
        for (auto& row : db.rows(select)) r.lines.push_back(row);
    return r;
}

// Two databases made alike; the reset with each form; the same memo lines and costs.
void expectSameReset(const std::function<void(TestDb&)>& make, const std::string& from, const std::string& to) {
    TestDb dailyDb, rangeDb;
    make(dailyDb);
    make(rangeDb);
    const ResetResult a = resetWith(dailyDb, costing::StageReadForm::Daily, from, to);
    const ResetResult b = resetWith(rangeDb, costing::StageReadForm::Range, from, to);
    EXPECT_EQ(a.memo, b.memo);
    EXPECT_EQ(a.lines, b.lines);
    int changed = 0;
    for (auto& row : b.lines) changed += row[2] != "99";
    EXPECT_GT(changed, 0) << "the fixture must give the reset something to write";
}

TEST(StageRows, EdgeCasesGiveTheDailyRowsDayByDay) {
    TestDb db;
    edgeCases(db);
    const auto days = daysOf(1, 10);
    const uint64_t reads = expectSameRows(db.conn(), days);
    // Four history reads, the buy-X-get-Y read of each day, and the server's answer for the two
    // products with same-date changes of different costs on the days that meet them.
    EXPECT_LE(reads, 4 + days.size() + 2 * days.size());
}

TEST(StageRows, HostIdQuirksGiveTheDailyRowsDayByDay) {
    TestDb db;
    idQuirks(db);
    expectSameRows(db.conn(), daysOf(1, 10));
}

TEST(StageRows, GeneratedHistoriesGiveTheDailyRowsDayByDay) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TestDb db;
        generatedHistory(db, seed);
        const auto days = daysOf(1, 10);
        EXPECT_LT(expectSameRows(db.conn(), days), 5 * days.size());
    }
}

TEST(StageRows, SampleDatabaseGivesTheDailyRowsDayByDay) {
    TestDb db(testsupport::SampleSeed{1});
    const auto days = daysOf(1, 31);
    EXPECT_EQ(expectSameRows(db.conn(), days), 4 + days.size());
}

TEST(StageRows, WholeResetWritesTheSameCostsAndMemoLines) {
    expectSameReset(edgeCases, "2020/10/01", "2020/10/10");
    expectSameReset([](TestDb& db) { generatedHistory(db, 4); }, "2020/10/01", "2020/10/10");
    expectSameReset(idQuirks, "2020/10/01", "2020/10/10");
}

TEST(StageRows, WholeResetOnTheSampleDatabase) {
    TestDb dailyDb(testsupport::SampleSeed{1}), rangeDb(testsupport::SampleSeed{1});
    const ResetResult a = resetWith(dailyDb, costing::StageReadForm::Daily, "2020/10/01", "2020/10/31");
    const ResetResult b = resetWith(rangeDb, costing::StageReadForm::Range, "2020/10/01", "2020/10/31");
    EXPECT_EQ(a.memo, b.memo);
    EXPECT_EQ(a.lines, b.lines);
}

// A day outside the range the history was read for is served by the daily reads.
TEST(StageRows, DayOutsideTheRangeIsReadAsItStands) {
    TestDb db;
    edgeCases(db);
    costing::DailyStageReads daily(db.conn());
    costing::RangeStageReads range(db.conn(), run::RunDate::of(2020, 10, 3), run::RunDate::of(2020, 10, 4));
    const run::RunDate outside = run::RunDate::of(2020, 10, 6);
    for (const costing::Stage stage : costing::kStages) EXPECT_EQ(range.rows(stage, outside), daily.rows(stage, outside));
    EXPECT_EQ(range.readCount(), 4u + 5u);
}

}  // namespace
