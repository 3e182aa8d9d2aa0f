// The lock that lets one workstation at a time reset the cost of a day: a row per day in a
// small table of the report's own, VURIDO_COST_LOCK, which the day's transaction takes first.
// A second workstation's reset of the same day waits on that row, not on the sales lines
// half way through its updates, and finds the day as the first one left it.
#pragma once

#include "platform/sql/Sql.h"

namespace costing {

inline constexpr const char* kDayLockTable = "VURIDO_COST_LOCK";

// Another transaction (another workstation's reset of the day) held the day's lock longer than
// the lock timeout of the connection entry, or the entry says not to wait. The message is the
// SQL layer's, with the server's words.
class DayLockHeld : public sql::LockConflict {
public:
    using sql::LockConflict::LockConflict;
};

// The statement waited for rows another transaction held and was refused: the holder kept them
// past the lock timeout, or committed changes of them meanwhile (an update conflict), or the two
// waited for each other (a deadlock).
bool heldByAnother(const sql::Error& e);

// Creates the lock table when the database has none yet (its first cost reset), open to every
// user, since the workstations of a shop may log in under different names. Two workstations
// that create it at once: the one that comes second finds it made.
void ensureDayLocks(sql::Connection& c);

// Takes the day's lock in the connection's open transaction; it is held until that transaction
// ends. While another transaction holds it this waits, each wait bounded by the lock timeout,
// and takes it once the holder has committed or rolled back; throws DayLockHeld when a holder
// kept it past the timeout.
//
// The row counts the resets of the day that committed, so only a transaction that resets the day
// may commit its take; one that finds nothing to do rolls back. Answers true when another reset
// of the day committed since this call began (while it waited, as a rule): that one derived the
// day from the history as it stands, as this transaction would.
bool lockDay(sql::Connection& c, const sql::Date& day);

}  // namespace costing
