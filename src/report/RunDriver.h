// What drives a report run of either business line: from its scratch names, through the cost
// reset and the aggregation, to the output that ends at the preview.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run/ReportRequest.h"
#include "run/Scratch.h"
#include "run/Session.h"

namespace report {

// What finishes a run once its summary table is filled (output::produceReport in the report
// runs). It owns the end of the scratch objects: it drops them, or keeps them on purpose.
using RunEnd = std::function<run::RunOutcome(run::Session&, const run::ReportRequest&, run::RunScratch&)>;

// What `end` needs beyond the database, checked with the host tables before the run writes
// anything; it throws when something is missing.
using RunNeed = std::function<void(run::Session&, const run::ReportRequest&)>;

// One whole run of the request's business line, finished by `end`.
run::RunOutcome runReport(run::Session& s, const run::ReportRequest& r, const RunEnd& end,
                          const RunNeed& endNeeds = {});
// The same, finished by the output and the preview.
run::RunOutcome runReport(run::Session& s, const run::ReportRequest& r);

// What the host folder lacks of the templates of every line and level, one line each ("" none):
// a run needs its own one before it writes anything.
std::vector<std::string> missingTemplates(const std::string& hostDir);

// The cost reset of the request's date range on its own (the dialog's hidden reset button).
void resetCosts(run::Session& s, const run::ReportRequest& r);

// Ticks the do-not-reset-cost switch unless CostYN is exactly "Y"; answers whether the cost
// reset runs (switch not ticked and CostKind 0).
bool costResetGate(run::Session& s, const run::ReportRequest& r);

}  // namespace report
