/*
 * Builds the two data sets of a report from the summary table. writeShares has to run before
 * readReportRows, which selects every column and so picks up the shares just stored.
 * fillSummaryRow defines the fields for the business line, appends one row and fills it from the
 * figures, running the totals query in between. It relies on the request's lines and the voucher
 * totals being in the figures already.
 */
#include "output/ReportDataSets.h"

#include <algorithm>
#include <stdexcept>

#include "connection/ResultDataSet.h"
#include "platform/text/CodePage.h"

namespace output {

using run::Materials;
using run::Supermarket;

namespace {

const char* levelOrdering(int level) {
    switch (level) {
        case 0: return " ORDER BY TOP_ITEMID ";
        case 1: return " ORDER BY TOP_ITEMID,MID_ITEMID ";
        case 2: return " ORDER BY TOP_ITEMID,MID_ITEMID,PD_ITEMID ";
    }
    // Reached for a level outside 0 to 2, so an unknown level fails instead of giving an unordered
    // report.
    throw std::invalid_argument("category level out of range: " + std::to_string(level));
}


void setText(dataset::DataSet& ds, const std::string& field, const std::string& text) {
    ds.set(0, field, dataset::FieldValue{text});
}

}  // namespace

void writeShares(sql::Connection& c, const std::string& table, int64_t grandTotal) {
    // One statement over the table: a share is 100 times the amount divided by the grand
    // total, in double arithmetic and in that order, a null amount counting as 0. Any error
    // reaches the caller, and so does an update that misses a row.
    sql::Transaction t(c);
    // Counted inside the same transaction as the update, as the number of rows the update must
    // report.
    const int64_t rows = std::stoll(sql::open(c, {"SELECT COUNT(*) FROM " + table}).text(0));
    // With a grand total of 1000, a row of 250 gets 100 * 250 / 1000 = 25. The caller has already
    // stopped the run when the total is 0.
    const int64_t written = sql::execute(c, {"UPDATE " + table + " SET T_PERS = 100 * COALESCE(SAL_AMT, 0) / ?"},
                                         {static_cast<double>(grandTotal)});
    // Thrown before the commit, so a partly written set of shares is not committed.
    if (written != rows)
        throw std::runtime_error("The share of each category could not be written to " + table + ": " +
                                 std::to_string(written) + " of " + std::to_string(rows) + " rows were written");
    t.commit();
}

std::string orderingLine(int line, int level, int sort) {
    // The range test comes before the table lookup it protects. Materials, an unknown sort option
    // and an option without its own ordering all fall back to ordering by the category codes of
    // the level.
    if (line == Materials || sort < 0 || sort >= run::kSortOrderCount || !run::kSortOrders[sort].orderBy)
        return levelOrdering(level);
    return run::kSortOrders[sort].orderBy;
}

std::string reportStatement(int line, int level, int sort, bool showZeroQty, const std::string& table) {
    std::string text = "SELECT * FROM " + table;
    // The filter differs by line: supermarket keeps a row when quantity, amount or cost is not
    // zero, while the other line tests only the sum of quantity and amount.
    if (!showZeroQty) {
        if (line == Supermarket)
            text += "\n WHERE SAL_QTY <> 0 \n    OR SAL_AMT <> 0 \n    OR SAL_COST <> 0 ";
        else
            text += "\n WHERE SAL_QTY + SAL_AMT <> 0 ";
    }
    return text + "\n" + orderingLine(line, level, sort);
}

void readReportRows(sql::Connection& c, const run::ReportRequest& r, const std::string& summaryTable,
                    dataset::DataSet& detail) {
    // The materials line lists by code whatever sort option is chosen (kept as its users know it).
    const int sort = r.BusinessLine == Supermarket ? r.SortOrder : run::kCodeOrder;
    detail = connection::fromQuery(
        sql::open(c, {reportStatement(r.BusinessLine, r.CategoryLevel, sort, r.ShowZeroQty, summaryTable)}));
}

// Field0 to Field93 and their sizes are kept as the report templates name them.
void defineSummaryFields(dataset::DataSet& summary, int line, size_t warehouseLineBytes) {
    // addField refuses a name that exists, so the old definitions must go before the set is
    // defined again.
    summary.clearFields();
    summary.clearRows();
    const int lastText = line == Supermarket ? 19 : 15;
    constexpr size_t kTextBytes = 50;
    // Field9 gets the larger of the two sizes: a 72-byte warehouse line makes it 72, and 0 for no
    // line leaves it at 50.
    for (int i = 0; i <= lastText; ++i)
        summary.addField("Field" + std::to_string(i), dataset::FieldType::Text,
                         static_cast<int>(i == 9 ? std::max(kTextBytes, warehouseLineBytes) : kTextBytes));
    if (line == Supermarket)
        for (int i = 20; i <= 30; ++i) summary.addField("Field" + std::to_string(i), dataset::FieldType::Float);
    for (int i = 91; i <= 93; ++i)
        summary.addField("Field" + std::to_string(i), dataset::FieldType::Text, 200);
}

void fillSummaryRow(run::Session& s, const run::ReportRequest& r, const std::string& summaryTable, SummaryFigures& f,
                    dataset::DataSet& summary) {
    const bool market = r.BusinessLine == Supermarket;
    // The warehouse names are the host's: a name that fills its column is printed whole.
    defineSummaryFields(summary, r.BusinessLine,
                        f.WarehouseRangeLine ? codepage::cp950Bytes(*f.WarehouseRangeLine) : 0);
    // setText writes to row 0, so the row must exist before the first text is set.
    summary.appendRow();

    setText(summary, "Field0", run::kFormCaption);
    // Some fields change meaning with the line. Supermarket has the date range in Field1 and the
    // health levy in Field10; materials has the start date in Field1 and the date range in
    // Field10.
    setText(summary, "Field1", market ? f.DateRangeLine : r.FromDate.text());
    setText(summary, "Field2", r.ToDate.text());
    if (!market) setText(summary, "Field10", f.DateRangeLine);

    // Must come before Field3 to Field15 are set, since it composes most of their texts. It prints
    // the gift voucher and health levy totals that voucherFigures stored earlier.
    totalsFigures(s.conn, r.BusinessLine, s.settings.TaxDivisor, summaryTable, f);
    setText(summary, "Field3", f.SalesAmountLine);
    // Supermarket shows the tax summed as AMT_TAX / 21 here, and the tax derived from the
    // configured divisor in Field14. Materials shows the latter in both fields.
    setText(summary, "Field4", market ? f.SalesTax21Line : f.SalesTaxLine);
    setText(summary, "Field5", f.SalesQtyLine);
    setText(summary, "Field6", f.MarginText);
    setText(summary, "Field7", f.ReportKindLine);
    setText(summary, "Field8", f.GiftVoucherLine);
    if (f.WarehouseRangeLine) setText(summary, "Field9", *f.WarehouseRangeLine);
    if (market) setText(summary, "Field10", f.HealthLevyLine);
    setText(summary, "Field12", s.settings.ReportTitle);
    setText(summary, "Field13", f.PreTaxLine);
    setText(summary, "Field14", f.SalesTaxLine);
    setText(summary, "Field15", f.TaxableLine);

    if (market) {
        s.ctx.appendMemo("暫存資料建置中...1");
        quantityRatio(s.conn, summaryTable, f);
        // The ratio is absent when the summed amount is 0; Field20 and Field21 then keep the value
        // they had when the row was appended.
        if (f.QtyPerAmount) summary.set(0, "Field20", dataset::FieldValue{*f.QtyPerAmount});
        s.ctx.appendMemo("暫存資料建置中...2");
        if (f.QtyPerAmount) summary.set(0, "Field21", dataset::FieldValue{*f.QtyPerAmount});
    }

    setText(summary, "Field91", s.settings.Sign1);
    setText(summary, "Field92", s.settings.Sign2);
    setText(summary, "Field93", s.settings.Sign3);
}

}  // namespace output
