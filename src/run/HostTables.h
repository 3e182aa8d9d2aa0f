// What a run reads and writes of the host's database, in one table: every table and column
// with what it is for, what the statements compare its values as (days, numbers), what a run
// writes into it, the privileges that takes, and the indexes the statements look a row up by.
// `vurido-report --check` prints what a database lacks of it; a run checks the part it needs
// before it writes anything, stops with the same lines, and takes from it how the date columns
// hold their days (DayColumns.h).
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/sql/Sql.h"
#include "run/DayColumns.h"
#include "run/RunSettings.h"

namespace run {

// Which runs use a column (bits).
enum HostUse : unsigned {
    kDialogStart = 1u,      // the dialog's start: catalog, settings, warehouse lists, journal
    kStoreLine = 2u,        // the supermarket line's run
    kMaterialsLine = 4u,    // the materials line's run
    kEitherLine = kStoreLine | kMaterialsLine,
    kCostReset = 8u,        // the cost reset before a run
    kBuyGetStage = 16u,     // its buy-and-get stage (PSALE_COST = 1)
};

// What a set of runs needs: the uses above and the cost column the runs read.
struct HostNeeds {
    unsigned uses = 0;
    std::string costColumn = "STD_COST";  // or AVG_COST (COST_KIND = 1)
};

// Everything any run of these settings may use; without settings (PUB_PARAM unreadable), all.
HostNeeds everyRunOf(const RunSettings* settings);
// What one run of the line needs, with or without its cost reset.
HostNeeds oneRunOf(const RunSettings& settings, int line, bool costReset);
// What the cost reset on its own needs (the dialog's hidden reset button).
HostNeeds costResetOf(const RunSettings& settings);

// The tables and columns that the runs of `needs` read or write, each once, in the list's order.
std::vector<std::pair<std::string, std::string>> hostColumns(const HostNeeds& needs);
// The GRANT statements that give `user` what the runs of `needs` use and nothing more.
std::vector<std::string> grantsFor(const HostNeeds& needs, const std::string& user);

// One thing the database lacks, as one line: "POS_SUB.TTT_SHARE: store sales figures".
struct HostFinding {
    std::string line;
    bool warning = false;  // a missing index or a column longer than the run keeps: the run works
};

// What the check found, and how the date columns it looked at hold their days.
struct HostCheck {
    std::vector<HostFinding> findings;
    DayColumns days;
};

// The database's tables and columns against what `needs` says: each missing one, each whose
// type cannot hold what a run writes or cannot be compared as the statements compare it (a date
// column that is not a DATE, a TIMESTAMP or texts yyyy/mm/dd; a figure that is not a number),
// and each privilege the connecting user lacks. `full` (the --check) adds the indexes and the
// values that are surely wrong (no PUB_PARAM row, a tax rate that is no fraction, tax kinds no
// figure counts).
HostCheck checkHostTables(sql::Connection& c, const HostNeeds& needs, bool full);

// A run's database lacks what it needs: the message holds one line per thing.
class HostTablesMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws HostTablesMissing when the check finds anything but warnings; else answers how the
// date columns hold their days.
DayColumns requireHostTables(sql::Connection& c, const HostNeeds& needs);

}  // namespace run
