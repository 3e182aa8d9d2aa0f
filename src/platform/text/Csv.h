// A text as a field of a CSV line (RFC 4180): in double quotes, a quote inside doubled.
#pragma once

#include <string>

namespace csv {

enum class Quote {
    Always,      // every text field quoted: a spreadsheet then keeps "01" a code
    WhenNeeded,  // only a text holding a comma, a quote or a line break
};

std::string field(const std::string& text, Quote when);

}  // namespace csv
