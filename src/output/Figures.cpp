#include "output/Figures.h"

#include <cmath>
#include <stdexcept>

#include "platform/text/NumText.h"

namespace output {

using run::Supermarket;

namespace {

double asDouble(const sql::Value& v) { return sql::toDouble(v).value_or(0.0); }
int64_t asWhole(const sql::Value& v) { return numtext::wholeNumber(sql::toDouble(v)); }

}  // namespace

void composeInputLines(const run::ReportRequest& r, SummaryFigures& f) {
    f.DateRangeLine = "日期區間: " + r.FromDate.text() + " ~ " + r.ToDate.text();
    if (r.warehouseFilter())
        f.WarehouseRangeLine = "分倉區間: " + r.FromStockText + " ~ " + r.ToStockText;
    else
        f.WarehouseRangeLine.reset();
    f.ReportKindLine = std::string("報表種類: ") + r.lineCaption();
}

void voucherFigures(sql::Connection& c, const run::DayColumns& days, const run::ReportRequest& r, SummaryFigures& f) {
    const run::Condition within = days.within({"POS_MASTER", "SAL_DATE"}, r.FromDate, r.ToDate);
    const std::string range = "WHERE " + within.text;
    const std::vector<sql::Value>& dates = within.params;
    if (r.BusinessLine == Supermarket) {
        const sql::Query q =
            sql::open(c, {"SELECT SUM(Give) AS Give,SUM(THEA_AMT) AS THEA_AMT FROM POS_MASTER ", range}, dates);
        f.GiftVoucherTotal = asWhole(q.value(0));
        f.HealthLevyTotal = asWhole(q.value(1));
    } else {
        const sql::Query q = sql::open(c, {"SELECT SUM(Give) FROM POS_MASTER ", range}, dates);
        f.GiftVoucherTotal = asWhole(q.value(0));
        f.HealthLevyTotal = 0;
    }
}

void grandTotal(sql::Connection& c, const std::string& summaryTable, SummaryFigures& f) {
    f.GrandSalesTotal = asWhole(sql::open(c, {"SELECT SUM(SAL_AMT) FROM " + summaryTable}).value(0));
}

// The margin is read as a double and rounded here: a cast to NUMERIC(5,2) on the server
// overflows (32-bit storage, about +-21474836.47) when the net sales nearly cancel against
// a large cost, and would end the run with an arithmetic error.
// The divisor is bound as a DOUBLE PRECISION, the type the server gives the literal of its text
// in this division: the quotients are the same doubles.
std::string totalsStatement(int line, const std::string& table) {
    const std::string divided = "SUM(AMT_TAX / CAST(? AS DOUBLE PRECISION))";
    if (line == Supermarket)
        return "SELECT SUM(SAL_AMT),  \n" +
               divided + ",\n"
               "SUM(SAL_QTY),         \n"
               "100*SUM(SAL_AMT-SAL_COST)/SUM(SAL_AMT), \n"
               "SUM(AMT_TAX) as AMT_TAX,\n"
               "SUM(AMT_TAX / 21)\n"
               "FROM " + table;
    return "SELECT SUM(SAL_AMT)," + divided + ",SUM(SAL_QTY),\n"
           "100*SUM(SAL_AMT-SAL_COST)/SUM(SAL_AMT),\n"
           "SUM(AMT_TAX) as AMT_TAX\n"
           " FROM " + table;
}

std::string marginText(const sql::Value& margin) {
    auto m = sql::toDouble(margin);
    if (!m || !std::isfinite(*m)) return sql::toText(margin);
    double rounded = std::round(*m * 100.0) / 100.0;  // halves away from zero
    if (rounded == 0) rounded = 0;                     // no "-0"
    return numtext::general(rounded);
}

void totalsFigures(sql::Connection& c, int line, const std::string& taxDivisor, const std::string& summaryTable,
                   SummaryFigures& f) {
    const std::optional<double> divisor = numtext::parseNumber(taxDivisor);
    if (!divisor) throw std::runtime_error("The tax divisor '" + taxDivisor + "' is not a number");
    const sql::Query q = sql::open(c, {totalsStatement(line, summaryTable)}, {*divisor});

    f.taxableAmount = asDouble(q.value(4));
    f.preTaxText = numtext::pattern0(asDouble(q.value(1)));
    f.preTaxAmount = numtext::parseNumber(f.preTaxText).value_or(0.0);
    f.taxAmount = f.taxableAmount - f.preTaxAmount;

    // The tax and amount lines without separators, the voucher lines with them: kept as the
    // host's users know the printed totals.
    f.SalesAmountLine = "銷售金額: " + q.text(0);
    f.SalesQtyLine = "銷售數量: " + q.text(2);
    f.MarginText = marginText(q.value(3));
    if (line == Supermarket) f.SalesTax21Line = "銷售稅額: " + numtext::pattern0(asDouble(q.value(5)));
    f.PreTaxLine = "稅前金額: " + f.preTaxText;
    f.SalesTaxLine = "銷售稅額: " + numtext::general(f.taxAmount);
    f.TaxableLine = "應稅金額: " + numtext::general(f.taxableAmount);
    f.GiftVoucherLine = "禮券金額: " + numtext::patternGrouped(static_cast<double>(f.GiftVoucherTotal));
    if (line == Supermarket)
        f.HealthLevyLine = "健 康 捐: " + numtext::patternGrouped(static_cast<double>(f.HealthLevyTotal));
}

void quantityRatio(sql::Connection& c, const std::string& summaryTable, SummaryFigures& f) {
    const sql::Query q = sql::open(c, {"SELECT SUM(SAL_AMT),SUM(SAL_QTY) FROM " + summaryTable});
    double amount = asDouble(q.value(0));
    if (amount != 0)
        f.QtyPerAmount = asDouble(q.value(1)) / amount;
    else
        f.QtyPerAmount.reset();
}

}  // namespace output
