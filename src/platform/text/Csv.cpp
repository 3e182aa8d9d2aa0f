/*
 * Turns a text into one CSV field, either unchanged or in double quotes with inner quotes doubled.
 */
#include "platform/text/Csv.h"

namespace csv {

std::string field(const std::string& text, Quote when) {
    if (when == Quote::WhenNeeded && text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace csv
