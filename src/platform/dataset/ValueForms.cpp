/*
 * Brings field values into the form a data set stores. convert() sends a value to the routine for
 * its field's type, which answers the stored form, gives null for blank text, or throws through
 * refuse(); text fields are merely cut. shown() is the lighter path for values already in their
 * field's type. Dates and timestamps share one parser, and dateTimeParts() takes its numbers from
 * the normalized text.
 */
#include "platform/dataset/ValueForms.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/text/CodePage.h"
#include "platform/text/NumText.h"

namespace dataset::forms {
namespace {

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// Reads up to maxDigits digits at s[pos]; -1 when none.
int readNumber(const std::string& s, size_t& pos, size_t maxDigits) {
    size_t n = 0;
    int v = 0;
    // Stopping at maxDigits, at most 4 in the calls here, also keeps v from overflowing.
    while (pos < s.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        v = v * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    return n == 0 ? -1 : v;
}

struct DateParts { int y = 0, m = 0, d = 0; };

// Leaves pos just after the day, so the caller decides what may follow. The year needs exactly
// four digits and both separators must match: 2024-3-5 passes, 2024-3/5 does not. The month is
// checked before daysIn() uses it as an index.
bool parseDate(const std::string& s, size_t& pos, DateParts& out) {
    const size_t start = pos;
    out.y = readNumber(s, pos, 4);
    if (out.y < 1 || pos - start != 4 || pos >= s.size() || (s[pos] != '/' && s[pos] != '-')) return false;
    const char sep = s[pos++];
    out.m = readNumber(s, pos, 2);
    if (out.m < 1 || out.m > 12 || pos >= s.size() || s[pos] != sep) return false;
    ++pos;
    out.d = readNumber(s, pos, 2);
    return out.d >= 1 && out.d <= daysIn(out.y, out.m);
}

std::string formatDate(const DateParts& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.y, d.m, d.d);
    return buf;
}

// Strips spaces and tabs only. A text of nothing else becomes empty, which the conversions below
// turn into null.
std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}


[[noreturn]] void refuse(const FieldDef& f, const FieldValue& v) {
    throw DataSetError("Field " + f.name + " (" + fieldTypeName(f.type) + ") cannot take the value \"" +
                       toText(v) + "\"");
}

FieldValue toFloat(const FieldDef& f, const FieldValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        if (trim(*s).empty()) return {};
        const auto d = numtext::parseNumber(*s);
        if (!d) refuse(f, v);
        return *d;
    }
    return *toDouble(v);
}

FieldValue toInteger(const FieldDef& f, const FieldValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return *i;
    if (const auto* b = std::get_if<bool>(&v)) return int64_t(*b ? 1 : 0);
    if (const auto* s = std::get_if<std::string>(&v)) {
        if (trim(*s).empty()) return {};
        const auto d = numtext::parseNumber(*s);
        // NaN fails the comparison with its own floor, and 9.2e18 lies just under 2^63 (about
        // 9.223e18), where the cast would become undefined. A text such as 12.5 is refused.
        if (!d || *d != std::floor(*d) || std::fabs(*d) > 9.2e18) refuse(f, v);
        return static_cast<int64_t>(*d);
    }
    const double d = std::get<double>(v);
    // A fraction does not refuse a double as it does a text; NaN, infinities and values out of
    // range do.
    if (!std::isfinite(d) || std::fabs(d) > 9.2e18) refuse(f, v);
    return numtext::wholeNumber(d);
}

// Case and outer blanks do not matter, but a word outside the two lists, such as yes, is refused.
// A number is true unless it is zero.
FieldValue toBoolean(const FieldDef& f, const FieldValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        std::string t = trim(*s);
        for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (t.empty()) return {};
        if (t == "true" || t == "1" || t == "t" || t == "y") return true;
        if (t == "false" || t == "0" || t == "f" || t == "n") return false;
        refuse(f, v);
    }
    return *toDouble(v) != 0.0;
}

// Takes text only; a number or boolean is refused. A time after the date is refused for a Date
// field, while a Timestamp field gets midnight when there is none.
FieldValue toDateLike(const FieldDef& f, const FieldValue& v) {
    const auto* s = std::get_if<std::string>(&v);
    if (!s) refuse(f, v);
    if (trim(*s).empty()) return {};
    const auto n = f.type == FieldType::Date ? normalDate(trim(*s)) : normalTimestamp(trim(*s), false);
    if (!n) refuse(f, v);
    return *n;
}

}  // namespace

std::optional<std::string> normalDate(const std::string& s) {
    size_t pos = 0;
    DateParts d;
    if (!parseDate(s, pos, d) || pos != s.size()) return std::nullopt;
    return formatDate(d);
}

// An hour needs its minutes, but seconds may be missing: 2024-3-5T9:05 gives 2024/03/05 09:05:00.
// Anything left over at the end, such as a zone letter, makes the text malformed.
std::optional<std::string> normalTimestamp(const std::string& s, bool keepFraction) {
    size_t pos = 0;
    DateParts d;
    if (!parseDate(s, pos, d)) return std::nullopt;
    int h = 0, mi = 0, se = 0, frac = 0;
    if (pos < s.size()) {
        if (s[pos] != ' ' && s[pos] != 'T') return std::nullopt;
        ++pos;
        h = readNumber(s, pos, 2);
        if (h < 0 || h > 23 || pos >= s.size() || s[pos++] != ':') return std::nullopt;
        mi = readNumber(s, pos, 2);
        if (mi < 0 || mi > 59) return std::nullopt;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            se = readNumber(s, pos, 2);
            if (se < 0 || se > 59) return std::nullopt;
        }
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            const size_t start = pos;
            frac = readNumber(s, pos, 4);
            if (frac < 0) return std::nullopt;
            // Scales to 1/10000 s by the number of digits read: .5 gives 5, then 5000; .05 gives
            // 5, then 500. Digits past the fourth are dropped, not rounded.
            for (size_t k = pos - start; k < 4; ++k) frac *= 10;
            while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
        }
        if (pos != s.size()) return std::nullopt;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d", formatDate(d).c_str(), h, mi, se);
    std::string out = buf;
    if (keepFraction && frac != 0) {
        std::snprintf(buf, sizeof buf, ".%04d", frac);
        out += buf;
    }
    return out;
}

FieldValue convert(const FieldDef& f, FieldValue v) {
    if (std::holds_alternative<std::monostate>(v)) return v;
    switch (f.type) {
        case FieldType::Text: {
            std::string s = toText(v);
            // A size of 0 means the text is not cut.
            if (f.size > 0) s = codepage::cutToCp950Bytes(s, static_cast<size_t>(f.size));
            return s;
        }
        case FieldType::Float: return toFloat(f, v);
        case FieldType::Integer: return toInteger(f, v);
        case FieldType::Date:
        case FieldType::Timestamp: return toDateLike(f, v);
        case FieldType::Boolean: return toBoolean(f, v);
    }
    refuse(f, v);
}

FieldValue shown(const FieldDef& f, const FieldValue& read) {
    if (f.type == FieldType::Timestamp) {
        // The first 19 characters are yyyy/mm/dd hh:mm:ss, so a fraction falls away and a shorter
        // text stays whole.
        if (const auto* s = std::get_if<std::string>(&read)) return s->substr(0, 19);
    }
    if (f.type == FieldType::Text && f.size > 0) {
        if (const auto* s = std::get_if<std::string>(&read))
            return codepage::cutToCp950Bytes(*s, static_cast<size_t>(f.size));
    }
    return read;
}

}  // namespace dataset::forms

namespace dataset {

std::optional<DateTimeParts> dateTimeParts(const std::string& text) {
    const auto normal = forms::normalTimestamp(text, true);
    if (!normal) return std::nullopt;
    DateTimeParts p;
    // Without a fraction the last item finds no match and fraction keeps its 0; .0500 is read as
    // 500.
    std::sscanf(normal->c_str(), "%d/%d/%d %d:%d:%d.%d", &p.year, &p.month, &p.day, &p.hour, &p.minute,
                &p.second, &p.fraction);
    return p;
}

}  // namespace dataset
