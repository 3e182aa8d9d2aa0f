#include "costing/CostReset.h"

#include <chrono>
#include <cstdio>
#include "platform/host/HostDir.h"
#include <string>

#include "costing/CostStages.h"

namespace costing {

namespace {

std::string formatDay(const std::chrono::year_month_day& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    return buf;
}

std::chrono::sys_days toDays(const std::string& text) {
    sql::Date d = parseDay(text);
    std::chrono::year_month_day ymd{std::chrono::year{d.year},
                                    std::chrono::month{static_cast<unsigned>(d.month)},
                                    std::chrono::day{static_cast<unsigned>(d.day)}};
    if (!ymd.ok()) throw sql::Error("not a valid day: " + text);
    return std::chrono::sys_days{ymd};
}


std::string quoted(const std::string& day) { return "'" + day + "'"; }

bool readHasRow(sql::Query& cds, const std::string& text) {
    cds.close();
    cds.clear();
    cds.add(text);
    cds.open();
    return cds.rowCount() > 0;
}

bool dayClosed(sql::Query& cds, const std::string& day) {
    return readHasRow(cds, "SELECT SAL_DATE FROM X_DAYPOS_MASTER  WHERE  SAL_DATE = " + quoted(day) +
                               " UNION " + "SELECT SAL_DATE FROM X_DAYSPOS_MASTER " +
                               " WHERE SAL_DATE = " + quoted(day) + " ORDER BY 1 ");
}

void removeJournalRow(sql::Query& q, const std::string& day) {
    q.close();
    q.clear();
    q.add("DELETE FROM X_DAYPOS_TEMP ");
    q.add("WHERE  SAL_DATE = " + quoted(day));
    q.execute();
}

bool dayJournaled(sql::Query& cds, const std::string& day) {
    return readHasRow(cds, "SELECT * FROM X_DAYPOS_TEMP WHERE  SAL_DATE = " + quoted(day));
}

// A store receipt, a wholesale bill or a wholesale return on the day; the later reads are
// skipped as soon as one finds a row.
bool dayHasDocuments(sql::Query& cds, const std::string& day) {
    return readHasRow(cds, "SELECT SAL_NO FROM POS_MASTER  WHERE  SAL_DATE = " + quoted(day)) ||
           readHasRow(cds, "SELECT MASTERBILLID FROM SAL_MASTER  WHERE  BILL_DATE = " + quoted(day)) ||
           readHasRow(cds, "SELECT MASTERBILLID FROM SALBK_MASTER  WHERE  BILL_DATE = " + quoted(day));
}

void writeJournalRow(sql::Query& q, const std::string& day) {
    q.close();
    q.clear();
    q.add("insert into X_DAYPOS_TEMP(SAL_DATE,CHG_DATE) values ");
    q.add("(");
    q.add(quoted(day) + ",");
    q.add(quoted(hostdir::localNow("%Y/%m/%d")));
    q.add(")");
    q.execute();
}

// One day in one transaction: the journal row and every cost the stages write commit
// together, so a failure part-way leaves the day as it was (and unjournaled when it was
// not before), and the next run does it again.
void resetDay(run::Session& s, sql::Query& cds, DayCostWriter& writer, const std::string& day,
              bool singleDay) {
    if (dayClosed(cds, day)) return;
    sql::Transaction t(s.conn);
    if (singleDay) removeJournalRow(s.SQLQuery1, day);
    if (dayJournaled(cds, day)) {
        t.commit();
        return;
    }
    s.ctx.appendMemo(day + "__促銷成本重置 .....");
    if (dayHasDocuments(cds, day)) writeJournalRow(s.SQLQuery1, day);
    if (s.settings.CostKind == 0) runCostStages(s, cds, writer, day);
    t.commit();
}

}  // namespace

void bsSkinButton3Click(run::Session& s) {
    s.ctx.appendMemo("成本重置中....2");
    const std::string fromDate = s.ctx.fromDate();
    const std::string toDate = s.ctx.toDate();
    const bool singleDay = fromDate == toDate;
    sql::Query ClientDataSet1(s.conn);
    DayCostWriter writer(s.conn);
    const auto last = toDays(toDate);
    for (auto d = toDays(fromDate); d <= last; d += std::chrono::days{1})
        resetDay(s, ClientDataSet1, writer, formatDay(std::chrono::year_month_day{d}), singleDay);
}

}  // namespace costing
