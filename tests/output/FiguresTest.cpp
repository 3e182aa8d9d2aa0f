// Summary figures: the worked example, the rounding of the grand total and of the pre-tax
// text, the no-data stop and the margin of nearly cancelling sales.
#include <gtest/gtest.h>

#include "OutputFixture.h"
#include "output/Figures.h"
#include "output/Handoff.h"
#include "output/Output.h"
#include "platform/text/NumText.h"

using namespace outputtest;

namespace {

// A run without an installed module throws only once it gets to loading it, after the data sets
// are saved, so that failure counts as Produced here and the tests can read the files. NoData is
// passed through, and any other exception still fails the test.
run::RunOutcome runIgnoringMissingModule(OutputRun& r) {
    try {
        return r.run();
    } catch (const output::EDLLLoadError&) {
        return run::RunOutcome::Produced;
    }
}

}  // namespace

TEST(SummaryFigures, WorkedExampleSupermarket) {
    OutputRun r(0, 0);
    r.insert({{"01", "", "", 1, 105, 105, 84}, {"02", "", "", 2, 105, 105, 84}});
    // Receipts on the first and the last day of the range both count: the vouchers come to 100 +
    // 20 = 120 and the second figure to 30 + 5 = 35.
    r.receipt("2020/10/01", 100, 30);
    r.receipt("2020/10/31", 20, 5);
    r.receipt("2020/11/01", 1000, 1000);  // outside the date range
    // With a module in place run() returns normally, so this test can check the steps up to the
    // module's loading without the catching helper.
    r.installModule(OUTPUT_STUB_MODULE);

    ASSERT_EQ(r.run(), run::RunOutcome::Produced);

    auto summary = r.loadSet("temp2.cds");
    ASSERT_EQ(summary.fields().size(), 34u);
    ASSERT_EQ(summary.rowCount(), 1u);
    // The two rows add up to 210 in sales and 168 in cost, so Field6 is 100 * (210 - 168) / 210 =
    // 20. The tax of 10 is what remains of 210 after the pre-tax 200.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Field0", "銷售日報表"},
        {"Field1", "日期區間: 2020/10/01 ~ 2020/10/31"},
        {"Field2", "2020/10/31"},
        {"Field3", "銷售金額: 210"},
        {"Field4", "銷售稅額: 10"},
        {"Field5", "銷售數量: 3"},
        {"Field6", "20"},
        {"Field7", "報表種類: 超市"},
        {"Field8", "禮券金額: 120"},
        {"Field10", "健 康 捐: 35"},
        {"Field12", "測試商店"},
        {"Field13", "稅前金額: 200"},
        {"Field14", "銷售稅額: 10"},
        {"Field15", "應稅金額: 210"},
        {"Field91", "經理"},
        {"Field92", "會計"},
        {"Field93", "製表"},
    };
    for (const auto& [field, text] : expected) EXPECT_EQ(textOf(summary, 0, field), text) << field;
    EXPECT_TRUE(isNullField(summary, 0, "Field9"));  // no warehouse range
    EXPECT_TRUE(isNullField(summary, 0, "Field11"));
    // The quotient is kept unrounded, quantity 3 over amount 210, hence the comparison as doubles.
    // A null field falls back to -1 and fails.
    for (const char* f : {"Field20", "Field21"})
        EXPECT_DOUBLE_EQ(dataset::toDouble(summary.get(0, f)).value_or(-1), 3.0 / 210.0) << f;
    EXPECT_TRUE(isNullField(summary, 0, "Field22"));

    EXPECT_EQ(r.ctx.memo, (std::vector<std::string>{"暫存資料建置中...", "暫存資料建置中...1",
                                                    "暫存資料建置中...2", "報表模組載入中..."}));
    // The gauge and the memo texts are compared as whole sequences, so an added, dropped or
    // reordered progress step fails here.
    EXPECT_EQ(r.ctx.gauge, (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(r.ctx.messages.empty());
    EXPECT_TRUE(r.scratchDropped());
}

TEST(SummaryFigures, MaterialsLineLayoutAndContent) {
    OutputRun r(1, 2);
    // Giving both ends of the warehouse range is what fills Field9, which stays null in the
    // supermarket example.
    r.ctx.fromStock = "A01,總倉";
    r.ctx.toStock = "A09,第九倉";
    r.settings.TaxDivisor = "1.05";
    r.insert({{"01", "11", "111", 2, 1000, 1000, 900}});
    r.receipt("2020/10/05", 1234567, 99);

    ASSERT_EQ(runIgnoringMissingModule(r), run::RunOutcome::Produced);
    auto summary = r.loadSet("temp2.cds");
    ASSERT_EQ(summary.fields().size(), 19u);
    EXPECT_EQ(summary.fieldIndex("Field16"), -1);
    // On this line Field1 and Field2 hold the bare days and the range text moves to Field10, where
    // the supermarket layout has its second receipt figure.
    EXPECT_EQ(textOf(summary, 0, "Field1"), "2020/10/01");
    EXPECT_EQ(textOf(summary, 0, "Field2"), "2020/10/31");
    EXPECT_EQ(textOf(summary, 0, "Field10"), "日期區間: 2020/10/01 ~ 2020/10/31");
    EXPECT_EQ(textOf(summary, 0, "Field4"), "銷售稅額: 48");  // 1000 - round(952.38)
    EXPECT_EQ(textOf(summary, 0, "Field4"), textOf(summary, 0, "Field14"));
    EXPECT_EQ(textOf(summary, 0, "Field7"), "報表種類: 資材");
    EXPECT_EQ(textOf(summary, 0, "Field8"), "禮券金額: 1,234,567");
    EXPECT_EQ(textOf(summary, 0, "Field9"), "分倉區間: A01,總倉 ~ A09,第九倉");
    EXPECT_EQ(textOf(summary, 0, "Field13"), "稅前金額: 952");
    EXPECT_EQ(r.ctx.memo.front(), r.settings.SummaryTableName);
    // The materials line announces the summary table's name first and has no numbered building
    // steps, unlike the supermarket line.
    EXPECT_EQ(r.ctx.memo, (std::vector<std::string>{r.settings.SummaryTableName, "暫存資料建置中...",
                                                    "報表模組載入中..."}));
}

TEST(SummaryFigures, GrandTotalRoundsHalvesToEven) {
    struct Case { double sum; int64_t total; };
    // 0.5 and 2.5 tell the rounding rules apart: to even they give 0 and 2, away from zero they
    // would give 1 and 3. Halves have exact doubles, so the ties are real ones.
    for (Case c : {Case{0.4, 0}, Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{-2.5, -2}, Case{-7.6, -8}}) {
        OutputRun r;
        r.insert({{"01", "", "", 1, 0, c.sum / 2, 0}, {"02", "", "", 1, 0, c.sum / 2, 0}});
        output::SummaryFigures f;
        output::grandTotal(r.db.conn(), r.settings.SummaryTableName, f);
        EXPECT_EQ(f.GrandSalesTotal, c.total) << c.sum;
    }
}

TEST(SummaryFigures, PreTaxTextRoundsHalvesAwayFromZero) {
    struct Case { double amtTax; const char* divisor; const char* preTax; const char* tax; const char* tax21; };
    // 3.125 / 1.25 is exactly 2.5, which goes to 3 and leaves a tax of 3.125 - 3 = 0.125. The last
    // text does not follow the divisor of the case: it fits 1.05, as 3.125 - 3.125 / 1.05 is about
    // 0.149 and shows as 0, while 1.25 would leave 0.625 and show 1.
    const Case cases[] = {
        {3.125, "1.25", "稅前金額: 3", "銷售稅額: 0.125", "銷售稅額: 0"},
        {-3.125, "1.25", "稅前金額: -3", "銷售稅額: -0.125", "銷售稅額: 0"},  // -0.149: no "-0"
        {1000, "1.05", "稅前金額: 952", "銷售稅額: 48", "銷售稅額: 48"},
    };
    for (const auto& c : cases) {
        OutputRun r;
        r.settings.TaxDivisor = c.divisor;
        r.insert({{"01", "", "", 1, c.amtTax, 1000, 0}});
        output::SummaryFigures f;
        output::totalsFigures(r.db.conn(), r.ctx.line, r.settings.TaxDivisor, r.settings.SummaryTableName, f);
        EXPECT_EQ(f.PreTaxLine, c.preTax) << c.amtTax;
        EXPECT_EQ(f.SalesTaxLine, c.tax) << c.amtTax;
        EXPECT_EQ(f.SalesTax21Line, c.tax21) << c.amtTax;
    }
}

TEST(SummaryFigures, NegativeSalesRunAndShowTheirSign) {
    OutputRun r;
    r.insert({{"01", "", "", -3, -300, -300, -200}});
    output::SummaryFigures f;
    output::grandTotal(r.db.conn(), r.settings.SummaryTableName, f);
    EXPECT_EQ(f.GrandSalesTotal, -300);
    output::totalsFigures(r.db.conn(), r.ctx.line, r.settings.TaxDivisor, r.settings.SummaryTableName, f);
    EXPECT_EQ(f.SalesAmountLine, "銷售金額: -300");
    EXPECT_EQ(f.SalesQtyLine, "銷售數量: -3");
    // Loss and sales are both negative, so the margin comes out positive: 100 * (-300 + 200) /
    // -300 = 33.33.
    EXPECT_EQ(f.MarginText, "33.33");
    EXPECT_EQ(f.GiftVoucherLine, "禮券金額: 0");  // no receipts: 0, not empty
}

TEST(SummaryFigures, NoDataStopsBeforeAnyFile) {
    // The stop looks at the rounded total, not at whether rows exist: 0.4 and 0.5 both round to 0
    // and end like the empty table.
    for (double sum : {0.0, 0.4, 0.5}) {
        OutputRun r;
        if (sum != 0) r.insert({{"01", "", "", 1, 0, sum, 0}});
        // The module is installed so that a run that wrongly went on would return Produced instead
        // of throwing.
        r.installModule(OUTPUT_STUB_MODULE);
        EXPECT_EQ(r.run(), run::RunOutcome::NoData) << sum;
        EXPECT_EQ(r.ctx.messages, std::vector<std::string>{"查無資料....."});
        EXPECT_TRUE(r.scratchDropped());
        for (const char* f : {"temp.cds", "temp2.cds", "rpttemp.ini", "showform.log"})
            EXPECT_FALSE(r.hostFile(f)) << f << " after sum " << sum;
        // No progress is shown either, so the stop has to come before the first memo text and
        // gauge step.
        EXPECT_TRUE(r.ctx.gauge.empty());
        EXPECT_TRUE(r.ctx.memo.empty());
    }
}

TEST(SummaryFigures, ThreeAndAHalfGoesOn) {
    OutputRun r;
    // 1.5 rounds to a grand total of 2, which is not zero, so the run passes the no-data stop.
    r.insert({{"01", "", "", 1, 0, 1.5, 0}});
    EXPECT_EQ(runIgnoringMissingModule(r), run::RunOutcome::Produced);
    EXPECT_TRUE(r.hostFile("temp2.cds"));
}

// A net sales amount near zero against a large cost: the margin passes the range of a
// NUMERIC(5,2) (32-bit storage) and the server's cast fails; the figure is built without it.
TEST(SummaryFigures, MarginOfNearlyCancellingSalesDoesNotOverflow) {
    struct Case { double sales, cost; const char* margin; };
    // The first case is 100 * (0.01 - 1000000) / 0.01 = -9999999900. The last is 100 * 0.001 / 8 =
    // 0.0125, cut to two decimals as 0.01.
    for (Case c : {Case{0.01, 1000000, "-9999999900"}, Case{1, 1000000, "-99999900"},
                   Case{3, 1, "66.67"}, Case{3, 2, "33.33"}, Case{8, 7.999, "0.01"}}) {
        OutputRun r;
        r.insert({{"01", "", "", 1, 0, c.sales / 2, c.cost / 2}, {"02", "", "", 1, 0, c.sales / 2, c.cost / 2}});
        output::SummaryFigures f;
        output::totalsFigures(r.db.conn(), r.ctx.line, r.settings.TaxDivisor, r.settings.SummaryTableName, f);
        EXPECT_EQ(f.MarginText, c.margin) << c.sales << " against " << c.cost;
    }
    // Through a whole run (the grand total of 1 lets it reach the totals).
    OutputRun r;
    r.insert({{"01", "", "", 1, 1, 1, 1000000}});
    // At two decimals the margin of -99999900 would be stored as -9999990000, far below the 32-bit
    // minimum of -2147483648.
    EXPECT_THROW(r.db.scalar("SELECT CAST(100*SUM(SAL_AMT-SAL_COST)/SUM(SAL_AMT) AS NUMERIC(5,2)) FROM " +
                             r.settings.SummaryTableName),
                 sql::Error);  // the cast the figure no longer uses
    ASSERT_EQ(runIgnoringMissingModule(r), run::RunOutcome::Produced);
    EXPECT_EQ(textOf(r.loadSet("temp2.cds"), 0, "Field6"), "-99999900");
}

// The tax divisor is bound as a number: the totals row reads the same doubles as the statement
// with the divisor's text spliced in as a literal, as it was composed before.
TEST(SummaryFigures, BoundTaxDivisorGivesTheDoublesOfTheLiteral) {
    OutputRun r;
    for (int i = 0; i < 40; ++i) {
        // The multiplier scatters the amounts in whole cents from -150 to below 850, so the sums
        // mix signs and fractions that doubles cannot hold exactly.
        const double amount = (i * 7919 % 100000) / 100.0 - 150.0;
        r.insert({{"0" + std::to_string(i % 10), "", "", 1.0 * i, amount, amount + 1, 0}});
    }
    const std::string bound = "CAST(? AS DOUBLE PRECISION)";
    for (const char* divisor : {"1.05", "1.1", "1.175", "1.0525", "1.123456789", "6", "1", "13.5", "1.33333333333333"}) {
        const std::string text = output::totalsStatement(run::Supermarket, r.settings.SummaryTableName);
        std::string literal = text;
        // The placeholder must match the statement's wording exactly: if it is not found,
        // replace() throws std::out_of_range. Only its first occurrence is replaced.
        literal.replace(literal.find(bound), bound.size(), divisor);
        const sql::Query withParam = sql::open(r.db.conn(), {text}, {*numtext::parseNumber(divisor)});
        const sql::Query withLiteral = sql::open(r.db.conn(), {literal});
        // The rows are compared for equality without a tolerance, so a difference in the last bit
        // of a double counts.
        EXPECT_EQ(withParam.rows(), withLiteral.rows()) << divisor;
    }
}
