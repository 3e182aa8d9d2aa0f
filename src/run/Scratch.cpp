#include "run/Scratch.h"

#include "platform/host/HostDir.h"

namespace run {

std::string scratchTimestamp() { return hostdir::localNow("%Y%m%d%H%M%S"); }

ScratchNames newScratchNames(Line line, const std::string& latestView) {
    ScratchNames n;
    n.detail = "TMP_" + scratchTimestamp();
    n.summary = "TMP_" + scratchTimestamp() + "2";
    n.view = line == Materials ? "VIEW_" + scratchTimestamp() : latestView;
    return n;
}

ScratchNames latestScratchNames(const RunSettings& s) {
    return {s.DetailTableName, s.SummaryTableName, s.StoreViewName};
}

void rememberScratchNames(RunSettings& s, const ScratchNames& n) {
    s.DetailTableName = n.detail;
    s.SummaryTableName = n.summary;
    s.StoreViewName = n.view;
}

bool RelationMissing(sql::Connection& c, const std::string& name) {
    sql::Query q = sql::open(c, {"SELECT * FROM RDB$Relations ", " WHERE RDB$RELATION_NAME = ?"}, {name});
    return sql::isNull(q.value("RDB$RELATION_NAME"));
}

namespace {

// The names are the plug-in's own "TMP_"/"VIEW_" + time texts: identifiers in the drop,
// composed as they stand; a value in the lookup, bound.
void dropWhenPresent(sql::Connection& c, const std::string& name, const std::string& dropVerb) {
    sql::Query lookup = sql::open(c, {"SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ? "}, {name});
    if (lookup.text(0).empty()) return;
    sql::execute(c, {dropVerb + name});
}

}  // namespace

void dropScratchObjects(sql::Connection& c, const ScratchNames& n) {
    // The view reads the detail table, so it has to go first.
    dropWhenPresent(c, n.view, "drop view ");
    dropWhenPresent(c, n.detail, "drop table ");
    dropWhenPresent(c, n.summary, "drop table ");
}

RunScratch::~RunScratch() {
    if (done_) return;
    try {
        dropScratchObjects(conn_, names_);
    } catch (...) {
        // The error that ended the run says more; what is left goes when the dialog closes.
    }
}

void RunScratch::drop() {
    done_ = true;
    dropScratchObjects(conn_, names_);
}

}  // namespace run
