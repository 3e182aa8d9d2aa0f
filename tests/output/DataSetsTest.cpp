// Report data sets: the zero-row filter, every sort option, the share of the grand total and
// the cuts of the summary texts, read back from the saved files.
#include <gtest/gtest.h>

#include "OutputFixture.h"
#include "output/Handoff.h"
#include "output/Output.h"
#include "platform/text/CodePage.h"
#include "run/SortOrder.h"

#include <set>

using namespace outputtest;

namespace {

// Runs the output steps; the preview module is absent in these host folders.
void runWithoutModule(OutputRun& r) {
    EXPECT_THROW(r.run(), output::EDLLLoadError);
}

const std::vector<Row> kMarketRows = {
    {"04", "", "", 0, 0, 0, 0},        // all zero: dropped unless shown
    {"02", "", "", 1, 300, 300, 100},  // profit 200
    {"05", "", "", 3, -50, -50, -20},  // returns above sales: profit -30
    {"01", "", "", 5, 100, 100, 90},   // profit 10
    {"06", "", "", 10, 50, 50, 0},     // profit 50
    {"03", "", "", 0, 0, 0, 5},        // only a cost: stays
};

}  // namespace

TEST(ReportDataSets, SupermarketFilterAndEverySortOption) {
    struct Case { const char* sort; bool showZero; std::vector<std::string> order; };
    const Case cases[] = {
        {"code", false, {"01", "02", "03", "05", "06"}},
        {"quantity", false, {"06", "01", "05", "02", "03"}},
        {"amount", false, {"02", "01", "06", "03", "05"}},
        {"profit", false, {"02", "06", "01", "03", "05"}},  // gross profit
        {"share", false, {"02", "01", "06", "03", "05"}},   // negative last
        {"code", true, {"01", "02", "03", "04", "05", "06"}},
    };
    std::set<std::string> tried;
    for (const auto& c : cases) {
        const int sort = run::sortOrderNamed(c.sort);
        ASSERT_GE(sort, 0) << c.sort;
        tried.insert(c.sort);
        OutputRun r;
        r.ctx.sort = sort;
        r.ctx.showZero = c.showZero;
        r.insert(kMarketRows);
        runWithoutModule(r);
        auto detail = r.loadSet("temp.cds");
        EXPECT_EQ(column(detail, "TOP_ITEMID"), c.order) << "sort " << c.sort << " showZero " << c.showZero;
        EXPECT_EQ(detail.fields().size(), 11u);
        if (std::string(c.sort) == "share") {
            EXPECT_EQ(column(detail, "T_PERS"), (std::vector<std::string>{"75", "25", "12.5", "0", "-12.5"}));
        }
    }
    for (const run::SortOrderDef& order : run::kSortOrders) EXPECT_TRUE(tried.count(order.name)) << "no case for " << order.name;
}

TEST(ReportDataSets, MaterialsFilterAndCodeOrderWhateverTheSort) {
    OutputRun r(1, 2);
    r.ctx.sort = run::sortOrderNamed("amount");  // not honoured by the materials line
    r.insert({{"02", "21", "211", 1, 10, 10, 5},
              {"01", "12", "122", 4, 40, 40, 5},
              {"01", "12", "121", 2, -2, -2, 0},  // quantity + amount = 0: dropped
              {"01", "12", "120", 0, 0, 0, 7},    // only a cost: dropped
              {"01", "11", "115", 1, 1, 1, 0},
              {"01", "12", "123", 5, 5, 5, 0}});
    runWithoutModule(r);
    auto detail = r.loadSet("temp.cds");
    EXPECT_EQ(column(detail, "PD_ITEMID"), (std::vector<std::string>{"115", "122", "123", "211"}));
    EXPECT_EQ(detail.fields().size(), 20u);
    EXPECT_GE(detail.fieldIndex("Man_AMT"), 0);
}

TEST(ReportDataSets, MaterialsReportMayBeEmptyWhileTheTotalIsNot) {
    OutputRun r(1, 0);
    r.insert({{"01", "", "", 2, -2, -2, 0}});
    runWithoutModule(r);
    EXPECT_EQ(r.loadSet("temp.cds").rowCount(), 0u);
    EXPECT_EQ(r.loadSet("temp2.cds").rowCount(), 1u);
}

TEST(ReportDataSets, ShareOfANonWholeGrandTotal) {
    OutputRun r(0, 1);
    r.ctx.showZero = true;
    r.insert({{"01", "11", "", 1, 0, 500, 0}, {"01", "12", "", 1, 0, 500.4, 0}, {"02", "21", "", 0, 0, 0, 0}});
    runWithoutModule(r);
    auto detail = r.loadSet("temp.cds");
    EXPECT_EQ(column(detail, "T_PERS"), (std::vector<std::string>{"50", "50.04", "0"}));
    double total = 0;
    for (size_t i = 0; i < detail.rowCount(); ++i) total += dataset::toDouble(detail.get(i, "T_PERS")).value_or(0);
    EXPECT_NEAR(total, 100.04, 1e-9);
    EXPECT_TRUE(isNullField(detail, 0, "DEF_PROFITPERS"));
}

// A share that cannot be written ends the run with the server's reason, before any data-set
// file: the report never shows blank shares, and none of the run's shares stays written.
TEST(ReportDataSets, AShareThatCannotBeWrittenEndsTheRun) {
    OutputRun r;
    r.insert({{"01", "", "", 1, 0, 300, 0}, {"02", "", "", 1, 0, 100, 0}});
    r.db.exec("CREATE EXCEPTION E_NO_SHARE 'no share for this category'");
    r.db.exec("CREATE TRIGGER T_NO_SHARE FOR " + r.settings.SummaryTableName +
              " BEFORE UPDATE AS BEGIN IF (NEW.TOP_ITEMID = '02') THEN EXCEPTION E_NO_SHARE; END");
    try {
        r.run();
        ADD_FAILURE() << "the run went on";
    } catch (const sql::Error& e) {
        EXPECT_NE(std::string(e.what()).find("no share for this category"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(r.hostFile("temp.cds"));
    EXPECT_EQ(r.db.scalar("SELECT COUNT(T_PERS) FROM " + r.settings.SummaryTableName), "0");
}

TEST(ReportDataSets, SummaryTextsAreCutToTheirFieldSizeInBytes) {
    OutputRun r;
    std::string title = "A", sign1, sign2(200, 'x');
    for (int i = 0; i < 30; ++i) title += "測";
    for (int i = 0; i < 150; ++i) sign1 += "簽";
    r.settings.ReportTitle = title;
    r.settings.Sign1 = sign1;
    r.settings.Sign2 = sign2 + "y";
    r.insert({{"01", "", "", 1, 0, 10, 0}});
    runWithoutModule(r);
    auto summary = r.loadSet("temp2.cds");

    const std::string field12 = textOf(summary, 0, "Field12");
    EXPECT_EQ(codepage::cp950Bytes(field12), 49u);  // one more character would split at byte 50
    EXPECT_EQ(field12, title.substr(0, 1 + 24 * 3));
    EXPECT_EQ(codepage::cp950Bytes(textOf(summary, 0, "Field91")), 200u);
    EXPECT_EQ(textOf(summary, 0, "Field91"), sign1.substr(0, 100 * 3));
    EXPECT_EQ(textOf(summary, 0, "Field92"), sign2);
}
