// The run interface of the benchmarks (progress counted and not shown, the options of a run as
// fields that request() turns into the run's request), the host folder and the settings of
// their runs, and their timer.
#pragma once

#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include "BenchHost.h"
#include "platform/handoff/HandOff.h"
#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"
#include "run/ReportRequest.h"
#include "run/RunContext.h"
#include "run/RunSettings.h"
#include "run/Scratch.h"
#include "run/Session.h"

namespace bench {

// The host folder of a benchmark's runs, in a folder of its own (TempFolder): it is this
// process's host folder, where the preview module looks for rpttemp.ini, and the module is asked
// to return at once through a request file of this process, as the batch command asks it
// without --pdf. (The module ignores such a request in rpttemp.ini.)
class RunHost {
public:
    explicit RunHost(const std::string& name) : folder_(name) {
        hostdir::setHostFolder(folder_.dir());
        const std::string request = folder_.dir() + "preview-request.ini";
        ini::writeString(request, handoff::kModuleSection, handoff::kMode, "none");
        ::setenv(handoff::kRequestVariable, request.c_str(), 1);
    }
    ~RunHost() {
        ::unsetenv(handoff::kRequestVariable);
        hostdir::setHostFolder("");
    }
    RunHost(const RunHost&) = delete;
    RunHost& operator=(const RunHost&) = delete;

    std::string dir() const { return folder_.dir(); }
    const std::filesystem::path& path() const { return folder_.path(); }
    // A copy of the database in the folder, with what a host folder holds beside it.
    std::string addDatabase(const std::string& sample) const { return fillHostFolder(folder_.path(), sample); }

private:
    TempFolder folder_;
};

class BenchContext : public run::RunContext {
public:
    std::string from, to;
    std::string host;  // a RunHost's folder
    int level = 0, line = 0;
    bool noReset = true;
    size_t memoLines = 0;
    run::ReportRequest request() const {
        run::ReportRequest r;
        r.BusinessLine = line == run::Materials ? run::Materials : run::Supermarket;
        r.CategoryLevel = level;
        r.NoCostReset = noReset;
        r.FromDate = run::RunDate::parse(from);
        r.ToDate = run::RunDate::parse(to);
        return r;
    }
    void setNoCostReset(bool ticked) override { noReset = ticked; }
    void clearMemo() override { memoLines = 0; }
    void appendMemo(const std::string&) override { ++memoLines; }
    void setGaugeMax(int) override {}
    void setGauge(int) override {}
    void showMessage(const std::string&) override {}
    std::string hostDir() override {
        if (host.empty()) throw std::logic_error("a benchmark's run needs a host folder of its own (RunHost)");
        return host;
    }
};

// Settings of a report run without the dialog's start: 5 percent tax, the standard cost, the
// cost reset forbidden.
inline run::RunSettings reportSettings() {
    run::RunSettings s;
    s.TaxDivisor = "1.05";
    s.CostYN = "N";
    s.CostColumn = "STD_COST";
    s.ReportTitle = "效能測試";
    return s;
}

// Settings of a cost reset through all five stages (PromoCostMode 1), CostKind 0.
inline run::RunSettings resetSettings() {
    run::RunSettings s;
    s.CostYN = "Y";
    s.CostKind = 0;
    s.PromoCostMode = 1;
    return s;
}

// The end of a run that is timed to its summary table: no data sets, no preview; the scratch
// objects go when the run ends.
inline run::RunOutcome toSummaryTable(run::Session&, const run::ReportRequest&, run::RunScratch&) {
    return run::RunOutcome::Produced;
}

// Wall-clock seconds that work takes.
inline double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a few repetitions: the page cache is warm after the first.
inline double best(int reps, const std::function<void()>& work) {
    double b = 1e30;
    for (int i = 0; i < reps; ++i) b = std::min(b, seconds(work));
    return b;
}

}  // namespace bench
