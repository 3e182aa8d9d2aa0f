#include "output/ReportDataSets.h"

#include <stdexcept>

#include "connection/ResultDataSet.h"

namespace output {

namespace {

const char* levelOrdering(int level) {
    switch (level) {
        case 0: return " ORDER BY TOP_ITEMID ";
        case 1: return " ORDER BY TOP_ITEMID,MID_ITEMID ";
        case 2: return " ORDER BY TOP_ITEMID,MID_ITEMID,PD_ITEMID ";
    }
    throw std::invalid_argument("category level out of range: " + std::to_string(level));
}

void openDataSet(sql::Query& q, const std::string& text, dataset::DataSet& ds, const std::string& table) {
    q.close();
    q.clear();
    q.setText(text);
    q.open();
    ds = connection::fromQuery(q, table);
}

void setText(dataset::DataSet& ds, const std::string& field, const std::string& text) {
    ds.set(0, field, dataset::FieldValue{text});
}

}  // namespace

double shareOf(double salesAmount, int64_t grandTotal) {
    return 100.0 * salesAmount / static_cast<double>(grandTotal);
}

void writeShares(run::Session& s, dataset::DataSet& detail, int64_t grandTotal) {
    const std::string& table = s.settings.SummaryTableName;
    sql::Query read(s.conn);
    openDataSet(read, "SELECT * FROM " + table, detail, table);
    const int salAmt = detail.fieldIndex("SAL_AMT");
    const int share = detail.fieldIndex("T_PERS");
    if (salAmt < 0 || share < 0) throw std::runtime_error(table + " lacks SAL_AMT or T_PERS");
    for (size_t row = 0; row < detail.rowCount(); ++row) {
        double amount = dataset::toDouble(detail.get(row, salAmt)).value_or(0.0);
        detail.set(row, share, dataset::FieldValue{shareOf(amount, grandTotal)});
    }
    // The error count is not read: a row that cannot be written keeps a null share.
    connection::applyUpdates(detail, s.conn, 0);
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

void readReportRows(run::Session& s, const run::RunValues& v, dataset::DataSet& detail) {
    // The materials line lists by code whatever sort option is chosen; it never reads it.
    const int level = s.ctx.categoryLevel();
    const int sort = v.line == Supermarket ? s.ctx.sortOrder() : 0;
    const std::string text =
        reportStatement(v.line, level, sort, s.ctx.showZeroQty(), s.settings.SummaryTableName);
    sql::Query read(s.conn);
    openDataSet(read, text, detail, s.settings.SummaryTableName);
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

void fillSummaryRow(run::Session& s, const run::RunValues& v, SummaryFigures& f, dataset::DataSet& summary) {
    const bool market = v.line == Supermarket;
    defineSummaryFields(summary, v.line);
    summary.appendRow();

    setText(summary, "Field0", kDialogCaption);
    setText(summary, "Field1", market ? f.DateRangeLine : v.fromDate);
    setText(summary, "Field2", v.toDate);
    if (!market) setText(summary, "Field10", f.DateRangeLine);

    totalsFigures(s, v, f);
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
        quantityRatio(s, f);
        if (f.QtyPerAmount) summary.set(0, "Field20", dataset::FieldValue{*f.QtyPerAmount});
        s.ctx.appendMemo("暫存資料建置中...2");
        if (f.QtyPerAmount) summary.set(0, "Field21", dataset::FieldValue{*f.QtyPerAmount});
    }

    setText(summary, "Field91", s.settings.Sign1);
    setText(summary, "Field92", s.settings.Sign2);
    setText(summary, "Field93", s.settings.Sign3);
}

}  // namespace output
