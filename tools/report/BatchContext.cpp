#include "BatchContext.h"

namespace batch {

void BatchContext::appendMemo(const std::string& line) { progress_.memo(line); }
void BatchContext::setGauge(int value) { progress_.gauge(value, gaugeMax_); }
void BatchContext::showMessage(const std::string& text) { progress_.message(text); }

}  // namespace batch
