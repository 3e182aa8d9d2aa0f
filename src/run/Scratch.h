// Scratch tables and views of the runs: existence test and cleanup.
#pragma once

#include <string>

#include "run/Session.h"

namespace run {

// "YYYYMMDDHHNNSS" of the current local time.
std::string scratchTimestamp();
// True when no table or view of that name exists. Leaves SQLQuery1 on the lookup.
bool RelationMissing(run::Session& s, const std::string& name);
// Drops the view StoreViewName, then the tables DetailTableName and SummaryTableName, where they exist.
void SpeedButtonTMPClick(run::Session& s);

}  // namespace run
