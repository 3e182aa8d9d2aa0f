#include "costing/CostStages.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "platform/text/NumText.h"

namespace costing {

namespace {

// The condition that leaves a line alone when its cost is already the value: comparing in the
// column's own type, as the assignment converts, so that a line it spares would get the same
// cost, and a null is not distinct from a null.
std::string changesCost(const std::string& column, const std::string& value) {
    return " AND " + column + " IS DISTINCT FROM " + value;
}

// The update of one sales table; the date column differs between store and wholesale lines, and
// is compared with the day in its own form. Its markers: the value, the product, the day's, and
// the value again.
std::string costUpdate(const std::string& table, const std::string& column, const run::Condition& onDay) {
    return "UPDATE " + table + " SET " + column + " = ? WHERE PROD_ID = ? AND " + onDay.text +
           changesCost(column, "?");
}

void runUpdate(sql::Query& q, const sql::Value& value, const std::string& prodId, const run::Condition& onDay) {
    q.setParam(0, value);
    q.setParam(1, prodId);
    int at = 2;
    for (const auto& p : onDay.params) q.setParam(at++, p);
    q.setParam(at, value);
    q.executeUncounted();
}

// Stage 1: the cost before the earliest price change after the day.
//
// A price change recorded without its former cost (O_STD_COST null) says nothing about the
// cost of the day: the product's lines are not written by this stage (its memo line still
// shows), they keep the cost they had, and the later stages may still set it. Writing null
// would blank the lines' cost, and 0 would make the day's sales of the product look cost-free.
void costBeforeNextChange(run::Session& s, const std::vector<StageRow>& rows, CostWriter& w,
                          const run::RunDate& day) {
    std::string rememberedId;
    for (const auto& row : rows) {
        if (row.prodId == rememberedId) continue;
        rememberedId = row.prodId;
        s.ctx.appendMemo("01___" + row.prodId);
        if (sql::isNull(row.value)) continue;
        w.ApplyDayCost("STD_COST", row.prodId, day, row.value);
    }
}

// Stages 2 to 5: every row in order, its value read as text and converted. A value that is
// null or not a number gives no cost: the product's lines keep the cost they had, as in stage 1.
void applyRows(run::Session& s, const std::vector<StageRow>& rows, CostWriter& w, const run::RunDate& day,
               const char* memoPrefix) {
    for (const auto& row : rows) {
        if (memoPrefix) s.ctx.appendMemo(memoPrefix + row.prodId);
        if (auto value = stageValue(sql::toText(row.value)))
            w.ApplyDayCost("STD_COST", row.prodId, day, sql::Value{*value});
    }
}

}  // namespace

DayCostWriter::DayCostWriter(sql::Connection& c, int callsPerStatement, run::DayColumns days)
    : posSub_(c), salSub_(c), salbkSub_(c), block_(c), batch_(std::max(1, callsPerStatement)), days_(std::move(days)) {}

DayCostWriter::~DayCostWriter() = default;

namespace {

struct Target {
    const char* table;
    const char* dateColumn;
    char value, product, day;  // the letters of the block parameters that serve the table
};
const Target kTargets[] = {{"POS_SUB", "SAL_DATE", 'V', 'P', 'D'},
                           {"SAL_SUB", "BILL_DATE", 'W', 'Q', 'E'},
                           {"SALBK_SUB", "BILL_DATE", 'X', 'R', 'F'}};

// The types of the block's columns of the three tables as the catalogue records them, by
// "TABLE.COLUMN", in one read: the cost column, the product and the two date columns. A column
// that a table lacks has no entry.
using ColumnTypes = std::map<std::string, std::string>;
ColumnTypes blockColumnTypes(sql::Connection& c, const std::string& column) {
    const sql::Query q = sql::open(
        c,
        {"SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, "
         "F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, F.RDB$CHARACTER_LENGTH, "
         "F.RDB$CHARACTER_SET_ID, COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID) FROM RDB$RELATION_FIELDS RF "
         "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
         "WHERE RF.RDB$RELATION_NAME IN ('POS_SUB', 'SAL_SUB', 'SALBK_SUB') "
         "AND RF.RDB$FIELD_NAME IN (?, 'PROD_ID', 'SAL_DATE', 'BILL_DATE')"},
        {column});
    ColumnTypes types;
    for (const auto& row : q.rows()) {
        std::string& type = types[sql::toText(row[0]) + "." + sql::toText(row[1])];
        for (size_t i = 2; i < row.size(); ++i) type += sql::toText(row[i]) + "/";
    }
    return types;
}

// For each of the three tables, the first of them whose column has the same type: a parameter
// typed as that column converts a bound value for both alike, so one serves both.
template <class ColumnOf>
std::array<int, 3> sharedBy(const ColumnTypes& known, ColumnOf columnOf) {
    std::array<std::string, 3> types;
    std::array<int, 3> owner{};
    for (int t = 0; t < 3; ++t) {
        const auto it = known.find(std::string(kTargets[t].table) + "." + columnOf(kTargets[t]));
        if (it != known.end()) types[t] = it->second;
        owner[t] = t;
        for (int u = 0; u < t; ++u)
            if (!types[t].empty() && types[u] == types[t]) {
                owner[t] = u;
                break;
            }
    }
    return owner;
}

}  // namespace

// Queued ApplyDayCost calls of one day in one statement: a loop runs the three updates once
// for each call, in order, taking the call's value and product from its parameters through a
// binary tree of tests on the call's number (the block's first parameter counts the calls).
// The three updates are compiled once, whatever the number of calls: a statement can refer to
// 256 tables at most, two for each update written out. Through a server each statement is a
// round trip and wakes the server for a short burst of work, so the more calls a statement
// carries, the nearer the server's time comes to the embedded engine's.
//
// Each parameter is typed as the column it meets, so that a value, a product and the day are
// converted exactly as the single updates convert them, and the loop's variables have the
// same types; the tables whose columns have one type share the parameter, and the day is given
// once.
void DayCostWriter::prepareBlock(const std::string& column) {
    const ColumnTypes types = blockColumnTypes(block_.connection(), column);
    const auto valueBy = sharedBy(types, [&](const Target&) { return column; });
    const auto productBy = sharedBy(types, [](const Target&) { return std::string("PROD_ID"); });
    const auto dayBy = sharedBy(types, [](const Target& t) { return std::string(t.dateColumn); });
    auto typed = [](char letter, const std::string& n, const Target& t, const std::string& col) {
        return std::string(1, letter) + n + " TYPE OF COLUMN " + t.table + "." + col;
    };

    std::string variables = "DECLARE I INTEGER = 0;\n", updates;
    for (int t = 0; t < 3; ++t) {
        const Target& target = kTargets[t];
        if (valueBy[t] == t) variables += "DECLARE " + typed(target.value, "", target, column) + ";\n";
        if (productBy[t] == t) variables += "DECLARE " + typed(target.product, "", target, "PROD_ID") + ";\n";
        const std::string day = std::string(":") + kTargets[dayBy[t]].day;
        const std::string value = std::string(":") + kTargets[valueBy[t]].value;
        updates += std::string("UPDATE ") + target.table + " SET " + column + " = " + value + " WHERE PROD_ID = :" +
                   kTargets[productBy[t]].product + " AND " + days_.onVariable({target.table, target.dateColumn}, day) +
                   changesCost(column, value) + ";\n";
    }

    slots_ = {{Slot::Count, 0}};
    std::string params = "N INTEGER = ?";
    for (int t = 0; t < 3; ++t)
        if (dayBy[t] == t) {
            params += ", " + typed(kTargets[t].day, "", kTargets[t], kTargets[t].dateColumn) + " = ?";
            slots_.push_back({Slot::Day, t});
        }
    // The parameters of each call, and the assignments that take them into the loop's variables.
    std::vector<std::string> takes;
    size_t textBytes = params.size() + variables.size() + updates.size() + 200;
    for (int i = 0; i < batch_; ++i) {
        const std::string n = std::to_string(i);
        std::string callParams, take;
        std::vector<Slot> callSlots;
        for (int t = 0; t < 3; ++t) {
            const Target& target = kTargets[t];
            if (valueBy[t] == t) {
                callParams += ", " + typed(target.value, n, target, column) + " = ?";
                take += std::string(" ") + target.value + " = " + target.value + n + ";";
                callSlots.push_back({Slot::Value, i});
            }
            if (productBy[t] == t) {
                callParams += ", " + typed(target.product, n, target, "PROD_ID") + " = ?";
                take += std::string(" ") + target.product + " = " + target.product + n + ";";
                callSlots.push_back({Slot::Product, i});
            }
        }
        take = "BEGIN" + take + " END\n";
        // A call adds its parameters, its assignment and a test of the tree.
        const size_t callBytes = callParams.size() + take.size() + 32;
        if (i > 0 && textBytes + callBytes > kMaxStatementBytes) break;
        textBytes += callBytes;
        params += callParams;
        takes.push_back(take);
        slots_.insert(slots_.end(), callSlots.begin(), callSlots.end());
    }
    blockCalls_ = static_cast<int>(takes.size());
    std::string tree;
    std::function<void(int, int)> branch = [&](int from, int to) {
        if (to - from == 1) {
            tree += takes[from];
            return;
        }
        const int middle = from + (to - from) / 2;
        tree += "IF (I < " + std::to_string(middle) + ") THEN\n";
        branch(from, middle);
        tree += "ELSE\n";
        branch(middle, to);
    };
    branch(0, blockCalls_);
    block_.setText("EXECUTE BLOCK (" + params + ")\nAS\n" + variables + "BEGIN\nWHILE (I < N) DO\nBEGIN\n" + tree +
                   updates + "I = I + 1;\nEND\nEND");
}

void DayCostWriter::ApplyDayCost(const std::string& column, const std::string& prodId, const run::RunDate& day,
                                 const sql::Value& value) {
    // The updates' texts depend on the date columns' forms only; the day is in the values.
    auto onDay = [&](int t) { return days_.on({kTargets[t].table, kTargets[t].dateColumn}, day); };
    run::checkedCostColumn(column);  // composed into the updates' texts
    if (column != column_) {
        flush();
        posSub_.setText(costUpdate("POS_SUB", column, onDay(0)));
        salSub_.setText(costUpdate("SAL_SUB", column, onDay(1)));
        salbkSub_.setText(costUpdate("SALBK_SUB", column, onDay(2)));
        if (batch_ > 1) prepareBlock(column);
        column_ = column;
    }
    if (batch_ == 1) {
        runUpdate(posSub_, value, prodId, onDay(0));
        runUpdate(salSub_, value, prodId, onDay(1));
        runUpdate(salbkSub_, value, prodId, onDay(2));
        statements_ += 3;
        return;
    }
    if (!queued_.empty() && !(queued_.front().day == day)) sendQueued();  // a queue is of one day
    auto [latest, first] = latestOf_.try_emplace(prodId, queued_.size());
    if (!first) {
        queued_[latest->second].superseded = true;
        latest->second = queued_.size();
    }
    queued_.push_back({value, prodId, day});
}

// The queued calls that are the last of their product, in their order, blockCalls_ to a
// statement. The queue is forgotten whatever the sends do.
void DayCostWriter::sendQueued() {
    std::vector<Call> calls;
    calls.swap(queued_);
    latestOf_.clear();
    std::erase_if(calls, [](const Call& c) { return c.superseded; });
    for (size_t from = 0; from < calls.size(); from += static_cast<size_t>(blockCalls_))
        sendBlock(calls, from, std::min(calls.size(), from + static_cast<size_t>(blockCalls_)));
}

// Calls [from, to) in one statement; the places after them stay null and are never reached.
void DayCostWriter::sendBlock(const std::vector<Call>& calls, size_t from, size_t to) {
    for (size_t at = 0; at < slots_.size(); ++at) {
        const Slot& slot = slots_[at];
        const size_t call = from + static_cast<size_t>(slot.call);
        const bool used = call < to;
        sql::Value v;
        switch (slot.kind) {
            case Slot::Count: v = static_cast<int64_t>(to - from); break;
            case Slot::Day:
                v = days_.value({kTargets[slot.call].table, kTargets[slot.call].dateColumn}, calls[from].day);
                break;
            case Slot::Value: if (used) v = calls[call].value; break;
            case Slot::Product: if (used) v = calls[call].prodId; break;
        }
        block_.setParam(static_cast<int>(at), std::move(v));
    }
    block_.executeUncounted();
    ++statements_;
}

void DayCostWriter::flush() {
    if (!queued_.empty()) sendQueued();
}

void DayCostWriter::discard() {
    queued_.clear();
    latestOf_.clear();
}

std::optional<double> stageValue(const std::string& text) { return numtext::parseNumber(text); }

// The memo lines word for word, dots and numbers, as the host's users know them.
void runCostStages(run::Session& s, StageSource& source, CostWriter& w, const run::RunDate& day) {
    s.ctx.appendMemo("標準促銷成本重置 .....");
    s.ctx.appendMemo("成本重置中...1");
    costBeforeNextChange(s, source.rows(Stage::BeforeNextChange, day), w, day);
    s.ctx.appendMemo("成本重置中...2");
    applyRows(s, source.rows(Stage::LatestChange, day), w, day, nullptr);  // the latest price change on or before the day
    s.ctx.appendMemo("成本重置中...3");
    applyRows(s, source.rows(Stage::Assembly, day), w, day, nullptr);  // assembly: the latest record, then the higher cost
    s.ctx.appendMemo("成本重置中...4");
    applyRows(s, source.rows(Stage::Promotion, day), w, day, nullptr);  // promotions: the latest start, then the higher cost
    if (s.settings.PromoCostMode != 1) return;
    s.ctx.appendMemo("成本重置中...5");
    applyRows(s, source.rows(Stage::BuyGetFree, day), w, day, "05___");  // buy-X-get-Y, the server's arithmetic
}

}  // namespace costing
