// What the engine works with during one dialog (or one batch run): the module's connection,
// the dialog's statement object SQLQuery1, the library-wide run settings and the run interface.
#pragma once

#include <string>

#include "run/RunSettings.h"
#include "platform/sql/Sql.h"
#include "run/RunContext.h"

namespace run {

struct Session {
    sql::Connection& conn;       // SQLConnection1 of the connection module
    sql::Query& SQLQuery1;       // the dialog's statement object
    run::RunSettings& settings;
    RunContext& ctx;
};

// The working values of one run, read in the run driver's fifth step.
struct RunValues {
    std::string fromDate, toDate;        // "yyyy/mm/dd"
    std::string fromStockId, toStockId;  // untrimmed; the filter applies when both are non-empty after trimming
    int line = 0;                        // 0 supermarket, 1 materials
    bool warehouseFilter() const;
};

// How a run ended when it did not throw.
enum class RunOutcome { Produced, NoData };

}  // namespace run
