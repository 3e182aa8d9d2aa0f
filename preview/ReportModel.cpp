/*
 * Turns a hand-off ini file into a finished ReportModel. readHandOff collects the paths and, from
 * an optional request file, the exports wanted; loadReport checks and loads the named files and
 * passes them to buildModel. That moves them into the model before a Builder starts, because the
 * Builder holds references into the model and reads the template and data sets from there. The
 * Builder checks field names first, then expands the text patterns from the summary's first row,
 * then appends detail, subtotal and total rows, and last sorts the chart bars. Subtotals and
 * totals sum rows already appended.
 */
#include "ReportModel.h"

#include "Export.h"

#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>

namespace preview {

namespace {

using Lookup = std::function<std::string(const std::string&)>;

struct Expanded {
    std::string text;
    bool hadPlaceholder = false;
    bool anyFilled = false;
};

// Replaces every {NAME} by lookup(NAME); an unmatched brace is kept as written.
Expanded expand(const std::string& pattern, const Lookup& lookup) {
    Expanded out;
    size_t i = 0;
    while (i < pattern.size()) {
        const auto open = pattern.find('{', i);
        const auto close = open == std::string::npos ? open : pattern.find('}', open);
        if (close == std::string::npos) {
            out.text += pattern.substr(i);
            break;
        }
        out.text += pattern.substr(i, open - i);
        const std::string value = lookup(pattern.substr(open + 1, close - open - 1));
        out.hadPlaceholder = true;
        out.anyFilled = out.anyFilled || !value.empty();
        out.text += value;
        i = close + 1;
    }
    return out;
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Lines whose every placeholder is empty (a warehouse range that a run did not set) go; a
// line's parts are separated by '|'.
std::vector<TextLine> expandLines(const std::vector<std::string>& patterns, const Lookup& lookup) {
    std::vector<TextLine> lines;
    for (const auto& p : patterns) {
        TextLine line;
        bool hadPlaceholder = false, anyFilled = false;
        size_t start = 0;
        while (true) {
            const auto bar = p.find('|', start);
            // Splitting and trimming come before expansion, so a '|' or outer spaces in a field's
            // value stay part of the text. For the last part, npos as the length takes the rest of
            // the pattern.
            auto e = expand(trimmed(p.substr(start, bar == std::string::npos ? bar : bar - start)), lookup);
            hadPlaceholder = hadPlaceholder || e.hadPlaceholder;
            anyFilled = anyFilled || e.anyFilled;
            line.push_back(e.text);
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        // The flags cover the whole line, not one part: with X empty and Y "7", "{X} | {Y}" stays
        // as an empty part and "7"; with both empty it is dropped.
        if (!hadPlaceholder || anyFilled) lines.push_back(std::move(line));
    }
    return lines;
}

// A missing field or row reads as "", so a summary without rows leaves its placeholders empty
// instead of failing.
std::string fieldText(const dataset::DataSet& ds, size_t row, const std::string& name) {
    const int f = ds.fieldIndex(name);
    if (f < 0 || row >= ds.rowCount()) return "";
    return dataset::toText(ds.get(row, f));
}

Cell numberCell(std::optional<double> v, const NumberFormat& f) {
    Cell c;
    c.number = v;
    if (v) c.text = formatNumber(*v, f);
    return c;
}

void requireField(const dataset::DataSet& detail, const std::string& field, const std::string& what) {
    if (detail.fieldIndex(field) < 0)
        throw ReportError("報表範本與資料不符 (template does not fit the data): " + what + " " + field +
                          " 不在明細資料中 (no such field in the detail set)");
}

class Builder {
public:
    Builder(ReportModel& m) : m_(m), t_(m.tpl) {}

    void run() {
        // Must come first: detailRow and buildChart read fields by name or index without checking
        // that they exist.
        checkFields();
        auto summaryLookup = [this](const std::string& name) { return fieldText(m_.summary, 0, name); };
        m_.title = expand(t_.title, summaryLookup).text;
        m_.caption = expand(t_.caption, summaryLookup).text;
        m_.fileName = expand(t_.fileName, summaryLookup).text;
        m_.headerLines = expandLines(t_.headerLines, summaryLookup);
        m_.totalsLines = expandLines(t_.totalsLines, summaryLookup);
        m_.signatureLines = expandLines(t_.signatureLines, summaryLookup);
        m_.detailCount = m_.detail.rowCount();
        buildRows();
        buildChart();
    }

private:
    void checkFields() const {
        for (const auto& c : t_.columns) requireField(m_.detail, c.field, "欄位");
        if (!t_.subtotalBy.empty()) requireField(m_.detail, t_.subtotalBy, "小計欄位");
        if (!t_.chartValue.empty()) {
            requireField(m_.detail, t_.chartValue, "圖表數值欄位");
            requireField(m_.detail, t_.chartLabel, "圖表名稱欄位");
        }
    }

    // Pushes one cell per template column, in column order; sumRow relies on this when it uses a
    // column index as a cell index. Text cells get no number, so they add nothing to a sum.
    BodyRow detailRow(size_t r) const {
        BodyRow row;
        row.detailIndex = r;
        for (const auto& c : t_.columns) {
            const auto& v = m_.detail.get(r, c.field);
            if (c.format.isText) row.cells.push_back({std::nullopt, dataset::toText(v)});
            else row.cells.push_back(numberCell(dataset::toDouble(v), c.format));
        }
        return row;
    }

    // A subtotal or total row over rows[first..last] (detail rows only).
    BodyRow sumRow(RowKind kind, std::string label, size_t first, size_t last) const {
        BodyRow row;
        row.kind = kind;
        row.label = std::move(label);
        row.first = first;
        row.last = last;
        std::map<std::string, double> sums;
        for (const auto& f : t_.sumFields) {
            // Used as a cell index below without a test for -1; the template parser's
            // checkReferences makes sure that each summed field is a numeric column.
            const int col = t_.columnIndex(f);
            double s = 0;
            // last may be the index of a subtotal row or, for an empty report, 0 with no rows at
            // all; the kind test keeps subtotals from being counted twice and the size test ends
            // the loop at once.
            for (size_t i = first; i <= last && i < m_.rows.size(); ++i)
                if (m_.rows[i].kind == RowKind::Detail && m_.rows[i].cells[col].number)
                    s += *m_.rows[i].cells[col].number;
            sums[f] = s;
        }
        for (const auto& c : t_.columns) {
            std::optional<double> v;
            if (sums.count(c.field)) v = sums[c.field];
            // A ratio is worked out anew from the sums, not added or averaged: rows of 10/50 and
            // 10/150 give 20 over 200. It replaces a plain sum of the same column; when of() gives
            // no value, that sum or an empty cell stays.
            for (const auto& r : t_.ratios)
                if (r.field == c.field)
                    if (const auto ratio = r.of(sums[r.numerator], sums[r.denominator])) v = ratio;
            row.cells.push_back(v ? numberCell(v, c.format) : Cell{});
        }
        return row;
    }

    // Subtotals need the rows of each group together; a report sorted by amount or share
    // has them scattered, and prints the grand total alone.
    bool groupsContiguous() const {
        // Keys of the groups already left. For A, A, B, A the last row finds A in here, so the
        // answer is false.
        std::set<std::string> closed;
        std::string current;
        for (size_t r = 0; r < m_.detail.rowCount(); ++r) {
            const std::string key = fieldText(m_.detail, r, t_.subtotalBy);
            if (r > 0 && key == current) continue;
            if (closed.count(key)) return false;
            // Before the first row current is only a start value; closing it would make a later
            // group with an empty key look scattered.
            if (r > 0) closed.insert(current);
            current = key;
        }
        return true;
    }

    void buildRows() {
        const size_t n = m_.detail.rowCount();
        m_.subtotalsShown = !t_.subtotalBy.empty() && !t_.sumFields.empty() && n > 0 && groupsContiguous();
        // Index into m_.rows, not into the detail set. Two rows of A and one of B give A1 A2 subA
        // B1 subB total: subA covers 0 to 1, groupStart moves to 3, subB covers 3 to 3.
        size_t groupStart = 0;
        for (size_t r = 0; r < n; ++r) {
            m_.rows.push_back(detailRow(r));
            const bool groupEnds = r + 1 == n || fieldText(m_.detail, r + 1, t_.subtotalBy) !=
                                                     fieldText(m_.detail, r, t_.subtotalBy);
            if (m_.subtotalsShown && groupEnds) {
                const size_t firstDetail = m_.rows[groupStart].detailIndex;
                auto label = expand(t_.subtotalLabel, [&](const std::string& name) {
                                 return fieldText(m_.detail, firstDetail, name);
                             }).text;
                m_.rows.push_back(sumRow(RowKind::Subtotal, label, groupStart, m_.rows.size() - 1));
                groupStart = m_.rows.size();
            }
        }
        if (!t_.sumFields.empty()) {
            // size() - 1 would wrap round on an empty list. A report without detail rows still
            // gets its total row, with zero sums.
            const size_t last = m_.rows.empty() ? 0 : m_.rows.size() - 1;
            m_.rows.push_back(sumRow(RowKind::Total, t_.totalLabel, 0, last));
            if (n == 0) m_.rows.back().last = 0;
        }
    }

    void buildChart() {
        if (t_.chartValue.empty()) return;
        std::vector<ChartBar> bars;
        const int valueField = m_.detail.fieldIndex(t_.chartValue);
        for (size_t r = 0; r < m_.detail.rowCount(); ++r) {
            const auto v = dataset::toDouble(m_.detail.get(r, valueField));
            bars.push_back({fieldText(m_.detail, r, t_.chartLabel), v.value_or(0)});
        }
        std::stable_sort(bars.begin(), bars.end(),
                         [](const ChartBar& a, const ChartBar& b) { return a.value > b.value; });
        const size_t top = static_cast<size_t>(t_.chartTop);
        if (bars.size() > top) {
            // With chartTop 10 and 13 bars, the rest counts 3 and adds up bars[10] to bars[12];
            // this must happen before resize drops them.
            ChartRest rest{t_.chartOthers, 0, bars.size() - top};
            for (size_t i = top; i < bars.size(); ++i) rest.value += bars[i].value;
            bars.resize(top);
            m_.chartRest = rest;
        }
        m_.chart = std::move(bars);
    }

    ReportModel& m_;
    const Template& t_;
};

}  // namespace

std::string localPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string requestFromEnvironment() {
    const char* path = std::getenv(kRequestVariable);
    return path ? path : "";
}

HandOff readHandOff(const std::string& iniPath, const std::string& requestPath) {
    if (!hostdir::fileExists(iniPath))
        throw ReportError("找不到報表交換檔 (hand-off file not found): " + iniPath);
    HandOff h;
    h.iniPath = iniPath;
    h.reportName = ini::readString(iniPath, handoff::kRunSection, handoff::kReportName);
    h.templatePath = localPath(ini::readString(iniPath, handoff::kRunSection, handoff::kTemplatePath));
    h.detailPath = localPath(ini::readString(iniPath, handoff::kRunSection, handoff::kDetailFile));
    h.summaryPath = localPath(ini::readString(iniPath, handoff::kRunSection, handoff::kSummaryFile));
    // Without a request, exports stays empty and noPreview false, which makes showForm open the
    // window.
    if (requestPath.empty()) return h;
    if (!hostdir::fileExists(requestPath))
        throw ReportError("找不到報表輸出要求檔 (report request file not found): " + requestPath);
    h.requestPath = requestPath;
    // Asking each exporter for its key fixes the order of exports, whatever the order in the file;
    // a key without a value counts as not requested.
    for (const Exporter* e : exporters()) {
        const std::string path = ini::readString(requestPath, kOwnSection, e->format().key);
        if (!path.empty()) h.exports.push_back({e->format().key, path});
    }
    // showForm obeys this only when no export was asked for, so a file request wins over
    // mode=none.
    h.noPreview = ini::readString(requestPath, kOwnSection, handoff::kMode) == "none";
    return h;
}

// The three names are matched before the summary is asked, so a summary field called page, pages
// or printdate cannot appear in a footer.
std::string ReportModel::footerText(const std::string& pattern, int page, int pages) const {
    return expand(pattern, [&](const std::string& name) -> std::string {
               if (name == "page") return std::to_string(page);
               if (name == "pages") return std::to_string(pages);
               if (name == "printdate") return printDate;
               return fieldText(summary, 0, name);
           }).text;
}

std::string todayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M", &local);
    return buf;
}

ReportModel buildModel(Template tpl, dataset::DataSet detail, dataset::DataSet summary, std::string printDate) {
    ReportModel m;
    m.tpl = std::move(tpl);
    m.detail = std::move(detail);
    m.summary = std::move(summary);
    m.printDate = printDate.empty() ? todayText() : std::move(printDate);
    Builder(m).run();
    return m;
}

namespace {

void requireKey(const HandOff& h, const std::string& value, const char* key) {
    if (value.empty())
        throw ReportError(std::string("報表交換檔缺少設定 (hand-off file lacks) [rpttemp] ") + key + ": " + h.iniPath);
}

dataset::DataSet loadDataSet(const std::string& path) {
    if (!hostdir::fileExists(path)) throw ReportError("找不到報表資料檔 (report data file not found): " + path);
    try {
        return dataset::DataSet::load(path);
    } catch (const std::exception& e) {
        throw ReportError(std::string("報表資料檔損壞 (damaged report data file): ") + e.what());
    }
}

}  // namespace

ReportModel loadReport(const HandOff& h, std::string printDate) {
    // The three keys are checked before any file is opened, so an incomplete hand-off is reported
    // as such and not as a missing file.
    requireKey(h, h.templatePath, "path");
    requireKey(h, h.detailPath, "tempfile");
    requireKey(h, h.summaryPath, "tempfile2");
    Template tpl = loadTemplate(h.templatePath);
    auto detail = loadDataSet(h.detailPath);
    auto summary = loadDataSet(h.summaryPath);
    return buildModel(std::move(tpl), std::move(detail), std::move(summary), std::move(printDate));
}

}  // namespace preview
