#include "costing/DayLock.h"

#include <cstdint>
#include <optional>

#include "run/Scratch.h"

namespace costing {

namespace {

constexpr int kDuplicateKey = -803;  // a unique key violated

// A count of TAKEN as read.
int64_t countOf(const sql::Value& v) { return static_cast<int64_t>(sql::toDouble(v).value_or(0)); }

// How many resets of the day have committed; none while the day has no row that this
// transaction sees.
std::optional<int64_t> timesTaken(sql::Connection& c, const sql::Date& day) {
    const sql::Query q = sql::open(c, {"SELECT TAKEN FROM VURIDO_COST_LOCK WHERE SAL_DATE = ?"}, {day});
    if (q.rowCount() == 0) return std::nullopt;
    return countOf(q.value(0));
}

// One try: the update of the day's row, or its insert while the day has none. Answers the count
// the row holds now in this transaction; none when the row it meant to update is gone.
std::optional<int64_t> tryTake(sql::Connection& c, const sql::Date& day, const std::optional<int64_t>& taken) {
    if (!taken) {
        sql::execute(c, {"INSERT INTO VURIDO_COST_LOCK (SAL_DATE, TAKEN) VALUES (?, 1)"}, {day});
        return 1;
    }
    const sql::Query q =
        sql::open(c, {"UPDATE VURIDO_COST_LOCK SET TAKEN = TAKEN + 1 WHERE SAL_DATE = ? RETURNING TAKEN"}, {day});
    if (sql::isNull(q.value(0))) return std::nullopt;
    return countOf(q.value(0));
}

// The try failed after waiting for another transaction that holds the row, or inserted it.
bool metAHolder(const sql::Error& e) { return heldByAnother(e) || e.sqlCode() == kDuplicateKey; }

}  // namespace

bool heldByAnother(const sql::Error& e) {
    constexpr int kDeadlock = -913;  // the SQL code of update conflicts and deadlocks
    return dynamic_cast<const sql::LockConflict*>(&e) || e.sqlCode() == kDeadlock;
}

void ensureDayLocks(sql::Connection& c) {
    if (!run::RelationMissing(c, kDayLockTable)) return;
    try {
        sql::execute(c, {"CREATE TABLE VURIDO_COST_LOCK (SAL_DATE DATE NOT NULL, TAKEN BIGINT DEFAULT 0 NOT NULL, ",
                         "CONSTRAINT PK_VURIDO_COST_LOCK PRIMARY KEY (SAL_DATE))"});
    } catch (const sql::Error&) {
        if (run::RelationMissing(c, kDayLockTable)) throw;
        return;  // another workstation made it meanwhile, and opens it to every user
    }
    sql::execute(c, {"GRANT SELECT, INSERT, UPDATE ON VURIDO_COST_LOCK TO PUBLIC"});
    sql::execute(c, {"COMMENT ON TABLE VURIDO_COST_LOCK IS 'Sales daily report (Vurido_02): one row per day whose "
                     "cost was reset; a workstation holds the row while it resets that day'"});
}

// A holder that commits moves the count on (or leaves the row it inserted), and the row is free
// then: the next try takes it at once, or waits for the next holder. A holder that still has the
// row when the wait ends (the lock timeout, or no wait at all) leaves the count as it was. A
// holder that rolls back leaves nothing to wait for: the try succeeds.
bool lockDay(sql::Connection& c, const sql::Date& day) {
    std::optional<int64_t> before = timesTaken(c, day);  // when this transaction came to the day
    std::optional<int64_t> taken = before;               // what the next try expects
    for (;;) {
        try {
            if (const std::optional<int64_t> now = tryTake(c, day, taken)) return *now - 1 != before.value_or(0);
            before = taken = timesTaken(c, day);  // the row went away (removed by hand), and its count with it
        } catch (const sql::Error& e) {
            if (!metAHolder(e)) throw;
            const std::optional<int64_t> now = timesTaken(c, day);
            if (now == taken) throw DayLockHeld(e.what(), e.sqlCode());
            taken = now;
        }
    }
}

}  // namespace costing
