#include "platform/text/NumText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace numtext {
namespace {

constexpr int kDigits = 15;

// The value rounded to 15 significant decimal digits: the digits (trailing zeros kept) and
// the decimal exponent of the first digit. Rounding once to this precision first makes the
// forms agree with what a reader sees: a sum stored as 2.4999999999999996 reads as 2.5.
struct Decimal {
    bool negative = false;
    std::string digits;  // exactly kDigits digits, digits[0] != '0' unless the value is 0
    int exponent = 0;
};

Decimal toDecimal(double v) {
    Decimal d;
    d.negative = std::signbit(v) && v != 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", kDigits - 1, std::fabs(v));
    // buf: "d.dddddddddddddde[+-]xx"
    const std::string s(buf);
    const size_t e = s.find('e');
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    d.exponent = std::stoi(s.substr(e + 1));
    return d;
}

std::string stripTrailingZeros(std::string digits) {
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return digits;
}

std::string nonFinite(double v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// Integer part of |v| rounded half away from zero, as decimal digits.
std::string roundedWholeDigits(double v) {
    if (v == 0.0) return "0";
    if (std::fabs(v) >= 1e14) {
        // From 15 whole digits on the 15-digit reading keeps no fraction digit to round on
        // (and would round an exact half to even): round the double itself, away from zero.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.0f", std::round(std::fabs(v)));
        return buf;
    }
    const Decimal d = toDecimal(v);
    if (d.exponent < -1) return "0";
    std::string whole;
    int next = 0;  // the first digit after the point
    if (d.exponent == -1) {
        whole = "0";
        next = d.digits[0] - '0';
    } else {
        const size_t intLen = static_cast<size_t>(d.exponent) + 1;
        if (intLen >= d.digits.size()) {
            whole = d.digits + std::string(intLen - d.digits.size(), '0');
        } else {
            whole = d.digits.substr(0, intLen);
            next = d.digits[intLen] - '0';
        }
    }
    if (next >= 5) {
        int i = static_cast<int>(whole.size()) - 1;
        while (i >= 0 && whole[i] == '9') whole[i--] = '0';
        if (i < 0) whole.insert(whole.begin(), '1');
        else ++whole[i];
    }
    return whole;
}

std::string signedWhole(double v, const std::string& digits) {
    return (v < 0 && digits != "0") ? "-" + digits : digits;
}

}  // namespace

std::string general(double v, char decimalPoint) {
    if (!std::isfinite(v)) return nonFinite(v);
    if (v == 0.0) return "0";
    const Decimal d = toDecimal(v);
    const std::string digits = stripTrailingZeros(d.digits);
    std::string out = d.negative ? "-" : "";
    // Scientific when the integer part has more than 15 digits or |v| < 0.00001.
    if (d.exponent >= kDigits || d.exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += decimalPoint;
            out += digits.substr(1);
        }
        out += "E" + std::to_string(d.exponent);
        return out;
    }
    if (d.exponent < 0) {
        out += '0';
        out += decimalPoint;
        out += std::string(static_cast<size_t>(-d.exponent - 1), '0') + digits;
        return out;
    }
    const size_t intLen = static_cast<size_t>(d.exponent) + 1;
    if (digits.size() <= intLen) return out + digits + std::string(intLen - digits.size(), '0');
    out += digits.substr(0, intLen);
    out += decimalPoint;
    out += digits.substr(intLen);
    return out;
}

std::string general(const std::optional<double>& v, char decimalPoint) {
    return v ? general(*v, decimalPoint) : std::string();
}

std::string pattern0(double v) {
    if (!std::isfinite(v)) return nonFinite(v);
    return signedWhole(v, roundedWholeDigits(v));
}

std::string patternGrouped(double v, char thousandsSeparator) {
    if (!std::isfinite(v)) return nonFinite(v);
    const std::string digits = roundedWholeDigits(v);
    std::string grouped;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) grouped += thousandsSeparator;
        grouped += digits[i];
    }
    return signedWhole(v, grouped);
}

int64_t wholeNumber(const std::optional<double>& v) {
    if (!v || std::isnan(*v)) return 0;
    // nearbyint follows the default rounding mode: to nearest, halves to even.
    const double r = std::nearbyint(*v);
    constexpr double kMax = 9223372036854775807.0;
    if (r >= kMax) return std::numeric_limits<int64_t>::max();
    if (r <= -kMax) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

std::optional<double> parseNumber(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    if (b == e) return std::nullopt;
    if (text[b] == '+') ++b;
    // Plain decimal texts only: no "inf", "nan" or hexadecimal forms.
    bool anyDigit = false;
    for (size_t i = b; i < e; ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) anyDigit = true;
        else if (c != '-' && c != '.' && c != 'e' && c != 'E' && c != '+') return std::nullopt;
    }
    if (!anyDigit) return std::nullopt;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, v);
    if (ec != std::errc() || ptr != text.data() + e) return std::nullopt;
    return v;
}

}  // namespace numtext
