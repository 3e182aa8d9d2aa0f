#include "costing/CostStages.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "platform/text/NumText.h"

namespace costing {

namespace {

std::atomic<uint64_t> applyCalls{0};
std::atomic<int64_t> applyNanoseconds{0};

// The update of one sales table; the date column differs between store and wholesale lines.
std::string costUpdate(const std::string& table, const std::string& column,
                       const std::string& dateColumn) {
    return "UPDATE " + table + " SET " + column + " = :NEAR_COST WHERE PROD_ID = :PROD_ID AND " +
           dateColumn + " = :DAY";
}

void runUpdate(sql::Query& q, const sql::Value& value, const std::string& prodId, const sql::Date& day) {
    q.setParam(0, value);
    q.setParam(1, prodId);
    q.setParam(2, day);
    q.execute();
}

// Opens a read with every row fetched; the rows are a snapshot for the stage's writes.
void openRead(sql::Query& cds, const std::string& text) {
    cds.close();
    cds.clear();
    cds.add(text);
    cds.open();
}

std::string quoted(const std::string& day) { return "'" + day + "'"; }

// Stage 1: the cost before the earliest price change after the day.
//
// A price change recorded without its former cost (O_STD_COST null) says nothing about the
// cost of the day: the product's lines are not written by this stage (its memo line still
// shows), they keep the cost they had, and the later stages may still set it. Writing null would blank the lines' cost, and 0 would
// make the day's sales of the product look cost-free.
void stageBeforeNextChange(run::Session& s, sql::Query& cds, DayCostWriter& w, const std::string& day) {
    openRead(cds,
             "SELECT PROD_ID,(SELECT first 1 O_STD_COST FROM CHGPRICE_SUB WHERE PROD_ID = "
             "PRODUCT.PROD_ID AND CHGPRICE_DATE > " + quoted(day) +
             " ORDER BY  CHGPRICE_DATE) as OLD_COST FROM PRODUCT " +
             " WHERE PROD_ID IN (SELECT PROD_ID FROM CHGPRICE_SUB WHERE CHGPRICE_DATE > " +
             quoted(day) + ")");
    std::string rememberedId;
    for (const auto& row : cds.rows()) {
        std::string prodId = sql::toText(row[0]);
        if (prodId == rememberedId) continue;
        rememberedId = prodId;
        s.ctx.appendMemo("01___" + prodId);
        if (sql::isNull(row[1])) continue;
        w.ApplyDayCost("STD_COST", prodId, day, row[1]);
    }
}

// Stages 2 to 5: every row in order, its second column read as text and converted.
void applyRows(run::Session& s, sql::Query& cds, DayCostWriter& w, const std::string& day,
               const char* memoPrefix) {
    for (const auto& row : cds.rows()) {
        std::string prodId = sql::toText(row[0]);
        if (memoPrefix) s.ctx.appendMemo(memoPrefix + prodId);
        w.ApplyDayCost("STD_COST", prodId, day, stageValue(sql::toText(row[1])));
    }
}

// Stage 2: the cost set by the latest price change on or before the day.
void stageLatestChange(run::Session& s, sql::Query& cds, DayCostWriter& w, const std::string& day) {
    openRead(cds,
             "SELECT PROD_ID,(SELECT first 1 N_STD_COST FROM CHGPRICE_SUB WHERE PROD_ID = "
             "PRODUCT.PROD_ID  AND CHGPRICE_DATE <= " + quoted(day) +
             " ORDER BY CHGPRICE_DATE desc ) as STD_COST FROM PRODUCT " +
             " WHERE PROD_ID in (SELECT PROD_ID FROM CHGPRICE_SUB WHERE CHGPRICE_DATE <= " +
             quoted(day) + ") ");
    applyRows(s, cds, w, day, nullptr);
}

// Stage 3: the assembly cost; the last row of a product (latest date, then highest cost) wins.
void stageAssembly(run::Session& s, sql::Query& cds, DayCostWriter& w, const std::string& day) {
    openRead(cds,
             " SELECT PROD_ID,STD_COST,MAX(BILL_DATE) AS BILL_DATE FROM ASMPROD_TARSUB  WHERE "
             "BILL_DATE <= " + quoted(day) + " AND STD_COST > 0 " +
             " GROUP BY PROD_ID,STD_COST " + " ORDER BY 1,3,2 ");
    applyRows(s, cds, w, day, nullptr);
}

// Stage 4: the cost of the promotions in effect; the one that started last wins.
void stagePromotion(run::Session& s, sql::Query& cds, DayCostWriter& w, const std::string& day) {
    openRead(cds,
             "SELECT PROD_ID,NEW_COST,MAX(PINI_DATE) AS BILL_DATE FROM PSALE_SUB  WHERE " +
             quoted(day) + " BETWEEN PINI_DATE AND PEND_DATE " + " AND NEW_COST > 0 " +
             " GROUP BY PROD_ID,NEW_COST " + " UNION " +
             "SELECT PROD_ID,NEW_COST,MAX(INI_DATE) AS BILL_DATE FROM PTSALE_SUB " + " WHERE " +
             quoted(day) + " BETWEEN INI_DATE AND END_DATE " + " AND NEW_COST > 0 " +
             " GROUP BY PROD_ID,NEW_COST " + " UNION " +
             "SELECT PROD_ID,STD_COST,MAX(PINI_DATE) AS BILL_DATE FROM PGPROMOTION_SUB " +
             " WHERE " + quoted(day) + " BETWEEN PINI_DATE AND PEND_DATE " +
             " AND STD_COST > 0 " + " GROUP BY PROD_ID,STD_COST " + " ORDER BY 1,3,2 ");
    applyRows(s, cds, w, day, nullptr);
}

// Stage 5: the buy-X-get-Y cost, spread over the units bought and given, computed by the server.
void stageBuyGet(run::Session& s, sql::Query& cds, DayCostWriter& w, const std::string& day) {
    openRead(cds,
             "SELECT PROD_ID,(NEW_COST*BUY_Q)/(BUY_Q+BUY_G) as TCOST,PINI_DATE AS BILL_DATE FROM "
             "PSALE_SUB  WHERE BUY_G <> 0  AND " + quoted(day) +
             " BETWEEN PINI_DATE AND PEND_DATE " + " UNION ALL " +
             "SELECT PROD_ID,(NEW_COST*BUY_Q)/(BUY_Q+BUY_G) as TCOST,PINI_DATE AS BILL_DATE FROM "
             "PTSALE_SUB " + " WHERE BUY_G <> 0 " + " AND " + quoted(day) +
             " BETWEEN PINI_DATE AND PEND_DATE " + "ORDER BY 3 ");
    applyRows(s, cds, w, day, "05___");
}

}  // namespace

DayCostWriter::DayCostWriter(sql::Connection& c) : posSub_(c), salSub_(c), salbkSub_(c) {}

void DayCostWriter::ApplyDayCost(const std::string& column, const std::string& prodId,
                                 const std::string& day, const sql::Value& value) {
    ++applyCalls;
    const auto start = std::chrono::steady_clock::now();
    if (column != column_) {
        posSub_.setText(costUpdate("POS_SUB", column, "SAL_DATE"));
        salSub_.setText(costUpdate("SAL_SUB", column, "BILL_DATE"));
        salbkSub_.setText(costUpdate("SALBK_SUB", column, "BILL_DATE"));
        column_ = column;
    }
    const sql::Date date = parseDay(day);
    runUpdate(posSub_, value, prodId, date);
    runUpdate(salSub_, value, prodId, date);
    runUpdate(salbkSub_, value, prodId, date);
    applyNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now() - start).count();
}

uint64_t applyDayCostCalls() { return applyCalls.load(); }
double applyDayCostSeconds() { return static_cast<double>(applyNanoseconds.load()) / 1e9; }

double stageValue(const std::string& text) { return numtext::parseNumber(text).value_or(0.0); }

sql::Date parseDay(const std::string& day) {
    sql::Date d;
    char tail = 0;
    if (day.size() != 10 ||
        std::sscanf(day.c_str(), "%4d/%2d/%2d%c", &d.year, &d.month, &d.day, &tail) != 3)
        throw sql::Error("not a day of the form yyyy/mm/dd: " + day);
    return d;
}

void runCostStages(run::Session& s, sql::Query& cds, DayCostWriter& w, const std::string& day) {
    s.ctx.appendMemo("標準促銷成本重置 .....");
    s.ctx.appendMemo("成本重置中...1");
    stageBeforeNextChange(s, cds, w, day);
    s.ctx.appendMemo("成本重置中...2");
    stageLatestChange(s, cds, w, day);
    s.ctx.appendMemo("成本重置中...3");
    stageAssembly(s, cds, w, day);
    s.ctx.appendMemo("成本重置中...4");
    stagePromotion(s, cds, w, day);
    if (s.settings.PromoCostMode != 1) return;
    s.ctx.appendMemo("成本重置中...5");
    stageBuyGet(s, cds, w, day);
}

}  // namespace costing
