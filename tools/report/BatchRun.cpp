#include "BatchRun.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "BatchContext.h"
#include "Progress.h"
#include "connection/DataModPub.h"
#include "platform/dataset/DataSet.h"
#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"
#include "platform/sql/Sql.h"
#include "report/FormStart.h"
#include "report/RunDriver.h"
#include "run/RunSettings.h"
#include "run/Scratch.h"

namespace batch {

namespace {

const char* const kPreviewSection = "ZivAzazadu";

// The list text of a warehouse id as the dialog shows it ("ID,NAME"). An id that STOCK_ITEM
// does not know still filters by that id.
std::string stockText(const std::string& id, const std::vector<std::string>& entries, Progress& progress) {
    for (const auto& e : entries)
        if (run::stockIdOf(e) == id) return e;
    progress.note("warehouse '" + id + "' is not in STOCK_ITEM");
    return id + ",";
}

std::string fileOf(const Options& o, const std::string& format) {
    for (const auto& out : o.outputs)
        if (out.format == format) return out.path;
    return {};
}

// The preview module's own section: a file per export format, or mode=none for no preview at
// all; the module answers in result (and pages).
void requestOutput(const std::string& iniFile, const Options& o) {
    for (const char* format : kOutputFormats) ini::writeString(iniFile, kPreviewSection, format, fileOf(o, format));
    ini::writeString(iniFile, kPreviewSection, "mode", o.outputs.empty() ? "none" : "");
    ini::writeString(iniFile, kPreviewSection, "result", "");
    ini::writeString(iniFile, kPreviewSection, "pages", "");
}

void clearRequest(const std::string& iniFile) {
    for (const char* format : kOutputFormats) ini::writeString(iniFile, kPreviewSection, format, "");
    ini::writeString(iniFile, kPreviewSection, "mode", "");
}

// "報表完成: 3 頁, 31 列, 銷售金額合計 2,865,407, 2.4 秒" on standard output: the pages the preview
// module counted (when it wrote a file), the categories and the sales amount of the detail set.
void printSummary(const Options& o, Progress& progress, const std::string& pages) {
    if (o.verbosity == Verbosity::Quiet) return;
    std::string line = "報表完成: ";
    if (!pages.empty()) line += pages + " 頁, ";
    try {
        const dataset::DataSet detail = dataset::DataSet::load(o.hostDir + "temp.cds");
        double total = 0;
        if (const int amount = detail.fieldIndex("SAL_AMT"); amount >= 0)
            for (size_t r = 0; r < detail.rowCount(); ++r) total += dataset::toDouble(detail.get(r, amount)).value_or(0);
        line += std::to_string(detail.rowCount()) + " 列, 銷售金額合計 " + groupedAmount(total) + ", ";
    } catch (const std::exception& e) {
        progress.note("the summary cannot read the detail set: " + std::string(e.what()));
    }
    line += durationText(progress.seconds());
    progress.clear();
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int runBatch(const Options& o) {
    hostdir::setHostFolder(o.hostDir);
    const std::string iniFile = o.hostDir + "rpttemp.ini";

    Progress progress(stderr, ::isatty(STDERR_FILENO) == 1, o.verbosity, o.fromDate, o.toDate);
    connection::TDataModPub module(o.hostDir);
    sql::Query SQLQuery1(module.SQLConnection1());
    BatchContext ctx(o, progress);
    run::Session s{module.SQLConnection1(), SQLQuery1, run::runSettings(), ctx};

    std::vector<std::string> entries;
    report::runFormStart(s, module, [&](const std::vector<std::string>& e) { entries = e; });
    if (o.fromStock) ctx.fromStockText_ = stockText(*o.fromStock, entries, progress);
    if (o.toStock) ctx.toStockText_ = stockText(*o.toStock, entries, progress);

    if (o.keepScratch) {
        const auto stop = [&progress](run::Session& session, const run::RunValues&) {
            progress.message("scratch tables kept: " + session.settings.DetailTableName + " " +
                             session.settings.SummaryTableName +
                             (session.settings.StoreViewName.empty() ? "" : " " + session.settings.StoreViewName));
            return run::RunOutcome::Produced;
        };
        report::runReport(s, o.line, stop);
        return kProduced;
    }

    requestOutput(iniFile, o);
    run::RunOutcome outcome;
    try {
        outcome = o.line == 0 ? report::SpeedButton1Click(s) : report::SpeedButton2Click(s);
    } catch (...) {
        // What the dialog's close does: drop whatever the failed run left.
        try { run::SpeedButtonTMPClick(s); } catch (const std::exception&) {}
        try { clearRequest(iniFile); } catch (const std::exception&) {}
        throw;
    }
    const std::string result = ini::readString(iniFile, kPreviewSection, "result");
    const std::string pages = ini::readString(iniFile, kPreviewSection, "pages");
    clearRequest(iniFile);
    if (outcome == run::RunOutcome::NoData) return kNoData;
    if (result.rfind("error", 0) == 0) {
        progress.message("preview module: " + result);
        return kFailed;
    }
    if (!o.outputs.empty() && result != "ok") {
        progress.message("the preview module did not confirm the files it was asked to write");
        return kFailed;
    }
    printSummary(o, progress, pages);
    return kProduced;
}

}  // namespace batch
