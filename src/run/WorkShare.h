// The share of a report run's work that is done, for the dialog's bar and the batch command's
// percentage. A run sets the gauge's stage values 0, 1, 3, 4 and 5 of 5, which the host's users
// know; without a cost reset the share is exactly that. The cost reset lies between 0 and 1 and
// can take most of a run, so with it the stretch up to 1 is as long as the reset's days take,
// and the stages after it share the rest in the gauge's proportions.
//
// The weights are times measured on the large sample (2,000 minor categories, 20,000 products):
// one worked day of the cost reset is the unit; a closed or journaled day costs next to nothing;
// the aggregation and output after it cost a fixed part and a part per day of the range, more
// in the materials line, which reads three sources.
#pragma once

#include "run/Report.h"
#include "run/RunContext.h"

namespace run {

class WorkShare {
public:
    // `reportFollows`: false for the cost reset alone (the dialog's hidden button), which is then
    // the whole of the work.
    explicit WorkShare(Line line = Supermarket, bool reportFollows = true);

    void gauge(int value, int max);
    void costReset(const CostResetProgress& progress);
    double done() const;  // from 0 to 1

private:
    double resetWeightDone() const;
    double resetWeightLeft() const;
    double weightAfterReset() const;

    Line line_;
    bool reportFollows_;
    int gauge_ = 0, gaugeMax_ = 0;
    CostResetProgress reset_;
};

}  // namespace run
