// The standard and promotion cost stages of one day, and their one write, ApplyDayCost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "costing/StageRows.h"
#include "platform/sql/Sql.h"
#include "run/DayColumns.h"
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
    // A writer that queues its calls sends them here; the reset calls it before the day commits.
    virtual void flush() {}
    // Forgets queued calls: their day rolled back.
    virtual void discard() {}
};

// The writer of the runs: three updates, always all three and in this order. The value, the
// product and the day are bound parameters and each update keeps its own statement object
// with unchanged text, so each is prepared once for all the calls. Inside an explicit
// transaction of the connection, the updates run in it. An update leaves a line alone when it
// already has the value (IS DISTINCT FROM, null included): an unchanged line gets no new
// record version, and the tables' triggers see only real changes.
//
// With callsPerStatement above 1 the calls of a day are queued until a call of another day
// (or another column) comes, or flush(). Of the calls for one product only the last is sent:
// nothing reads the sales lines between the writes of a day, so an earlier call's value is
// overwritten before anything sees it. The survivors go in their order, that many to a
// statement, their updates in order (one round trip to a server instead of three a call), and
// the lines end as the calls one by one leave them; an update that fails then fails at the
// send, in the same transaction.
class DayCostWriter : public CostWriter {
public:
    // `days` says how the sales lines' date columns hold their days (every one a DATE unless told).
    explicit DayCostWriter(sql::Connection& c, int callsPerStatement = 1, run::DayColumns days = {});
    ~DayCostWriter() override;  // queued calls are forgotten: flush() before the transaction commits
    void ApplyDayCost(const std::string& column, const std::string& prodId, const run::RunDate& day,
                      const sql::Value& value) override;
    void flush() override;
    void discard() override;
    // Statements sent so far (three a call when sent one by one), for the benchmarks.
    uint64_t statementsSent() const { return statements_; }

private:
    struct Call {
        sql::Value value;
        std::string prodId;
        run::RunDate day;
        bool superseded = false;  // a later call of the queue has the same product
    };
    // What the block's parameter at each position takes: the number of queued calls, their
    // day (in the form of the date column of target `call`), or the value or the product of
    // call `call`.
    struct Slot {
        enum Kind { Count, Day, Value, Product } kind;
        int call;
    };
    void prepareBlock(const std::string& column);
    void sendQueued();
    void sendBlock(const std::vector<Call>& calls, size_t from, size_t to);
    sql::Query posSub_, salSub_, salbkSub_, block_;
    int batch_;
    int blockCalls_ = 0;  // the calls one block carries: batch_, or fewer when its text would be too long
    std::vector<Slot> slots_;
    std::vector<Call> queued_;
    std::unordered_map<std::string, size_t> latestOf_;  // product -> its last call in queued_
    std::string column_;
    uint64_t statements_ = 0;
    run::DayColumns days_;
};

// ApplyDayCost calls that the reset sends in one statement: through a server each statement is
// a round trip and a short burst of the server's work, which cost more than the updates
// themselves. A month's reset is then about 360 statements; more calls a statement gained
// nothing measurable.
constexpr int kCallsPerStatement = 256;
// The longest statement text the writer makes: the limit that Firebird 3 documents (64 KB).
constexpr size_t kMaxStatementBytes = 65535;

// Runs the cost stages for one day on the rows that `source` gives; each stage has all its rows
// before it writes any.
void runCostStages(run::Session& s, StageSource& source, CostWriter& writer, const run::RunDate& day);

// The value of a row of stages 2 to 5 given as text: the number it holds; none when empty
// (null) or not a number.
std::optional<double> stageValue(const std::string& text);

}  // namespace costing
