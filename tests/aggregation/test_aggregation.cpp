// Report runs on real embedded databases: the scratch tables and the figures of both business
// lines at every category level.
#include <gtest/gtest.h>

#include "aggregation/RunFixture.h"

using namespace runfixture;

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
        const run::ReportRequest v = ctx.request();

        const std::string d = "REF_" + std::to_string(c.line) + (c.closedDay ? "C" : "O");
        std::string create;
        for (const auto& l : aggregation::createTableLines(d, c.line, -1)) create += l + "\n";
        db.exec(create);
        aggregation::insertSkeleton(db.conn(), d);
        aggregation::zeroFigures(db.conn(), d, c.line);
        const std::string filter = v.warehouseFilter() ? " AND STOCK_ID BETWEEN ? AND ?" : "";
        const auto& figures = c.line == Supermarket ? std::vector<Figure>(std::begin(kStoreFigures), std::end(kStoreFigures))
                                                    : std::vector<Figure>(std::begin(kMaterialFigures), std::end(kMaterialFigures));
        for (const auto& f : figures) {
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
            std::vector<sql::Value> params;
            if (f.source && v.warehouseFilter()) params = {v.FromStockId(), v.ToStockId()};
            sql::execute(db.conn(), {text}, params);
        }
        aggregation::closingDayCheck(db.conn(), run::DayColumns{}, v, d);

        const std::string all = c.line == Supermarket ? kStoreColumns : kMaterialColumns;
        const std::string order = "TOP_ITEMID,MID_ITEMID,PD_ITEMID";
        // Compared as the doubles they are, not as their texts.
        auto valuesOf = [&](const std::string& table) {
            sql::Query read(db.conn());
            read.setText("SELECT " + order + "," + all + " FROM " + table + " ORDER BY 1,2,3");
            read.open();
            return read.rows();
        };
        EXPECT_EQ(valuesOf(runTable), valuesOf(d))
            << "line " << c.line << " filter '" << c.from << "' closed " << c.closedDay;
    }
}
