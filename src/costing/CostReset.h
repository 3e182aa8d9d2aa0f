// The day-by-day cost reset of a run's date range.
#pragma once

#include "costing/CostStages.h"
#include "run/ReportRequest.h"
#include "run/Session.h"

namespace costing {

// Where the stages take their rows from: the history of the range read once (the runs), or
// each stage's read as it stands, once per day (the reference that the other must equal).
enum class StageReadForm { Range, Quoted };

// Re-derives the cost of the sales lines of every open, not yet journaled day of the range,
// one transaction per day, writing through `writer`.
void resetCosts(run::Session& s, const run::ReportRequest& request, CostWriter& writer,
                StageReadForm form = StageReadForm::Range);
// The same with the writer of the runs, which sends its calls kCallsPerStatement at a time.
void resetCosts(run::Session& s, const run::ReportRequest& request);

}  // namespace costing
