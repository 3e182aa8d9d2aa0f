#include "report/RunDriver.h"

#include "aggregation/Aggregation.h"
#include "costing/CostReset.h"
#include "run/HostFolder.h"
#include "output/Handoff.h"
#include "output/Output.h"
#include "platform/dataset/DataSet.h"
#include "platform/handoff/HandOff.h"
#include "run/HostTables.h"
#include "run/Stop.h"

namespace report {

namespace {

// The progress display of a new run and the data-set files of the previous one.
void startAfresh(run::Session& s) {
    s.ctx.clearMemo();
    s.ctx.setGaugeMax(5);
    s.ctx.setGauge(0);
    const std::string host = s.ctx.hostDir();
    dataset::DataSet::remove(host + handoff::kDetailDataSet);
    dataset::DataSet::remove(host + handoff::kSummaryDataSet);
}

struct AttachmentOfTheRun {
    sql::Connection& conn;
    ~AttachmentOfTheRun() { conn.close(); }
};

}  // namespace

bool costResetGate(run::Session& s, const run::ReportRequest& r) {
    const bool forbidden = s.settings.CostYN != "Y";
    if (forbidden) s.ctx.setNoCostReset(true);
    return !forbidden && !r.NoCostReset && s.settings.CostKind == 0;
}

run::RunOutcome runReport(run::Session& s, const run::ReportRequest& r, const RunEnd& end, const RunNeed& endNeeds) {
    // The attachment ends with the run, after its scratch objects are dropped; the next
    // statement attaches again. The engine keeps what it learnt of each relation a run creates
    // and drops until the attachment ends (some 60 KB a run), so one attachment for a day of
    // runs would only grow.
    const AttachmentOfTheRun attachment{s.conn};
    // The host folder's hand-off files are this run's until the preview has read them.
    const hostdir::FolderLock folder = run::takeHostFolder(s.ctx);
    run::checkHandOffFiles(s.ctx.hostDir());
    const run::ScratchNames names =
        run::newScratchNames(r.BusinessLine, s.settings.StoreViewName, run::attachmentId(s.conn));
    run::rememberScratchNames(s.settings, names);
    run::RunScratch scratch(s.conn, names, &s.ctx);
    const run::StopCheck stopCheck(s);
    scratch.dropLeftovers();
    startAfresh(s);
    // A date edit without a date ends the run here: the old data-set files are gone, and no
    // statement has touched the sales tables.
    r.FromDate.checked();
    r.ToDate.checked();
    // A database that lacks a table or column of the run stops it here, before any write, with
    // a line for each thing it lacks.
    // The check also learns how the date columns hold their days, which every statement after
    // it compares in their own form.
    const bool costReset = costResetGate(s, r);
    s.days = run::requireHostTables(s.conn, run::oneRunOf(s.settings, r.BusinessLine, costReset));
    if (endNeeds) endNeeds(s, r);
    // What runs that ended without their cleanup (killed, the server lost) left behind.
    if (const std::string note = run::staleScratchNote(run::dropStaleScratch(s.conn)); !note.empty())
        s.ctx.appendMemo(note);
    s.ctx.appendMemo("資料建置中....");
    if (costReset) costing::resetCosts(s, r);
    s.ctx.setGauge(1);
    s.ctx.appendMemo("Reset....");
    aggregation::aggregate(s, r, names);
    return end(s, r, scratch);
}

std::vector<std::string> missingTemplates(const std::string& hostDir) {
    std::vector<std::string> lines;
    for (int line : {run::Supermarket, run::Materials})
        for (int level = 0; level <= 2; ++level)
            if (const std::string problem = output::templateProblem(hostDir, line, level); !problem.empty())
                lines.push_back(problem + " (the template of " + run::kLineCaptions[line] + ", " +
                                run::kLevelCaptions[level] + ")");
    return lines;
}

void resetCosts(run::Session& s, const run::ReportRequest& r) {
    const run::StopCheck stopCheck(s);
    s.days = run::requireHostTables(s.conn, run::costResetOf(s.settings));
    costing::resetCosts(s, r);
}

// The output needs the template of the line and level: a host folder without it stops the run
// before the cost reset writes a day.
run::RunOutcome runReport(run::Session& s, const run::ReportRequest& r) {
    return runReport(s, r, output::produceReport, [](run::Session& session, const run::ReportRequest& request) {
        output::requireTemplate(session.ctx.hostDir(), request.BusinessLine, request.CategoryLevel);
    });
}

}  // namespace report
