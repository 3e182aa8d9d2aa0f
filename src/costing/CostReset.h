// The day-by-day cost reset of the run's date range.
#pragma once

#include "run/Session.h"

namespace costing {

void bsSkinButton3Click(run::Session& s);

}  // namespace costing
