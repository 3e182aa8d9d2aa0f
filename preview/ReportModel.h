// What a report shows, worked out once from the template and the two data sets, and shared
// by the page renderer, the CSV and the spreadsheet export: the header, totals and signature
// texts, the table rows (categories, subtotals, the grand total) with their formatted cells,
// and the bars of the share chart.
#pragma once

#include "Template.h"
#include "platform/dataset/DataSet.h"
#include "platform/handoff/HandOff.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace preview {

class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that a batch request asks for: the export format's key and the path.
struct ExportRequest {
    std::string format, path;
};

// What a call of ShowForm works from: the plug-in's section "rpttemp" of "rpttemp.ini" in
// the host folder, and, from the batch command alone, a request of its own process: the file
// named by VURIDO_PREVIEW_REQUEST, whose section "ZivAzazadu" asks for a file per export format
// (pdf=FILE, xlsx=FILE, ...) or for nothing at all (mode=none), and receives the answer
// (result=ok, result=error: <message>). Nothing of a request is ever read from or written to
// the host folder, so a batch run that dies cannot change what a later run shows; a
// "ZivAzazadu" section that an older build left in "rpttemp.ini" is ignored.
struct HandOff {
    std::string iniPath;
    std::string requestPath;  // "" without a request
    std::string reportName, templatePath, detailPath, summaryPath;
    std::vector<ExportRequest> exports;  // in the order of the formats
    bool noPreview = false;  // mode=none: the batch command wants neither files nor a window
    bool batch() const { return !exports.empty(); }
};

inline constexpr const char* kHandOffFile = handoff::kFile;
inline constexpr const char* kOwnSection = handoff::kModuleSection;
inline constexpr const char* kRequestVariable = handoff::kRequestVariable;

// The plug-in writes Windows-style paths ("...rtm\\Raduvo_03.rtm"): backslashes become '/'.
std::string localPath(std::string path);
// The file named by VURIDO_PREVIEW_REQUEST; "" when unset.
std::string requestFromEnvironment();
// Throws ReportError when the hand-off file or a named request file is missing. The request's
// keys are those of the registered export formats; without a request file, no batch work.
HandOff readHandOff(const std::string& iniPath, const std::string& requestPath = requestFromEnvironment());

struct Cell {
    std::optional<double> number;  // numeric columns; null stays empty
    std::string text;              // as printed
};

enum class RowKind { Detail, Subtotal, Total };

struct BodyRow {
    RowKind kind = RowKind::Detail;
    std::string label;        // subtotal and total rows
    std::vector<Cell> cells;  // one per template column
    size_t detailIndex = 0;   // detail rows: row of the detail set
    size_t first = 0, last = 0;  // subtotal and total rows: the rows (indices into rows) they sum
};

struct ChartBar {
    std::string label;
    double value = 0;
};

// The categories after the chart's largest: one line of their own under the bars, which are
// scaled to the largest bar shown, so that a remainder of 98% leaves them their length.
struct ChartRest {
    std::string label;  // the template's "其他"
    double value = 0;   // their shares added up
    size_t count = 0;   // how many categories
};

// A printed line: its parts ("a | b | c" in the template) share the width evenly.
using TextLine = std::vector<std::string>;

struct ReportModel {
    Template tpl;
    dataset::DataSet detail, summary;
    std::string title, caption;
    std::string fileName;  // the template's file_name, its placeholders filled
    std::vector<TextLine> headerLines, totalsLines, signatureLines;
    std::vector<BodyRow> rows;
    size_t detailCount = 0;
    bool subtotalsShown = false;  // false when the rows are not in category order
    std::vector<ChartBar> chart;          // the largest shares, largest first
    std::optional<ChartRest> chartRest;   // the categories after them, when there are any
    std::string printDate;

    std::string footerText(const std::string& pattern, int page, int pages) const;
};

// Checks the template against the detail set's fields (ReportError naming what is missing).
ReportModel buildModel(Template tpl, dataset::DataSet detail, dataset::DataSet summary,
                       std::string printDate = "");
// Reads the template and the data-set files that the hand-off names; every failure is a
// ReportError or TemplateError whose message names the file.
ReportModel loadReport(const HandOff& h, std::string printDate = "");

std::string todayText();  // "yyyy/mm/dd hh:mm", local time

}  // namespace preview
