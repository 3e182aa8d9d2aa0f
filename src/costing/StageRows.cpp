#include "costing/StageRows.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>

namespace costing {

namespace {

// A day as a number that orders like the date: yyyymmdd.
using DayKey = int;
DayKey keyOf(const sql::Date& d) { return d.year * 10000 + d.month * 100 + d.day; }
DayKey keyOf(const run::RunDate& day) { return keyOf(day.sqlDate()); }

// The day of a value that a history read gives for a date column (DayColumns::dayOf): a DATE,
// or a text "yyyy/mm/dd" (blanks after it aside); none for anything else.
std::optional<DayKey> dayKeyOf(const sql::Value& v) {
    if (const auto* d = std::get_if<sql::Date>(&v)) return keyOf(*d);
    const auto* text = std::get_if<std::string>(&v);
    if (!text) return std::nullopt;
    std::string t = *text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.size() != 10 || t[4] != '/' || t[7] != '/') return std::nullopt;
    DayKey key = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (i == 4 || i == 7) continue;
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        key = key * 10 + (t[i] - '0');
    }
    return key;
}

std::vector<StageRow> toRows(const sql::Query& q) {
    std::vector<StageRow> out;
    out.reserve(q.rowCount());
    for (const auto& row : q.rows()) out.push_back({sql::toText(row[0]), row[1]});
    return out;
}

bool isNumber(const sql::Value& v) {
    return std::holds_alternative<sql::Scaled>(v) || std::holds_alternative<int64_t>(v) ||
           std::holds_alternative<double>(v);
}

// Numbers compared by value: -1, 0 or 1. The values of one column share a type, so exact
// numbers of one scale compare as they are; anything else compares as long double.
int compareNumbers(const sql::Value& a, const sql::Value& b) {
    auto sa = std::get_if<sql::Scaled>(&a), sb = std::get_if<sql::Scaled>(&b);
    if (sa && sb && sa->scale == sb->scale) return sa->value < sb->value ? -1 : (sb->value < sa->value ? 1 : 0);
    auto ia = std::get_if<int64_t>(&a), ib = std::get_if<int64_t>(&b);
    if (ia && ib) return *ia < *ib ? -1 : (*ib < *ia ? 1 : 0);
    auto wide = [](const sql::Value& v) -> long double {
        if (auto s = std::get_if<sql::Scaled>(&v)) {
            long double x = s->value;
            for (int i = 0; i < s->scale; ++i) x /= 10;
            return x;
        }
        if (auto i = std::get_if<int64_t>(&v)) return static_cast<long double>(*i);
        return std::get<double>(v);
    };
    const long double x = wide(a), y = wide(b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

}  // namespace

// ---- the stages' own reads, one per stage and day ----------------------------------------

namespace {

// The date columns the stages compare with the day, each in its own form (DayColumns.h).
const run::DayColumn kChanged{"CHGPRICE_SUB", "CHGPRICE_DATE"}, kAssembled{"ASMPROD_TARSUB", "BILL_DATE"},
    kPromotionFrom{"PSALE_SUB", "PINI_DATE"}, kPromotionTo{"PSALE_SUB", "PEND_DATE"},
    kTimedFrom{"PTSALE_SUB", "INI_DATE"}, kTimedTo{"PTSALE_SUB", "END_DATE"},
    kTimedBuyFrom{"PTSALE_SUB", "PINI_DATE"}, kTimedBuyTo{"PTSALE_SUB", "PEND_DATE"},
    kGroupFrom{"PGPROMOTION_SUB", "PINI_DATE"}, kGroupTo{"PGPROMOTION_SUB", "PEND_DATE"};

using run::operator+;
run::Condition text(std::string t) { return run::sqlText(std::move(t)); }

// The price change whose cost stage 1 (the earliest after the day: its former cost) or stage 2
// (the latest on or before it: its new cost) takes for the product that `product` names.
run::Condition changeOfDay(const run::DayColumns& days, Stage stage, const std::string& product,
                           const run::RunDate& day) {
    if (stage == Stage::BeforeNextChange)
        return text("SELECT first 1 O_STD_COST FROM CHGPRICE_SUB WHERE PROD_ID = " + product + " AND ") +
               days.after(kChanged, day) + text(" ORDER BY  " + days.dayOf(kChanged));
    return text("SELECT first 1 N_STD_COST FROM CHGPRICE_SUB WHERE PROD_ID = " + product + "  AND ") +
           days.through(kChanged, day) + text(" ORDER BY " + days.dayOf(kChanged) + " desc ");
}

// The read of a stage for the day.
run::Condition stageRead(const run::DayColumns& days, Stage stage, const run::RunDate& day) {
    switch (stage) {
        case Stage::BeforeNextChange:
            return text("SELECT PROD_ID,(") + changeOfDay(days, stage, "PRODUCT.PROD_ID", day) +
                   text(") as OLD_COST FROM PRODUCT  WHERE PROD_ID IN (SELECT PROD_ID FROM CHGPRICE_SUB WHERE ") +
                   days.after(kChanged, day) + text(")");
        case Stage::LatestChange:
            return text("SELECT PROD_ID,(") + changeOfDay(days, stage, "PRODUCT.PROD_ID", day) +
                   text(") as STD_COST FROM PRODUCT  WHERE PROD_ID in (SELECT PROD_ID FROM CHGPRICE_SUB WHERE ") +
                   days.through(kChanged, day) + text(") ");
        case Stage::Assembly:
            return text(" SELECT PROD_ID,STD_COST,MAX(" + days.dayOf(kAssembled) +
                        ") AS BILL_DATE FROM ASMPROD_TARSUB  WHERE ") +
                   days.through(kAssembled, day) + text(" AND STD_COST > 0  GROUP BY PROD_ID,STD_COST  ORDER BY 1,3,2 ");
        case Stage::Promotion: {
            const auto started = days.together({kPromotionFrom, kTimedFrom, kGroupFrom});
            return text("SELECT PROD_ID,NEW_COST,MAX(" + started.exprs[0] + ") AS BILL_DATE FROM PSALE_SUB  WHERE ") +
                   days.covers(kPromotionFrom, kPromotionTo, day) +
                   text("  AND NEW_COST > 0  GROUP BY PROD_ID,NEW_COST  UNION SELECT PROD_ID,NEW_COST,MAX(" +
                        started.exprs[1] + ") AS BILL_DATE FROM PTSALE_SUB  WHERE ") +
                   days.covers(kTimedFrom, kTimedTo, day) +
                   text("  AND NEW_COST > 0  GROUP BY PROD_ID,NEW_COST  UNION SELECT PROD_ID,STD_COST,MAX(" +
                        started.exprs[2] + ") AS BILL_DATE FROM PGPROMOTION_SUB  WHERE ") +
                   days.covers(kGroupFrom, kGroupTo, day) +
                   text("  AND STD_COST > 0  GROUP BY PROD_ID,STD_COST  ORDER BY 1,3,2 ");
        }
        case Stage::BuyGetFree: {
            const auto started = days.together({kPromotionFrom, kTimedBuyFrom});
            return text("SELECT PROD_ID,(NEW_COST*BUY_Q)/(BUY_Q+BUY_G) as TCOST," + started.exprs[0] +
                        " AS BILL_DATE FROM PSALE_SUB  WHERE BUY_G <> 0  AND ") +
                   days.covers(kPromotionFrom, kPromotionTo, day) +
                   text("  UNION ALL SELECT PROD_ID,(NEW_COST*BUY_Q)/(BUY_Q+BUY_G) as TCOST," + started.exprs[1] +
                        " AS BILL_DATE FROM PTSALE_SUB  WHERE BUY_G <> 0  AND ") +
                   days.covers(kTimedBuyFrom, kTimedBuyTo, day) + text(" ORDER BY 3 ");
        }
    }
    throw sql::Error("no cost stage " + std::to_string(number(stage)));
}

}  // namespace

std::vector<StageRow> DailyStageReads::rows(Stage stage, const run::RunDate& day) {
    const run::Condition read = stageRead(days_, stage, day);
    return toRows(sql::open(conn_, {read.text}, read.params));
}

// ---- the history of a range ---------------------------------------------------------------

namespace {

struct Change {
    DayKey date;
    sql::Value before, after;  // O_STD_COST, N_STD_COST
};

// A product row with price changes, in the table's natural order, and its dated changes in
// date order.
struct PricedProduct {
    std::string prodId;
    std::vector<Change> changes;
};

// One assembly record or promotion line with a positive cost. `rank` numbers the product ids as
// the server orders and compares them (equal ids share a rank).
struct CostRecord {
    int64_t rank;
    std::string prodId;
    sql::Value cost;
    DayKey from, to;  // an assembly record: its date, and the range's last day (it counts from its date on)
    int kind;         // which promotion table (stage 4)
};

// A stage row before it is given out: ordered by product, then date, then cost.
struct Ranked {
    int64_t rank;
    DayKey date;
    const CostRecord* record;
};
bool rankedLess(const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.date != b.date) return a.date < b.date;
    return compareNumbers(a.record->cost, b.record->cost) < 0;
}
bool rankedSame(const Ranked& a, const Ranked& b) {
    return a.rank == b.rank && a.date == b.date && compareNumbers(a.record->cost, b.record->cost) == 0;
}

// True when every rank has one spelling of the product id: the server then gives that spelling
// for a group, whichever of its rows it takes.
bool oneSpellingPerRank(const std::vector<CostRecord>& records) {
    std::map<int64_t, const std::string*> seen;
    for (const auto& r : records) {
        auto [it, fresh] = seen.emplace(r.rank, &r.prodId);
        if (!fresh && *it->second != r.prodId) return false;
    }
    return true;
}

// The latest `from` of each (kind, product, cost) among the records in effect on the day, as the
// stage's GROUP BY with MAX gives them, merged without duplicates and in the stage's order.
std::vector<StageRow> latestPerCost(const std::vector<CostRecord>& records, DayKey day) {
    std::vector<const CostRecord*> live;
    for (const auto& r : records)
        if (r.from <= day && day <= r.to) live.push_back(&r);
    std::sort(live.begin(), live.end(), [](const CostRecord* a, const CostRecord* b) {
        if (a->kind != b->kind) return a->kind < b->kind;
        if (a->rank != b->rank) return a->rank < b->rank;
        const int c = compareNumbers(a->cost, b->cost);
        if (c != 0) return c < 0;
        return a->from < b->from;
    });
    std::vector<Ranked> groups;
    for (size_t i = 0; i < live.size(); ++i) {
        const bool lastOfGroup = i + 1 == live.size() || live[i + 1]->kind != live[i]->kind ||
                                 live[i + 1]->rank != live[i]->rank ||
                                 compareNumbers(live[i + 1]->cost, live[i]->cost) != 0;
        if (lastOfGroup) groups.push_back({live[i]->rank, live[i]->from, live[i]});
    }
    std::sort(groups.begin(), groups.end(), rankedLess);
    groups.erase(std::unique(groups.begin(), groups.end(), rankedSame), groups.end());
    std::vector<StageRow> out;
    out.reserve(groups.size());
    for (const auto& g : groups) out.push_back({g.record->prodId, g.record->cost});
    return out;
}

}  // namespace

struct RangeStageReads::History {
    DayKey from = 0, to = 0;
    bool pricesKnown = false, assemblyKnown = false, promotionsKnown = false;
    std::vector<PricedProduct> priced;
    std::vector<CostRecord> assembly, promotions;
    uint64_t reads = 0;
};

namespace {

using History = RangeStageReads::History;

// The products with price changes in the natural order of PRODUCT (the order of the stage reads,
// which walk PRODUCT and keep the rows whose id has a change), and every dated change of each.
// The two reads meet on the row's db key, so that a product row gets the changes that the
// server's own comparison of ids gives it.
void loadPrices(sql::Connection& c, const run::DayColumns& days, History& h) {
    const sql::Query products =
        sql::open(c, {"SELECT P.RDB$DB_KEY, P.PROD_ID FROM PRODUCT P WHERE P.PROD_ID IN (SELECT PROD_ID FROM CHGPRICE_SUB)"});
    ++h.reads;
    std::map<std::string, size_t> byKey;
    for (const auto& row : products.rows()) {
        byKey.emplace(sql::toText(row[0]), h.priced.size());
        h.priced.push_back({sql::toText(row[1]), {}});
    }
    const sql::Query changes =
        sql::open(c, {"SELECT P.RDB$DB_KEY, " + days.dayOf({"CHGPRICE_SUB", "CHGPRICE_DATE", "C.CHGPRICE_DATE"}) +
                      ", C.O_STD_COST, C.N_STD_COST FROM PRODUCT P "
                      "JOIN CHGPRICE_SUB C ON C.PROD_ID = P.PROD_ID WHERE C.CHGPRICE_DATE IS NOT NULL"});
    ++h.reads;
    for (const auto& row : changes.rows()) {
        auto it = byKey.find(sql::toText(row[0]));
        if (it == byKey.end()) return;  // a product row that the first read did not see: ask the server
        const std::optional<DayKey> date = dayKeyOf(row[1]);
        if (!date) return;
        h.priced[it->second].changes.push_back({*date, row[2], row[3]});
    }
    for (auto& p : h.priced)
        std::stable_sort(p.changes.begin(), p.changes.end(),
                         [](const Change& a, const Change& b) { return a.date < b.date; });
    h.pricesKnown = true;
}

bool readCostRecords(sql::Connection& c, const run::Condition& read, int dateColumns, std::vector<CostRecord>& out,
                     uint64_t& reads) {
    const sql::Query q = sql::open(c, {read.text}, read.params);
    ++reads;
    for (const auto& row : q.rows()) {
        if (!isNumber(row[2]) || !std::holds_alternative<int64_t>(row[0])) return false;
        const std::optional<DayKey> from = dayKeyOf(row[3]);
        const std::optional<DayKey> to = dateColumns > 1 ? dayKeyOf(row[4]) : from;
        if (!from || !to) return false;
        const int kind = dateColumns > 1 ? static_cast<int>(std::get<int64_t>(row[5])) : 0;
        out.push_back({std::get<int64_t>(row[0]), sql::toText(row[1]), row[2], *from, *to, kind});
    }
    return oneSpellingPerRank(out);
}

// Assembly records with a positive cost up to the last day of the range, each in effect from
// its date to that day.
void loadAssembly(sql::Connection& c, const run::DayColumns& days, History& h, const run::RunDate& to) {
    h.assemblyKnown = readCostRecords(
        c,
        text("SELECT DENSE_RANK() OVER (ORDER BY PROD_ID), PROD_ID, STD_COST, " + days.dayOf(kAssembled) +
             " FROM ASMPROD_TARSUB WHERE ") +
            days.through(kAssembled, to) + text(" AND STD_COST > 0"),
        1, h.assembly, h.reads);
    for (CostRecord& r : h.assembly) r.to = keyOf(to);
}

// Promotion lines of the three kinds with a positive cost that are in effect on a day of the
// range, with the dates that the stage reads of each kind: the union coerces the costs to one
// type as the stage's union does, and the days to one form.
void loadPromotions(sql::Connection& c, const run::DayColumns& days, History& h, const run::RunDate& from,
                    const run::RunDate& to) {
    const auto d = days.together({kPromotionFrom, kPromotionTo, kTimedFrom, kTimedTo, kGroupFrom, kGroupTo});
    h.promotionsKnown = readCostRecords(
        c,
        {"SELECT DENSE_RANK() OVER (ORDER BY PROD_ID), PROD_ID, COST, FIRST_DAY, LAST_DAY, KIND FROM ("
         " SELECT PROD_ID, NEW_COST AS COST, " + d.exprs[0] + " AS FIRST_DAY, " + d.exprs[1] + " AS LAST_DAY, 1 AS KIND"
         " FROM PSALE_SUB WHERE NEW_COST > 0"
         " UNION ALL SELECT PROD_ID, NEW_COST, " + d.exprs[2] + ", " + d.exprs[3] + ", 2 FROM PTSALE_SUB WHERE NEW_COST > 0"
         " UNION ALL SELECT PROD_ID, STD_COST, " + d.exprs[4] + ", " + d.exprs[5] +
             ", 3 FROM PGPROMOTION_SUB WHERE STD_COST > 0"
         ") WHERE FIRST_DAY <= ? AND LAST_DAY >= ?",
         {run::DayColumns::valueIn(d.form, to), run::DayColumns::valueIn(d.form, from)}},
        2, h.promotions, h.reads);
}

// All the changes of a product on the change's date carry the same value of `field`.
bool oneValueOnDate(std::vector<Change>::const_iterator first, std::vector<Change>::const_iterator end,
                    sql::Value Change::*field) {
    for (auto it = first; it != end && it->date == first->date; ++it)
        if (!((*it).*field == (*first).*field)) return false;
    return true;
}

}  // namespace

RangeStageReads::RangeStageReads(sql::Connection& c, const run::RunDate& from, const run::RunDate& to,
                                 run::DayColumns days)
    : conn_(c), daily_(c, days), from_(from), to_(to), days_(std::move(days)) {}

RangeStageReads::~RangeStageReads() = default;

uint64_t RangeStageReads::readCount() const { return history_ ? history_->reads : 0; }

std::vector<StageRow> RangeStageReads::rows(Stage stage, const run::RunDate& day) {
    if (!history_) {
        auto h = std::make_unique<History>();
        h->from = keyOf(from_);
        h->to = keyOf(to_);
        loadPrices(conn_, days_, *h);
        loadAssembly(conn_, days_, *h, to_);
        loadPromotions(conn_, days_, *h, from_, to_);
        history_ = std::move(h);
    }
    History& h = *history_;
    const DayKey d = keyOf(day);
    const bool inRange = h.from <= d && d <= h.to;
    const bool prices = stage == Stage::BeforeNextChange || stage == Stage::LatestChange;
    const bool known = inRange && ((prices && h.pricesKnown) || (stage == Stage::Assembly && h.assemblyKnown) ||
                                   (stage == Stage::Promotion && h.promotionsKnown));
    if (!known) {
        ++h.reads;
        return daily_.rows(stage, day);
    }
    // Same-date changes of one product with different values: the server's first wins, so the
    // server answers with the stage's own subquery.
    auto askServer = [&](Stage stage, const std::string& prodId) {
        run::Condition read = changeOfDay(days_, stage, "?", day);
        read.params.insert(read.params.begin(), prodId);
        const sql::Query q = sql::open(conn_, {read.text}, read.params);
        ++h.reads;
        return q.value(0);
    };
    std::vector<StageRow> out;
    if (stage == Stage::BeforeNextChange) {
        // Each product with a change after the day: the former cost of the earliest such change.
        for (const auto& p : h.priced) {
            auto next = std::upper_bound(p.changes.begin(), p.changes.end(), d,
                                         [](DayKey v, const Change& c) { return v < c.date; });
            if (next == p.changes.end()) continue;
            out.push_back({p.prodId, oneValueOnDate(next, p.changes.end(), &Change::before)
                                         ? next->before
                                         : askServer(stage, p.prodId)});
        }
    } else if (stage == Stage::LatestChange) {
        // Each product with a change on or before the day: the new cost of the latest such change.
        for (const auto& p : h.priced) {
            auto next = std::upper_bound(p.changes.begin(), p.changes.end(), d,
                                         [](DayKey v, const Change& c) { return v < c.date; });
            if (next == p.changes.begin()) continue;
            auto first = next - 1;
            while (first != p.changes.begin() && (first - 1)->date == first->date) --first;
            out.push_back({p.prodId, oneValueOnDate(first, next, &Change::after)
                                         ? first->after
                                         : askServer(stage, p.prodId)});
        }
    } else if (stage == Stage::Assembly) {
        // The assembly records up to the day: (product, cost) groups with their latest date.
        out = latestPerCost(h.assembly, d);
    } else {
        out = latestPerCost(h.promotions, d);
    }
    return out;
}

}  // namespace costing
