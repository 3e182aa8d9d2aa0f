// Value texts and conversions: the text of a value as the reports print it, a value as a
// number, and an exact number's double.
#include <cmath>
#include <cstdio>

#include "platform/sql/ConnectionImpl.h"
#include "platform/text/NumText.h"

namespace sql {

// 12345 with scale 2 gives 123.45; the result is the nearest double can offer, so long values may
// lose digits.
double Scaled::toDouble() const { return static_cast<double>(value) / std::pow(10.0, scale); }

namespace {

// Prints from the integer digits without going through a double, so no digit is lost. Trailing
// zeros of the fraction go: -12340 with scale 2 splits into "123" and "40" and prints "-123.4".
std::string scaledText(const Scaled& s) {
    if (s.scale <= 0) return std::to_string(s.value);
    bool negative = s.value < 0;
    // Digits of the magnitude; INT64_MIN has no positive counterpart, so go through unsigned.
    uint64_t mag = negative ? 0 - static_cast<uint64_t>(s.value) : static_cast<uint64_t>(s.value);
    std::string digits = std::to_string(mag);
    // Pads so that at least one digit stands before the point: 5 with scale 3 becomes "0005", then
    // "0.005".
    if (digits.size() <= static_cast<size_t>(s.scale))
        digits.insert(0, static_cast<size_t>(s.scale) + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - s.scale);
    std::string frac = digits.substr(digits.size() - s.scale);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string out = negative ? "-" : "";
    out += whole;
    if (!frac.empty()) out += "." + frac;
    return out == "-0" ? "0" : out;
}

std::string dateText(const Date& d) {
    char b[16];
    std::snprintf(b, sizeof b, "%04d/%02d/%02d", d.year, d.month, d.day);
    return b;
}

}  // namespace

std::string clockText(int hour, int minute, int second) {
    char b[40];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", hour, minute, second);
    return b;
}

// The visitor has one overload for each kind of value. An empty value gives an empty text, and a
// timestamp is printed down to the second.
std::string toText(const Value& v) {
    struct {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return numtext::general(d); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Scaled& s) const { return scaledText(s); }
        std::string operator()(const Date& d) const { return dateText(d); }
        std::string operator()(const Timestamp& t) const {
            return dateText(t.date) + " " + clockText(t.hour, t.minute, t.second);
        }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
    } visitor;
    return std::visit(visitor, v);
}

// An empty value, a date or a timestamp has no number and gives nullopt. Text counts only if all
// of it, apart from surrounding white space, is a plain decimal: " 12.5 " gives 12.5, "12a" gives
// nullopt.
std::optional<double> toDouble(const Value& v) {
    if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<Scaled>(&v)) return p->toDouble();
    if (auto p = std::get_if<bool>(&v)) return *p ? 1.0 : 0.0;
    if (auto p = std::get_if<std::string>(&v)) return numtext::parseNumber(*p);
    return std::nullopt;
}

}  // namespace sql
