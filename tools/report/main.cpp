// vurido-report: the sales daily report without a window, for scheduled reports and tests.
// It starts like the dialog (registration, signature lines, run settings, warehouse lists,
// journal upgrade), runs the chosen business line and, with --pdf/--xlsx, has the preview
// module write the files instead of opening its window.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "aggregation/Aggregation.h"
#include "aggregation/RunDriver.h"
#include "connection/DataModPub.h"
#include "dialog/FormStart.h"
#include "dialog/RunSettings.h"
#include "dialog/Scratch.h"
#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"
#include "platform/sql/Sql.h"

namespace {

constexpr int kProduced = 0, kFailed = 1, kUsage = 2, kNoData = 3;
const char* const kPreviewSection = "ZivAzazadu";

const char* const kHelp = R"(Usage: vurido-report --host-dir DIR [options]

Runs the sales daily report (銷售日報表) on the host database named by the entry [Orvane] of
DIR/connections.ini, the way the report dialog does when its confirm button is pressed.
DIR is the host program's folder: connections.ini, login.ini, rpttemp.ini, the data-set
files temp.cds/temp2.cds, rtm/ and the preview module lie there.

Options (defaults are the dialog's initial state):
  --host-dir DIR          the host folder (required)
  --from yyyy/mm/dd       first sales date (default: today)
  --to yyyy/mm/dd         last sales date (default: today)
  --level top|middle|minor          category level (default: top)
  --line supermarket|materials      business line (default: supermarket)
  --sort code|quantity|amount|profit|share   row order (default: code)
  --from-stock ID         first warehouse id  } the warehouse filter applies only
  --to-stock ID           second warehouse id } when both are given
  --show-zero             list categories without figures too
  --no-cost-reset         do not re-derive the standard cost before the run
  --pdf FILE              the preview module renders the report to FILE
  --xlsx FILE             the preview module writes the report as a workbook to FILE
  --keep-scratch          stop after the category summary, without output files or preview,
                          and leave the scratch tables (named on standard error) for
                          inspection; not with --pdf or --xlsx
  --help                  this text

No window ever opens: without --pdf and --xlsx the run writes the data-set files and asks the
preview module, through [ZivAzazadu] mode=none in DIR/rpttemp.ini, to return at once. The
[ZivAzazadu] keys pdf, xlsx and mode are cleared again after the run, so that a later run from
the dialog shows its preview as usual.

Progress (memo lines and gauge values) goes to standard error, one line each.

Exit status:
  0  the report was produced
  1  any other error (its message on standard error)
  2  usage error (bad option, a date that is not a date); nothing was touched
  3  no data for the options ("查無資料.....")
)";

struct Options {
    std::string hostDir;
    std::string fromDate, toDate;   // "yyyy/mm/dd"
    int level = 0, line = 0, sort = 0;
    std::optional<std::string> fromStock, toStock;
    bool showZero = false, noCostReset = false, keepScratch = false;
    std::string pdf, xlsx;
    bool help = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};


bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "yyyy/m/d" or "yyyy/mm/dd" -> "yyyy/mm/dd"; UsageError when it is not a calendar date.
std::string parseDate(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char extra = 0;
    if (std::sscanf(text.c_str(), "%4d/%2d/%2d%c", &y, &m, &d, &extra) != 3 || text.size() < 8 || text[4] != '/')
        throw UsageError("'" + text + "' is not a date (yyyy/mm/dd)");
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > days[m - 1] + (m == 2 && leapYear(y) ? 1 : 0))
        throw UsageError("'" + text + "' is not a date (yyyy/mm/dd)");
    char out[32];
    std::snprintf(out, sizeof out, "%04d/%02d/%02d", y, m, d);
    return out;
}

int choice(const std::string& option, const std::string& value, const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == value) return static_cast<int>(i);
    std::string list;
    for (const auto& n : names) list += (list.empty() ? "" : "|") + n;
    throw UsageError(option + " takes " + list + ", not '" + value + "'");
}

Options parseOptions(int argc, char** argv) {
    Options o;
    o.fromDate = o.toDate = hostdir::localNow("%Y/%m/%d");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") o.help = true;
        else if (arg == "--host-dir") o.hostDir = value();
        else if (arg == "--from") o.fromDate = parseDate(value());
        else if (arg == "--to") o.toDate = parseDate(value());
        else if (arg == "--level") o.level = choice(arg, value(), {"top", "middle", "minor"});
        else if (arg == "--line") o.line = choice(arg, value(), {"supermarket", "materials"});
        else if (arg == "--sort") o.sort = choice(arg, value(), {"code", "quantity", "amount", "profit", "share"});
        else if (arg == "--from-stock") o.fromStock = value();
        else if (arg == "--to-stock") o.toStock = value();
        else if (arg == "--show-zero") o.showZero = true;
        else if (arg == "--no-cost-reset") o.noCostReset = true;
        else if (arg == "--keep-scratch") o.keepScratch = true;
        else if (arg == "--pdf") o.pdf = value();
        else if (arg == "--xlsx") o.xlsx = value();
        else throw UsageError("unknown option '" + arg + "'");
    }
    if (o.help) return o;
    if (o.hostDir.empty()) throw UsageError("--host-dir DIR is required");
    if (o.keepScratch && (!o.pdf.empty() || !o.xlsx.empty()))
        throw UsageError("--keep-scratch stops before the output: not with --pdf or --xlsx");
    if (o.hostDir.back() != '/') o.hostDir += '/';
    return o;
}

// The run interface of the batch command: options from the flags, progress on standard error.
class BatchContext : public run::RunContext {
public:
    explicit BatchContext(const Options& o) : o_(o), noCostReset_(o.noCostReset) {}
    std::string fromStockText_, toStockText_;

    std::string fromDate() override { return o_.fromDate; }
    std::string toDate() override { return o_.toDate; }
    std::string fromStockText() override { return fromStockText_; }
    std::string toStockText() override { return toStockText_; }
    int categoryLevel() override { return o_.level; }
    int businessLine() override { return o_.line; }
    std::string businessLineCaption() override { return o_.line == 0 ? "超市" : "資材"; }
    int sortOrder() override { return o_.sort; }
    bool showZeroQty() override { return o_.showZero; }
    bool noCostReset() override { return noCostReset_; }
    void setNoCostReset(bool ticked) override { noCostReset_ = ticked; }
    void clearMemo() override {}
    void appendMemo(const std::string& line) override { std::cerr << line << std::endl; }
    void setGaugeMax(int max) override { gaugeMax_ = max; }
    void setGauge(int value) override { std::cerr << "gauge " << value << "/" << gaugeMax_ << std::endl; }
    void showMessage(const std::string& text) override { std::cerr << text << std::endl; }
    std::string hostDir() override { return o_.hostDir; }

private:
    const Options& o_;
    bool noCostReset_;
    int gaugeMax_ = 0;
};

// The list text of a warehouse id as the dialog shows it ("ID,NAME"). An id that STOCK_ITEM
// does not know still filters by that id.
std::string stockText(const std::string& id, const std::vector<std::string>& entries) {
    for (const auto& e : entries)
        if (run::stockIdOf(e) == id) return e;
    std::cerr << "warehouse '" << id << "' is not in STOCK_ITEM" << std::endl;
    return id + ",";
}

// The preview module's own section: the files to write, or mode=none for no preview at all.
void requestOutput(const std::string& iniFile, const Options& o) {
    ini::writeString(iniFile, kPreviewSection, "pdf", o.pdf);
    ini::writeString(iniFile, kPreviewSection, "xlsx", o.xlsx);
    ini::writeString(iniFile, kPreviewSection, "mode", o.pdf.empty() && o.xlsx.empty() ? "none" : "");
    ini::writeString(iniFile, kPreviewSection, "result", "");
}

void clearRequest(const std::string& iniFile) {
    for (const char* key : {"pdf", "xlsx", "mode"}) ini::writeString(iniFile, kPreviewSection, key, "");
}

int runReport(const Options& o) {
    hostdir::setHostFolder(o.hostDir);
    const std::string iniFile = o.hostDir + "rpttemp.ini";

    connection::TDataModPub module(o.hostDir);
    sql::Query SQLQuery1(module.SQLConnection1());
    BatchContext ctx(o);
    run::Session s{module.SQLConnection1(), SQLQuery1, dialog::runSettings(), ctx};

    std::vector<std::string> entries;
    dialog::runFormStart(s, module, [&](const std::vector<std::string>& e) { entries = e; });
    if (o.fromStock) ctx.fromStockText_ = stockText(*o.fromStock, entries);
    if (o.toStock) ctx.toStockText_ = stockText(*o.toStock, entries);

    if (o.keepScratch) {
        const auto stop = [](run::Session& session, const run::RunValues&) {
            std::cerr << "scratch tables kept: " << session.settings.DetailTableName << " "
                      << session.settings.SummaryTableName
                      << (session.settings.StoreViewName.empty() ? "" : " " + session.settings.StoreViewName)
                      << std::endl;
            return run::RunOutcome::Produced;
        };
        aggregation::runReport(s, o.line, stop);
        return kProduced;
    }

    requestOutput(iniFile, o);
    run::RunOutcome outcome;
    try {
        outcome = o.line == 0 ? aggregation::SpeedButton1Click(s) : aggregation::SpeedButton2Click(s);
    } catch (...) {
        // What the dialog's close does: drop whatever the failed run left.
        try { dialog::SpeedButtonTMPClick(s); } catch (const std::exception&) {}
        try { clearRequest(iniFile); } catch (const std::exception&) {}
        throw;
    }
    const std::string result = ini::readString(iniFile, kPreviewSection, "result");
    clearRequest(iniFile);
    if (outcome == run::RunOutcome::NoData) return kNoData;
    if (result.rfind("error", 0) == 0) {
        std::cerr << "preview module: " << result << std::endl;
        return kFailed;
    }
    if ((!o.pdf.empty() || !o.xlsx.empty()) && result != "ok") {
        std::cerr << "the preview module did not confirm the files it was asked to write" << std::endl;
        return kFailed;
    }
    return kProduced;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    try {
        o = parseOptions(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "vurido-report: " << e.what() << "\nTry 'vurido-report --help'." << std::endl;
        return kUsage;
    }
    if (o.help) {
        std::cout << kHelp;
        return kProduced;
    }
    try {
        return runReport(o);
    } catch (const std::exception& e) {
        std::cerr << "vurido-report: " << e.what() << std::endl;
        return kFailed;
    }
}
