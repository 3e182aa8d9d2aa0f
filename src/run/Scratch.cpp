#include "run/Scratch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/host/HostDir.h"

namespace run {

namespace {

constexpr size_t kMaxNameLength = 31;     // the server's limit for a relation name
constexpr size_t kTimestampLength = 14;

bool allDigits(const std::string& s, size_t from, size_t to) {
    if (from >= to || to > s.size()) return false;
    for (size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

}  // namespace

std::string scratchTimestamp() { return hostdir::localNow("%Y%m%d%H%M%S"); }

int64_t attachmentId(sql::Connection& c) {
    sql::Query q = sql::open(c, {"SELECT CURRENT_CONNECTION FROM RDB$DATABASE"});
    const std::optional<double> id = sql::toDouble(q.value(0));
    if (!id) throw sql::Error("the server gave no attachment id (CURRENT_CONNECTION)");
    return static_cast<int64_t>(*id);
}

ScratchNames newScratchNames(Line line, const std::string& latestView, int64_t attachment) {
    const std::string suffix = "_" + std::to_string(attachment);
    ScratchNames n;
    n.detail = "TMP_" + scratchTimestamp() + suffix;
    n.summary = "TMP_" + scratchTimestamp() + "2" + suffix;
    n.view = line == Materials ? "VIEW_" + scratchTimestamp() + suffix : latestView;
    if (n.summary.size() > kMaxNameLength)  // the longest, with the view's length
        throw std::length_error("attachment id " + std::to_string(attachment) +
                                " is too long for a scratch name of 31 characters");
    return n;
}

std::string scratchIndexName(const std::string& table) {
    return "IX_" + (table.rfind("TMP_", 0) == 0 ? table.substr(4) : table);
}

void scratchDdl(sql::Connection& c, const std::vector<std::string>& lines) {
    constexpr int kAttempts = 10;
    constexpr int kDeadlock = -913;  // the SQL code of update conflicts and deadlocks
    // The pauses of two attachments that met differ, so that they do not meet again.
    std::minstd_rand spread(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 1;; ++attempt) {
        try {
            sql::execute(c, lines);
            return;
        } catch (const sql::Error& e) {
            // Inside a transaction of the caller's the statement's work is not alone to undo.
            if (e.sqlCode() != kDeadlock || attempt == kAttempts || c.inTransaction()) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt + static_cast<int>(spread() % 50)));
    }
}

namespace {

// Whether the relation's columns can be named in a statement; "Column unknown" (SQL code -206)
// says the engine holds another format for it.
bool servesItsColumns(sql::Connection& c, const std::string& name, const std::vector<std::string>& columns) {
    std::string list;
    for (const auto& col : columns) list += (list.empty() ? "" : ",") + col;
    try {
        sql::open(c, {"SELECT " + list + " FROM " + name + " WHERE 1 = 0"});
        return true;
    } catch (const sql::Error& e) {
        if (e.sqlCode() == -206) return false;
        throw;
    }
}

}  // namespace

void createScratchRelation(sql::Connection& c, const std::string& name, const std::vector<std::string>& createLines,
                           const std::vector<std::string>& columns, const char* dropVerb) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        scratchDdl(c, createLines);
        if (servesItsColumns(c, name, columns)) return;
        scratchDdl(c, {dropVerb + name});
        if (attempt == kAttempts)
            throw std::runtime_error("the database serves the new scratch relation " + name +
                                     " without its columns (a format left by an earlier run that was killed); "
                                     "run gfix -validate on the database");
    }
}

std::optional<int64_t> scratchCreator(const std::string& name) {
    size_t at;
    if (name.rfind("TMP_", 0) == 0) at = 4;
    else if (name.rfind("VIEW_", 0) == 0) at = 5;
    else return std::nullopt;
    if (!allDigits(name, at, at + kTimestampLength)) return std::nullopt;
    at += kTimestampLength;
    if (at < name.size() && name[at] == '2' && name.rfind("TMP_", 0) == 0) ++at;
    if (at >= name.size() || name[at] != '_' || !allDigits(name, at + 1, name.size()) ||
        name.size() - at - 1 > 11)
        return std::nullopt;
    return std::stoll(name.substr(at + 1));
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
    try {
        scratchDdl(c, {dropVerb + name});
    } catch (const sql::Error&) {
        // Once the run's attachment has ended, another workstation's sweep may drop the same
        // relation at the same moment ("cannot update erased record"): gone is what was asked.
        if (!RelationMissing(c, name)) throw;
    }
}

}  // namespace

void dropScratchObjects(sql::Connection& c, const ScratchNames& n) {
    // The view reads the detail table, so it has to go first.
    dropWhenPresent(c, n.view, "drop view ");
    dropWhenPresent(c, n.detail, "drop table ");
    dropWhenPresent(c, n.summary, "drop table ");
}

namespace {

// "TMP_..., TMP_...2, VIEW_...": the names of the run that stand for a relation.
std::string namesOf(const ScratchNames& n) {
    std::string list;
    for (const std::string* name : {&n.detail, &n.summary, &n.view})
        if (!name->empty()) list += (list.empty() ? "" : ", ") + *name;
    return list;
}

}  // namespace

RunScratch::~RunScratch() {
    if (done_) return;
    std::string failure;
    try {
        sql::runCleanup(conn_, [this] { dropScratchObjects(conn_, names_); });
        return;
    } catch (const std::exception& e) {
        failure = e.what();
        std::replace(failure.begin(), failure.end(), '\n', ' ');
    } catch (...) {
        failure = "unknown error";
    }
    // The run ends with the error that stopped it; what is left is said here. A later run
    // sweeps it once this run's attachment has ended; the dialog's close tries again.
    const std::string text = "暫存表未能清除 (scratch relations not dropped: " + namesOf(names_) + "): " + failure;
    if (told_) told_->warn(text);
    else std::fprintf(stderr, "%s\n", text.c_str());
}

void RunScratch::drop() {
    // Done only when it worked: a drop that failed (or was stopped) is tried again on the way out.
    dropScratchObjects(conn_, names_);
    done_ = true;
}

void RunScratch::keep() {
    done_ = true;
    for (const std::string* name : {&names_.view, &names_.detail, &names_.summary}) {
        if (name->empty() || RelationMissing(conn_, *name)) continue;
        const bool view = name == &names_.view;
        scratchDdl(conn_, {std::string("COMMENT ON ") + (view ? "VIEW " : "TABLE ") + *name + " IS '" +
                               kKeptComment + "'"});
    }
}

namespace {

struct Candidate {
    std::string name;
    bool view = false;
};

// This user's relations named like scratch objects, without a comment.
std::vector<Candidate> uncommentedScratchOfThisUser(sql::Connection& c) {
    sql::Query q = sql::open(c, {"SELECT TRIM(RDB$RELATION_NAME), RDB$VIEW_BLR IS NOT NULL FROM RDB$RELATIONS",
                                 " WHERE (RDB$RELATION_NAME STARTING WITH 'TMP_' OR RDB$RELATION_NAME STARTING WITH 'VIEW_')",
                                 "   AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$DESCRIPTION IS NULL",
                                 "   AND TRIM(RDB$OWNER_NAME) = CURRENT_USER"});
    std::vector<Candidate> found;
    for (const auto& row : q.rows()) {
        const bool* view = std::get_if<bool>(&row.at(1));
        found.push_back({sql::toText(row.at(0)), view && *view});
    }
    return found;
}

std::set<int64_t> liveAttachments(sql::Connection& c) {
    sql::Query q = sql::open(c, {"SELECT MON$ATTACHMENT_ID FROM MON$ATTACHMENTS"});
    std::set<int64_t> ids;
    for (const auto& row : q.rows())
        if (const std::optional<double> id = sql::toDouble(row.at(0))) ids.insert(static_cast<int64_t>(*id));
    return ids;
}

}  // namespace

StaleScratch dropStaleScratch(sql::Connection& c) {
    std::vector<Candidate> stale;
    const std::vector<Candidate> candidates = uncommentedScratchOfThisUser(c);
    if (candidates.empty()) return {};
    // Read after the candidates: an attachment that made one of them and is gone now cannot
    // come back, and a new one never bears an old id.
    const std::set<int64_t> live = liveAttachments(c);
    for (const Candidate& r : candidates) {
        const std::optional<int64_t> creator = scratchCreator(r.name);
        if (creator && !live.count(*creator)) stale.push_back(r);
    }
    // A view reads the detail table of its run: views first.
    std::stable_partition(stale.begin(), stale.end(), [](const Candidate& r) { return r.view; });
    StaleScratch sweep;
    for (const Candidate& r : stale) {
        try {
            scratchDdl(c, {(r.view ? "DROP VIEW " : "DROP TABLE ") + r.name});
            sweep.dropped.push_back(r.name);
        } catch (const sql::Error& e) {
            // Another run's sweep got there first ("cannot update erased record").
            if (RelationMissing(c, r.name)) continue;
            std::string message = e.what();
            std::replace(message.begin(), message.end(), '\n', ' ');
            sweep.failed.push_back(r.name + ": " + message);
        }
    }
    return sweep;
}

std::string staleScratchNote(const StaleScratch& sweep) {
    std::string note;
    if (!sweep.dropped.empty())
        note = "清除已結束執行遺留的暫存表 " + std::to_string(sweep.dropped.size()) +
               " 個 (scratch relations left by runs that ended, dropped: " + std::to_string(sweep.dropped.size()) + ")";
    for (const std::string& f : sweep.failed)
        note += (note.empty() ? "" : "; ") + std::string("無法清除暫存表 (cannot drop) ") + f;
    return note;
}

}  // namespace run
