// The standard and promotion cost stages of one day, and their one write, ApplyDayCost.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sql/Sql.h"
#include "run/Session.h"

namespace costing {

// The one write of the cost stages. ApplyDayCost sets `column` of the day's store, wholesale
// bill and wholesale return lines of one product to `value`: three updates, always all three
// and in this order. The value, the product and the day are bound parameters and each update
// keeps its own statement object with unchanged text, so each is prepared once for all the
// calls. Inside an explicit transaction of the connection, the updates run in it.
class DayCostWriter {
public:
    explicit DayCostWriter(sql::Connection& c);
    // `column` is one of the fixed cost column names ("STD_COST"), never outside input;
    // `day` is "yyyy/mm/dd"; `value` a number, or null to blank the cost.
    void ApplyDayCost(const std::string& column, const std::string& prodId, const std::string& day,
                      const sql::Value& value);
private:
    sql::Query posSub_, salSub_, salbkSub_;
    std::string column_;
};

// Number of ApplyDayCost calls in this process so far, and the time spent in them (for the
// benchmark's rate).
uint64_t applyDayCostCalls();
double applyDayCostSeconds();

// Runs the five cost stages for one day ("yyyy/mm/dd"). Reads go through `cds`, which is
// opened with every row fetched before the stage writes anything.
void runCostStages(run::Session& s, sql::Query& cds, DayCostWriter& writer, const std::string& day);

// The value of a stage row given as text: the number it holds, 0 when empty or not a number.
double stageValue(const std::string& text);

// "yyyy/mm/dd" as a date; throws sql::Error on anything else.
sql::Date parseDay(const std::string& day);

}  // namespace costing
