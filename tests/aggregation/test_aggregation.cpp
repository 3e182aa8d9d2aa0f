// Report runs on real embedded databases: the driver's steps, the scratch tables and the figures
// of both business lines at every category level.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "aggregation/Aggregation.h"
#include "aggregation/RunDriver.h"
#include "dialog/Scratch.h"
#include "platform/host/HostDir.h"
#include "support/TestDb.h"

using aggregation::Materials;
using aggregation::Supermarket;
using testsupport::FakeRunContext;
using testsupport::TestDb;

namespace {

// Categories: P5 stands under two middle categories (two skeleton rows); P9's middle category
// has no top category and P8 has no middle category, so neither gets a detail row.
const char* kCategories = R"(
INSERT INTO PROD_TOPITEM VALUES ('T1','Top1');
INSERT INTO PROD_TOPITEM VALUES ('T2','Top2');
INSERT INTO PROD_HIITEM VALUES ('T1','M1','Mid1');
INSERT INTO PROD_HIITEM VALUES ('T1','M2','Mid2');
INSERT INTO PROD_HIITEM VALUES ('T2','M3','Mid3');
INSERT INTO PROD_HIITEM VALUES ('TX','M9','Orphan');
INSERT INTO PROD_ITEM VALUES ('M1','P1','Item1',NULL);
INSERT INTO PROD_ITEM VALUES ('M1','P2','Item2',25);
INSERT INTO PROD_ITEM VALUES ('M2','P3','Item3',0);
INSERT INTO PROD_ITEM VALUES ('M3','P4','Item4',100);
INSERT INTO PROD_ITEM VALUES ('M3','P5','Item5',NULL);
INSERT INTO PROD_ITEM VALUES ('M2','P5','Item5b',NULL);
INSERT INTO PROD_ITEM VALUES ('M9','P9','Orphan',NULL);
INSERT INTO PROD_ITEM VALUES ('MX','P8','NoMid',NULL)
)";

// Store lines: (SAL_DATE, SAL_NO, PROD_ID, PD_ITEMID, STOCK_ID, TAX_KIND, SAL_QTY, AMT, DIS_SHARE,
// TTT_SHARE, FREE_TAX, STD_COST, AVG_COST).
const char* kStoreLines = R"(
INSERT INTO POS_SUB VALUES ('2020-10-05','R1','A','P1','S1','應稅',2,100,10,5,3,30,31);
INSERT INTO POS_SUB VALUES ('2020-10-06','R2','A','P1','S2','免稅',1,50,0,0,0,20,20);
INSERT INTO POS_SUB VALUES ('2020-10-07','R3','A','P1','S3','會員免稅',3,30,0,0,1,5,5);
INSERT INTO POS_SUB VALUES ('2020-10-08','R4','A','P1','S1','其他',1,40,0,0,0,10,10);
INSERT INTO POS_SUB VALUES ('2020-10-09','R5','A','P1','S1','應稅',4,60,NULL,0,2,10,10);
INSERT INTO POS_SUB VALUES ('2020-11-01','R7','A','P1','S1','應稅',100,1000,0,0,0,1,1);
INSERT INTO POS_SUB VALUES ('2020-09-30','R8','A','P1','S1','應稅',100,1000,0,0,0,1,1);
INSERT INTO POS_SUB VALUES ('2020-10-10','R6','B','P2','S1','應稅',1,200,0,0,0,100,100);
INSERT INTO POS_SUB VALUES ('2020-10-11','R9','C','P5','S2','免稅',2,20,0,0,0,4,4);
INSERT INTO POS_SUB VALUES ('2020-10-12','R9','D','P9','S1','應稅',5,500,0,0,0,1,1);
INSERT INTO POS_SUB VALUES ('2020-10-13','R10','E','P3','S1','應稅',1,10,0,NULL,0,3,3)
)";

// Receipts: R3 is neither 'N' nor 'Y'; R4 has no receipt; R7 lies outside the range.
const char* kReceipts = R"(
INSERT INTO POS_MASTER VALUES ('2020-10-05','R1','S1','N',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-10-06','R2','S2','Y',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-10-07','R3','S3','X',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-10-09','R5','S1','N',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-10-10','R6','S1','N',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-10-11','R9','S2','Y',0,0,'N',0,0);
INSERT INTO POS_MASTER VALUES ('2020-11-01','R7','S1','N',0,0,'N',0,0)
)";

// Wholesale bills and returns: (MASTERBILLID, PROD_ID, PD_ITEMID, STOCK_ID, BILL_DATE, AMT, QTY,
// GIVE_QTY, STD_COST, AVG_COST). P2 has only a line without a given quantity; P3 only a return.
const char* kWholesale = R"(
INSERT INTO SAL_SUB VALUES ('B1','A','P1','S1','2020-10-05',300,3,1,10,10);
INSERT INTO SAL_SUB VALUES ('B2','A','P1','S2','2020-10-06',100,2,NULL,10,10);
INSERT INTO SAL_SUB VALUES ('B3','A','P1','S1','2020-11-05',999,9,9,10,10);
INSERT INTO SAL_SUB VALUES ('B4','B','P2','S1','2020-10-10',80,2,NULL,10,10);
INSERT INTO SALBK_SUB VALUES ('K1','A','P1','S1','2020-10-07',50,1,0,10,10);
INSERT INTO SALBK_SUB VALUES ('K2','E','P3','S1','2020-10-08',20,2,NULL,5,5)
)";

const char* kClosedDayInRange = "INSERT INTO X_DAYPOS_MASTER VALUES ('2020-10-20', 0)";

using Row = std::map<std::string, std::string>;

// A database with the fixture, a session on it and a run context of fields.
class RunFixture : public ::testing::Test {
protected:
    TestDb db;
    FakeRunContext ctx;
    dialog::RunSettings settings;
    std::unique_ptr<sql::Query> query;
    std::unique_ptr<run::Session> session;

    void SetUp() override {
        db.script(kCategories);
        db.script(kStoreLines);
        db.script(kReceipts);
        db.script(kWholesale);
        ctx.host = db.dir();
        settings.CostYN = "N";
        settings.CostColumn = "STD_COST";
        query = std::make_unique<sql::Query>(db.conn());
        session = std::make_unique<run::Session>(run::Session{db.conn(), *query, settings, ctx});
    }

    // A whole run that stops before the output steps and leaves its scratch tables.
    run::RunOutcome runLine(int line, int level) {
        ctx.level = level;
        ctx.line = line;
        return aggregation::runReport(*session, line, [](run::Session&, const run::RunValues&) {
            return run::RunOutcome::Produced;
        });
    }

    std::vector<Row> rowsOf(const std::string& table, const std::string& columns, const std::string& orderBy) {
        auto rows = db.rows("SELECT " + columns + " FROM " + table + " ORDER BY " + orderBy);
        std::vector<std::string> names;
        std::string rest = columns;
        for (size_t p; (p = rest.find(',')) != std::string::npos; rest = rest.substr(p + 1)) names.push_back(rest.substr(0, p));
        names.push_back(rest);
        std::vector<Row> out;
        for (auto& r : rows) {
            Row m;
            for (size_t i = 0; i < names.size(); ++i) m[names[i]] = r[i];
            out.push_back(m);
        }
        return out;
    }
    // The detail row of a minor category under a middle category.
    Row detail(const std::string& item, const std::string& mid, const std::string& columns) {
        auto rows = rowsOf(settings.DetailTableName + " WHERE PD_ITEMID = '" + item + "' AND MID_ITEMID = '" + mid + "'",
                           columns, "1");
        EXPECT_EQ(rows.size(), 1u) << item;
        return rows.empty() ? Row{} : rows[0];
    }
    bool exists(const std::string& relation) {
        return !db.scalar("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + relation + "'").empty();
    }
};

const std::string kStoreColumns = "SAL_QTY,AMT_TAX,AMT_FREE,SAL_AMT,SAL_COST,FREE_TAX";
const std::string kMaterialColumns = "SAL_QTY,AMT_TAX,AMT_FREE,SAL_AMT,SAL_COST,CASH_AMT,REC_AMT,REC_SAL,REC_SALBK,Man_AMT";

}  // namespace

TEST(Layouts, ColumnCountsOfTheEightLayouts) {
    struct Case { int line, level; size_t columns; } cases[] = {
        {Supermarket, -1, 15}, {Supermarket, 2, 15}, {Supermarket, 1, 13}, {Supermarket, 0, 11},
        {Materials, -1, 19},   {Materials, 2, 20},   {Materials, 1, 18},   {Materials, 0, 16}};
    for (const auto& c : cases) {
        auto lines = aggregation::createTableLines("TMP_X", c.line, c.level);
        EXPECT_EQ(lines.size() - 1, c.columns) << c.line << "/" << c.level;  // first line is the header
        EXPECT_EQ(lines.front(), "CREATE TABLE TMP_X( ");
        EXPECT_EQ(lines.back(), " DEF_PROFITPERS DOUBLE PRECISION)");
    }
}

// Every rule of the store figures on one detail row: tax kinds (one of none of the three), a
// null share, lines outside the range, the FREE_TAX of taxable lines only.
TEST_F(RunFixture, SupermarketDetailFigures) {
    db.exec(kClosedDayInRange);  // no estimate
    runLine(Supermarket, 2);
    EXPECT_EQ(detail("P1", "M1", kStoreColumns),
              (Row{{"SAL_QTY", "11"}, {"AMT_TAX", "85"}, {"AMT_FREE", "80"}, {"SAL_AMT", "205"},
                   {"SAL_COST", "145"}, {"FREE_TAX", "14"}}));
    // A null TTT_SHARE: the quantity and cost count, no amount does.
    EXPECT_EQ(detail("P3", "M2", kStoreColumns),
              (Row{{"SAL_QTY", "1"}, {"AMT_TAX", "0"}, {"AMT_FREE", "0"}, {"SAL_AMT", "0"},
                   {"SAL_COST", "3"}, {"FREE_TAX", "0"}}));
    // The same id in two skeleton rows gets the same sales in both.
    for (const char* mid : {"M2", "M3"})
        EXPECT_EQ(detail("P5", mid, "SAL_QTY,AMT_FREE,SAL_COST"),
                  (Row{{"SAL_QTY", "2"}, {"AMT_FREE", "20"}, {"SAL_COST", "8"}}));
    EXPECT_EQ(detail("P4", "M3", kStoreColumns + ",DEF_PROFITPERS,T_PERS,PROFIT"),
              (Row{{"SAL_QTY", "0"}, {"AMT_TAX", "0"}, {"AMT_FREE", "0"}, {"SAL_AMT", "0"}, {"SAL_COST", "0"},
                   {"FREE_TAX", "0"}, {"DEF_PROFITPERS", "100"}, {"T_PERS", ""}, {"PROFIT", ""}}));
    EXPECT_EQ(detail("P1", "M1", "DEF_PROFITPERS")["DEF_PROFITPERS"], "0");  // null DEF_PROFIT
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + settings.DetailTableName), "6");  // no P8, no P9
}

TEST_F(RunFixture, SupermarketSummaryAtEachLevel) {
    db.exec(kClosedDayInRange);
    const std::string figures = "SAL_QTY,AMT_TAX,AMT_FREE,SAL_AMT,SAL_COST,PROFIT_AMT";
    runLine(Supermarket, 2);
    auto minor = rowsOf(settings.SummaryTableName, "MID_ITEMID,PD_ITEMID," + figures + ",PROFIT,DEF_PROFITPERS", "1,2");
    ASSERT_EQ(minor.size(), 6u);
    // FREE_TAX moves from the taxable to the tax-free amount.
    EXPECT_EQ(minor[0], (Row{{"MID_ITEMID", "M1"}, {"PD_ITEMID", "P1"}, {"SAL_QTY", "11"}, {"AMT_TAX", "71"},
                             {"AMT_FREE", "94"}, {"SAL_AMT", "205"}, {"SAL_COST", "145"}, {"PROFIT_AMT", "60"},
                             {"PROFIT", minor[0]["PROFIT"]}, {"DEF_PROFITPERS", ""}}));
    EXPECT_NEAR(std::stod(minor[0]["PROFIT"]), 6000.0 / 205, 1e-9);
    EXPECT_EQ(minor[4]["PD_ITEMID"], "P4");
    EXPECT_EQ(minor[4]["PROFIT"], "0");  // no sales amount: margin 0
    EXPECT_EQ(minor[4]["SAL_QTY"], "0"); // a group without figures still gets its row
    runLine(Supermarket, 1);
    auto middle = rowsOf(settings.SummaryTableName, "MID_ITEMID," + figures, "1");
    ASSERT_EQ(middle.size(), 3u);
    EXPECT_EQ(middle[0], (Row{{"MID_ITEMID", "M1"}, {"SAL_QTY", "12"}, {"AMT_TAX", "271"}, {"AMT_FREE", "94"},
                              {"SAL_AMT", "405"}, {"SAL_COST", "245"}, {"PROFIT_AMT", "160"}}));
    runLine(Supermarket, 0);
    auto top = rowsOf(settings.SummaryTableName, "TOP_ITEMID," + figures + ",PROFIT", "1");
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]["SAL_QTY"], "15");   // P1, P2, P3 and the P5 row under M2
    EXPECT_EQ(top[1]["SAL_QTY"], "2");    // P4 and the P5 row under M3
    EXPECT_EQ(top[1]["SAL_COST"], "8");
}

TEST_F(RunFixture, SupermarketCostColumnAvgCost) {
    db.exec(kClosedDayInRange);
    settings.CostColumn = "AVG_COST";
    runLine(Supermarket, 2);
    EXPECT_EQ(detail("P1", "M1", "SAL_COST")["SAL_COST"], "147");
}

// The filter applies only when both ids are non-empty after trimming; the ids are bound.
TEST_F(RunFixture, WarehouseFilterCasesOfBothLines) {
    db.exec(kClosedDayInRange);
    struct Case { const char* from; const char* to; const char* storeQty; const char* storeAmt; const char* matQty; const char* recSal; };
    const Case cases[] = {
        {"", "", "11", "205", "15", "400"},                        // none chosen
        {"S1,Main", "", "11", "205", "15", "400"},                 // one only
        {"", "S3,Far", "11", "205", "15", "400"},
        {" ,Blank", "S3,Far", "11", "205", "15", "400"},           // a blank id
        {"S1", "S3", "11", "205", "15", "400"},                    // texts without ","
        {"S1,Main", "S1,Main", "7", "125", "9", "300"},
        {"S2,Second", "S3,Far", "4", "80", "6", "100"},
        {"S3,Far", "S1,Main", "0", "0", "0", "0"},                 // first above second: nothing
        {"S0'OR''=',x", "S0,x", "0", "0", "0", "0"},               // an id is a value, never text
    };
    for (const auto& c : cases) {
        ctx.fromStock = c.from;
        ctx.toStock = c.to;
        runLine(Supermarket, 2);
        auto store = detail("P1", "M1", "SAL_QTY,SAL_AMT");
        EXPECT_EQ(store["SAL_QTY"], c.storeQty) << c.from << " / " << c.to;
        EXPECT_EQ(store["SAL_AMT"], c.storeAmt) << c.from << " / " << c.to;
        runLine(Materials, 2);
        auto mat = detail("P1", "M1", "SAL_QTY,REC_SAL");
        EXPECT_EQ(mat["SAL_QTY"], c.matQty) << c.from << " / " << c.to;
        EXPECT_EQ(mat["REC_SAL"], c.recSal) << c.from << " / " << c.to;
    }
}

// The estimate replaces the cost of categories with a profit percent other than 0 and 100, only
// when no day of the range is closed; the materials line estimates from its own SAL_AMT.
TEST_F(RunFixture, ClosingDayCheckAndEstimatedCost) {
    struct Case { const char* closedDay; const char* p2Store; const char* p2Materials; } cases[] = {
        {nullptr, "150", "210"},        // nothing closed
        {"2020-11-05", "150", "210"},   // closed day outside the range
        {"2020-10-20", "100", "120"},   // one day of the range closed
    };
    for (const auto& c : cases) {
        db.exec("DELETE FROM X_DAYPOS_MASTER");
        if (c.closedDay) db.exec(std::string("INSERT INTO X_DAYPOS_MASTER VALUES ('") + c.closedDay + "', 0)");
        runLine(Supermarket, 2);
        EXPECT_EQ(detail("P2", "M1", "SAL_COST")["SAL_COST"], c.p2Store);
        EXPECT_EQ(detail("P3", "M2", "SAL_COST")["SAL_COST"], "3");  // DEF_PROFITPERS 0 keeps the lines' cost
        runLine(Materials, 2);
        EXPECT_EQ(detail("P2", "M1", "SAL_COST")["SAL_COST"], c.p2Materials);
        EXPECT_EQ(detail("P3", "M2", "SAL_COST")["SAL_COST"], "-7");
    }
    // DEF_PROFITPERS 100 keeps the lines' cost too.
    db.exec("DELETE FROM X_DAYPOS_MASTER");
    db.exec("INSERT INTO POS_SUB VALUES ('2020-10-14','R11','F','P4','S1','應稅',1,50,0,0,0,20,20)");
    runLine(Supermarket, 2);
    EXPECT_EQ(detail("P4", "M3", "SAL_COST")["SAL_COST"], "20");
}

// Wholesale bills and returns, given quantities (also null), receipts with MAN_SALE neither 'N'
// nor 'Y', store lines without a receipt, and REC_AMT.
TEST_F(RunFixture, MaterialsDetailFigures) {
    db.exec(kClosedDayInRange);
    runLine(Materials, 2);
    EXPECT_EQ(detail("P1", "M1", kMaterialColumns),
              (Row{{"SAL_QTY", "15"}, {"AMT_TAX", "85"}, {"AMT_FREE", "80"}, {"SAL_AMT", "555"},
                   {"SAL_COST", "195"}, {"CASH_AMT", "85"}, {"REC_AMT", "400"}, {"REC_SAL", "400"},
                   {"REC_SALBK", "-50"}, {"Man_AMT", "50"}}));
    // Only a bill line without a given quantity: its quantity and cost count as given nothing.
    EXPECT_EQ(detail("P2", "M1", "SAL_QTY,SAL_COST,SAL_AMT,REC_SAL"),
              (Row{{"SAL_QTY", "3"}, {"SAL_COST", "120"}, {"SAL_AMT", "280"}, {"REC_SAL", "80"}}));
    // Only a return (null given quantity) and a store line with a null share and no receipt.
    EXPECT_EQ(detail("P3", "M2", kMaterialColumns),
              (Row{{"SAL_QTY", "-2"}, {"AMT_TAX", "0"}, {"AMT_FREE", "0"}, {"SAL_AMT", "-20"},
                   {"SAL_COST", "-7"}, {"CASH_AMT", "0"}, {"REC_AMT", "-20"}, {"REC_SAL", "0"},
                   {"REC_SALBK", "-20"}, {"Man_AMT", "0"}}));
    for (const char* mid : {"M2", "M3"})
        EXPECT_EQ(detail("P5", mid, "SAL_QTY,Man_AMT,SAL_AMT"),
                  (Row{{"SAL_QTY", "2"}, {"Man_AMT", "20"}, {"SAL_AMT", "20"}}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + settings.DetailTableName +
                        " WHERE REC_AMT <> Man_AMT + REC_SAL + REC_SALBK OR SAL_COST IS NULL"),
              "0");
    EXPECT_TRUE(exists(settings.StoreViewName));
}

TEST_F(RunFixture, MaterialsSummaryAtEachLevel) {
    db.exec(kClosedDayInRange);
    const std::string figures = "SAL_QTY,AMT_TAX,AMT_FREE,SAL_AMT,SAL_COST,PROFIT_AMT,CASH_AMT,REC_AMT,Man_AMT,REC_SAL,REC_SALBK";
    runLine(Materials, 2);
    auto minor = rowsOf(settings.SummaryTableName, "MID_ITEMID,PD_ITEMID," + figures, "1,2");
    ASSERT_EQ(minor.size(), 6u);
    EXPECT_EQ(minor[0], (Row{{"MID_ITEMID", "M1"}, {"PD_ITEMID", "P1"}, {"SAL_QTY", "15"}, {"AMT_TAX", "85"},
                             {"AMT_FREE", "80"}, {"SAL_AMT", "555"}, {"SAL_COST", "195"}, {"PROFIT_AMT", "360"},
                             {"CASH_AMT", "85"}, {"REC_AMT", "400"}, {"Man_AMT", "50"}, {"REC_SAL", "400"},
                             {"REC_SALBK", "-50"}}));
    runLine(Materials, 1);
    auto middle = rowsOf(settings.SummaryTableName, "MID_ITEMID," + figures + ",PROFIT", "1");
    ASSERT_EQ(middle.size(), 3u);
    EXPECT_EQ(middle[0]["SAL_AMT"], "835");   // P1 555 + P2 280
    EXPECT_EQ(middle[0]["REC_AMT"], "480");
    EXPECT_NEAR(std::stod(middle[0]["PROFIT"]), 100.0 * (835 - 315) / 835, 1e-9);
    EXPECT_EQ(middle[1]["SAL_AMT"], "0");     // P3 -20 + P5 20
    EXPECT_EQ(middle[1]["PROFIT"], "0");
    runLine(Materials, 0);
    auto top = rowsOf(settings.SummaryTableName, "TOP_ITEMID," + figures, "1");
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]["SAL_QTY"], "18");       // P1 15, P2 3, P3 -2, P5 2
    EXPECT_EQ(top[1]["Man_AMT"], "20");
}

TEST_F(RunFixture, RangeWithoutSalesLeavesZerosAndEveryGroup) {
    ctx.from = "2021/01/01";
    ctx.to = "2021/01/31";
    for (int line : {Supermarket, Materials}) {
        runLine(line, 1);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + settings.SummaryTableName), "3");
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + settings.SummaryTableName +
                            " WHERE SAL_QTY <> 0 OR SAL_AMT <> 0 OR SAL_COST <> 0 OR PROFIT <> 0"),
                  "0");
    }
}

// ---- the driver ------------------------------------------------------------------------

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
    EXPECT_EQ(settings.DetailTableName.size(), 18u);
    EXPECT_EQ(settings.SummaryTableName.size(), 19u);

    ctx.gauge.clear();
    runLine(Materials, 0);
    EXPECT_EQ(ctx.memo, (std::vector<std::string>{
                            "資料建置中....", "Reset....", "分類彙總中....", "Reset中....", "銷售資料彙集中...",
                            "銷售資料彙集中...1", "銷售資料彙集中...2", "門市資料彙集中...", "門市資料彙集中...1",
                            "門市資料彙集中...2", "門市資料彙集中...3", "門市資料彙集中...4", "門市資料彙集中...5",
                            "銷售資料彙集完成..."}));
    EXPECT_EQ(ctx.gauge, (std::vector<int>{0, 1}));
    EXPECT_EQ(settings.StoreViewName.size(), 19u);
    EXPECT_EQ(settings.StoreViewName.substr(0, 5), "VIEW_");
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
        EXPECT_EQ(aggregation::costResetGate(*session), c.runs) << "'" << c.costYN << "' " << c.kind;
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

// Two runs within the same second share their names: the second one's start cleanup drops the
// first one's tables, which are then created and filled anew.
TEST_F(RunFixture, TwoRunsInTheSameSecond) {
    db.exec(kClosedDayInRange);
    bool sameSecond = false;
    for (int attempt = 0; attempt < 10 && !sameSecond; ++attempt) {
        runLine(Supermarket, 2);
        const std::string first = settings.DetailTableName;
        runLine(Supermarket, 2);
        sameSecond = settings.DetailTableName == first;
    }
    ASSERT_TRUE(sameSecond);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + settings.DetailTableName), "6");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + settings.SummaryTableName), "6");
    EXPECT_EQ(detail("P1", "M1", "SAL_AMT")["SAL_AMT"], "205");
}

// A statement that fails ends the run and leaves what it created; the cleanup at close drops it.
TEST_F(RunFixture, FailingStatementLeavesScratchObjectsForTheCleanup) {
    db.exec("ALTER TABLE POS_SUB DROP TAX_KIND");
    EXPECT_THROW(runLine(Materials, 1), sql::Error);
    ASSERT_TRUE(exists(settings.StoreViewName));
    ASSERT_TRUE(exists(settings.DetailTableName));
    ASSERT_TRUE(exists(settings.SummaryTableName));
    EXPECT_EQ(ctx.memo.back(), "門市資料彙集中...5");
    dialog::SpeedButtonTMPClick(*session);
    EXPECT_FALSE(exists(settings.StoreViewName));
    EXPECT_FALSE(exists(settings.DetailTableName));
    EXPECT_FALSE(exists(settings.SummaryTableName));
}

// ---- the merged form against one correlated update per figure ----------------------------

namespace {

struct Figure {
    const char* column;
    const char* source;
    const char* expr;
    const char* dateColumn;
    const char* extra;  // "" or a condition
    int sign;           // +1, -1; 0: the materials SAL_AMT statement
};

// The figures of each line, one correlated-sum update each, in their order.
const Figure kStoreFigures[] = {
    {"SAL_QTY", "POS_SUB", "SAL_QTY", "SAL_DATE", "", 1},
    {"AMT_TAX", "POS_SUB", "AMT-DIS_SHARE-TTT_SHARE", "SAL_DATE", "TAX_KIND = '應稅'", 1},
    {"AMT_FREE", "POS_SUB", "AMT-DIS_SHARE-TTT_SHARE", "SAL_DATE", "TAX_KIND = '免稅'", 1},
    {"AMT_FREE", "POS_SUB", "AMT-DIS_SHARE-TTT_SHARE", "SAL_DATE", "TAX_KIND = '會員免稅'", 1},
    {"SAL_AMT", "POS_SUB", "AMT-DIS_SHARE-TTT_SHARE", "SAL_DATE", "", 1},
    {"SAL_COST", "POS_SUB", "COSTCOL*SAL_QTY", "SAL_DATE", "", 1},
    {"FREE_TAX", "POS_SUB", "FREE_TAX*SAL_QTY", "SAL_DATE", "TAX_KIND = '應稅'", 1},
};
const Figure kMaterialFigures[] = {
    {"REC_SAL", "SAL_SUB", "AMT", "BILL_DATE", "", 1},
    {"REC_SALBK", "SALBK_SUB", "AMT", "BILL_DATE", "", -1},
    {"SAL_COST", "SAL_SUB", "COSTCOL*(QTY+COALESCE(GIVE_QTY,0))", "BILL_DATE", "", 1},
    {"SAL_COST", "SALBK_SUB", "COSTCOL*(QTY+COALESCE(GIVE_QTY,0))", "BILL_DATE", "", -1},
    {"SAL_QTY", "SAL_SUB", "QTY+COALESCE(GIVE_QTY,0)", "BILL_DATE", "", 1},
    {"SAL_QTY", "SALBK_SUB", "QTY+COALESCE(GIVE_QTY,0)", "BILL_DATE", "", -1},
    {"SAL_QTY", "VIEWNAME", "SAL_QTY", "SAL_DATE", "", 1},
    {"CASH_AMT", "VIEWNAME", "AMT-DIS_SHARE-TTT_SHARE", "SAL_DATE", "MAN_SALE = 'N'", 1},
    {"Man_AMT", "VIEWNAME", "AMT-DIS_SHARE-TTT_SHARE", "SAL_DATE", "MAN_SALE = 'Y'", 1},
    {"REC_AMT", nullptr, nullptr, nullptr, nullptr, 1},
    {"AMT_TAX", "POS_SUB", "AMT-DIS_SHARE-TTT_SHARE", "SAL_DATE", "TAX_KIND = '應稅'", 1},
    {"AMT_FREE", "POS_SUB", "AMT-DIS_SHARE-TTT_SHARE", "SAL_DATE", "TAX_KIND = '免稅'", 1},
    {"AMT_FREE", "POS_SUB", "AMT-DIS_SHARE-TTT_SHARE", "SAL_DATE", "TAX_KIND = '會員免稅'", 1},
    {"SAL_AMT", "POS_SUB", "AMT-DIS_SHARE-TTT_SHARE", "SAL_DATE", "", 0},
    {"SAL_COST", "POS_SUB", "COSTCOL*SAL_QTY", "SAL_DATE", "", 1},
};

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t p; (p = text.find(what)) != std::string::npos;) text.replace(p, what.size(), with);
    return text;
}

}  // namespace

// The same detail table built the slow way, statement by statement, must read the same as the
// run's, for both lines, with and without the warehouse filter and the estimate; fractions whose
// double sums depend on the order of the additions are among the lines, and so are ids with
// trailing blanks (the correlated sums count them with the plain id, so the grouped read must not
// split them into two groups meeting one detail row), a null id, a null warehouse and a null
// MAN_SALE.
TEST_F(RunFixture, MergedFiguresEqualOneCorrelatedUpdatePerFigure) {
    db.script(R"(
INSERT INTO POS_SUB VALUES ('2020-10-15','R12','A','P4','S1','免稅',0.1,0.1,0,0,0,0.1,0.1);
INSERT INTO POS_SUB VALUES ('2020-10-15','R12','A','P4','S2','會員免稅',0.2,0.2,0,0,0,0.7,0.7);
INSERT INTO SAL_SUB VALUES ('B5','A','P1','S1','2020-10-15',0.3,0.1,0.2,0.3,0.3);
INSERT INTO SALBK_SUB VALUES ('K3','A','P1','S2','2020-10-15',0.7,0.3,NULL,0.1,0.1);
INSERT INTO POS_SUB VALUES ('2020-10-16','R13','A','P1 ','S1','應稅',1,7,0,0,1,2,2);
INSERT INTO POS_SUB VALUES ('2020-10-16','R13','A',NULL,'S1','應稅',1,9,0,0,0,2,2);
INSERT INTO POS_SUB VALUES ('2020-10-16','R13','A','P2',NULL,'免稅',1,11,0,0,0,2,2);
INSERT INTO POS_MASTER VALUES ('2020-10-16','R13','S1',NULL,0,0,'N',0,0);
INSERT INTO SAL_SUB VALUES ('B6','A','P2 ','S2','2020-10-16',5,1,1,2,2);
INSERT INTO SALBK_SUB VALUES ('K4','A','P1  ','S1','2020-10-16',3,1,NULL,2,2))");
    struct Case { int line; const char* from; const char* to; bool closedDay; } cases[] = {
        {Supermarket, "", "", true},  {Supermarket, "S1,a", "S2,b", false},
        {Materials, "", "", false},   {Materials, "S1,a", "S2,b", true}};
    for (const auto& c : cases) {
        db.exec("DELETE FROM X_DAYPOS_MASTER");
        if (c.closedDay) db.exec(kClosedDayInRange);
        ctx.fromStock = c.from;
        ctx.toStock = c.to;
        runLine(c.line, 2);
        const std::string runTable = settings.DetailTableName;
        run::RunValues v{"2020/10/01", "2020/10/31", run::stockIdOf(c.from), run::stockIdOf(c.to), c.line};

        settings.DetailTableName = "REF_" + std::to_string(c.line) + (c.closedDay ? "C" : "O");
        std::string create;
        for (const auto& l : aggregation::createTableLines(settings.DetailTableName, c.line, -1)) create += l + "\n";
        db.exec(create);
        aggregation::insertSkeleton(*session);
        aggregation::zeroFigures(*session, c.line);
        const std::string filter = v.warehouseFilter() ? " AND STOCK_ID BETWEEN ? AND ?" : "";
        const auto& figures = c.line == Supermarket ? std::vector<Figure>(std::begin(kStoreFigures), std::end(kStoreFigures))
                                                    : std::vector<Figure>(std::begin(kMaterialFigures), std::end(kMaterialFigures));
        for (const auto& f : figures) {
            const std::string& d = settings.DetailTableName;
            std::string text;
            if (!f.source) {
                text = "UPDATE " + d + " SET REC_AMT = Man_AMT + REC_SAL + REC_SALBK";
            } else {
                const std::string sum =
                    "COALESCE((SELECT SUM(" + replaced(f.expr, "COSTCOL", settings.CostColumn) + ") FROM " +
                    replaced(f.source, "VIEWNAME", settings.StoreViewName) + " L WHERE L.PD_ITEMID = " + d +
                    ".PD_ITEMID AND L." + f.dateColumn + " BETWEEN '2020/10/01' AND '2020/10/31'" + filter +
                    (*f.extra ? std::string(" AND ") + f.extra : "") + "),0)";
                const std::string col = f.column;
                text = "UPDATE " + d + " SET " + col + " = " +
                       (f.sign == 0 ? "SAL_AMT + REC_SAL + REC_SALBK + " + sum
                                    : col + (f.sign > 0 ? " + " : " - ") + sum);
            }
            query->close();
            query->clear();
            query->add(text);
            if (f.source && v.warehouseFilter()) {
                query->setParam(0, sql::Value(v.fromStockId));
                query->setParam(1, sql::Value(v.toStockId));
            }
            query->execute();
        }
        aggregation::closingDayCheck(*session, v);

        const std::string all = c.line == Supermarket ? kStoreColumns : kMaterialColumns;
        const std::string order = "TOP_ITEMID,MID_ITEMID,PD_ITEMID";
        // Compared as the doubles they are, not as their texts.
        auto valuesOf = [&](const std::string& table) {
            sql::Query read(db.conn());
            read.setText("SELECT " + order + "," + all + " FROM " + table + " ORDER BY 1,2,3");
            read.open();
            return read.rows();
        };
        EXPECT_EQ(valuesOf(runTable), valuesOf(settings.DetailTableName))
            << "line " << c.line << " filter '" << c.from << "' closed " << c.closedDay;
    }
}
