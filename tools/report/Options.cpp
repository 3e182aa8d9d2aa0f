/*
 * Turns the command line of the report command into an Options value and builds its help text.
 * parseOptions walks the arguments once, converting each value as it comes, and then makes the
 * checks that need the whole set, such as the date range. Whatever is refused is thrown as
 * UsageError with the text for the user. The sort names in the help and in the parser come from
 * the same table, run::kSortOrders, so the two cannot drift apart. checkWarehouseIds is used
 * twice: here without a database, and by runBatch once a connection can say how long an id may be.
 */
#include "Options.h"

#include <vector>

#include "platform/host/HostDir.h"
#include "run/ReportRequest.h"
#include "run/SortOrder.h"

namespace batch {

namespace {

// SORT_ORDERS is a placeholder that helpText replaces at its first occurrence, so the word must
// stay in the text and stand nowhere before the --sort line. The raw string ends at the first
// closing bracket followed directly by a double quote, so that pair cannot be used inside the
// text.
const char* const kHelpText = R"(Usage: vurido-report --host-dir DIR [options]

Runs the sales daily report (銷售日報表) on the host database named by the entry [Orvane] of
DIR/connections.ini, the way the report dialog does when its confirm button is pressed.
DIR is the host program's folder: connections.ini, login.ini, rpttemp.ini and the data-set
files temp.cds/temp2.cds lie there. The preview module and the report templates (rtm/) are
DIR's when it holds them, else those installed with this command (--verbose says which).

Options (defaults are the dialog's initial state):
  --host-dir DIR          the host folder (required)
  --from yyyy/mm/dd       first sales date (default: today); also yyyy-mm-dd, yyyymmdd
                          or yyyy.mm.dd, the forms the dialog's date edits take
  --to yyyy/mm/dd         last sales date (default: today), in the same forms; not before
                          --from
  --long-range            run over more than 366 days, which the cost reset works through
                          day by day (hours over years); not needed with --no-cost-reset
  --level top|middle|minor          category level (default: top)
  --line supermarket|materials      business line (default: supermarket)
  --sort SORT_ORDERS   row order (default: code)
  --from-stock ID         first warehouse id  } the warehouse filter applies only
  --to-stock ID           second warehouse id } when both are given; an id holds no ","
                                                and fits the sales tables' STOCK_ID
  --show-zero             list categories without figures too
  --no-cost-reset         do not re-derive the standard cost before the run
  --pdf FILE              the preview module renders the report to FILE
  --xlsx FILE             the preview module writes the report as a workbook to FILE
  --csv FILE              the preview module writes the category rows as CSV to FILE
                          (FILE is replaced whole when done; a link's file is replaced, the
                          link stays; a device or a pipe such as /dev/stdout is written into;
                          a folder is refused before the run starts)
  --keep-scratch          stop after the category summary, without output files or preview,
                          and leave the scratch tables (named on standard error) for
                          inspection; not with --pdf, --xlsx or --csv. They carry the comment
                          "kept by vurido-report --keep-scratch" and stay until you drop them:
                            DROP VIEW VIEW_...; DROP TABLE TMP_...; DROP TABLE TMP_...2_...;
                          (the view first; isql-fb: SHOW COMMENTS lists them)
  --no-wait               when another report run is using DIR, end at once (exit 75)
                          instead of waiting for it
  -v, --verbose           also every memo line of the run (a month's cost reset writes one
                          per product and day)
  -q, --quiet             errors only
  --check                 no run: connect through the entry and print, one line each, every
                          table and column the runs read or write that the database lacks
                          (with what it is for), every column whose type cannot hold what a
                          run writes, and, as warnings, every index the statements look rows
                          up by that is missing (with what it slows); writes nothing but
                          the drop of scratch relations that runs which ended left behind
                          (a line for each)
  -h, --help              this text
  --version               the version

No window ever opens: without --pdf, --xlsx and --csv the run writes the data-set files and
asks the preview module to return at once. That request lives in a temporary file of this
process alone, never in DIR, so a run that is killed leaves nothing that changes a later
preview.

One run at a time in a host folder: a run holds DIR/rpttemp.lock (a lock that ends with its
process) from its start until the preview module has read DIR/rpttemp.ini, temp.cds and
temp2.cds. A second run, from this command or from the dialog, waits for it and says so on
standard error; with --no-wait it ends at once instead.

Scratch tables and the view of a run are named after the time and the run's attachment to the
database (TMP_20201023141530_4711, TMP_202010231415302_4711, VIEW_20201023141530_4711), so
runs of several workstations never share them; each run drops those that runs which ended
without their cleanup (killed, the server lost) left behind, and says how many.

Progress goes to standard error. On a terminal it is one line, redrawn in place: the
percentage of the work done (the cost reset counts as long as its days take), the stage (the
memo line of the dialog) and, in the cost reset, the day:
  [ 21%] 成本重置中  第 10/31 天 2020/10/10  2.0 秒
Elsewhere (a log file, a pipe, cron) it is one line per stage:
  [  0%] 成本重置中
At the end one summary line goes to standard output:
  報表完成: 3 頁, 30 列, 銷售金額合計 2,865,407, 0.3 秒
(pages only when a file was written; rows are the categories of the report; the grand total
is the sum of the sales amount). Messages of the run ("查無資料.....") and errors are shown
whatever the options.

Example:
  vurido-report --host-dir /srv/shop --from 2020/10/01 --to 2020/10/31 --level minor --pdf 10月.pdf

Exit status:
  0  the report was produced (--check: nothing is missing; warnings do not count)
  1  any other error (its message on standard error; --check: something is missing); an
     output or a file of DIR that the run could not write (a folder that cannot be written,
     rpttemp.ini or temp.cds a folder or a pipe) is found before the run touches the database
  2  usage error (bad option, a date that is not a date, --from after --to, a range of more
     than 366 days without --long-range, a warehouse id that cannot be one); nothing was
     touched
  3  no data for the options ("查無資料.....")
  75  another run holds the host folder (--no-wait): this run did not start; try again
     later
  129, 130, 141, 143  stopped by SIGHUP (the terminal closed), SIGINT (Ctrl-C), SIGPIPE (the
     reader of its output gone) or SIGTERM: the run stopped at its next statement
     ("vurido-report: interrupted by SIGTERM" on standard error, when it can still be
     written); the day in progress of the cost reset rolled back, the days done stay
     journaled, the scratch tables are dropped, no file is half written. A second signal ends
     the command at once. A signal ignored when the command starts (nohup) stays ignored.
)";

// The --sort values in the order of the table.
std::vector<std::string> sortNames() {
    std::vector<std::string> names;
    // choice answers the position of a name in this list, and that number becomes o.sort. The
    // order must therefore be kept as the table has it.
    for (const run::SortOrderDef& order : run::kSortOrders) names.emplace_back(order.name);
    return names;
}

}  // namespace

// Joins the sort names with "|" and puts them in place of the placeholder: names A and B would
// give "--sort A|B". It works on a copy, so kHelpText stays as it is.
std::string helpText() {
    std::string text = kHelpText;
    std::string names;
    for (const std::string& n : sortNames()) names += (names.empty() ? "" : "|") + n;
    const std::string mark = "SORT_ORDERS";
    // If the placeholder were gone, find would answer npos and replace would throw
    // std::out_of_range.
    return text.replace(text.find(mark), mark.size(), names);
}


namespace {

// A date in one of the forms the dialog's edits take; UsageError saying why and which forms
// there are.
run::RunDate parseDate(const std::string& option, const std::string& text) {
    try {
        // Only InvalidDate is turned into a usage error; any other exception passes through
        // unchanged.
        return run::RunDate::fromText(text);
    } catch (const run::InvalidDate& e) {
        std::string why = option + ": " + e.what();
        const std::string forms = run::RunDate::formsOf();
        // The message of InvalidDate may already list the forms; they are added only when it does
        // not, so the user never reads them twice.
        if (why.find(forms) == std::string::npos) why += "; the forms taken: " + forms;
        throw UsageError(why);
    }
}

// Answers the position of value in names, counted from 0: "--level minor" gives 2. The comparison
// is exact, so "Minor" is refused. For --line the position is later compared with run::Materials,
// so the order of the names given by the caller has to agree with the run's own values.
int choice(const std::string& option, const std::string& value, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == value) return static_cast<int>(i);
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : "|") + n;
    // The message names every accepted value, for example: --level takes top|middle|minor, not
    // 'low'.
    throw UsageError(option + " takes " + list + ", not '" + value + "'");
}

// The export format of an option ("--csv" -> "csv"), nullptr for any other option.
const char* outputFormat(const std::string& option) {
    // The options are derived from the table, so a format added to kOutputFormats is accepted here
    // without a further branch in parseOptions. The pointer returned is the table's own entry and
    // needs no release.
    for (const char* f : kOutputFormats)
        if (option == std::string("--") + f) return f;
    return nullptr;
}

// A format given twice keeps its last file, as other options keep their last value.
void addOutput(Options& o, const std::string& format, const std::string& path) {
    // An empty value can come from an unset shell variable, as in --csv "$OUT"; it is refused
    // here, before a run could start with it.
    if (path.empty()) throw UsageError("--" + format + " needs a file name");
    // This keeps o.outputs at one entry per format at most: "--pdf a.pdf --pdf b.pdf" leaves a
    // single pdf entry with b.pdf.
    for (auto& out : o.outputs)
        if (out.format == format) {
            out.path = path;
            return;
        }
    o.outputs.push_back({format, path});
}

// The dates in order, and a long range only when asked for.
void checkRange(const Options& o) {
    // A throwaway request with nothing but the two dates set, so that the run's own rules judge
    // them and no second copy of those rules is kept here.
    run::ReportRequest r;
    r.FromDate = o.fromDate;
    r.ToDate = o.toDate;
    if (const std::string why = run::refusalOf(r, 0); !why.empty()) throw UsageError(why);
    // The length matters only for the cost reset, which works day by day. Either switch therefore
    // lifts the limit: --long-range accepts the time it takes, --no-cost-reset leaves that work
    // out.
    if (run::isLongRange(r) && !o.longRange && !o.noCostReset)
        throw UsageError("the range holds " + std::to_string(run::rangeDays(r)) + " days, more than " +
                         std::to_string(run::kLongRangeDays) +
                         ": the cost reset re-derives every day of it, which can take hours; give --long-range "
                         "to run it all the same, or --no-cost-reset");
}

}  // namespace

// An option given again overwrites its earlier value. Checks that involve more than one option
// wait until the loop is done, so the order of the arguments does not matter to them.
Options parseOptions(int argc, char** argv) {
    Options o;
    // Two flags rather than o.verbosity itself, so that -v and -q together are noticed instead of
    // the later one winning.
    bool verbose = false, quiet = false;
    // Both dates come from one reading of the clock, so the default range is a single day even
    // when the command starts at midnight.
    o.fromDate = o.toDate = run::RunDate::parse(hostdir::localNow("%Y/%m/%d"));
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves the loop's i past it, so it must be called
        // just once for an option. The value is taken as it stands, even with a dash in front:
        // "--pdf --quiet" names a file "--quiet".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            return argv[++i];
        };
        // Help does not end the loop: an unknown option or a bad value elsewhere on the line is
        // still thrown as a usage error.
        if (arg == "--help" || arg == "-h") o.help = true;
        else if (arg == "--version") o.version = true;
        else if (arg == "--host-dir") o.hostDir = value();
        else if (arg == "--from") o.fromDate = parseDate(arg, value());
        else if (arg == "--to") o.toDate = parseDate(arg, value());
        else if (arg == "--level") o.level = choice(arg, value(), {"top", "middle", "minor"});
        else if (arg == "--line") o.line = choice(arg, value(), {"supermarket", "materials"});
        else if (arg == "--sort") o.sort = choice(arg, value(), sortNames());
        else if (arg == "--from-stock") o.fromStock = value();
        else if (arg == "--to-stock") o.toStock = value();
        else if (arg == "--show-zero") o.showZero = true;
        else if (arg == "--no-cost-reset") o.noCostReset = true;
        else if (arg == "--long-range") o.longRange = true;
        else if (arg == "--keep-scratch") o.keepScratch = true;
        else if (arg == "--check") o.check = true;
        else if (arg == "--verbose" || arg == "-v") verbose = true;
        else if (arg == "--quiet" || arg == "-q") quiet = true;
        else if (arg == "--no-wait") o.noWait = true;
        else if (const char* format = outputFormat(arg)) addOutput(o, format, value());
        else throw UsageError("unknown option '" + arg + "'");
    }
    // Help and version need no host folder, so they leave before the checks below. The verbosity
    // is not set from the flags in this case.
    if (o.help || o.version) return o;
    // This has to come before the look at the last character below, as back() on an empty string
    // is undefined.
    if (o.hostDir.empty()) throw UsageError("--host-dir DIR is required");
    if (verbose && quiet) throw UsageError("--verbose and --quiet contradict each other");
    o.verbosity = quiet ? Verbosity::Quiet : verbose ? Verbosity::Verbose : Verbosity::Normal;
    checkRange(o);
    // No connection exists yet to tell the width of the id column, so 0 is passed for it. runBatch
    // repeats the check with the real number when an id was given.
    checkWarehouseIds(o, 0);
    // The run ends after the category summary in this mode and no request to the preview module is
    // made, so a file asked for would never be written.
    if (o.keepScratch && !o.outputs.empty())
        throw UsageError("--keep-scratch stops before the output: not with --pdf, --xlsx or --csv");
    // Other code appends file names directly to hostDir, so the slash must be there: "/srv/shop"
    // becomes "/srv/shop/", and with "login.ini" that gives "/srv/shop/login.ini".
    if (o.hostDir.back() != '/') o.hostDir += '/';
    return o;
}

// Throws UsageError for the first id that run::warehouseIdRefusal objects to, the --from-stock one
// first. Each id is checked by itself, although the filter needs both. An option that was not
// given is skipped, while one given as an empty text is still checked.
void checkWarehouseIds(const Options& o, int warehouseIdChars) {
    for (const auto* id : {&o.fromStock, &o.toStock})
        if (*id)
            if (const std::string why = run::warehouseIdRefusal(**id, warehouseIdChars); !why.empty())
                throw UsageError(why);
}

}  // namespace batch
