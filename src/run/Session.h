// What the engine works with during one dialog (or one batch run): the module's connection,
// the run settings and the run interface. Statements are local values on the connection.
#pragma once

#include "platform/sql/Sql.h"
#include "run/DayColumns.h"
#include "run/RunContext.h"
#include "run/RunSettings.h"

namespace run {

struct Session {
    sql::Connection& conn;       // SQLConnection1 of the connection module
    RunSettings& settings;
    RunContext& ctx;
    // How the host's date columns hold their days, as the run's check of the host tables found;
    // every one a DATE until a check says otherwise.
    DayColumns days{};
};

// How a run ended when it did not throw.
enum class RunOutcome { Produced, NoData };

}  // namespace run
