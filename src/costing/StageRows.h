// The rows that the cost stages walk for a day, from two sources that give the same rows:
//
// - DailyStageReads runs each stage's own read, once per stage and day. Stages 1 and 2
//   scan the whole product table for every day, which makes them most of a reset's time.
// - RangeStageReads reads the history that the stages look at once for the whole range (price
//   changes with their products, assembly records, promotions) and derives each day's rows in
//   memory, in the order of the daily reads. Where that order is the server's own (same-date
//   price changes of one product with different costs, the buy-X-get-Y lines of a day), it asks
//   the server with the stage's own statement instead.
//
// A stage applies the rows it is given: the sources decide which rows come and in which order,
// nothing else.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sql/Sql.h"
#include "run/DayColumns.h"
#include "run/RunDate.h"

namespace costing {

// The cost stages of a day, in the order they run and numbered as the progress lines count them
// ("成本重置中...1" to "...5"): each later stage overwrites what an earlier one wrote for a product.
enum class Stage : int {
    BeforeNextChange = 1,  // the former cost of the earliest price change after the day
    LatestChange = 2,      // the new cost of the latest price change on or before the day
    Assembly = 3,          // the latest assembly record's cost, the higher of one date
    Promotion = 4,         // the cost of the promotion that started last, the higher of one date
    BuyGetFree = 5,        // buy-X-get-Y lines: the promotion cost spread over the free units
};
inline constexpr Stage kStages[] = {Stage::BeforeNextChange, Stage::LatestChange, Stage::Assembly, Stage::Promotion,
                                    Stage::BuyGetFree};
inline int number(Stage s) { return static_cast<int>(s); }

// One row of a stage read: the product (first column, as text) and the value (second column,
// as read).
struct StageRow {
    std::string prodId;
    sql::Value value;
    bool operator==(const StageRow&) const = default;
};

class StageSource {
public:
    virtual ~StageSource() = default;
    // The rows of a stage for the day, in the order the stage walks them.
    virtual std::vector<StageRow> rows(Stage stage, const run::RunDate& day) = 0;
};

// The stages' own reads: one read per stage and day.
// Each read compares the date columns with the day in their own form (`days`).
class DailyStageReads : public StageSource {
public:
    explicit DailyStageReads(sql::Connection& c, run::DayColumns days = {}) : conn_(c), days_(std::move(days)) {}
    std::vector<StageRow> rows(Stage stage, const run::RunDate& day) override;

private:
    sql::Connection& conn_;
    run::DayColumns days_;
};

// The history of the range [from, to] read once, at the first call, and each day's rows
// derived from it. A day outside the range, or history that does not have the column types of
// the host schema, is served by the daily reads. The history's days are read in one form
// (DayColumns::together), whatever form each table keeps them in.
class RangeStageReads : public StageSource {
public:
    RangeStageReads(sql::Connection& c, const run::RunDate& from, const run::RunDate& to, run::DayColumns days = {});
    ~RangeStageReads() override;
    std::vector<StageRow> rows(Stage stage, const run::RunDate& day) override;
    // Number of reads sent to the server so far (the history reads and every daily read or
    // statement asked for), for tests and the benchmark.
    uint64_t readCount() const;

    struct History;

private:
    sql::Connection& conn_;
    DailyStageReads daily_;
    run::RunDate from_, to_;
    run::DayColumns days_;
    std::unique_ptr<History> history_;
};

}  // namespace costing
