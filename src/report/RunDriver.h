// The report run of each business line, from the scratch names to the preview hand-off.
#pragma once

#include <functional>

#include "run/Session.h"

namespace report {

// The output steps that finish a run (output::runOutput in the report runs).
using OutputStep = std::function<run::RunOutcome(run::Session&, const run::RunValues&)>;

// One whole run of a business line, finished by output; SpeedButton1Click and SpeedButton2Click
// are this with output::runOutput.
run::RunOutcome runReport(run::Session& s, int line, const OutputStep& output);

// Steps 7 and 8: ticks the do-not-reset-cost box unless CostYN is exactly "Y"; answers whether
// the cost reset runs (box not ticked and CostKind 0).
bool costResetGate(run::Session& s);

// The supermarket line (store sales).
run::RunOutcome SpeedButton1Click(run::Session& s);
// The materials line (wholesale bills and returns with store sales).
run::RunOutcome SpeedButton2Click(run::Session& s);

}  // namespace report
