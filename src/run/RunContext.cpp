#include "run/RunContext.h"

namespace run {

std::string stockIdOf(const std::string& listText) {
    auto comma = listText.find(',');
    return comma == std::string::npos ? std::string() : listText.substr(0, comma);
}

}  // namespace run
