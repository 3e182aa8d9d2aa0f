#include "output/Figures.h"

#include <cmath>
#include <initializer_list>

#include "platform/text/NumText.h"

namespace output {

namespace {

// Closes the statement object, gives it the lines and opens it on its single row.
void openLines(sql::Query& q, std::initializer_list<std::string> lines) {
    q.close();
    q.clear();
    for (const auto& l : lines) q.add(l);
    q.open();
}

double asDouble(const sql::Value& v) { return sql::toDouble(v).value_or(0.0); }
int64_t asWhole(const sql::Value& v) { return numtext::wholeNumber(sql::toDouble(v)); }
std::string quoted(const std::string& date) { return "'" + date + "'"; }

}  // namespace

void composeInputLines(run::Session& s, const run::RunValues& v, SummaryFigures& f) {
    f.DateRangeLine = "日期區間: " + v.fromDate + " ~ " + v.toDate;
    if (v.warehouseFilter())
        f.WarehouseRangeLine = "分倉區間: " + s.ctx.fromStockText() + " ~ " + s.ctx.toStockText();
    else
        f.WarehouseRangeLine.reset();
    f.ReportKindLine = "報表種類: " + s.ctx.businessLineCaption();
}

void voucherFigures(run::Session& s, const run::RunValues& v, SummaryFigures& f) {
    const std::string range = "WHERE SAL_DATE BETWEEN " + quoted(v.fromDate) + " and " + quoted(v.toDate);
    auto& q = s.SQLQuery1;
    if (v.line == Supermarket) {
        openLines(q, {"SELECT SUM(Give) AS Give,SUM(THEA_AMT) AS THEA_AMT FROM POS_MASTER ", range});
        f.GiftVoucherTotal = asWhole(q.value(0));
        f.HealthLevyTotal = asWhole(q.value(1));
    } else {
        openLines(q, {"SELECT SUM(Give) FROM POS_MASTER ", range});
        f.GiftVoucherTotal = asWhole(q.value(0));
        f.HealthLevyTotal = 0;
    }
}

void grandTotal(run::Session& s, SummaryFigures& f) {
    openLines(s.SQLQuery1, {"SELECT SUM(SAL_AMT) FROM " + s.settings.SummaryTableName});
    f.GrandSalesTotal = asWhole(s.SQLQuery1.value(0));
}

// The margin is read as a double and rounded here: a cast to NUMERIC(5,2) on the server
// overflows (32-bit storage, about +-21474836.47) when the net sales nearly cancel against
// a large cost, and would end the run with an arithmetic error.
std::string totalsStatement(int line, const std::string& taxDivisor, const std::string& table) {
    if (line == Supermarket)
        return "SELECT SUM(SAL_AMT),  \n"
               "SUM(AMT_TAX /" + taxDivisor + "),\n"
               "SUM(SAL_QTY),         \n"
               "100*SUM(SAL_AMT-SAL_COST)/SUM(SAL_AMT), \n"
               "SUM(AMT_TAX) as AMT_TAX,\n"
               "SUM(AMT_TAX / 21)\n"
               "FROM " + table;
    return "SELECT SUM(SAL_AMT),SUM(AMT_TAX /" + taxDivisor + "),SUM(SAL_QTY),\n"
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

void totalsFigures(run::Session& s, const run::RunValues& v, SummaryFigures& f) {
    auto& q = s.SQLQuery1;
    q.close();
    q.clear();
    q.setText(totalsStatement(v.line, s.settings.TaxDivisor, s.settings.SummaryTableName));
    q.open();

    f.taxableAmount = asDouble(q.value(4));
    f.preTaxText = numtext::pattern0(asDouble(q.value(1)));
    f.preTaxAmount = numtext::parseNumber(f.preTaxText).value_or(0.0);
    f.taxAmount = f.taxableAmount - f.preTaxAmount;

    f.SalesAmountLine = "銷售金額: " + q.text(0);
    f.SalesQtyLine = "銷售數量: " + q.text(2);
    f.MarginText = marginText(q.value(3));
    if (v.line == Supermarket) f.SalesTax21Line = "銷售稅額: " + numtext::pattern0(asDouble(q.value(5)));
    f.PreTaxLine = "稅前金額: " + f.preTaxText;
    f.SalesTaxLine = "銷售稅額: " + numtext::general(f.taxAmount);
    f.TaxableLine = "應稅金額: " + numtext::general(f.taxableAmount);
    f.GiftVoucherLine = "禮券金額: " + numtext::patternGrouped(static_cast<double>(f.GiftVoucherTotal));
    if (v.line == Supermarket)
        f.HealthLevyLine = "健 康 捐: " + numtext::patternGrouped(static_cast<double>(f.HealthLevyTotal));
}

void quantityRatio(run::Session& s, SummaryFigures& f) {
    openLines(s.SQLQuery1, {"SELECT SUM(SAL_AMT),SUM(SAL_QTY) FROM " + s.settings.SummaryTableName});
    double amount = asDouble(s.SQLQuery1.value(0));
    if (amount != 0)
        f.QtyPerAmount = asDouble(s.SQLQuery1.value(1)) / amount;
    else
        f.QtyPerAmount.reset();
}

}  // namespace output
