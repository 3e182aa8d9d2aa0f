// The share of a run's work done, which the dialog's bar and the batch command's percentage
// show: the gauge's stage values without a cost reset; with one, the reset as long as its days
// take, the days that are closed or journaled next to nothing.
#include <gtest/gtest.h>

#include "run/WorkShare.h"

namespace {

using run::CostResetProgress;
using run::WorkShare;

// The shares after each event of a run: the gauge to 0, a reset's days (worked or not), the gauge
// to 1, 3, 4 and 5.
std::vector<double> sharesOf(WorkShare w, const std::vector<bool>& worked) {
    std::vector<double> shares;
    w.gauge(0, 5);
    shares.push_back(w.done());
    CostResetProgress p{0, 0, static_cast<int>(worked.size())};
    for (bool day : worked) {
        ++p.done;
        p.worked += day;
        w.costReset(p);
        shares.push_back(w.done());
    }
    for (int v : {1, 3, 4, 5}) {
        w.gauge(v, 5);
        shares.push_back(w.done());
    }
    return shares;
}

TEST(WorkShare, WithoutACostResetTheGaugeStagesAsUsersKnowThem) {
    EXPECT_EQ(sharesOf(WorkShare(run::Supermarket), {}), (std::vector<double>{0, 0.2, 0.6, 0.8, 1.0}));
}

TEST(WorkShare, TheCostResetWeighsAsMuchAsItsDaysTake) {
    const std::vector<bool> month(31, true);
    for (run::Line line : {run::Supermarket, run::Materials}) {
        SCOPED_TRACE(line);
        const std::vector<double> shares = sharesOf(WorkShare(line), month);
        for (size_t i = 1; i < shares.size(); ++i) EXPECT_GE(shares[i], shares[i - 1]) << i;
        for (size_t i = 1; i <= 31; ++i) EXPECT_GT(shares[i], shares[i - 1]) << "day " << i;
        EXPECT_EQ(shares.back(), 1.0);
        // Measured on the large sample's October: the reset took 0.66 to 0.72 of a supermarket run,
        // 0.42 to 0.43 of a materials run.
        const double endOfReset = shares[31];
        if (line == run::Supermarket) {
            EXPECT_NEAR(endOfReset, 0.69, 0.05);
        } else {
            EXPECT_NEAR(endOfReset, 0.43, 0.05);
        }
        EXPECT_NEAR(shares[16], endOfReset * 16 / 31, 0.01) << "the days share the reset evenly";
        EXPECT_DOUBLE_EQ(shares[33], endOfReset + (1 - endOfReset) / 2);  // gauge 3: half the stages after it
    }
    // September closed, October worked: the closed days pass quickly, the reset's share is its
    // worked days'.
    std::vector<bool> twoMonths(30, false);
    twoMonths.insert(twoMonths.end(), 30, true);
    const std::vector<double> shares = sharesOf(WorkShare(run::Supermarket), twoMonths);
    EXPECT_LT(shares[30], 0.03);
    EXPECT_NEAR(shares[60], 0.6, 0.05);  // measured 0.63
    for (size_t i = 1; i < shares.size(); ++i) EXPECT_GE(shares[i], shares[i - 1]) << i;
}

TEST(WorkShare, TheCostResetAloneIsTheWholeWork) {
    WorkShare alone(run::Supermarket, false);
    alone.costReset({5, 5, 10});
    EXPECT_DOUBLE_EQ(alone.done(), 0.5);
    alone.costReset({10, 10, 10});
    EXPECT_DOUBLE_EQ(alone.done(), 1.0);
}

}  // namespace
