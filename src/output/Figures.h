// The summary figures of a run: gift vouchers, health levy, the grand total that decides
// whether there is anything to report, the totals row and the quantity ratio, and the
// labelled lines of text that the report prints around its category rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run/Session.h"

namespace output {

enum Line { Supermarket = 0, Materials = 1 };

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

// The lines composed from the run's inputs alone: dates, warehouse range, report kind.
void composeInputLines(run::Session& s, const run::RunValues& v, SummaryFigures& f);

// Operation 1: gift vouchers (and the health levy in the supermarket line) of the store
// receipts of the date range, all warehouses.
void voucherFigures(run::Session& s, const run::RunValues& v, SummaryFigures& f);
// Operation 2: the whole-number sales total of the summary table.
void grandTotal(run::Session& s, SummaryFigures& f);
// Operation 3: the totals row and the lines from SalesAmountLine to TaxableLine.
void totalsFigures(run::Session& s, const run::RunValues& v, SummaryFigures& f);
// Operation 4 (supermarket line): summed quantity divided by summed sales amount.
void quantityRatio(run::Session& s, SummaryFigures& f);

// The statement lines of operation 3, for the line and the tax divisor.
std::string totalsStatement(int line, const std::string& taxDivisor, const std::string& table);
// A margin percent rounded to two decimals, halves away from zero, in general text.
std::string marginText(const sql::Value& margin);

}  // namespace output
