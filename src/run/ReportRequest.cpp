#include "run/ReportRequest.h"

namespace run {

namespace {
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
}  // namespace

std::string stockIdOf(const std::string& listText) {
    auto comma = listText.find(',');
    return comma == std::string::npos ? std::string() : listText.substr(0, comma);
}

std::string ReportRequest::FromStockId() const { return stockIdOf(FromStockText); }
std::string ReportRequest::ToStockId() const { return stockIdOf(ToStockText); }
bool ReportRequest::warehouseFilter() const { return !blank(FromStockId()) && !blank(ToStockId()); }

}  // namespace run
