#include "run/WorkShare.h"

#include <algorithm>

namespace run {

namespace {

// In worked days of the cost reset (about 0.17 s each on the large sample).
constexpr double kSkippedDay = 0.02;
constexpr double kAfterResetFixed[] = {8, 15};     // supermarket, materials
constexpr double kAfterResetPerDay[] = {0.2, 0.6};

}  // namespace

WorkShare::WorkShare(Line line, bool reportFollows) : line_(line), reportFollows_(reportFollows) {}

void WorkShare::gauge(int value, int max) {
    gauge_ = value;
    gaugeMax_ = max;
}

void WorkShare::costReset(const CostResetProgress& progress) { reset_ = progress; }

double WorkShare::resetWeightDone() const {
    return reset_.worked + kSkippedDay * (reset_.done - reset_.worked);
}

// The days still to do are taken as worked: which of them are closed is known only at each.
double WorkShare::resetWeightLeft() const { return std::max(0, reset_.days - reset_.done); }

double WorkShare::weightAfterReset() const {
    if (!reportFollows_) return 0;
    const int l = line_ == Materials ? 1 : 0;
    return kAfterResetFixed[l] + kAfterResetPerDay[l] * reset_.days;
}

double WorkShare::done() const {
    const bool resetRan = reset_.days > 0;
    if (!resetRan) return gaugeMax_ > 0 ? std::clamp(static_cast<double>(gauge_) / gaugeMax_, 0.0, 1.0) : 0.0;
    const double resetDone = resetWeightDone();
    const double whole = resetDone + resetWeightLeft() + weightAfterReset();
    if (whole <= 0) return 1;
    if (gauge_ < 1 || gaugeMax_ <= 1) return resetDone / whole;  // within the reset
    // After the reset: its share, then the stages 1 to max in the gauge's proportions.
    const double resetShare = resetDone / whole;
    const double stages = static_cast<double>(gauge_ - 1) / (gaugeMax_ - 1);
    return std::clamp(resetShare + (1 - resetShare) * stages, 0.0, 1.0);
}

}  // namespace run
