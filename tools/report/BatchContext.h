// The run interface of the batch command: progress and messages on standard error through
// Progress.
#pragma once

#include <string>

#include "Progress.h"
#include "run/RunContext.h"

namespace batch {

class BatchContext : public run::RunContext {
public:
    BatchContext(std::string hostDir, Progress& progress) : hostDir_(std::move(hostDir)), progress_(progress) {}

    void clearMemo() override {}
    void appendMemo(const std::string& line) override;
    void setGaugeMax(int max) override { gaugeMax_ = max; }
    void setGauge(int value) override;
    void showMessage(const std::string& text) override;
    void setNoCostReset(bool) override {}  // the request already holds the switch; nothing shows it
    std::string hostDir() override { return hostDir_; }

private:
    std::string hostDir_;
    Progress& progress_;
    int gaugeMax_ = 0;
};

}  // namespace batch
