// The report template reader: any text parses or throws TemplateError. A template that parses
// formats numbers by each of its columns' formats with the right count of decimals and a value
// that reads back as the number, rounded to those decimals.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Template.h"

namespace {

void checkFormat(double v, const preview::NumberFormat& f) {
    const std::string text = preview::formatNumber(v, f);
    if (text.empty()) abort();
    std::string plain;
    for (char c : text)
        if (c != ',') plain += c;
    const size_t point = plain.find('.');
    const size_t decimals = point == std::string::npos ? 0 : plain.size() - point - 1;
    if (decimals != static_cast<size_t>(f.decimals)) abort();
    char* end = nullptr;
    const double back = std::strtod(plain.c_str(), &end);
    if (*end != '\0') abort();
    // Half a unit of the last place, and the 15 significant digits the rounding reads.
    const double allowed = 0.5 * std::pow(10.0, -f.decimals) + std::fabs(v) * 1e-14;
    if (std::fabs(back - v) > allowed) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    preview::Template t;
    try {
        t = preview::parseTemplate(text, "fuzz.rtm");
    } catch (const preview::TemplateError&) {
        return 0;
    }
    static const double values[] = {0.0, -0.0, 0.5, -0.5, 1.005, 2.675, 999.9995, 123456789.125,
                                    -1e15, 1e17, 1e300, -DBL_MAX, 5e-6, DBL_MIN};
    for (const auto& column : t.columns) {
        if (column.format.isText) continue;
        for (double v : values) checkFormat(v, column.format);
    }
    return 0;
}
