// The standard and promotion cost stages of one day, and their one write, ApplyDayCost.
#pragma once

#include <string>

#include "platform/sql/Sql.h"
#include "run/RunDate.h"
#include "run/Session.h"

namespace costing {

// The one write of the cost stages: sets `column` of the day's store, wholesale bill and
// wholesale return lines of one product to `value`. `column` is one of the fixed cost column
// names ("STD_COST"), never outside input; `value` a number, or null to blank the cost.
// Replaceable, so that a benchmark can count and time the calls.
class CostWriter {
public:
    virtual ~CostWriter() = default;
    virtual void ApplyDayCost(const std::string& column, const std::string& prodId, const run::RunDate& day,
                              const sql::Value& value) = 0;
};

// The writer of the runs: three updates, always all three and in this order. The value, the
// product and the day are bound parameters and each update keeps its own statement object
// with unchanged text, so each is prepared once for all the calls. Inside an explicit
// transaction of the connection, the updates run in it.
class DayCostWriter : public CostWriter {
public:
    explicit DayCostWriter(sql::Connection& c);
    void ApplyDayCost(const std::string& column, const std::string& prodId, const run::RunDate& day,
                      const sql::Value& value) override;
private:
    sql::Query posSub_, salSub_, salbkSub_;
    std::string column_;
};

// Runs the cost stages for one day. Each stage reads its rows whole before it writes any.
void runCostStages(run::Session& s, CostWriter& writer, const run::RunDate& day);

// The value of a stage row given as text: the number it holds, 0 when empty or not a number.
double stageValue(const std::string& text);

}  // namespace costing
