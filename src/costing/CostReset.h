// The day-by-day cost reset of a run's date range.
#pragma once

#include "costing/CostStages.h"
#include "run/ReportRequest.h"
#include "run/Session.h"

namespace costing {

// Re-derives the cost of the sales lines of every open, not yet journaled day of the range,
// one transaction per day, writing through `writer`.
void resetCosts(run::Session& s, const run::ReportRequest& request, CostWriter& writer);
// The same with the writer of the runs.
void resetCosts(run::Session& s, const run::ReportRequest& request);

}  // namespace costing
