#include "aggregation/Aggregation.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "run/Scratch.h"

namespace aggregation {

namespace {

// ---- statements -----------------------------------------------------------------------

// SQLQuery1, closed and cleared, given the lines.
sql::Query& statement(run::Session& s, const std::vector<std::string>& lines) {
    sql::Query& q = s.SQLQuery1;
    q.close();
    q.clear();
    for (const auto& l : lines) q.add(l);
    return q;
}

void execute(run::Session& s, const std::vector<std::string>& lines) { statement(s, lines).execute(); }

// The warehouse filter of a read of sales lines: the ids go in as bound parameters.
std::string warehouseCondition(const run::RunValues& v, const std::string& column = "STOCK_ID") {
    return v.warehouseFilter() ? " AND " + column + " BETWEEN ? AND ?" : std::string();
}

void bindWarehouse(sql::Query& q, const run::RunValues& v) {
    if (!v.warehouseFilter()) return;
    q.setParam(0, sql::Value(v.fromStockId));
    q.setParam(1, sql::Value(v.toStockId));
}

void executeFiltered(run::Session& s, const run::RunValues& v, const std::vector<std::string>& lines) {
    sql::Query& q = statement(s, lines);
    bindWarehouse(q, v);
    q.execute();
}

// A typed date literal of a run date ("yyyy/mm/dd", re-formatted by the run itself): the server
// converts it once when it prepares the statement instead of once per row of a scan.
std::string dateLiteral(const std::string& date) {
    std::string iso = date;
    for (char& c : iso)
        if (c == '/') c = '-';
    return "DATE '" + iso + "'";
}

std::string dateRange(const std::string& column, const run::RunValues& v) {
    return column + " BETWEEN " + dateLiteral(v.fromDate) + " AND " + dateLiteral(v.toDate);
}

// The cost column of the sales lines is composed into statement text: only the two names the
// settings can hold are accepted.
const std::string& costColumn(const run::Session& s) {
    const std::string& c = s.settings.CostColumn;
    if (c != "AVG_COST" && c != "STD_COST")
        throw std::runtime_error("Unknown cost column \"" + c + "\" in the run settings");
    return c;
}

const std::string kNet = "AMT-DIS_SHARE-TTT_SHARE";
const std::string kTaxable = "'應稅'", kTaxFree = "'免稅'", kMemberTaxFree = "'會員免稅'";

std::string sumWhen(const std::string& condition, const std::string& expr, const std::string& alias) {
    return "SUM(CASE WHEN " + condition + " THEN " + expr + " END) AS " + alias;
}

// Merges one grouped read of a source into every detail row of the same minor category.
// Grouping by an expression keeps the optimizer from walking the (PD_ITEMID, date) index.
std::vector<std::string> mergeLines(const std::string& detail, const std::vector<std::string>& sums,
                                    const std::string& from, const std::string& where,
                                    const std::vector<std::string>& sets) {
    std::vector<std::string> lines;
    lines.push_back("MERGE INTO " + detail + " D");
    lines.push_back(" USING (SELECT PD_ITEMID || '' AS ITEMID");
    for (const auto& sum : sums) lines.push_back("   , " + sum);
    lines.push_back("   FROM " + from);
    lines.push_back("   WHERE " + where);
    lines.push_back("   GROUP BY PD_ITEMID || '') S");
    lines.push_back(" ON D.PD_ITEMID = S.ITEMID");
    std::string set = " WHEN MATCHED THEN UPDATE SET ";
    for (size_t i = 0; i < sets.size(); ++i) set += (i ? ", " : "") + sets[i];
    lines.push_back(set);
    return lines;
}

// column := column + sum (or - sum), a null sum adding 0.
std::string add(const std::string& column, const std::string& alias) {
    return column + " = D." + column + " + COALESCE(S." + alias + ",0)";
}
std::string subtract(const std::string& column, const std::string& alias) {
    return column + " = D." + column + " - COALESCE(S." + alias + ",0)";
}

// ---- layouts --------------------------------------------------------------------------

struct LayoutColumn {
    const char* name;
    const char* type;
    int idLevel;       // category id columns: the lowest level whose summary holds it; -1 otherwise
    bool supermarket, materials;
    bool detail, summary;
};

const LayoutColumn kColumns[] = {
    {"TOP_ITEMID", "VARCHAR(10)", 0, true, true, true, true},
    {"TOP_ITEMNAME", "VARCHAR(50)", 0, true, true, true, true},
    {"MID_ITEMID", "VARCHAR(10)", 1, true, true, true, true},
    {"MID_ITEMNAME", "VARCHAR(50)", 1, true, true, true, true},
    {"PD_ITEMID", "VARCHAR(10)", 2, true, true, true, true},
    {"PD_ITEMNAME", "VARCHAR(50)", 2, true, true, true, true},
    {"SAL_QTY", "DOUBLE PRECISION", -1, true, true, true, true},
    {"AMT_TAX", "DOUBLE PRECISION", -1, true, true, true, true},
    {"AMT_FREE", "DOUBLE PRECISION", -1, true, true, true, true},
    {"SAL_AMT", "DOUBLE PRECISION", -1, true, true, true, true},
    {"SAL_COST", "DOUBLE PRECISION", -1, true, true, true, true},
    {"FREE_TAX", "DOUBLE PRECISION", -1, true, false, true, false},
    {"PROFIT_AMT", "DOUBLE PRECISION", -1, true, true, false, true},
    {"T_PERS", "DOUBLE PRECISION", -1, true, true, true, true},
    {"PROFIT", "DOUBLE PRECISION", -1, true, true, true, true},
    {"CASH_AMT", "DOUBLE PRECISION", -1, false, true, true, true},
    {"REC_AMT", "DOUBLE PRECISION", -1, false, true, true, true},
    {"REC_SAL", "DOUBLE PRECISION", -1, false, true, true, true},
    {"REC_SALBK", "DOUBLE PRECISION", -1, false, true, true, true},
    {"Man_AMT", "DOUBLE PRECISION", -1, false, true, true, true},
};

// The category columns of a level: "TOP_ITEMID,TOP_ITEMNAME[,MID_...][,PD_...]".
std::string categoryColumns(int level) {
    std::string cols = "TOP_ITEMID,TOP_ITEMNAME";
    if (level >= 1) cols += ",MID_ITEMID,MID_ITEMNAME";
    if (level >= 2) cols += ",PD_ITEMID,PD_ITEMNAME";
    return cols;
}

bool validLevel(int level) { return level >= 0 && level <= 2; }

// ---- the store lines (supermarket line, and the POS_SUB part of the materials line) --------

void mergeStoreLines(run::Session& s, const run::RunValues& v) {
    const std::string cost = costColumn(s);
    auto lines = mergeLines(
        s.settings.DetailTableName,
        {"SUM(SAL_QTY) AS S1", sumWhen("TAX_KIND = " + kTaxable, kNet, "S2"),
         sumWhen("TAX_KIND = " + kTaxFree, kNet, "S3"), sumWhen("TAX_KIND = " + kMemberTaxFree, kNet, "S4"),
         "SUM(" + kNet + ") AS S5", "SUM(" + cost + "*SAL_QTY) AS S6",
         sumWhen("TAX_KIND = " + kTaxable, "FREE_TAX*SAL_QTY", "S7")},
        "POS_SUB", dateRange("SAL_DATE", v) + warehouseCondition(v),
        {add("SAL_QTY", "S1"), add("AMT_TAX", "S2"),
         // the two tax-free kinds are added one after the other, as two statements would
         "AMT_FREE = D.AMT_FREE + COALESCE(S.S3,0) + COALESCE(S.S4,0)", add("SAL_AMT", "S5"),
         add("SAL_COST", "S6"), add("FREE_TAX", "S7")});
    executeFiltered(s, v, lines);
}

// The materials line's store part: the tax kinds, the amount and the cost of POS_SUB.
void mergeStoreLinesMaterials(run::Session& s, const run::RunValues& v) {
    const std::string cost = costColumn(s);
    auto lines = mergeLines(
        s.settings.DetailTableName,
        {sumWhen("TAX_KIND = " + kTaxable, kNet, "S10"), sumWhen("TAX_KIND = " + kTaxFree, kNet, "S11"),
         sumWhen("TAX_KIND = " + kMemberTaxFree, kNet, "S12"), "SUM(" + kNet + ") AS S13",
         "SUM(" + cost + "*SAL_QTY) AS S14"},
        "POS_SUB", dateRange("SAL_DATE", v) + warehouseCondition(v),
        {add("AMT_TAX", "S10"), "AMT_FREE = D.AMT_FREE + COALESCE(S.S11,0) + COALESCE(S.S12,0)",
         add("SAL_AMT", "S13"), add("SAL_COST", "S14")});
    executeFiltered(s, v, lines);
}

// Wholesale bills (sign +1) or wholesale returns (sign -1). A line without a given quantity
// counts as given nothing, in the quantity and in the cost alike.
void mergeWholesale(run::Session& s, const run::RunValues& v, const std::string& table,
                    const std::string& amountColumn, bool negated) {
    const std::string cost = costColumn(s);
    const std::string qty = "(QTY+COALESCE(GIVE_QTY,0))";
    auto op = negated ? subtract : add;
    auto lines = mergeLines(s.settings.DetailTableName,
                            {"SUM(AMT) AS SA", "SUM(" + cost + "*" + qty + ") AS SC", "SUM(" + qty + ") AS SQ"},
                            table, dateRange("BILL_DATE", v) + warehouseCondition(v),
                            {op(amountColumn, "SA"), op("SAL_COST", "SC"), op("SAL_QTY", "SQ")});
    executeFiltered(s, v, lines);
}

void createStoreView(run::Session& s, const run::RunValues& v) {
    const std::string& view = s.settings.StoreViewName;
    execute(s, {"CREATE VIEW " + view +
                    " (SAL_DATE,SAL_NO,MAN_SALE,C_AMT,C_POINT,CR_FLAG,AMT,SAL_QTY,DIS_SHARE,TTT_SHARE,PD_ITEMID,STOCK_ID)",
                " AS SELECT A.SAL_DATE,A.SAL_NO,A.MAN_SALE,A.C_AMT,A.C_POINT,A.CR_FLAG,"
                "B.AMT,B.SAL_QTY,B.DIS_SHARE,B.TTT_SHARE,B.PD_ITEMID,B.STOCK_ID",
                " FROM POS_MASTER A INNER JOIN POS_SUB B ON A.SAL_DATE = B.SAL_DATE AND A.SAL_NO = B.SAL_NO",
                " WHERE " + dateRange("A.SAL_DATE", v)});
}

void mergeStoreView(run::Session& s, const run::RunValues& v) {
    auto lines = mergeLines(s.settings.DetailTableName,
                            {"SUM(SAL_QTY) AS S7", sumWhen("MAN_SALE = 'N'", kNet, "S8"),
                             sumWhen("MAN_SALE = 'Y'", kNet, "S9")},
                            s.settings.StoreViewName, dateRange("SAL_DATE", v) + warehouseCondition(v),
                            {add("SAL_QTY", "S7"), add("CASH_AMT", "S8"), add("Man_AMT", "S9")});
    executeFiltered(s, v, lines);
}

// The index that lets each merge find the detail rows of a category; dropped with the table.
void indexDetailTable(run::Session& s) {
    const std::string& detail = s.settings.DetailTableName;
    execute(s, {"CREATE INDEX IX_" + detail + " ON " + detail + " (PD_ITEMID)"});
}

// The share of each category is written back row by row, each row found by its old values:
// an index on the category id of the level keeps that from scanning the table per row.
void indexSummaryTable(run::Session& s, int level) {
    static const char* const idColumn[] = {"TOP_ITEMID", "MID_ITEMID", "PD_ITEMID"};
    const std::string& summary = s.settings.SummaryTableName;
    execute(s, {"CREATE INDEX IX_" + summary + " ON " + summary + " (" + idColumn[level] + ")"});
}

}  // namespace

// ---- layouts and skeleton ---------------------------------------------------------------

std::vector<std::string> createTableLines(const std::string& name, int line, int level) {
    const bool detail = level < 0;
    std::vector<std::string> lines{"CREATE TABLE " + name + "( "};
    for (const auto& c : kColumns) {
        if (line == Supermarket ? !c.supermarket : !c.materials) continue;
        if (detail ? !c.detail : !c.summary) continue;
        if (!detail && c.idLevel > level) continue;
        lines.push_back(std::string(" ") + c.name + " " + c.type + ",");
    }
    lines.push_back(" DEF_PROFITPERS DOUBLE PRECISION)");
    return lines;
}

bool createScratchTables(run::Session& s, int line) {
    bool createdDetail = false;
    if (run::RelationMissing(s, s.settings.DetailTableName)) {
        execute(s, createTableLines(s.settings.DetailTableName, line, -1));
        createdDetail = true;
    }
    const int level = s.ctx.categoryLevel();
    if (validLevel(level) && run::RelationMissing(s, s.settings.SummaryTableName)) {
        execute(s, createTableLines(s.settings.SummaryTableName, line, level));
        indexSummaryTable(s, level);
    }
    return createdDetail;
}

void insertSkeleton(run::Session& s) {
    execute(s, {"INSERT INTO " + s.settings.DetailTableName +
                    "(TOP_ITEMID,TOP_ITEMNAME,MID_ITEMID,MID_ITEMNAME,PD_ITEMID,PD_ITEMNAME,DEF_PROFITPERS) ",
                " SELECT A.TOP_ITEMID,A.TOP_ITEMNAME,B.PD_GRPID,B.PD_GRPNAME,C.PD_ITEMID,C.PD_ITEMNAME,"
                "CASE WHEN C.DEF_PROFIT IS NOT NULL THEN C.DEF_PROFIT ELSE 0 END ",
                " FROM PROD_TOPITEM A INNER JOIN PROD_HIITEM B ON A.TOP_ITEMID = B.TOP_ITEMID",
                "                     INNER JOIN PROD_ITEM C ON C.PD_GRPID = B.PD_GRPID "});
}

void zeroFigures(run::Session& s, int line) {
    const std::string& detail = s.settings.DetailTableName;
    if (line == Supermarket)
        execute(s, {"UPDATE " + detail + " SET SAL_QTY = 0,AMT_TAX=0, AMT_FREE = 0,SAL_AMT = 0, SAL_COST = 0, FREE_TAX = 0 "});
    else
        execute(s, {"UPDATE " + detail + " SET SAL_QTY = 0,AMT_TAX=0, AMT_FREE = 0,SAL_AMT = 0, SAL_COST = 0,",
                    "                          CASH_AMT = 0, REC_AMT = 0,Man_AMT=0,REC_SAL=0,REC_SALBK=0 "});
}

// ---- the two lines ----------------------------------------------------------------------

void aggregateStore(run::Session& s, const run::RunValues& v) {
    s.ctx.appendMemo("銷售資料彙集中...");
    s.ctx.appendMemo("門市資料彙集中...");
    mergeStoreLines(s, v);
    closingDayCheck(s, v);
    s.ctx.appendMemo("銷售資料彙集完成...");
}

void aggregateMaterials(run::Session& s, const run::RunValues& v) {
    const std::string& detail = s.settings.DetailTableName;
    s.ctx.appendMemo("銷售資料彙集中...");
    mergeWholesale(s, v, "SAL_SUB", "REC_SAL", false);
    s.ctx.appendMemo("銷售資料彙集中...1");
    mergeWholesale(s, v, "SALBK_SUB", "REC_SALBK", true);
    s.ctx.appendMemo("銷售資料彙集中...2");
    // The wholesale part of the sales amount, for every row: the store part is added below.
    execute(s, {"UPDATE " + detail + " SET SAL_AMT = SAL_AMT + REC_SAL + REC_SALBK"});

    s.ctx.appendMemo("門市資料彙集中...");
    createStoreView(s, v);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    s.ctx.appendMemo("門市資料彙集中...1");
    mergeStoreView(s, v);
    s.ctx.appendMemo("門市資料彙集中...2");
    s.ctx.appendMemo("門市資料彙集中...3");
    s.ctx.appendMemo("門市資料彙集中...4");
    execute(s, {"UPDATE " + detail + " SET REC_AMT = Man_AMT + REC_SAL + REC_SALBK"});
    s.ctx.appendMemo("門市資料彙集中...5");
    mergeStoreLinesMaterials(s, v);

    closingDayCheck(s, v);
    s.ctx.appendMemo("銷售資料彙集完成...");
}

void closingDayCheck(run::Session& s, const run::RunValues& v) {
    sql::Query& q = statement(s, {"SELECT * FROM X_DAYPOS_MASTER ",
                                  " WHERE  SAL_DATE BETWEEN '" + v.fromDate + "'" + " and " + "'" + v.toDate + "'"});
    q.open();
    const bool anyClosedDay = !q.text(0).empty();
    q.close();
    if (anyClosedDay) return;
    execute(s, {"UPDATE " + s.settings.DetailTableName + " SET SAL_COST = SAL_AMT*(1-DEF_PROFITPERS/100) ",
                " WHERE DEF_PROFITPERS <> 0  AND DEF_PROFITPERS <> 100"});
}

void condense(run::Session& s, int line, int level) {
    if (!validLevel(level)) return;
    const std::string cats = categoryColumns(level);
    const std::string profit = "CASE WHEN SUM(SAL_AMT) <> 0 THEN 100*SUM(SAL_AMT-SAL_COST)/SUM(SAL_AMT) ELSE 0 END";
    if (line == Supermarket) {
        execute(s, {"INSERT INTO " + s.settings.SummaryTableName + "(" + cats +
                        ",SAL_QTY,AMT_TAX,AMT_FREE,SAL_AMT,SAL_COST,PROFIT_AMT,PROFIT) ",
                    " SELECT " + cats +
                        ",SUM(SAL_QTY),SUM(AMT_TAX-FREE_TAX),SUM(AMT_FREE+FREE_TAX),SUM(SAL_AMT),SUM(SAL_COST),"
                        "SUM(SAL_AMT-SAL_COST),",
                    " " + profit + " ", " FROM " + s.settings.DetailTableName, " GROUP BY " + cats});
    } else {
        execute(s, {"INSERT INTO " + s.settings.SummaryTableName + "(" + cats +
                        ",SAL_QTY,AMT_TAX,AMT_FREE,SAL_AMT,SAL_COST,PROFIT_AMT,PROFIT,",
                    "                            CASH_AMT,REC_AMT,Man_AMT,REC_SAL,REC_SALBK) ",
                    " SELECT " + cats +
                        ",SUM(SAL_QTY),SUM(AMT_TAX),SUM(AMT_FREE),SUM(SAL_AMT),SUM(SAL_COST),SUM(SAL_AMT-SAL_COST)," +
                        profit + ",",
                    " SUM(CASH_AMT),SUM(REC_AMT),SUM(Man_AMT),SUM(REC_SAL),SUM(REC_SALBK) ",
                    " FROM " + s.settings.DetailTableName, " GROUP BY " + cats});
    }
}

void buildAndAggregate(run::Session& s, const run::RunValues& v) {
    const int line = v.line;
    const bool createdDetail = createScratchTables(s, line);  // step 10
    s.ctx.appendMemo("分類彙總中....");                          // step 11
    insertSkeleton(s);
    if (createdDetail) indexDetailTable(s);
    s.ctx.appendMemo("Reset中....");                            // step 12
    zeroFigures(s, line);
    if (line == Supermarket)                                     // step 13
        aggregateStore(s, v);
    else
        aggregateMaterials(s, v);
    condense(s, line, s.ctx.categoryLevel());
}

}  // namespace aggregation
