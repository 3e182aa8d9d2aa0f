#include "costing/CostReset.h"

#include <string>

#include "costing/DayLock.h"
#include "platform/host/HostDir.h"

namespace costing {

namespace {

std::string conflictMessage(const std::string& day, CostResetConflict::Cause cause, const std::string& serverMessage) {
    const std::string rest = "，本次執行停在這一天：之前的日子已完成，" + day + " 與之後的日子未動，";
    if (cause == CostResetConflict::Cause::AnotherReset)
        return "另一台工作站正在重置 " + day + " 的成本，等候逾時" + rest +
               "請等另一台完成後再執行 (another workstation has been resetting the cost of " + day +
               " for longer than this run waits (LockTimeout of the connection entry): this run stopped there; the "
               "days before it are done, " + day +
               " and the rest of the range are left as they were; run the report again once the other run has "
               "finished) [" + serverMessage + "]";
    return "另一個程式正在修改 " + day + " 的銷售明細（或是舊版的報表在重置這一天的成本）" + rest +
           "請等它完成後再執行 (another program, or an older version of this report, holds sales lines of " + day +
           ": this run stopped there; the days before it are done, " + day +
           " and the rest of the range are left as they were; run the report again once it is done) [" +
           serverMessage + "]";
}

}  // namespace

CostResetConflict::CostResetConflict(const std::string& day, Cause cause, const std::string& serverMessage)
    : std::runtime_error(conflictMessage(day, cause, serverMessage)), day_(day) {}

namespace {

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

bool hasRow(run::Session& s, const std::string& text, const std::vector<sql::Value>& params) {
    return sql::open(s.conn, {text}, params).rowCount() > 0;
}

// The date columns of the checks, each compared with the day in its own form.
const run::DayColumn kClosedDay{"X_DAYPOS_MASTER", "SAL_DATE"}, kClosedDay2{"X_DAYSPOS_MASTER", "SAL_DATE"},
    kJournalDay{"X_DAYPOS_TEMP", "SAL_DATE"};

bool dayClosed(run::Session& s, const run::RunDate& day) {
    const run::Condition c = run::sqlText("SELECT 1 FROM X_DAYPOS_MASTER  WHERE  ") + s.days.on(kClosedDay, day) +
                             run::sqlText(" UNION SELECT 1 FROM X_DAYSPOS_MASTER  WHERE ") + s.days.on(kClosedDay2, day);
    return hasRow(s, c.text, c.params);
}

void removeJournalRow(run::Session& s, const run::RunDate& day) {
    const run::Condition c = s.days.on(kJournalDay, day);
    sql::execute(s.conn, {"DELETE FROM X_DAYPOS_TEMP ", "WHERE  " + c.text}, c.params);
}

bool dayJournaled(run::Session& s, const run::RunDate& day) {
    const run::Condition c = s.days.on(kJournalDay, day);
    return hasRow(s, "SELECT * FROM X_DAYPOS_TEMP WHERE  " + c.text, c.params);
}

enum class DayState { Closed, Journaled, Open };

// The closing check and the journal check of a range of several days in one read: through a
// server each read is two round trips. The journal is looked at only when the day is not closed.
DayState dayState(run::Session& s, const run::RunDate& day) {
    const run::Condition read =
        run::sqlText("SELECT CASE WHEN EXISTS (SELECT SAL_DATE FROM X_DAYPOS_MASTER WHERE ") + s.days.on(kClosedDay, day) +
        run::sqlText(") OR EXISTS (SELECT SAL_DATE FROM X_DAYSPOS_MASTER WHERE ") + s.days.on(kClosedDay2, day) +
        run::sqlText(") THEN 1 WHEN EXISTS (SELECT * FROM X_DAYPOS_TEMP WHERE ") + s.days.on(kJournalDay, day) +
        run::sqlText(") THEN 2 ELSE 0 END FROM RDB$DATABASE");
    const sql::Query q = sql::open(s.conn, {read.text}, read.params);
    const auto state = sql::toDouble(q.value(0)).value_or(0);
    return state == 1 ? DayState::Closed : state == 2 ? DayState::Journaled : DayState::Open;
}

// A range of one day: the closing check, then the day's journal row removed before the journal
// check.
DayState singleDayState(run::Session& s, const run::RunDate& day) {
    if (dayClosed(s, day)) return DayState::Closed;
    removeJournalRow(s, day);
    return dayJournaled(s, day) ? DayState::Journaled : DayState::Open;
}

// The journal row of the day, with today's date as the text "yyyy/mm/dd", when the day has a
// store receipt, a wholesale bill or a wholesale return, in one statement. The looks go in that
// order and stop at the first that finds a row (a day's receipts are thousands, and one answers
// the question). Each day is given typed as the column it meets, and in that column's form, so
// that it compares and is stored as the single statements' parameters would.
void journalDayWithDocuments(run::Session& s, const run::RunDate& day) {
    const run::DayColumn receipt{"POS_MASTER", "SAL_DATE"}, bill{"SAL_MASTER", "BILL_DATE"},
        ret{"SALBK_MASTER", "BILL_DATE"};
    sql::execute(s.conn,
                 {"EXECUTE BLOCK (A TYPE OF COLUMN POS_MASTER.SAL_DATE = ?, B TYPE OF COLUMN SAL_MASTER.BILL_DATE = ?, "
                  "C TYPE OF COLUMN SALBK_MASTER.BILL_DATE = ?, D TYPE OF COLUMN X_DAYPOS_TEMP.SAL_DATE = ?, "
                  "T TYPE OF COLUMN X_DAYPOS_TEMP.CHG_DATE = ?)",
                  "AS BEGIN",
                  "IF (EXISTS (SELECT SAL_NO FROM POS_MASTER WHERE " + s.days.onVariable(receipt, ":A") + ")",
                  "    OR EXISTS (SELECT MASTERBILLID FROM SAL_MASTER WHERE " + s.days.onVariable(bill, ":B") + ")",
                  "    OR EXISTS (SELECT MASTERBILLID FROM SALBK_MASTER WHERE " + s.days.onVariable(ret, ":C") +
                      ")) THEN",
                  "  insert into X_DAYPOS_TEMP(SAL_DATE,CHG_DATE) values (:D, :T);",
                  "END"},
                 {s.days.value(receipt, day), s.days.value(bill, day), s.days.value(ret, day),
                  s.days.value(kJournalDay, day), hostdir::localNow("%Y/%m/%d")});
}

// One day in one transaction, its closing and journal checks included: the journal row and
// every cost the stages write commit together, so a failure part-way leaves the day as it was
// (and unjournaled when it was not before), and the next run does it again. Answers whether the
// day was worked (not closed, not journaled before, not reset by another run meanwhile).
//
// The day's lock comes before the checks: another workstation's reset of the day is waited for
// there, and the day is then taken as that one left it (done, when it reset the day). A closed
// day, and a journaled day of a range of several days, is passed over before the lock, so that
// it costs no write.
bool resetDayInTransaction(run::Session& s, StageSource& rows, CostWriter& writer, const run::RunDate& day,
                           bool singleDay) {
    sql::Transaction t(s.conn);
    if (singleDay ? dayClosed(s, day) : dayState(s, day) != DayState::Open) return false;  // the rollback ends it
    // Another workstation reset the day while this run waited: from the same history, to the
    // costs this run would write. Nothing to do, and only a reset commits the take.
    if (lockDay(s.conn, day.sqlDate())) return false;
    if ((singleDay ? singleDayState(s, day) : dayState(s, day)) != DayState::Open) return false;
    s.ctx.appendMemo(day.text() + "__促銷成本重置 .....");
    journalDayWithDocuments(s, day);
    try {
        if (s.settings.CostKind == 0) runCostStages(s, rows, writer, day);
        writer.flush();
    } catch (...) {
        writer.discard();  // the day rolls back with its queued writes
        throw;
    }
    t.commit();
    return true;
}

bool resetDay(run::Session& s, StageSource& rows, CostWriter& writer, const run::RunDate& day, bool singleDay) {
    try {
        return resetDayInTransaction(s, rows, writer, day, singleDay);
    } catch (const DayLockHeld& e) {
        throw CostResetConflict(day.text(), CostResetConflict::Cause::AnotherReset, oneLine(e.what()));
    } catch (const sql::Error& e) {
        if (!heldByAnother(e)) throw;
        // Sales lines of the day were held by a transaction that had not taken the day's lock:
        // another program, or an older version of this report on another workstation, which held
        // them past the lock timeout, or committed while this run waited (the engine refuses the
        // update then). A reset of the day that committed has journaled it, and a range of
        // several days goes on with the next day, as it would had it come after.
        if (!singleDay && dayState(s, day) == DayState::Journaled) return false;
        throw CostResetConflict(day.text(), CostResetConflict::Cause::LinesHeld, oneLine(e.what()));
    }
}

}  // namespace

void resetCosts(run::Session& s, const run::ReportRequest& request, CostWriter& writer, StageReadForm form) {
    s.ctx.appendMemo("成本重置中....2");
    const run::RunDate& from = request.FromDate.checked();
    const run::RunDate& to = request.ToDate.checked();
    const bool singleDay = from == to;  // redoes its day: kept as the host's users know it
    if (from <= to) ensureDayLocks(s.conn);
    RangeStageReads rangeRows(s.conn, from, to, s.days);
    DailyStageReads dailyRows(s.conn, s.days);
    StageSource& rows = form == StageReadForm::Range ? static_cast<StageSource&>(rangeRows) : dailyRows;
    run::CostResetProgress progress{0, 0, from.daysTo(to) + 1};
    for (run::RunDate day = from; day <= to; day = day.nextDay()) {
        progress.worked += resetDay(s, rows, writer, day, singleDay);
        ++progress.done;
        s.ctx.costResetProgress(progress);
    }
}

void resetCosts(run::Session& s, const run::ReportRequest& request) {
    DayCostWriter writer(s.conn, kCallsPerStatement, s.days);
    resetCosts(s, request, writer);
}

}  // namespace costing
