#include "run/Scratch.h"

#include "platform/host/HostDir.h"

namespace run {

std::string scratchTimestamp() { return hostdir::localNow("%Y%m%d%H%M%S"); }

bool RelationMissing(run::Session& s, const std::string& name) {
    sql::Query& q = s.SQLQuery1;
    q.close();
    q.clear();
    q.add("SELECT * FROM RDB$Relations ");
    q.add(" WHERE RDB$RELATION_NAME = '" + name + "'");
    q.open();
    return sql::isNull(q.value("RDB$RELATION_NAME"));
}

namespace {

// Drops one scratch relation when it exists. The names are the plug-in's own generated
// "TMP_"/"VIEW_" + time texts, so they are composed into the statement text as they stand.
void dropWhenPresent(sql::Query& q, const std::string& name, const std::string& dropVerb) {
    q.close();
    q.clear();
    q.add("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '" + name + "' ");
    q.open();
    if (q.text(0).empty()) return;
    q.close();
    q.clear();
    q.add(dropVerb + name);
    q.execute();
}

}  // namespace

void SpeedButtonTMPClick(run::Session& s) {
    // The view reads the detail table, so it has to go first.
    dropWhenPresent(s.SQLQuery1, s.settings.StoreViewName, "drop view ");
    dropWhenPresent(s.SQLQuery1, s.settings.DetailTableName, "drop table ");
    dropWhenPresent(s.SQLQuery1, s.settings.SummaryTableName, "drop table ");
}

}  // namespace run
