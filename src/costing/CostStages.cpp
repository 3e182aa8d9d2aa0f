#include "costing/CostStages.h"

#include "platform/text/NumText.h"

namespace costing {

namespace {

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

// The cost before the earliest price change after the day.
//
// A price change recorded without its former cost (O_STD_COST null) says nothing about the
// cost of the day: the product's lines are not written by this stage (its memo line still
// shows), they keep the cost they had, and the later stages may still set it. Writing null
// would blank the lines' cost, and 0 would make the day's sales of the product look cost-free.
void costBeforeNextChange(run::Session& s, CostWriter& w, const run::RunDate& day) {
    const sql::Date d = day.sqlDate();
    const sql::Query rows = sql::open(
        s.conn,
        {"SELECT PROD_ID,(SELECT first 1 O_STD_COST FROM CHGPRICE_SUB WHERE PROD_ID = "
         "PRODUCT.PROD_ID AND CHGPRICE_DATE > ? ORDER BY  CHGPRICE_DATE) as OLD_COST FROM PRODUCT "
         " WHERE PROD_ID IN (SELECT PROD_ID FROM CHGPRICE_SUB WHERE CHGPRICE_DATE > ?)"},
        {d, d});
    std::string rememberedId;
    for (const auto& row : rows.rows()) {
        std::string prodId = sql::toText(row[0]);
        if (prodId == rememberedId) continue;
        rememberedId = prodId;
        s.ctx.appendMemo("01___" + prodId);
        if (sql::isNull(row[1])) continue;
        w.ApplyDayCost("STD_COST", prodId, day, row[1]);
    }
}

// Every row in order, its second column read as text and converted.
void applyRows(run::Session& s, const sql::Query& rows, CostWriter& w, const run::RunDate& day,
               const char* memoPrefix) {
    for (const auto& row : rows.rows()) {
        std::string prodId = sql::toText(row[0]);
        if (memoPrefix) s.ctx.appendMemo(memoPrefix + prodId);
        w.ApplyDayCost("STD_COST", prodId, day, stageValue(sql::toText(row[1])));
    }
}

// The cost set by the latest price change on or before the day.
void costOfLatestChange(run::Session& s, CostWriter& w, const run::RunDate& day) {
    const sql::Date d = day.sqlDate();
    applyRows(s,
              sql::open(s.conn,
                        {"SELECT PROD_ID,(SELECT first 1 N_STD_COST FROM CHGPRICE_SUB WHERE PROD_ID = "
                         "PRODUCT.PROD_ID  AND CHGPRICE_DATE <= ? ORDER BY CHGPRICE_DATE desc ) as STD_COST "
                         "FROM PRODUCT  WHERE PROD_ID in (SELECT PROD_ID FROM CHGPRICE_SUB WHERE CHGPRICE_DATE <= ?) "},
                        {d, d}),
              w, day, nullptr);
}

// The assembly cost; the last row of a product (latest date, then highest cost) wins.
void assemblyCost(run::Session& s, CostWriter& w, const run::RunDate& day) {
    applyRows(s,
              sql::open(s.conn,
                        {" SELECT PROD_ID,STD_COST,MAX(BILL_DATE) AS BILL_DATE FROM ASMPROD_TARSUB  WHERE "
                         "BILL_DATE <= ? AND STD_COST > 0  GROUP BY PROD_ID,STD_COST  ORDER BY 1,3,2 "},
                        {day.sqlDate()}),
              w, day, nullptr);
}

// The cost of the promotions in effect; the one that started last wins.
void promotionCost(run::Session& s, CostWriter& w, const run::RunDate& day) {
    const sql::Date d = day.sqlDate();
    applyRows(s,
              sql::open(s.conn,
                        {"SELECT PROD_ID,NEW_COST,MAX(PINI_DATE) AS BILL_DATE FROM PSALE_SUB  WHERE "
                         "? BETWEEN PINI_DATE AND PEND_DATE  AND NEW_COST > 0  GROUP BY PROD_ID,NEW_COST "
                         " UNION SELECT PROD_ID,NEW_COST,MAX(INI_DATE) AS BILL_DATE FROM PTSALE_SUB  WHERE "
                         "? BETWEEN INI_DATE AND END_DATE  AND NEW_COST > 0  GROUP BY PROD_ID,NEW_COST "
                         " UNION SELECT PROD_ID,STD_COST,MAX(PINI_DATE) AS BILL_DATE FROM PGPROMOTION_SUB "
                         " WHERE ? BETWEEN PINI_DATE AND PEND_DATE  AND STD_COST > 0  GROUP BY PROD_ID,STD_COST "
                         " ORDER BY 1,3,2 "},
                        {d, d, d}),
              w, day, nullptr);
}

// The buy-X-get-Y cost, spread over the units bought and given, computed by the server.
void buyGetCost(run::Session& s, CostWriter& w, const run::RunDate& day) {
    const sql::Date d = day.sqlDate();
    applyRows(s,
              sql::open(s.conn,
                        {"SELECT PROD_ID,(NEW_COST*BUY_Q)/(BUY_Q+BUY_G) as TCOST,PINI_DATE AS BILL_DATE FROM "
                         "PSALE_SUB  WHERE BUY_G <> 0  AND ? BETWEEN PINI_DATE AND PEND_DATE  UNION ALL "
                         "SELECT PROD_ID,(NEW_COST*BUY_Q)/(BUY_Q+BUY_G) as TCOST,PINI_DATE AS BILL_DATE FROM "
                         "PTSALE_SUB  WHERE BUY_G <> 0  AND ? BETWEEN PINI_DATE AND PEND_DATE ORDER BY 3 "},
                        {d, d}),
              w, day, "05___");
}

}  // namespace

DayCostWriter::DayCostWriter(sql::Connection& c) : posSub_(c), salSub_(c), salbkSub_(c) {}

void DayCostWriter::ApplyDayCost(const std::string& column, const std::string& prodId, const run::RunDate& day,
                                 const sql::Value& value) {
    if (column != column_) {
        posSub_.setText(costUpdate("POS_SUB", column, "SAL_DATE"));
        salSub_.setText(costUpdate("SAL_SUB", column, "BILL_DATE"));
        salbkSub_.setText(costUpdate("SALBK_SUB", column, "BILL_DATE"));
        column_ = column;
    }
    const sql::Date date = day.sqlDate();
    runUpdate(posSub_, value, prodId, date);
    runUpdate(salSub_, value, prodId, date);
    runUpdate(salbkSub_, value, prodId, date);
}

double stageValue(const std::string& text) { return numtext::parseNumber(text).value_or(0.0); }

void runCostStages(run::Session& s, CostWriter& w, const run::RunDate& day) {
    s.ctx.appendMemo("標準促銷成本重置 .....");
    s.ctx.appendMemo("成本重置中...1");
    costBeforeNextChange(s, w, day);
    s.ctx.appendMemo("成本重置中...2");
    costOfLatestChange(s, w, day);
    s.ctx.appendMemo("成本重置中...3");
    assemblyCost(s, w, day);
    s.ctx.appendMemo("成本重置中...4");
    promotionCost(s, w, day);
    if (s.settings.PromoCostMode != 1) return;
    s.ctx.appendMemo("成本重置中...5");
    buyGetCost(s, w, day);
}

}  // namespace costing
