// The summary figures of a run: gift vouchers, health levy, the grand total that decides
// whether there is anything to report, the totals row and the quantity ratio, and the
// labelled lines of text that the report prints around its category rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sql/Sql.h"
#include "run/DayColumns.h"
#include "run/ReportRequest.h"

namespace output {

struct SummaryFigures {
    int64_t GiftVoucherTotal = 0;
    int64_t HealthLevyTotal = 0;  // supermarket line only
    int64_t GrandSalesTotal = 0;  // 0: nothing to report
    double taxableAmount = 0;
    std::string preTaxText;
    double preTaxAmount = 0;
    double taxAmount = 0;
    std::optional<double> QtyPerAmount;  // supermarket line only

    std::string DateRangeLine;
    std::optional<std::string> WarehouseRangeLine;
    std::string SalesAmountLine;
    std::string SalesTax21Line;  // supermarket line only
    std::string SalesQtyLine;
    std::string MarginText;
    std::string ReportKindLine;
    std::string GiftVoucherLine;
    std::string HealthLevyLine;  // supermarket line only
    std::string PreTaxLine;
    std::string SalesTaxLine;
    std::string TaxableLine;
};

// The lines composed from the run's request alone: dates, warehouse range, report kind.
void composeInputLines(const run::ReportRequest& r, SummaryFigures& f);

// Gift vouchers (and the health levy in the supermarket line) of the store receipts of the
// date range, all warehouses.
void voucherFigures(sql::Connection& c, const run::DayColumns& days, const run::ReportRequest& r, SummaryFigures& f);
// The whole-number sales total of the summary table.
void grandTotal(sql::Connection& c, const std::string& summaryTable, SummaryFigures& f);
// The totals row and the lines from SalesAmountLine to TaxableLine; the tax divisor is the
// settings' text, bound as a number.
void totalsFigures(sql::Connection& c, int line, const std::string& taxDivisor, const std::string& summaryTable,
                   SummaryFigures& f);
// Supermarket line: summed quantity divided by summed sales amount.
void quantityRatio(sql::Connection& c, const std::string& summaryTable, SummaryFigures& f);

// The statement of the totals row of the line; the tax divisor is its one parameter.
std::string totalsStatement(int line, const std::string& table);
// A margin percent rounded to two decimals, halves away from zero, in general text.
std::string marginText(const sql::Value& margin);

}  // namespace output
