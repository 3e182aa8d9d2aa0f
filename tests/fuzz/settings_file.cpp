// The settings-file reader and writer. The input's first three lines are a section, a key and
// a value; the rest is the file. Reading never fails. Writing a well-formed section and key
// (what the programs write) never throws, reads back as the value, and leaves other keys as
// they were.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ScratchFile.h"
#include "platform/ini/Ini.h"

namespace {

const char* const kBlanks = " \t\r\n\f\v";

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(kBlanks);
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A section and key that the file can hold as they are: no line break, no blanks around them,
// a section without ']', a key without '=' that does not look like a comment or a section.
bool wellFormed(const std::string& section, const std::string& key, const std::string& value) {
    for (const std::string* s : {&section, &key, &value})
        if (s->find_first_of("\r\n") != std::string::npos) return false;
    if (section.empty() || trimmed(section) != section || section.find(']') != std::string::npos) return false;
    if (key.empty() || trimmed(key) != key || key.find('=') != std::string::npos) return false;
    return key[0] != ';' && key[0] != '#' && key[0] != '[';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    auto nextLine = [&] {
        size_t end = in.find('\n', pos);
        if (end == std::string::npos) end = in.size();
        std::string line = in.substr(pos, end - pos);
        pos = end < in.size() ? end + 1 : end;
        return line;
    };
    const std::string section = nextLine(), key = nextLine(), value = nextLine();
    static const fuzz::ScratchFile file("settings.ini");
    file.write(in.substr(pos));

    const std::vector<std::pair<std::string, std::string>> others = {
        {section, "Database"}, {"Orvane", key}, {"Orvane", "Database"}, {section, "Password"}};
    std::vector<std::string> before;
    for (const auto& [s, k] : others) before.push_back(ini::readString(file.path(), s, k, "\x01"));

    const bool canHold = wellFormed(section, key, value);
    try {
        ini::writeString(file.path(), section, key, value);
    } catch (const std::runtime_error&) {
        if (canHold) abort();
        return 0;
    }
    if (!canHold) return 0;
    if (ini::readString(file.path(), section, key, "\x01") != trimmed(value)) abort();
    for (size_t i = 0; i < others.size(); ++i) {
        const auto& [s, k] = others[i];
        if (sameName(s, section) && sameName(k, key)) continue;
        if (ini::readString(file.path(), s, k, "\x01") != before[i]) abort();
    }
    return 0;
}
