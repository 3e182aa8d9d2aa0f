// The day-by-day cost reset of a run's date range.
#pragma once

#include <stdexcept>
#include <string>

#include "costing/CostStages.h"
#include "run/ReportRequest.h"
#include "run/Session.h"

namespace costing {

// Where the stages take their rows from: the history of the range read once (the runs), or
// each stage's own read, once per day (the reference that the other must equal).
enum class StageReadForm { Range, Daily };

// Another attachment (another workstation's reset of the same day, as a rule) changed the day's
// sales lines or journal at the same time: the day is rolled back and left to it, the reset
// ends there, and with it the run. The message names the day and says what to do.
class CostResetConflict : public std::runtime_error {
public:
    CostResetConflict(const std::string& day, const std::string& serverMessage);
    const std::string& day() const { return day_; }
private:
    std::string day_;
};

// Re-derives the cost of the sales lines of every open, not yet journaled day of the range,
// one transaction per day, writing through `writer`. Throws CostResetConflict when a day meets
// another attachment's changes of it; the days before it stay done.
void resetCosts(run::Session& s, const run::ReportRequest& request, CostWriter& writer,
                StageReadForm form = StageReadForm::Range);
// The same with the writer of the runs, which sends its calls kCallsPerStatement at a time.
void resetCosts(run::Session& s, const run::ReportRequest& request);

}  // namespace costing
