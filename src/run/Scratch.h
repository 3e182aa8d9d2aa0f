// Scratch tables and views of the runs: their names, the existence test, the cleanup, and the
// object that owns one run's scratch objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/Sql.h"
#include "run/Report.h"
#include "run/RunContext.h"
#include "run/RunSettings.h"

namespace run {

// The names of one run's scratch objects: the detail table "TMP_" + time, the summary table
// "TMP_" + time + "2", the store view "VIEW_" + time, each followed by "_" and the id of the
// attachment that creates them ("TMP_20201023141530_4711", "TMP_202010231415302_4711",
// "VIEW_20201023141530_4711"). Each name reads the clock anew. The time keeps the names in the
// order of the runs; the attachment id, which a database never gives twice, keeps runs of
// other attachments (other workstations, a scheduled job) from ever sharing a name, and tells
// whether the run that made a relation is still attached.
struct ScratchNames {
    std::string detail, summary, view;
};

// "YYYYMMDDHHNNSS" of the current local time.
std::string scratchTimestamp();
// CURRENT_CONNECTION of the connection.
int64_t attachmentId(sql::Connection& c);
// New names for a run of the line on the attachment. The supermarket line makes no view and
// keeps the latest view name, so that its cleanup still drops a view left under it. Throws
// when an id is too long for the server's 31 characters of a name (beyond 11 digits).
ScratchNames newScratchNames(Line line, const std::string& latestView, int64_t attachment);
// The attachment that made a scratch relation, read from the name; none for any other name
// (the names of older builds, without an attachment, included).
std::optional<int64_t> scratchCreator(const std::string& name);
// The name of the index of a scratch table: "IX_" and the table's name without "TMP_"
// ("IX_20201023141530_4711"), within the server's 31 characters as the table's name is.
std::string scratchIndexName(const std::string& table);

// Runs a statement that creates, drops or comments on a scratch object. Metadata changes of
// two attachments at the same moment may conflict on the server's own rows (a new table takes
// the next relation id from RDB$DATABASE): the loser's statement is rolled back whole and
// fails with "update conflicts with concurrent update", so it is run again, up to ten times,
// after a short pause that grows. Any other error, or the tenth conflict, reaches the caller.
void scratchDdl(sql::Connection& c, const std::vector<std::string>& lines);

// Creates a scratch table or view (createLines) and makes sure the engine serves it with its
// own columns. A run killed while it created a relation can leave that relation's record format
// behind: the engine writes formats outside the run's transaction, while the relation id it took
// goes back to the counter with the transaction. The next relation to take that id comes up with
// the old format, and its own columns are "Column unknown". Dropping such a relation removes the
// old format, so it is dropped and created again; a third failure reaches the caller.
void createScratchRelation(sql::Connection& c, const std::string& name, const std::vector<std::string>& createLines,
                           const std::vector<std::string>& columns, const char* dropVerb);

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
    // told: where a drop on the way out that failed is said (standard error when none).
    RunScratch(sql::Connection& c, ScratchNames names, RunContext* told = nullptr)
        : conn_(c), names_(std::move(names)), told_(told) {}
    // Drops them unless dropped or kept, as a cleanup after a stop (sql::runCleanup): a cancel
    // of the stop never reaches the drop, and a drop that fails is tried on a new attachment. A drop that still
    // fails is said, naming the relations; the error that ended the run goes on.
    ~RunScratch();
    RunScratch(const RunScratch&) = delete;
    RunScratch& operator=(const RunScratch&) = delete;

    const ScratchNames& names() const { return names_; }
    // Drops what already stands under these names: the view that the supermarket line names
    // after the latest run's, where that run's drop failed; the tables only where an attachment
    // id came back (a database restored from a backup that held a dead run's objects), since a
    // database gives each id once.
    void dropLeftovers() { dropScratchObjects(conn_, names_); }
    // The end of the run: drops them now; an error reaches the caller.
    void drop();
    // Leaves them in the database for good (the batch command's --keep-scratch): each gets a
    // comment (kKeptComment), so that no later run takes it for a dead run's leftover.
    void keep();

private:
    sql::Connection& conn_;
    ScratchNames names_;
    RunContext* told_;
    bool done_ = false;
};

// The comment of a scratch relation kept on purpose.
inline constexpr const char* kKeptComment = "kept by vurido-report --keep-scratch; drop it when done";

// What a sweep for dead runs' scratch objects did.
struct StaleScratch {
    std::vector<std::string> dropped;  // views first
    std::vector<std::string> failed;   // "NAME: the server's message"
};

// Drops the scratch relations that this user's runs left when their attachment went away
// (killed, the server lost, the disk full): those whose attachment id is not among the
// attachments of MON$ATTACHMENTS. Views go before tables. Never one of a live attachment, one
// with a comment (kept on purpose), one of another user (whose attachments this user cannot
// see) or one of an older build's names. A relation that cannot be dropped (a user reading it)
// is listed and left for the next sweep; one that another run's sweep dropped meanwhile is
// neither.
StaleScratch dropStaleScratch(sql::Connection& c);
// The memo line of a sweep that found something; "" when it found nothing.
std::string staleScratchNote(const StaleScratch& sweep);

}  // namespace run
