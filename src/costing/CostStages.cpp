#include "costing/CostStages.h"

#include <algorithm>

#include "platform/text/NumText.h"

namespace costing {

namespace {

// The update of one sales table; the date column differs between store and wholesale lines.
std::string costUpdate(const std::string& table, const std::string& column,
                       const std::string& dateColumn) {
    return "UPDATE " + table + " SET " + column + " = :NEAR_COST WHERE PROD_ID = :PROD_ID AND " +
           dateColumn + " = :DAY";
}

void runUpdate(sql::Query& q, const sql::Value& value, const std::string& prodId, const sql::Date& day) {
    q.setParam(0, value);
    q.setParam(1, prodId);
    q.setParam(2, day);
    q.execute();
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

DayCostWriter::DayCostWriter(sql::Connection& c, int callsPerStatement)
    : posSub_(c), salSub_(c), salbkSub_(c), block_(c), batch_(std::max(1, callsPerStatement)) {}

DayCostWriter::~DayCostWriter() = default;

namespace {

// The three updates of `calls` ApplyDayCost calls in one statement. Each call has its own
// parameters, typed as the column each one meets, so that a value, a product and a day are
// converted exactly as the single updates convert them. Block parameters are named quoted,
// :"Vn", because the access layer reads a bare :NAME as a statement parameter of its own.
std::string blockText(const std::string& column, int calls) {
    struct Target { const char* table; const char* dateColumn; char value, product, day; };
    const Target targets[] = {{"POS_SUB", "SAL_DATE", 'V', 'P', 'D'},
                              {"SAL_SUB", "BILL_DATE", 'W', 'Q', 'E'},
                              {"SALBK_SUB", "BILL_DATE", 'X', 'R', 'F'}};
    std::string params, body;
    for (int i = 0; i < calls; ++i) {
        const std::string n = std::to_string(i);
        for (const Target& t : targets) {
            const std::string table = t.table;
            params += std::string(params.empty() ? "" : ", ") + t.value + n + " TYPE OF COLUMN " + table + "." + column +
                      " = ?, " + t.product + n + " TYPE OF COLUMN " + table + ".PROD_ID = ?, " + t.day + n +
                      " TYPE OF COLUMN " + table + "." + t.dateColumn + " = ?";
            body += "UPDATE " + table + " SET " + column + " = :\"" + t.value + n + "\" WHERE PROD_ID = :\"" +
                    t.product + n + "\" AND " + t.dateColumn + " = :\"" + t.day + n + "\";\n";
        }
    }
    return "EXECUTE BLOCK (" + params + ")\nAS BEGIN\n" + body + "END";
}

}  // namespace

void DayCostWriter::ApplyDayCost(const std::string& column, const std::string& prodId, const run::RunDate& day,
                                 const sql::Value& value) {
    if (column != column_) {
        flush();
        posSub_.setText(costUpdate("POS_SUB", column, "SAL_DATE"));
        salSub_.setText(costUpdate("SAL_SUB", column, "BILL_DATE"));
        salbkSub_.setText(costUpdate("SALBK_SUB", column, "BILL_DATE"));
        if (batch_ > 1) block_.setText(blockText(column, batch_));
        column_ = column;
    }
    const sql::Date date = day.sqlDate();
    if (batch_ == 1) {
        runUpdate(posSub_, value, prodId, date);
        runUpdate(salSub_, value, prodId, date);
        runUpdate(salbkSub_, value, prodId, date);
    } else {
        queued_.push_back({value, prodId, date});
        if (queued_.size() == static_cast<size_t>(batch_)) sendQueued();
    }
}

// The queued calls in one statement; the places of a short batch get a null product, which no
// line matches, so that one statement serves every batch.
void DayCostWriter::sendQueued() {
    for (int i = 0; i < batch_; ++i) {
        const bool used = static_cast<size_t>(i) < queued_.size();
        for (int t = 0; t < 3; ++t) {
            const int at = 9 * i + 3 * t;
            block_.setParam(at, used ? queued_[i].value : sql::Value{});
            block_.setParam(at + 1, used ? sql::Value{queued_[i].prodId} : sql::Value{});
            block_.setParam(at + 2, used ? sql::Value{queued_[i].day} : sql::Value{});
        }
    }
    queued_.clear();
    block_.execute();
}

void DayCostWriter::flush() {
    if (!queued_.empty()) sendQueued();
}

void DayCostWriter::discard() { queued_.clear(); }

std::optional<double> stageValue(const std::string& text) { return numtext::parseNumber(text); }

void runCostStages(run::Session& s, StageSource& source, CostWriter& w, const run::RunDate& day) {
    s.ctx.appendMemo("標準促銷成本重置 .....");
    s.ctx.appendMemo("成本重置中...1");
    costBeforeNextChange(s, source.rows(1, day), w, day);
    s.ctx.appendMemo("成本重置中...2");
    applyRows(s, source.rows(2, day), w, day, nullptr);  // the latest price change on or before the day
    s.ctx.appendMemo("成本重置中...3");
    applyRows(s, source.rows(3, day), w, day, nullptr);  // assembly: the latest record, then the higher cost
    s.ctx.appendMemo("成本重置中...4");
    applyRows(s, source.rows(4, day), w, day, nullptr);  // promotions: the latest start, then the higher cost
    if (s.settings.PromoCostMode != 1) return;
    s.ctx.appendMemo("成本重置中...5");
    applyRows(s, source.rows(5, day), w, day, "05___");  // buy-X-get-Y, the server's arithmetic
}

}  // namespace costing
