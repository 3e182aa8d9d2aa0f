// The batch command's options: parsed from the command line, checked before anything is touched.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "run/RunDate.h"

namespace batch {

// Exit statuses of the command. kBusy is EX_TEMPFAIL of sysexits.h: another run holds the host
// folder and --no-wait said not to wait, so a scheduler may try again later.
inline constexpr int kProduced = 0, kFailed = 1, kUsage = 2, kNoData = 3, kBusy = 75;

// How much the command tells while it works: errors only; the progress and a summary line;
// the progress and every memo line of the run.
enum class Verbosity { Quiet, Normal, Verbose };

// A file the preview module is asked for: the key of its export format ("pdf", "csv", "xlsx",
// the option's name) and the path.
struct OutputFile {
    std::string format, path;
};

// The formats the command has an option for, in the order of its help.
inline constexpr const char* kOutputFormats[] = {"pdf", "xlsx", "csv"};

struct Options {
    std::string hostDir;            // with a trailing '/'
    run::RunDate fromDate, toDate;
    int level = 0, line = 0, sort = 0;
    std::optional<std::string> fromStock, toStock;
    bool showZero = false, noCostReset = false, keepScratch = false, noWait = false;
    bool longRange = false;  // --long-range: more than a year of days is meant
    std::vector<OutputFile> outputs;  // one per format at most
    Verbosity verbosity = Verbosity::Normal;
    bool help = false;
    bool version = false;
    bool check = false;  // --check: what the database lacks, no run
};

// A bad option or value: exit status kUsage, nothing was touched.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options of argv; throws UsageError. Dates default to today.
Options parseOptions(int argc, char** argv);

// UsageError when --from-stock or --to-stock cannot be a warehouse id: one holding ",", or,
// with warehouseIdChars > 0 (the sales tables' STOCK_ID), one longer than that.
void checkWarehouseIds(const Options& o, int warehouseIdChars);

// The text of --help.
std::string helpText();

}  // namespace batch
