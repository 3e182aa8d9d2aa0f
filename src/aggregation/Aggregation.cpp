#include "aggregation/Aggregation.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "run/Scratch.h"

namespace aggregation {

using run::Supermarket;

namespace {

// ---- statements -----------------------------------------------------------------------

// The date range of a read of sales lines in the date column's own form, then the warehouse
// filter when it applies: the days and the ids go in as bound parameters, in the order of their
// markers.
run::Condition rangeCondition(const run::DayColumns& days, const run::DayColumn& dateColumn,
                              const run::ReportRequest& r) {
    const run::Condition inRange = days.within(dateColumn, r.FromDate, r.ToDate);
    if (!r.warehouseFilter()) return inRange;
    return inRange + run::Condition{" AND STOCK_ID BETWEEN ? AND ?", {r.FromStockId(), r.ToStockId()}};
}

const std::string& costColumn(const run::Session& s) { return run::checkedCostColumn(s.settings.CostColumn); }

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

void mergeStoreLines(run::Session& s, const run::ReportRequest& r, const std::string& detail) {
    const std::string cost = costColumn(s);
    const run::Condition range = rangeCondition(s.days, {"POS_SUB", "SAL_DATE"}, r);
    auto lines = mergeLines(
        detail,
        {"SUM(SAL_QTY) AS S1", sumWhen("TAX_KIND = " + kTaxable, kNet, "S2"),
         sumWhen("TAX_KIND = " + kTaxFree, kNet, "S3"), sumWhen("TAX_KIND = " + kMemberTaxFree, kNet, "S4"),
         "SUM(" + kNet + ") AS S5", "SUM(" + cost + "*SAL_QTY) AS S6",
         sumWhen("TAX_KIND = " + kTaxable, "FREE_TAX*SAL_QTY", "S7")},
        "POS_SUB", range.text,
        {add("SAL_QTY", "S1"), add("AMT_TAX", "S2"),
         // the two tax-free kinds are added one after the other, as two statements would
         "AMT_FREE = D.AMT_FREE + COALESCE(S.S3,0) + COALESCE(S.S4,0)", add("SAL_AMT", "S5"),
         add("SAL_COST", "S6"), add("FREE_TAX", "S7")});
    sql::execute(s.conn, lines, range.params);
}

// The materials line's store part: the tax kinds, the amount and the cost of POS_SUB.
void mergeStoreLinesMaterials(run::Session& s, const run::ReportRequest& r, const std::string& detail) {
    const std::string cost = costColumn(s);
    const run::Condition range = rangeCondition(s.days, {"POS_SUB", "SAL_DATE"}, r);
    auto lines = mergeLines(
        detail,
        {sumWhen("TAX_KIND = " + kTaxable, kNet, "S10"), sumWhen("TAX_KIND = " + kTaxFree, kNet, "S11"),
         sumWhen("TAX_KIND = " + kMemberTaxFree, kNet, "S12"), "SUM(" + kNet + ") AS S13",
         "SUM(" + cost + "*SAL_QTY) AS S14"},
        "POS_SUB", range.text,
        {add("AMT_TAX", "S10"), "AMT_FREE = D.AMT_FREE + COALESCE(S.S11,0) + COALESCE(S.S12,0)",
         add("SAL_AMT", "S13"), add("SAL_COST", "S14")});
    sql::execute(s.conn, lines, range.params);
}

// Wholesale bills (sign +1) or wholesale returns (sign -1). A line without a given quantity
// counts as given nothing, in the quantity and in the cost alike.
void mergeWholesale(run::Session& s, const run::ReportRequest& r, const std::string& detail, const std::string& table,
                    const std::string& amountColumn, bool negated) {
    const std::string cost = costColumn(s);
    const std::string qty = "(QTY+COALESCE(GIVE_QTY,0))";
    auto op = negated ? subtract : add;
    const run::Condition range = rangeCondition(s.days, {table, "BILL_DATE"}, r);
    auto lines = mergeLines(detail,
                            {"SUM(AMT) AS SA", "SUM(" + cost + "*" + qty + ") AS SC", "SUM(" + qty + ") AS SQ"},
                            table, range.text, {op(amountColumn, "SA"), op("SAL_COST", "SC"), op("SAL_QTY", "SQ")});
    sql::execute(s.conn, lines, range.params);
}

// A view takes no parameters: its date range is composed as literals of the run's own days, in
// the form of the receipts' date column. A receipt and a line meet on the same day, compared in
// one form (DayColumns::together) where their columns differ or hold times of day.
void createStoreView(run::Session& s, const run::ReportRequest& r, const std::string& view) {
    const run::DayColumn receiptDay{"POS_MASTER", "SAL_DATE", "A.SAL_DATE"}, lineDay{"POS_SUB", "SAL_DATE", "B.SAL_DATE"};
    const auto sameDay = s.days.together({receiptDay, lineDay});
    run::createScratchRelation(
        s.conn, view,
        {"CREATE VIEW " + view +
             " (SAL_DATE,SAL_NO,MAN_SALE,C_AMT,C_POINT,CR_FLAG,AMT,SAL_QTY,DIS_SHARE,TTT_SHARE,PD_ITEMID,STOCK_ID)",
         " AS SELECT A.SAL_DATE,A.SAL_NO,A.MAN_SALE,A.C_AMT,A.C_POINT,A.CR_FLAG,"
         "B.AMT,B.SAL_QTY,B.DIS_SHARE,B.TTT_SHARE,B.PD_ITEMID,B.STOCK_ID",
         " FROM POS_MASTER A INNER JOIN POS_SUB B ON " + sameDay.exprs[0] + " = " + sameDay.exprs[1] +
             " AND A.SAL_NO = B.SAL_NO",
         " WHERE " + s.days.withinLiterally(receiptDay, r.FromDate, r.ToDate)},
        {"SAL_DATE", "SAL_NO", "MAN_SALE", "C_AMT", "C_POINT", "CR_FLAG", "AMT", "SAL_QTY", "DIS_SHARE", "TTT_SHARE",
         "PD_ITEMID", "STOCK_ID"},
        "drop view ");
}

// The view's SAL_DATE is the receipts' own.
void mergeStoreView(run::Session& s, const run::ReportRequest& r, const run::ScratchNames& names) {
    const run::Condition range = rangeCondition(s.days, {"POS_MASTER", "SAL_DATE"}, r);
    auto lines = mergeLines(names.detail,
                            {"SUM(SAL_QTY) AS S7", sumWhen("MAN_SALE = 'N'", kNet, "S8"),
                             sumWhen("MAN_SALE = 'Y'", kNet, "S9")},
                            names.view, range.text, {add("SAL_QTY", "S7"), add("CASH_AMT", "S8"), add("Man_AMT", "S9")});
    sql::execute(s.conn, lines, range.params);
}

// The index that lets each merge find the detail rows of a category; dropped with the table.
void indexDetailTable(sql::Connection& c, const std::string& detail) {
    run::scratchDdl(c, {"CREATE INDEX " + run::scratchIndexName(detail) + " ON " + detail + " (PD_ITEMID)"});
}

}  // namespace

// ---- layouts and skeleton ---------------------------------------------------------------

namespace {

// The columns of a layout in their order, DEF_PROFITPERS last; level -1 gives the detail table.
std::vector<const LayoutColumn*> layoutColumns(int line, int level) {
    const bool detail = level < 0;
    std::vector<const LayoutColumn*> columns;
    for (const auto& c : kColumns) {
        if (line == Supermarket ? !c.supermarket : !c.materials) continue;
        if (detail ? !c.detail : !c.summary) continue;
        if (!detail && c.idLevel > level) continue;
        columns.push_back(&c);
    }
    return columns;
}

std::vector<std::string> layoutColumnNames(int line, int level) {
    std::vector<std::string> names;
    for (const LayoutColumn* c : layoutColumns(line, level)) names.push_back(c->name);
    names.push_back("DEF_PROFITPERS");
    return names;
}

void createScratchTable(sql::Connection& c, const std::string& name, int line, int level) {
    run::createScratchRelation(c, name, createTableLines(name, line, level), layoutColumnNames(line, level),
                               "drop table ");
}

}  // namespace

std::vector<std::string> createTableLines(const std::string& name, int line, int level) {
    std::vector<std::string> lines{"CREATE TABLE " + name + "( "};
    for (const LayoutColumn* c : layoutColumns(line, level))
        lines.push_back(std::string(" ") + c->name + " " + c->type + ",");
    lines.push_back(" DEF_PROFITPERS DOUBLE PRECISION)");
    return lines;
}

bool createScratchTables(sql::Connection& c, const run::ScratchNames& names, int line, int level) {
    bool createdDetail = false;
    if (run::RelationMissing(c, names.detail)) {
        createScratchTable(c, names.detail, line, -1);
        createdDetail = true;
    }
    if (validLevel(level) && run::RelationMissing(c, names.summary))
        createScratchTable(c, names.summary, line, level);
    return createdDetail;
}

void insertSkeleton(sql::Connection& c, const std::string& detail) {
    sql::execute(c, {"INSERT INTO " + detail +
                         "(TOP_ITEMID,TOP_ITEMNAME,MID_ITEMID,MID_ITEMNAME,PD_ITEMID,PD_ITEMNAME,DEF_PROFITPERS) ",
                     " SELECT A.TOP_ITEMID,A.TOP_ITEMNAME,B.PD_GRPID,B.PD_GRPNAME,C.PD_ITEMID,C.PD_ITEMNAME,"
                     "CASE WHEN C.DEF_PROFIT IS NOT NULL THEN C.DEF_PROFIT ELSE 0 END ",
                     " FROM PROD_TOPITEM A INNER JOIN PROD_HIITEM B ON A.TOP_ITEMID = B.TOP_ITEMID",
                     "                     INNER JOIN PROD_ITEM C ON C.PD_GRPID = B.PD_GRPID "});
}

void zeroFigures(sql::Connection& c, const std::string& detail, int line) {
    if (line == Supermarket)
        sql::execute(c, {"UPDATE " + detail +
                         " SET SAL_QTY = 0,AMT_TAX=0, AMT_FREE = 0,SAL_AMT = 0, SAL_COST = 0, FREE_TAX = 0 "});
    else
        sql::execute(c, {"UPDATE " + detail + " SET SAL_QTY = 0,AMT_TAX=0, AMT_FREE = 0,SAL_AMT = 0, SAL_COST = 0,",
                         "                          CASH_AMT = 0, REC_AMT = 0,Man_AMT=0,REC_SAL=0,REC_SALBK=0 "});
}

// ---- the two lines ----------------------------------------------------------------------

void aggregateStore(run::Session& s, const run::ReportRequest& r, const run::ScratchNames& names) {
    s.ctx.appendMemo("銷售資料彙集中...");
    s.ctx.appendMemo("門市資料彙集中...");
    mergeStoreLines(s, r, names.detail);
    closingDayCheck(s.conn, s.days, r, names.detail);
    s.ctx.appendMemo("銷售資料彙集完成...");
}

void aggregateMaterials(run::Session& s, const run::ReportRequest& r, const run::ScratchNames& names) {
    const std::string& detail = names.detail;
    s.ctx.appendMemo("銷售資料彙集中...");
    mergeWholesale(s, r, detail, "SAL_SUB", "REC_SAL", false);
    s.ctx.appendMemo("銷售資料彙集中...1");
    mergeWholesale(s, r, detail, "SALBK_SUB", "REC_SALBK", true);
    s.ctx.appendMemo("銷售資料彙集中...2");
    // The wholesale part of the sales amount, for every row: the store part is added below.
    sql::execute(s.conn, {"UPDATE " + detail + " SET SAL_AMT = SAL_AMT + REC_SAL + REC_SALBK"});

    s.ctx.appendMemo("門市資料彙集中...");
    createStoreView(s, r, names.view);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    s.ctx.appendMemo("門市資料彙集中...1");
    mergeStoreView(s, r, names);
    s.ctx.appendMemo("門市資料彙集中...2");
    s.ctx.appendMemo("門市資料彙集中...3");
    s.ctx.appendMemo("門市資料彙集中...4");
    sql::execute(s.conn, {"UPDATE " + detail + " SET REC_AMT = Man_AMT + REC_SAL + REC_SALBK"});
    s.ctx.appendMemo("門市資料彙集中...5");
    mergeStoreLinesMaterials(s, r, detail);

    closingDayCheck(s.conn, s.days, r, detail);
    s.ctx.appendMemo("銷售資料彙集完成...");
}

// A closing row of a day of the range is enough: its presence, not the first of its columns
// (which might be a null amount), says the range holds a closed day.
void closingDayCheck(sql::Connection& c, const run::DayColumns& days, const run::ReportRequest& r,
                     const std::string& detail) {
    const run::Condition range = days.within({"X_DAYPOS_MASTER", "SAL_DATE"}, r.FromDate, r.ToDate);
    if (sql::open(c, {"SELECT FIRST 1 1 FROM X_DAYPOS_MASTER ", " WHERE  " + range.text}, range.params).rowCount() > 0)
        return;
    sql::execute(c, {"UPDATE " + detail + " SET SAL_COST = SAL_AMT*(1-DEF_PROFITPERS/100) ",
                     " WHERE DEF_PROFITPERS <> 0  AND DEF_PROFITPERS <> 100"});
}

void condense(sql::Connection& c, const run::ScratchNames& names, int line, int level) {
    if (!validLevel(level)) return;
    const std::string cats = categoryColumns(level);
    const std::string profit = "CASE WHEN SUM(SAL_AMT) <> 0 THEN 100*SUM(SAL_AMT-SAL_COST)/SUM(SAL_AMT) ELSE 0 END";
    if (line == Supermarket) {
        sql::execute(c, {"INSERT INTO " + names.summary + "(" + cats +
                             ",SAL_QTY,AMT_TAX,AMT_FREE,SAL_AMT,SAL_COST,PROFIT_AMT,PROFIT) ",
                         " SELECT " + cats +
                             ",SUM(SAL_QTY),SUM(AMT_TAX-FREE_TAX),SUM(AMT_FREE+FREE_TAX),SUM(SAL_AMT),SUM(SAL_COST),"
                             "SUM(SAL_AMT-SAL_COST),",
                         " " + profit + " ", " FROM " + names.detail, " GROUP BY " + cats});
    } else {
        sql::execute(c, {"INSERT INTO " + names.summary + "(" + cats +
                             ",SAL_QTY,AMT_TAX,AMT_FREE,SAL_AMT,SAL_COST,PROFIT_AMT,PROFIT,",
                         "                            CASH_AMT,REC_AMT,Man_AMT,REC_SAL,REC_SALBK) ",
                         " SELECT " + cats +
                             ",SUM(SAL_QTY),SUM(AMT_TAX),SUM(AMT_FREE),SUM(SAL_AMT),SUM(SAL_COST),SUM(SAL_AMT-SAL_COST)," +
                             profit + ",",
                         " SUM(CASH_AMT),SUM(REC_AMT),SUM(Man_AMT),SUM(REC_SAL),SUM(REC_SALBK) ",
                         " FROM " + names.detail, " GROUP BY " + cats});
    }
}

void aggregate(run::Session& s, const run::ReportRequest& r, const run::ScratchNames& names) {
    const bool createdDetail = createScratchTables(s.conn, names, r.BusinessLine, r.CategoryLevel);
    s.ctx.appendMemo("分類彙總中....");
    insertSkeleton(s.conn, names.detail);
    if (createdDetail) indexDetailTable(s.conn, names.detail);
    s.ctx.appendMemo("Reset中....");
    zeroFigures(s.conn, names.detail, r.BusinessLine);
    if (r.BusinessLine == Supermarket)
        aggregateStore(s, r, names);
    else
        aggregateMaterials(s, r, names);
    condense(s.conn, names, r.BusinessLine, r.CategoryLevel);
}

}  // namespace aggregation
