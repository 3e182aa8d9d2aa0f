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

// A day of the reset met rows that another transaction held: the day's lock, past the lock
// timeout of the connection entry (or the entry says not to wait); or sales lines, held by a
// transaction without the day's lock past that timeout, or changed by it while the run waited.
// The day is rolled back, the reset ends there, and with it the run. The message names the day
// and says what to do.
class CostResetConflict : public std::runtime_error {
public:
    enum class Cause {
        AnotherReset,  // another workstation's reset of the day held the day's lock
        LinesHeld,     // another program (an edit left open, an older version of the report)
    };
    CostResetConflict(const std::string& day, Cause cause, const std::string& serverMessage);
    const std::string& day() const { return day_; }
private:
    std::string day_;
};

// Re-derives the cost of the sales lines of every open, not yet journaled day of the range,
// one transaction per day, writing through `writer`. A day that another workstation is
// resetting is waited for and then taken as that one left it (done when it journaled the day).
// Throws CostResetConflict when a day meets rows held past the lock timeout; the days before it
// stay done.
void resetCosts(run::Session& s, const run::ReportRequest& request, CostWriter& writer,
                StageReadForm form = StageReadForm::Range);
// The same with the writer of the runs, which sends its calls kCallsPerStatement at a time.
void resetCosts(run::Session& s, const run::ReportRequest& request);

}  // namespace costing
