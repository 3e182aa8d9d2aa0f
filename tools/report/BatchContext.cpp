#include "BatchContext.h"

#include <iostream>

namespace batch {

void BatchContext::appendMemo(const std::string& line) { std::cerr << line << std::endl; }
void BatchContext::setGauge(int value) { std::cerr << "gauge " << value << "/" << gaugeMax_ << std::endl; }
void BatchContext::showMessage(const std::string& text) { std::cerr << text << std::endl; }

}  // namespace batch
