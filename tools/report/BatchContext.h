// The run interface of the batch command: options from the flags, progress on standard error
// through Progress.
#pragma once

#include <string>

#include "Options.h"
#include "Progress.h"
#include "run/RunContext.h"

namespace batch {

class BatchContext : public run::RunContext {
public:
    BatchContext(const Options& o, Progress& progress) : o_(o), progress_(progress), noCostReset_(o.noCostReset) {}
    std::string fromStockText_, toStockText_;

    std::string fromDate() override { return o_.fromDate; }
    std::string toDate() override { return o_.toDate; }
    std::string fromStockText() override { return fromStockText_; }
    std::string toStockText() override { return toStockText_; }
    int categoryLevel() override { return o_.level; }
    int businessLine() override { return o_.line; }
    std::string businessLineCaption() override { return o_.line == 0 ? "超市" : "資材"; }
    int sortOrder() override { return o_.sort; }
    bool showZeroQty() override { return o_.showZero; }
    bool noCostReset() override { return noCostReset_; }
    void setNoCostReset(bool ticked) override { noCostReset_ = ticked; }
    void clearMemo() override {}
    void appendMemo(const std::string& line) override;
    void setGaugeMax(int max) override { gaugeMax_ = max; }
    void setGauge(int value) override;
    void showMessage(const std::string& text) override;
    std::string hostDir() override { return o_.hostDir; }

private:
    const Options& o_;
    Progress& progress_;
    bool noCostReset_;
    int gaugeMax_ = 0;
};

}  // namespace batch
