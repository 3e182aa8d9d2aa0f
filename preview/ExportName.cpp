/*
 * Joins the report's name and the dates found in its summary row into one file name without an
 * extension. The dates are read out of free text, so one field may hold a single date or a whole
 * range line.
 */
#include "ExportName.h"

#include <regex>
#include <vector>

namespace preview {

namespace {

// Empty when the summary has no row or lacks the field, so such a report gets a name without
// dates.
std::string summaryText(const ReportModel& m, const char* field) {
    if (m.summary.rowCount() == 0 || m.summary.fieldIndex(field) < 0) return {};
    return dataset::toText(m.summary.get(0, field));
}

// Every "yyyy/mm/dd" (or yyyy-mm-dd) of a text, written "yyyy-mm-dd".
std::vector<std::string> datesIn(const std::string& text) {
    static const std::regex date(R"((\d{4})[/-](\d{1,2})[/-](\d{1,2}))");
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), date), end; it != end; ++it) {
        // Pads a one-digit month or day: "2020/1/5" becomes "2020-01-05".
        auto two = [](const std::string& s) { return s.size() == 1 ? "0" + s : s; };
        out.push_back((*it)[1].str() + "-" + two((*it)[2].str()) + "-" + two((*it)[3].str()));
    }
    return out;
}

// Characters that Windows or Unix file systems refuse, and control characters, become '_'.
std::string safeFileName(std::string name) {
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    // A name made up of nothing but spaces and dots comes out empty, which exportBaseName replaces
    // by its fallback.
    const auto first = name.find_first_not_of(" ."), last = name.find_last_not_of(" .");
    return first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
}

}  // namespace

std::string exportBaseName(const ReportModel& model) {
    std::string name = model.fileName;
    if (name.empty()) name = model.caption;
    std::vector<std::string> dates = datesIn(summaryText(model, "Field1"));
    for (const auto& d : datesIn(summaryText(model, "Field2"))) dates.push_back(d);
    if (!dates.empty()) {
        name += "_" + dates.front();
        if (dates.back() != dates.front()) name += "_" + dates.back();
    }
    name = safeFileName(name);
    return name.empty() ? "報表" : name;
}

}  // namespace preview
