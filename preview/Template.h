// Report templates (.rtm): a small UTF-8 text format of our own, described in docs/templates.md.
// A template says how the two hand-off data sets become a report: page, header lines, the
// detail columns with headings and number formats, subtotals, totals, signatures, footer and
// the share chart. Parsing checks everything it can without the data; a damaged template
// throws TemplateError naming the file and line.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace preview {

class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Align { Left, Center, Right };

// A column's format: text, or a number with a fixed count of decimals, optionally grouped by
// thousands ("#,##0", "#,##0.00", "0", "0.00").
struct NumberFormat {
    bool isText = true;
    bool grouped = false;
    int decimals = 0;
    std::string pattern;  // as written in the template (also the spreadsheet's number format)
};

struct Column {
    std::string field;    // field of the detail set
    std::string heading;  // printed heading
    double width = 10;    // relative width; the columns share the page width
    Align align = Align::Left;
    NumberFormat format;
};

// A figure of subtotal and total rows computed from two summed columns: 100 * num / den, and
// nothing when den is 0. The page computes it (of), the workbook writes it as a formula of the
// row's own cells (formula), so that both show the same figure.
struct Ratio {
    std::string field, numerator, denominator;

    std::optional<double> of(double num, double den) const {
        if (den == 0) return std::nullopt;
        return 100.0 * num / den;
    }
    std::string formula(const std::string& numCell, const std::string& denCell) const {
        return "=IF(" + denCell + "=0,\"\",100*" + numCell + "/" + denCell + ")";
    }
};

struct Template {
    std::string name;
    std::string fileName = "{Field0}";  // the name a save offers, before the date range
    // Page.
    std::string pageSize = "A4";
    bool landscape = false;
    double marginLeft = 12, marginTop = 10, marginRight = 12, marginBottom = 10;  // mm
    double fontSize = 9;  // points, detail rows
    // Header.
    std::string title, caption;
    std::vector<std::string> headerLines;
    // Detail table.
    std::vector<Column> columns;
    std::vector<std::string> sumFields;
    std::vector<Ratio> ratios;
    std::string subtotalBy;     // empty: no subtotals
    std::string subtotalLabel;  // placeholders from the group's first row
    std::string totalLabel = "合計";
    // End of the report.
    std::vector<std::string> totalsLines, signatureLines;
    // Every page.
    std::string footerLeft = "列印日期: {printdate}";
    std::string footerRight = "第 {page} 頁 / 共 {pages} 頁";
    // Share chart on the last page; no chart when chartValue is empty.
    std::string chartTitle, chartLabel, chartValue;
    int chartTop = 20;
    std::string chartOthers = "其他";

    int columnIndex(const std::string& field) const;  // -1 when absent
};

// The most entries a list of a template may hold (columns, summed fields, ratios, header,
// totals and signature lines): more than any report needs, and few enough that a template
// asking for more cannot keep the reader, the model and the renderer busy. More is refused.
inline constexpr size_t kMaxListEntries = 1024;
// The most parts a template may include, each read whole: a bound on what one template reads.
inline constexpr int kMaxIncludes = 8;

NumberFormat parseNumberFormat(const std::string& text);  // throws TemplateError

// The text of a part that a template includes (`include = NAME.rtmi`), by its name; throws
// TemplateError when there is none.
using IncludeReader = std::function<std::string(const std::string& name)>;

// Parses a template; its includes are read through `includes` (none given: an include is an
// error).
Template parseTemplate(const std::string& text, const std::string& fileName, const IncludeReader& includes = {});
// Reads and parses the template at path; its includes are the .rtmi files of its own folder.
Template loadTemplate(const std::string& path);  // throws TemplateError (missing, unreadable, damaged)

// Formats a number by a column's format: fixed decimals, optional thousands grouping.
std::string formatNumber(double v, const NumberFormat& f);

}  // namespace preview
