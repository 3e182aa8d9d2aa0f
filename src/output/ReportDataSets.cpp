#include "output/ReportDataSets.h"

#include <stdexcept>

#include "connection/ResultDataSet.h"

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
    throw std::invalid_argument("category level out of range: " + std::to_string(level));
}

// The rows of a read of the summary table, with the table as the one to write changes back to.
dataset::DataSet readSummaryTable(sql::Connection& c, const std::string& text, const std::string& table) {
    return connection::fromQuery(sql::open(c, {text}), table);
}

void setText(dataset::DataSet& ds, const std::string& field, const std::string& text) {
    ds.set(0, field, dataset::FieldValue{text});
}

}  // namespace

double shareOf(double salesAmount, int64_t grandTotal) {
    return 100.0 * salesAmount / static_cast<double>(grandTotal);
}

void writeShares(sql::Connection& c, const std::string& table, dataset::DataSet& detail, int64_t grandTotal) {
    detail = readSummaryTable(c, "SELECT * FROM " + table, table);
    const int salAmt = detail.fieldIndex("SAL_AMT");
    const int share = detail.fieldIndex("T_PERS");
    if (salAmt < 0 || share < 0) throw std::runtime_error(table + " lacks SAL_AMT or T_PERS");
    for (size_t row = 0; row < detail.rowCount(); ++row) {
        double amount = dataset::toDouble(detail.get(row, salAmt)).value_or(0.0);
        detail.set(row, share, dataset::FieldValue{shareOf(amount, grandTotal)});
    }
    // The error count is not read: a row that cannot be written keeps a null share.
    connection::applyUpdates(detail, c, 0);
}

std::string orderingLine(int line, int level, int sort) {
    if (line == Materials) return levelOrdering(level);
    switch (sort) {
        case 1: return " ORDER BY SAL_QTY DESC";
        case 2: return " ORDER BY SAL_AMT DESC";
        case 3: return " ORDER BY PROFIT_AMT DESC";
        case 4: return " ORDER BY T_PERS DESC";
        default: return levelOrdering(level);
    }
}

std::string reportStatement(int line, int level, int sort, bool showZeroQty, const std::string& table) {
    std::string text = "SELECT * FROM " + table;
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
    // The materials line lists by code whatever sort option is chosen.
    const int sort = r.BusinessLine == Supermarket ? r.SortOrder : 0;
    detail = readSummaryTable(c, reportStatement(r.BusinessLine, r.CategoryLevel, sort, r.ShowZeroQty, summaryTable), summaryTable);
}

void defineSummaryFields(dataset::DataSet& summary, int line) {
    summary.clearFields();
    summary.clearRows();
    const int lastText = line == Supermarket ? 19 : 15;
    for (int i = 0; i <= lastText; ++i)
        summary.addField("Field" + std::to_string(i), dataset::FieldType::Text, 50);
    if (line == Supermarket)
        for (int i = 20; i <= 30; ++i) summary.addField("Field" + std::to_string(i), dataset::FieldType::Float);
    for (int i = 91; i <= 93; ++i)
        summary.addField("Field" + std::to_string(i), dataset::FieldType::Text, 200);
}

void fillSummaryRow(run::Session& s, const run::ReportRequest& r, const std::string& summaryTable, SummaryFigures& f,
                    dataset::DataSet& summary) {
    const bool market = r.BusinessLine == Supermarket;
    defineSummaryFields(summary, r.BusinessLine);
    summary.appendRow();

    setText(summary, "Field0", run::kFormCaption);
    setText(summary, "Field1", market ? f.DateRangeLine : r.FromDate.text());
    setText(summary, "Field2", r.ToDate.text());
    if (!market) setText(summary, "Field10", f.DateRangeLine);

    totalsFigures(s.conn, r.BusinessLine, s.settings.TaxDivisor, summaryTable, f);
    setText(summary, "Field3", f.SalesAmountLine);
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
        if (f.QtyPerAmount) summary.set(0, "Field20", dataset::FieldValue{*f.QtyPerAmount});
        s.ctx.appendMemo("暫存資料建置中...2");
        if (f.QtyPerAmount) summary.set(0, "Field21", dataset::FieldValue{*f.QtyPerAmount});
    }

    setText(summary, "Field91", s.settings.Sign1);
    setText(summary, "Field92", s.settings.Sign2);
    setText(summary, "Field93", s.settings.Sign3);
}

}  // namespace output
