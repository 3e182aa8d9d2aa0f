#include "BatchRun.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "BatchContext.h"
#include "connection/DataModPub.h"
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

}  // namespace

int runBatch(const Options& o) {
    hostdir::setHostFolder(o.hostDir);
    const std::string iniFile = o.hostDir + "rpttemp.ini";

    connection::TDataModPub module(o.hostDir);
    sql::Query SQLQuery1(module.SQLConnection1());
    BatchContext ctx(o);
    run::Session s{module.SQLConnection1(), SQLQuery1, run::runSettings(), ctx};

    std::vector<std::string> entries;
    report::runFormStart(s, module, [&](const std::vector<std::string>& e) { entries = e; });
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

}  // namespace batch
