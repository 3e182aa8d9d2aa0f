// Whether a rendered report shows every text of its model whole: each cell of the table rows
// (categories, subtotals, the grand total) and each part of the header, totals and signature
// lines, as the model formats them, must occur in the PDF's text, and nothing ends in "…".
// Header-only: only the programs that link the preview library include it.
#pragma once

#include <string>
#include <vector>

#include "ReportModel.h"

namespace testsupport {

// pdftotext -layout spreads a page's texts with blanks and line breaks: they are left out.
inline std::string withoutBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\f') out += c;
    return out;
}

// The texts of the model that the PDF's text does not hold whole (empty when all are there).
inline std::vector<std::string> textsNotInFull(const preview::ReportModel& m, const std::string& pdfText) {
    const std::string printed = withoutBlanks(pdfText);
    std::vector<std::string> missing;
    auto check = [&](const std::string& text) {
        const std::string t = withoutBlanks(text);
        if (!t.empty() && printed.find(t) == std::string::npos) missing.push_back(text);
    };
    for (const preview::BodyRow& r : m.rows) {
        check(r.label);
        for (const preview::Cell& c : r.cells) check(c.text);
    }
    for (const auto* lines : {&m.headerLines, &m.totalsLines, &m.signatureLines})
        for (const preview::TextLine& line : *lines)
            for (const std::string& part : line) check(part);
    if (pdfText.find("…") != std::string::npos) missing.push_back("(a text ends in …)");
    return missing;
}

}  // namespace testsupport
