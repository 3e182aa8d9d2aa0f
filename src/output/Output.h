// The output of a run after the aggregation: figures, the no-data stop, shares, the report
// rows, the summary row, and the hand-off to the preview module, which ends with the run's
// scratch objects dropped.
#pragma once

#include "run/ReportRequest.h"
#include "run/Scratch.h"
#include "run/Session.h"

namespace output {

run::RunOutcome produceReport(run::Session& s, const run::ReportRequest& r, run::RunScratch& scratch);

}  // namespace output
