// The cost writer of the runs, counting its calls and the time spent in them, so that the
// benchmark can tell the writes from the rest of the reset.
#pragma once

#include <chrono>
#include <cstdint>

#include "costing/CostStages.h"

namespace bench {

class CountingCostWriter : public costing::CostWriter {
public:
    explicit CountingCostWriter(sql::Connection& c) : writer_(c) {}
    void ApplyDayCost(const std::string& column, const std::string& prodId, const run::RunDate& day,
                      const sql::Value& value) override {
        ++calls_;
        const auto start = std::chrono::steady_clock::now();
        writer_.ApplyDayCost(column, prodId, day, value);
        spent_ += std::chrono::steady_clock::now() - start;
    }
    uint64_t calls() const { return calls_; }
    double seconds() const { return std::chrono::duration<double>(spent_).count(); }

private:
    costing::DayCostWriter writer_;
    uint64_t calls_ = 0;
    std::chrono::steady_clock::duration spent_{};
};

}  // namespace bench
