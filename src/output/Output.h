// The output steps of a run after the aggregation: figures, the no-data stop, shares, the
// report rows, the summary row, and the hand-off to the preview module.
#pragma once

#include "run/Session.h"

namespace output {

run::RunOutcome runOutput(run::Session& s, const run::RunValues& values);

}  // namespace output
