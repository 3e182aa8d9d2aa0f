// Scripts: statements separated by ';', each run and committed on its own, as the tools and
// tests load a schema.
#include <cctype>
#include <string>

#include "platform/sql/Sql.h"

namespace sql {

namespace {

// A script's COMMIT, as isql needs it: here every statement commits on its own already, and a
// COMMIT run as a statement would end the layer's own transaction under it.
bool isCommit(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n"), last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text == "COMMIT" || text == "COMMIT WORK";
}

}  // namespace

void runScript(Connection& c, const std::string& script) {
    std::string current;
    bool inQuote = false;
    auto flush = [&] {
        auto first = current.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && !isCommit(current)) c.execute(current);
        current.clear();
    };
    size_t i = 0;
    while (i < script.size()) {
        char ch = script[i];
        if (!inQuote && ch == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            size_t end = script.find('\n', i);
            i = end == std::string::npos ? script.size() : end + 1;
            current += '\n';
            continue;
        }
        if (ch == '\'') inQuote = !inQuote;
        if (!inQuote && ch == ';') {
            flush();
            ++i;
            continue;
        }
        current += ch;
        ++i;
    }
    flush();
}

}  // namespace sql
