// The run settings: loaded at every dialog start, and the names and the template path that
// runs leave behind. They live as long as the loaded library: the plug-in's entry owns the one
// instance and hands it to each dialog; the batch command and tests have their own.
#pragma once

#include <stdexcept>
#include <string>

namespace run {

// The cost columns of the sales lines that a setting can name. The name is composed into
// statement text (the aggregation's sums, the cost reset's updates), so any other is refused.
inline const std::string& checkedCostColumn(const std::string& column) {
    if (column != "AVG_COST" && column != "STD_COST")
        throw std::runtime_error("Unknown cost column \"" + column + "\" in the run settings");
    return column;
}

struct RunSettings {
    std::string TaxDivisor;    // TAX_SAL + 1, always with '.' as decimal point
    std::string ReportTitle;
    std::string CostYN;
    int PromoCostMode = 0;
    int CostKind = 0;
    std::string CostColumn;    // "AVG_COST" when CostKind is 1, else "STD_COST"
    std::string Sign1, Sign2, Sign3;
    // The scratch names of the latest run; the dialog's close drops what still exists under them.
    std::string DetailTableName, SummaryTableName, StoreViewName;
    std::string TemplatePath;
};

}  // namespace run
