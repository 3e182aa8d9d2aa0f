// Scratch tables and views of the runs: their names, the existence test, the cleanup, and the
// object that owns one run's scratch objects.
#pragma once

#include <string>

#include "platform/sql/Sql.h"
#include "run/Report.h"
#include "run/RunSettings.h"

namespace run {

// The names of one run's scratch objects: the detail table "TMP_" + time, the summary table
// "TMP_" + time + "2", the store view "VIEW_" + time. Each name reads the clock anew.
struct ScratchNames {
    std::string detail, summary, view;
};

// "YYYYMMDDHHNNSS" of the current local time.
std::string scratchTimestamp();
// New names for a run of the line. The supermarket line makes no view and keeps the latest
// view name, so that its cleanup still drops a view left under it.
ScratchNames newScratchNames(Line line, const std::string& latestView);
// The names of the latest run, as the settings keep them, and the other way round.
ScratchNames latestScratchNames(const RunSettings& settings);
void rememberScratchNames(RunSettings& settings, const ScratchNames& names);

// True when no table or view of that name exists.
bool RelationMissing(sql::Connection& c, const std::string& name);
// Drops the view, then the detail and the summary table, each where it exists. A failing drop
// ends the cleanup there.
void dropScratchObjects(sql::Connection& c, const ScratchNames& names);

// The scratch objects of one run. The run creates the tables (and the view) under these names;
// on every way out they are dropped again, unless the run keeps them on purpose.
class RunScratch {
public:
    RunScratch(sql::Connection& c, ScratchNames names) : conn_(c), names_(std::move(names)) {}
    ~RunScratch();  // drops them unless dropped or kept; an error here is dropped too
    RunScratch(const RunScratch&) = delete;
    RunScratch& operator=(const RunScratch&) = delete;

    const ScratchNames& names() const { return names_; }
    // What an earlier run left under these names (two runs in one second share them).
    void dropLeftovers() { dropScratchObjects(conn_, names_); }
    // The end of the run: drops them now; an error reaches the caller.
    void drop();
    // Leaves them in the database (the batch command's --keep-scratch, tests).
    void keep() { done_ = true; }

private:
    sql::Connection& conn_;
    ScratchNames names_;
    bool done_ = false;
};

}  // namespace run
