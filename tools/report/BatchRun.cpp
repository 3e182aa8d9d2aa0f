#include "BatchRun.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "BatchContext.h"
#include "PreviewRequest.h"
#include "Progress.h"
#include "connection/DataModPub.h"
#include "platform/dataset/DataSet.h"
#include "platform/file/FileIo.h"
#include "platform/handoff/HandOff.h"
#include "platform/host/HostDir.h"
#include "platform/host/Layout.h"
#include "platform/signals/StopSignals.h"
#include "report/FormStart.h"
#include "report/RunDriver.h"
#include "run/HostFolder.h"
#include "run/ReportRequest.h"
#include "run/RunSettings.h"

namespace batch {

namespace {

// The list text of a warehouse id as the dialog shows it ("ID,NAME"). An id that STOCK_ITEM
// does not know still filters by that id.
std::string stockText(const std::string& id, const std::vector<std::string>& entries, Progress& progress) {
    for (const auto& e : entries)
        if (run::stockIdOf(e) == id) return e;
    progress.note("warehouse '" + id + "' is not in STOCK_ITEM");
    return id + ",";
}

// What the dialog would hold after its start, with the options set as the flags say.
run::ReportRequest requestOf(const Options& o, const std::vector<std::string>& entries, Progress& progress) {
    run::ReportRequest r;
    r.BusinessLine = o.line == run::Materials ? run::Materials : run::Supermarket;
    r.CategoryLevel = o.level;
    r.SortOrder = o.sort;
    r.ShowZeroQty = o.showZero;
    r.NoCostReset = o.noCostReset;
    r.FromDate = o.fromDate;
    r.ToDate = o.toDate;
    if (o.fromStock) r.FromStockText = stockText(*o.fromStock, entries, progress);
    if (o.toStock) r.ToStockText = stockText(*o.toStock, entries, progress);
    return r;
}

// "報表完成: 3 頁, 31 列, 銷售金額合計 2,865,407, 2.4 秒" on standard output: the pages the preview
// module counted (when it wrote a file), the categories and the sales amount of the detail set.
void printSummary(const Options& o, Progress& progress, const std::string& pages) {
    if (o.verbosity == Verbosity::Quiet) return;
    std::string line = "報表完成: ";
    if (!pages.empty()) line += pages + " 頁, ";
    try {
        const dataset::DataSet detail = dataset::DataSet::load(o.hostDir + handoff::kDetailDataSet);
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

// With --verbose: which preview module and which templates the run takes, the host folder's
// or the installed ones.
void tellLayout(const Options& o, Progress& progress) {
    if (o.verbosity != Verbosity::Verbose) return;
    progress.note("preview module: " + layout::previewModule(o.hostDir));
    progress.note("report templates: " + layout::templateFolder(o.hostDir) + "rtm/");
}

// The files the run will write, looked at before it starts: an output that cannot be written
// (a folder, a folder without the right to write) or a hand-off file that cannot be read or
// replaced is a set-up error that leaves the database as it was.
void checkFilesOfTheRun(const Options& o) {
    for (const OutputFile& out : o.outputs) {
        std::string format = out.format;
        for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        fileio::checkWritable(out.path, format + " file");
    }
    run::checkHandOffFiles(o.hostDir);
}

// A warehouse id that the sales tables cannot hold, or that the connection's character set
// cannot say, is a usage error, found before the start writes anything (the catalog row, the
// journal's upgrade).
void checkWarehouseIdsOn(const Options& o, sql::Connection& conn) {
    checkWarehouseIds(o, run::warehouseIdChars(conn));
    for (const auto* id : {&o.fromStock, &o.toStock})
        if (*id)
            if (const std::string why = conn.textRefusal(**id); !why.empty())
                throw UsageError("倉別代號不能用於資料庫的字元集 (a warehouse id the database cannot take): " + why);
}

}  // namespace

int runBatch(const Options& o) {
    hostdir::setHostFolder(o.hostDir);
    checkFilesOfTheRun(o);
    std::optional<PreviewRequest> previewRequest;
    if (!o.keepScratch) previewRequest.emplace(o);

    Progress progress(stderr, ::isatty(STDERR_FILENO) == 1, o.verbosity, o.fromDate, o.toDate,
                      o.line == run::Materials ? run::Materials : run::Supermarket);
    tellLayout(o, progress);
    connection::TDataModPub module(o.hostDir);
    endAttachWaitsAtAStop(module.SQLConnection1());
    // A stop signal cancels the statement that runs (a grouped read of a large month takes
    // seconds); the run then stops at its next statement.
    const stopsignal::Watcher stopWatcher([&module](int) { module.SQLConnection1().cancelOperation(); });
    run::RunSettings settings;
    BatchContext ctx(o.hostDir, progress, o.noWait);
    run::Session s{module.SQLConnection1(), settings, ctx};

    if (o.fromStock || o.toStock) checkWarehouseIdsOn(o, s.conn);
    std::vector<std::string> entries;
    report::runFormStart(s, module, [&](const std::vector<std::string>& e) { entries = e; });
    const run::ReportRequest request = requestOf(o, entries, progress);

    if (o.keepScratch) {
        // The end of the run once the summary table is filled: the scratch objects stay.
        const auto keep = [&progress](run::Session&, const run::ReportRequest&, run::RunScratch& scratch) {
            scratch.keep();
            const run::ScratchNames& n = scratch.names();
            progress.message("scratch tables kept: " + n.detail + " " + n.summary + (n.view.empty() ? "" : " " + n.view));
            return run::RunOutcome::Produced;
        };
        report::runReport(s, request, keep);
        return kProduced;
    }

    const run::RunOutcome outcome = report::runReport(s, request);
    if (outcome == run::RunOutcome::NoData) return kNoData;
    const std::string result = previewRequest->answer(handoff::kResult);
    const std::string pages = previewRequest->answer(handoff::kPages);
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
