#include "costing/CostReset.h"

#include <string>

#include "platform/host/HostDir.h"

namespace costing {

CostResetConflict::CostResetConflict(const std::string& day, const std::string& serverMessage)
    : std::runtime_error("另一台工作站正在重置 " + day + " 的成本，本次執行停在這一天：之前的日子已完成，" + day +
                         " 與之後的日子未動，請等另一台完成後再執行 (another workstation is resetting the cost of " +
                         day + ": this run stopped there; the days before it are done, " + day +
                         " and the rest of the range are left as they were; run the report again once the other "
                         "run has finished) [" + serverMessage + "]"),
      day_(day) {}

namespace {

constexpr int kDeadlock = -913;  // the SQL code of update conflicts and deadlocks

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

bool hasRow(run::Session& s, const std::string& text, const std::vector<sql::Value>& params) {
    return sql::open(s.conn, {text}, params).rowCount() > 0;
}

bool dayClosed(run::Session& s, const sql::Date& day) {
    return hasRow(s,
                  "SELECT SAL_DATE FROM X_DAYPOS_MASTER  WHERE  SAL_DATE = ? UNION "
                  "SELECT SAL_DATE FROM X_DAYSPOS_MASTER  WHERE SAL_DATE = ? ORDER BY 1 ",
                  {day, day});
}

void removeJournalRow(run::Session& s, const sql::Date& day) {
    sql::execute(s.conn, {"DELETE FROM X_DAYPOS_TEMP ", "WHERE  SAL_DATE = ?"}, {day});
}

bool dayJournaled(run::Session& s, const sql::Date& day) {
    return hasRow(s, "SELECT * FROM X_DAYPOS_TEMP WHERE  SAL_DATE = ?", {day});
}

// A store receipt, a wholesale bill or a wholesale return on the day; the later reads are
// skipped as soon as one finds a row. Each read asks for its first row only: a day's receipts
// are thousands, and one answers the question.
bool dayHasDocuments(run::Session& s, const sql::Date& day) {
    return hasRow(s, "SELECT FIRST 1 SAL_NO FROM POS_MASTER  WHERE  SAL_DATE = ?", {day}) ||
           hasRow(s, "SELECT FIRST 1 MASTERBILLID FROM SAL_MASTER  WHERE  BILL_DATE = ?", {day}) ||
           hasRow(s, "SELECT FIRST 1 MASTERBILLID FROM SALBK_MASTER  WHERE  BILL_DATE = ?", {day});
}

// The journal row of the day, with today's date as the text "yyyy/mm/dd".
void writeJournalRow(run::Session& s, const sql::Date& day) {
    sql::execute(s.conn, {"insert into X_DAYPOS_TEMP(SAL_DATE,CHG_DATE) values ", "(", "?,", "?", ")"},
                 {day, hostdir::localNow("%Y/%m/%d")});
}

// One day in one transaction: the journal row and every cost the stages write commit
// together, so a failure part-way leaves the day as it was (and unjournaled when it was
// not before), and the next run does it again.
void resetDayInTransaction(run::Session& s, StageSource& rows, CostWriter& writer, const run::RunDate& day,
                           bool singleDay) {
    const sql::Date d = day.sqlDate();
    sql::Transaction t(s.conn);
    if (singleDay) removeJournalRow(s, d);
    if (dayJournaled(s, d)) {
        t.commit();
        return;
    }
    s.ctx.appendMemo(day.text() + "__促銷成本重置 .....");
    if (dayHasDocuments(s, d)) writeJournalRow(s, d);
    try {
        if (s.settings.CostKind == 0) runCostStages(s, rows, writer, day);
        writer.flush();
    } catch (...) {
        writer.discard();  // the day rolls back with its queued writes
        throw;
    }
    t.commit();
}

void resetDay(run::Session& s, StageSource& rows, CostWriter& writer, const run::RunDate& day, bool singleDay) {
    if (dayClosed(s, day.sqlDate())) return;
    try {
        resetDayInTransaction(s, rows, writer, day, singleDay);
    } catch (const sql::LockConflict& e) {
        // Another transaction held the day's lines or journal: it committed while ours waited,
        // and ours was refused ("update conflicts with concurrent update"), or it held them
        // longer than the lock timeout.
        throw CostResetConflict(day.text(), oneLine(e.what()));
    } catch (const sql::Error& e) {
        if (e.sqlCode() == kDeadlock) throw CostResetConflict(day.text(), oneLine(e.what()));  // both waited
        throw;
    }
}

}  // namespace

void resetCosts(run::Session& s, const run::ReportRequest& request, CostWriter& writer, StageReadForm form) {
    s.ctx.appendMemo("成本重置中....2");
    const run::RunDate& from = request.FromDate.checked();
    const run::RunDate& to = request.ToDate.checked();
    const bool singleDay = from == to;
    RangeStageReads rangeRows(s.conn, from, to);
    DailyStageReads dailyRows(s.conn);
    StageSource& rows = form == StageReadForm::Range ? static_cast<StageSource&>(rangeRows) : dailyRows;
    for (run::RunDate day = from; day <= to; day = day.nextDay()) resetDay(s, rows, writer, day, singleDay);
}

void resetCosts(run::Session& s, const run::ReportRequest& request) {
    DayCostWriter writer(s.conn, kCallsPerStatement);
    resetCosts(s, request, writer);
}

}  // namespace costing
