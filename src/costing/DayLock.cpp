#include "costing/DayLock.h"

#include <cstdint>
#include <optional>

#include "run/Scratch.h"

namespace costing {

namespace {

constexpr int kDuplicateKey = -803;  // a unique key violated

// How often the day's lock has been taken by transactions that committed; none while the day
// has no row that this transaction sees.
std::optional<int64_t> timesTaken(sql::Connection& c, const sql::Date& day) {
    const sql::Query q = sql::open(c, {"SELECT TAKEN FROM VURIDO_COST_LOCK WHERE SAL_DATE = ?"}, {day});
    if (q.rowCount() == 0) return std::nullopt;
    return static_cast<int64_t>(sql::toDouble(q.value(0)).value_or(0));
}

// One try: the update of the day's row, or its insert while the day has none. True when this
// transaction holds the row now; false when the row it meant to update is gone.
bool tryTake(sql::Connection& c, const sql::Date& day, const std::optional<int64_t>& taken) {
    if (taken) return sql::execute(c, {"UPDATE VURIDO_COST_LOCK SET TAKEN = TAKEN + 1 WHERE SAL_DATE = ?"}, {day}) == 1;
    sql::execute(c, {"INSERT INTO VURIDO_COST_LOCK (SAL_DATE, TAKEN) VALUES (?, 1)"}, {day});
    return true;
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
void lockDay(sql::Connection& c, const sql::Date& day) {
    std::optional<int64_t> taken = timesTaken(c, day);
    for (;;) {
        try {
            if (tryTake(c, day, taken)) return;
        } catch (const sql::Error& e) {
            if (!metAHolder(e)) throw;
            const std::optional<int64_t> now = timesTaken(c, day);
            if (now == taken) throw DayLockHeld(e.what(), e.sqlCode());
            taken = now;
            continue;
        }
        taken = timesTaken(c, day);  // the row went away: someone removed it by hand
    }
}

}  // namespace costing
