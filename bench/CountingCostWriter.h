// The cost writer of the runs, counting its calls and the time spent in them (the sends of
// queued calls included), so that the benchmark can tell the writes from the rest of the reset.
#pragma once

#include <chrono>
#include <cstdint>

#include "costing/CostStages.h"

namespace bench {

class CountingCostWriter : public costing::CostWriter {
public:
    // With callsPerStatement above 1 the writer queues its calls; the time of the sends counts.
    explicit CountingCostWriter(sql::Connection& c, int callsPerStatement = costing::kCallsPerStatement)
        : writer_(c, callsPerStatement) {}
    void ApplyDayCost(const std::string& column, const std::string& prodId, const run::RunDate& day,
                      const sql::Value& value) override {
        ++calls_;
        const auto start = std::chrono::steady_clock::now();
        writer_.ApplyDayCost(column, prodId, day, value);
        spent_ += std::chrono::steady_clock::now() - start;
    }
    void flush() override {
        const auto start = std::chrono::steady_clock::now();
        writer_.flush();
        spent_ += std::chrono::steady_clock::now() - start;
    }
    void discard() override { writer_.discard(); }
    uint64_t calls() const { return calls_; }
    uint64_t statements() const { return writer_.statementsSent(); }
    double seconds() const { return std::chrono::duration<double>(spent_).count(); }

private:
    costing::DayCostWriter writer_;
    uint64_t calls_ = 0;
    std::chrono::steady_clock::duration spent_{};
};

}  // namespace bench
