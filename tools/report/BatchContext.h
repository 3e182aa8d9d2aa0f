// The run interface of the batch command: progress and messages on standard error through
// Progress.
#pragma once

#include <string>

#include "Progress.h"
#include "platform/sql/Sql.h"
#include "run/RunContext.h"

namespace batch {

// A stop signal came (SIGPIPE of the command's own write included).
bool stopSignalCame();

// An attach of c that waits (for another program to let the database go, or for the engine)
// ends at a stop signal with run::Interrupted.
void endAttachWaitsAtAStop(sql::Connection& c);

class BatchContext : public run::RunContext {
public:
    // noWait: a run that finds the host folder held ends at once (--no-wait).
    BatchContext(std::string hostDir, Progress& progress, bool noWait)
        : hostDir_(std::move(hostDir)), progress_(progress), noWait_(noWait) {}

    void clearMemo() override {}
    void appendMemo(const std::string& line) override;
    void setGaugeMax(int max) override { gaugeMax_ = max; }
    void setGauge(int value) override;
    void costResetProgress(const run::CostResetProgress& progress) override { progress_.costReset(progress); }
    void showMessage(const std::string& text) override;
    void warn(const std::string& text) override { showMessage(text); }
    void setNoCostReset(bool) override {}  // the request already holds the switch; nothing shows it
    std::string hostDir() override { return hostDir_; }
    bool waitForHostFolder(const std::string& note) override;
    bool stopRequested() override;  // a stop signal came

private:
    std::string hostDir_;
    Progress& progress_;
    bool noWait_;
    int gaugeMax_ = 0;
};

}  // namespace batch
