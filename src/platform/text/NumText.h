// Number-to-text forms of the reports, and the whole-number reading of sums.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace numtext {

// General text: fixed-point, at most 15 significant digits, no thousands separator, no
// trailing zeros or trailing point; scientific only when the integer part has more than 15
// digits or the magnitude is below 0.00001 (e.g. 1E-6, 1.5E20). decimalPoint is the locale's.
std::string general(double v, char decimalPoint = '.');
std::string general(const std::optional<double>& v, char decimalPoint = '.');  // null -> ""

// Pattern "0": rounded to a whole number, halves away from zero; minus sign when negative.
std::string pattern0(double v);
// Pattern "#,##0": the same with digits grouped by three.
std::string patternGrouped(double v, char thousandsSeparator = ',');

// Whole-number reading of a sum: nearest integer, halves to even; null reads as 0.
int64_t wholeNumber(const std::optional<double>& v);

// Parses a decimal text (as the data layer gives it); std::nullopt when empty or not a number.
std::optional<double> parseNumber(const std::string& text);

}  // namespace numtext
