// What a run reads and writes of the host's database, in one table: every table and column
// with what it is for, what a run writes into it, and the indexes the statements look a row up
// by. `vurido-report --check` prints what a database lacks of it; a run checks the part it
// needs before it writes anything, and stops with the same lines.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sql/Sql.h"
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

// One thing the database lacks, as one line: "POS_SUB.TTT_SHARE: store sales figures".
struct HostFinding {
    std::string line;
    bool warning = false;  // a missing index or a column longer than the run keeps: the run works
};

// The database's tables, columns and (with indexes) indexes against what `needs` says.
std::vector<HostFinding> checkHostTables(sql::Connection& c, const HostNeeds& needs, bool indexes);

// A run's database lacks what it needs: the message holds one line per thing.
class HostTablesMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws HostTablesMissing when the database lacks a table or column the run needs, or a
// column cannot hold what the run writes. Warnings do not stop a run.
void requireHostTables(sql::Connection& c, const HostNeeds& needs);

}  // namespace run
