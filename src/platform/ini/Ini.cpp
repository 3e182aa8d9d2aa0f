#include "platform/ini/Ini.h"
#include "platform/host/HostDir.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/file/FileIo.h"

namespace ini {
namespace {

// One physical line of the file: its text and the line break that ended it ("" on the last).
struct Line {
    std::string text;
    std::string eol;
};

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n\f\v";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// False when the file does not exist; a file that cannot be read, is no regular file or is
// larger than any settings file throws, naming the file.
const char* const kKind = "settings file";

bool readAll(const std::string& file, std::string& content) {
    std::optional<std::string> read = fileio::readIfPresent(file, fileio::kTextFileLimit, kKind);
    if (!read) return false;
    content = std::move(*read);
    return true;
}

std::vector<Line> splitLines(const std::string& content) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < content.size()) {
        const size_t nl = content.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back({content.substr(pos), ""});
            break;
        }
        size_t end = nl;
        if (end > pos && content[end - 1] == '\r') --end;
        lines.push_back({content.substr(pos, end - pos), content.substr(end, nl + 1 - end)});
        pos = nl + 1;
    }
    return lines;
}

// What a line means. Anything that is neither a section header, a key line, a comment nor
// blank is damaged and ignored.
enum class Kind { Blank, Comment, Section, Key, Damaged };

struct Parsed {
    Kind kind = Kind::Blank;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
};

Parsed parseLine(std::string text, bool first) {
    if (first && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // UTF-8 byte-order mark
    const std::string t = trim(text);
    if (t.empty()) return {Kind::Blank, "", ""};
    if (t[0] == ';' || t[0] == '#') return {Kind::Comment, "", ""};
    if (t[0] == '[') {
        const size_t close = t.find(']');
        if (close == std::string::npos) return {Kind::Damaged, "", ""};
        return {Kind::Section, trim(t.substr(1, close - 1)), ""};
    }
    const size_t eq = t.find('=');
    if (eq == std::string::npos || eq == 0) return {Kind::Damaged, "", ""};
    const std::string key = trim(t.substr(0, eq));
    if (key.empty()) return {Kind::Damaged, "", ""};
    return {Kind::Key, key, trim(t.substr(eq + 1))};
}

std::vector<Parsed> parseAll(const std::vector<Line>& lines) {
    std::vector<Parsed> parsed;
    parsed.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) parsed.push_back(parseLine(lines[i].text, i == 0));
    return parsed;
}

std::string lineBreakOf(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (!l.eol.empty()) return l.eol;
    return "\n";
}

}  // namespace

std::string readString(const std::string& file, const std::string& section,
                       const std::string& key, const std::string& def) {
    std::string content;
    if (!readAll(file, content)) return def;
    const std::vector<Line> lines = splitLines(content);
    const std::vector<Parsed> parsed = parseAll(lines);
    bool inSection = false;
    for (const Parsed& p : parsed) {
        if (p.kind == Kind::Section) inSection = equalsNoCase(p.name, section);
        else if (inSection && p.kind == Kind::Key && equalsNoCase(p.name, key)) return p.value;
    }
    return def;
}

void writeString(const std::string& file, const std::string& section,
                 const std::string& key, const std::string& value) {
    // A line break inside a name or value would add lines of its own to the file.
    for (const std::string* s : {&section, &key, &value})
        if (s->find_first_of("\r\n") != std::string::npos)
            throw std::runtime_error("Cannot write the settings file \"" + file +
                                     "\": a section, key or value holds a line break");
    if (trim(key).empty() || trim(section).empty() || key.find('=') != std::string::npos)
        throw std::runtime_error("Cannot write the settings file \"" + file +
                                 "\": invalid section or key name");

    std::string content;
    readAll(file, content);
    std::vector<Line> lines = splitLines(content);
    const std::vector<Parsed> parsed = parseAll(lines);
    const std::string eol = lineBreakOf(lines);

    // The first section of that name, its key line, and its last non-blank line.
    long sectionAt = -1, keyAt = -1, lastInSection = -1;
    for (size_t i = 0; i < parsed.size(); ++i) {
        const Parsed& p = parsed[i];
        if (p.kind == Kind::Section) {
            if (sectionAt >= 0) break;
            if (equalsNoCase(p.name, section)) sectionAt = lastInSection = static_cast<long>(i);
            continue;
        }
        if (sectionAt < 0) continue;
        if (p.kind != Kind::Blank) lastInSection = static_cast<long>(i);
        if (p.kind == Kind::Key && equalsNoCase(p.name, key)) {
            keyAt = static_cast<long>(i);
            break;
        }
    }

    if (keyAt >= 0) {
        // Keep the key as written (its case and blanks before '='), replace what follows.
        std::string& text = lines[static_cast<size_t>(keyAt)].text;
        text = text.substr(0, text.find('=') + 1) + value;
    } else if (sectionAt >= 0) {
        Line added{key + "=" + value, eol};
        Line& before = lines[static_cast<size_t>(lastInSection)];
        if (before.eol.empty()) before.eol = eol;  // the section ended the file without a break
        lines.insert(lines.begin() + lastInSection + 1, added);
    } else {
        if (!lines.empty() && lines.back().eol.empty()) lines.back().eol = eol;
        lines.push_back({"[" + section + "]", eol});
        lines.push_back({key + "=" + value, eol});
    }

    std::string out;
    out.reserve(content.size() + key.size() + value.size() + section.size() + 8);
    for (const Line& l : lines) out += l.text + l.eol;
    hostdir::replaceFile(file, out, kKind);
}

void checkWritable(const std::string& file) {
    fileio::checkReadableIfPresent(file, fileio::kTextFileLimit, kKind);
    fileio::checkWritable(file, kKind);
}

}  // namespace ini
