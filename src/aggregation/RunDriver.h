// The report run of each business line, from the scratch names to the preview hand-off.
#pragma once

#include "run/Session.h"

namespace aggregation {

// The supermarket line (store sales).
run::RunOutcome SpeedButton1Click(run::Session& s);
// The materials line (wholesale bills and returns with store sales).
run::RunOutcome SpeedButton2Click(run::Session& s);

}  // namespace aggregation
