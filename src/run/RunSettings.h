// Library-wide run settings and scratch names. Empty at load, filled at every dialog start
// (the settings) and by runs (the names, the template path); they keep their values from one
// ShowDlg call to the next within one load of the library.
#pragma once

#include <string>

namespace run {

struct RunSettings {
    std::string TaxDivisor;    // TAX_SAL + 1, always with '.' as decimal point (goes into SQL)
    std::string ReportTitle;
    std::string CostYN;
    int PromoCostMode = 0;
    int CostKind = 0;
    std::string CostColumn;    // "AVG_COST" when CostKind is 1, else "STD_COST"
    std::string Sign1, Sign2, Sign3;
    std::string DetailTableName, SummaryTableName, StoreViewName;
    std::string TemplatePath;
};

// The one instance of the loaded library.
RunSettings& runSettings();

}  // namespace run
