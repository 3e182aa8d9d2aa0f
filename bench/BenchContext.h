// The run interface of the benchmarks (progress counted and not shown, the options of a run as
// fields that request() turns into the run's request), and their timer.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "run/RunContext.h"
#include "run/ReportRequest.h"

namespace bench {

class BenchContext : public run::RunContext {
public:
    std::string from, to, host = "/tmp/";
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
    std::string hostDir() override { return host; }
};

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
