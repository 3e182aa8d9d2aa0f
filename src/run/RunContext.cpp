/*
 * Cuts a warehouse id out of a list text at its first comma, and decides from two stored ids
 * whether a run filters by warehouse.
 */
#include "run/RunContext.h"

namespace run {

std::string stockIdOf(const std::string& listText) {
    auto comma = listText.find(',');
    return comma == std::string::npos ? std::string() : listText.substr(0, comma);
}

}  // namespace run

#include "run/Session.h"

namespace run {

namespace {
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }
}  // namespace

bool RunValues::warehouseFilter() const { return !blank(fromStockId) && !blank(toStockId); }

}  // namespace run
