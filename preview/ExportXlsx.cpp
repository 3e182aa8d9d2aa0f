// The report as an XLSX workbook. Sheet "報表": header lines, the headings (frozen), the
// category rows with autofilter, subtotal and total rows as formulas, the totals and signature
// lines. Sheet "資料": the raw rows of the detail set, every field, nulls as empty cells.
#include "Export.h"

#include "OutFile.h"
#include "platform/text/Utf8.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace preview {

namespace {

// The workbook handle; closing it writes the file and frees every sheet and format.
struct WorkbookCloser {
    // Runs when an exception leaves writeXlsx before the handle is released; the error code is
    // dropped here because another error is already on its way.
    void operator()(lxw_workbook* wb) const { workbook_close(wb); }
};
using Workbook = std::unique_ptr<lxw_workbook, WorkbookCloser>;

// libxlsxwriter reports failures as return codes; this turns them into the exception that the
// exporters throw. The path serves the message alone.
void check(lxw_error e, const std::string& path) {
    if (e != LXW_NO_ERROR)
        throw ReportError(std::string("無法寫入試算表 (cannot write the workbook) ") + path + ": " + lxw_strerror(e));
}

// Letters from the last to the first, in a base 26 that has no zero digit, hence the c - 1. Column
// 0 gives "A", 25 gives "Z"; for 26, c is 27, which yields 'A', then (27 - 1) / 26 = 1 yields
// another 'A': "AA".
std::string columnLetters(size_t col) {
    std::string s;
    for (size_t c = col + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

// Takes row and column from 0, as the library counts them, and writes them as a formula does: (4,
// 2) is "C5".
std::string cellRef(size_t row, size_t col) { return columnLetters(col) + std::to_string(row + 1); }

// Display width in spreadsheet character units: East Asian characters count double.
double displayWidth(const std::string& s) {
    double w = 0;
    for (size_t i = 0; i < s.size();) {
        // At least one byte per step, so the loop moves on even if the length comes back as 0.
        const size_t len = std::max<size_t>(utf8::charLength(s, i), 1);
        // A UTF-8 sequence of three or more bytes counts as wide: "A4報表" is 1 + 1 + 2 + 2 = 6.
        w += len >= 3 ? 2 : 1;
        i += len;
    }
    return w;
}

// The paper numbers of the spreadsheet format; a size that is not in the table is printed as A4
// (9).
uint8_t paperCode(const std::string& size) {
    static const std::map<std::string, uint8_t> codes = {{"Letter", 1}, {"Legal", 5}, {"A3", 8}, {"A4", 9},
                                                         {"A5", 11}, {"B4", 12}, {"B5", 13}};
    const auto it = codes.find(size);
    return it == codes.end() ? 9 : it->second;
}

// Fills the report sheet from top to bottom. row_ is the cursor: line, parts and bodyRow write at
// it and then move it on, so the order of the calls in write is the order on the sheet. The sheet
// and the formats belong to the workbook, and the model and path are held by reference, so an
// object must not outlive any of them.
class ReportSheet {
public:
    ReportSheet(lxw_workbook* wb, const ReportModel& m, const std::string& path)
        : wb_(wb), m_(m), path_(path), ws_(workbook_add_worksheet(wb, kReportSheet)) {
        if (!ws_) throw ReportError("無法建立工作表 (cannot add the sheet) " + std::string(kReportSheet));
        makeFormats();
    }

    void write() {
        // At least 1, so that n - 1 below does not wrap round for a template without columns.
        const size_t n = std::max<size_t>(m_.tpl.columns.size(), 1);
        line(m_.title, title_, n);
        if (!m_.caption.empty()) line(m_.caption, caption_, n);
        for (const auto& l : m_.headerLines) parts(l, n);
        ++row_;
        const size_t heading = row_;
        for (size_t c = 0; c < m_.tpl.columns.size(); ++c)
            put(worksheet_write_string(ws_, heading, static_cast<lxw_col_t>(c), m_.tpl.columns[c].heading.c_str(), heading_));
        ++row_;
        const size_t firstBody = row_;
        for (const auto& r : m_.rows) bodyRow(r, firstBody);
        // row_ already stands one past the body. With the heading in row 4 and ten body rows in 5
        // to 14, row_ is 15: the filter ends at 14, or at 13 when the last row is the grand total,
        // which filtering must not hide.
        const size_t lastFiltered = m_.rows.empty() || m_.rows.back().kind != RowKind::Total ? row_ - 1 : row_ - 2;
        worksheet_freeze_panes(ws_, static_cast<lxw_row_t>(heading + 1), 0);
        // Without body rows the range is the heading row alone.
        put(worksheet_autofilter(ws_, heading, 0, std::max(heading, lastFiltered), static_cast<lxw_col_t>(n - 1)));
        ++row_;
        for (const auto& l : m_.totalsLines) parts(l, n);
        ++row_;
        for (const auto& l : m_.signatureLines) parts(l, n);
        widths();
        pageSetup(heading);
    }

private:
    void put(lxw_error e) const { check(e, path_); }

    // Each call adds a new format to the workbook, which frees it on closing. An empty numFormat
    // leaves the library's default number format.
    lxw_format* format(bool bold, const std::string& numFormat, bool shaded, bool topLine) {
        lxw_format* f = workbook_add_format(wb_);
        format_set_font_name(f, "WenQuanYi Zen Hei");
        if (bold) format_set_bold(f);
        if (!numFormat.empty()) format_set_num_format(f, numFormat.c_str());
        if (shaded) format_set_bg_color(f, 0xEBEBEB);
        if (topLine) format_set_top(f, LXW_BORDER_THIN);
        return f;
    }

    void makeFormats() {
        title_ = format(true, "", false, false);
        format_set_font_size(title_, 16);
        format_set_align(title_, LXW_ALIGN_CENTER);
        caption_ = format(true, "", false, false);
        format_set_font_size(caption_, 13);
        format_set_align(caption_, LXW_ALIGN_CENTER);
        text_ = format(false, "", false, false);
        heading_ = format(true, "", true, true);
        format_set_bottom(heading_, LXW_BORDER_THIN);
        format_set_align(heading_, LXW_ALIGN_CENTER);
        // The three vectors run parallel to the template's columns: bodyRow picks a format by the
        // column's index.
        for (const auto& c : m_.tpl.columns) {
            // "@" is the spreadsheet's text format; it keeps a code such as "01" from being read
            // as a number when the cell is edited.
            const std::string nf = c.format.isText ? "@" : c.format.pattern;
            detailFormats_.push_back(format(false, nf, false, false));
            subtotalFormats_.push_back(format(true, nf, true, true));
            totalFormats_.push_back(format(true, nf, false, true));
        }
    }

    // The library refuses to merge a single cell, so a one-column report gets a plain cell
    // instead.
    void line(const std::string& s, lxw_format* f, size_t n) {
        if (n > 1) put(worksheet_merge_range(ws_, row_, 0, row_, static_cast<lxw_col_t>(n - 1), s.c_str(), f));
        else put(worksheet_write_string(ws_, row_, 0, s.c_str(), f));
        ++row_;
    }

    // The parts of a line spread over the columns, as on the page.
    void parts(const TextLine& l, size_t n) {
        // Three parts over nine columns give a step of 3 and stand in columns 0, 3 and 6. With
        // more parts than columns the step stays 1 and the parts run on to the right of the table.
        // The inner max avoids dividing by zero for a line without parts, which still takes up a
        // row.
        const size_t step = std::max<size_t>(1, n / std::max<size_t>(l.size(), 1));
        for (size_t i = 0; i < l.size(); ++i)
            if (!l[i].empty()) put(worksheet_write_string(ws_, row_, static_cast<lxw_col_t>(i * step), l[i].c_str(), text_));
        ++row_;
    }

    // The first column that is not text; the column count when all are text, so the loops over the
    // sums then have nothing to do.
    size_t firstSummedColumn() const {
        for (size_t c = 0; c < m_.tpl.columns.size(); ++c)
            if (!m_.tpl.columns[c].format.isText) return c;
        return m_.tpl.columns.size();
    }

    // Detail rows hold plain values. Subtotal and total rows hold a label over the leading text
    // columns and formulas from there on.
    void bodyRow(const BodyRow& r, size_t firstBody) {
        const auto col = [](size_t c) { return static_cast<lxw_col_t>(c); };
        if (r.kind == RowKind::Detail) {
            for (size_t c = 0; c < r.cells.size(); ++c) {
                const Cell& cell = r.cells[c];
                if (m_.tpl.columns[c].format.isText) {
                    if (!cell.text.empty()) put(worksheet_write_string(ws_, row_, col(c), cell.text.c_str(), detailFormats_[c]));
                } else if (cell.number && std::isfinite(*cell.number)) {
                    // A missing, infinite or NaN value leaves the cell empty, as a number cell
                    // cannot hold it.
                    put(worksheet_write_number(ws_, row_, col(c), *cell.number, detailFormats_[c]));
                }
            }
            ++row_;
            return;
        }
        auto& formats = r.kind == RowKind::Subtotal ? subtotalFormats_ : totalFormats_;
        // At least one column is kept for the label, even when the first column is numeric; that
        // column then shows the label and no sum.
        const size_t labelEnd = std::max<size_t>(firstSummedColumn(), 1);
        // Blank cells with a format carry the shading and the rule across the label's columns; the
        // label then overwrites the first of them.
        for (size_t c = 0; c < labelEnd && c < formats.size(); ++c)
            put(worksheet_write_blank(ws_, row_, col(c), formats[c]));
        put(worksheet_write_string(ws_, row_, 0, r.label.c_str(), formats.empty() ? text_ : formats[0]));
        for (size_t c = labelEnd; c < r.cells.size(); ++c) {
            const std::string formula = cellFormula(r, c, firstBody);
            // The library does not calculate formulas. The model's own figure is stored beside the
            // formula for programs that show a file without recalculating it.
            const double cached = r.cells[c].number.value_or(0);
            if (formula.empty()) put(worksheet_write_blank(ws_, row_, col(c), formats[c]));
            else put(worksheet_write_formula_num(ws_, row_, col(c), formula.c_str(), formats[c], cached));
        }
        ++row_;
    }

    // Subtotal and total rows: SUBTOTAL(9, ...) over their rows (nested subtotals are not
    // counted twice and filtered-out rows drop out); ratios from the same row's sums.
    std::string cellFormula(const BodyRow& r, size_t c, size_t firstBody) const {
        const auto& field = m_.tpl.columns[c].field;
        // Ratios come before the sums, since adding up percentages would give a wrong figure. The
        // references point at row_, so the formula must be built before bodyRow moves the cursor
        // on.
        for (const auto& ratio : m_.tpl.ratios)
            if (ratio.field == field)
                return ratio.formula(cellRef(row_, m_.tpl.columnIndex(ratio.numerator)),
                                     cellRef(row_, m_.tpl.columnIndex(ratio.denominator)));
        if (std::find(m_.tpl.sumFields.begin(), m_.tpl.sumFields.end(), field) == m_.tpl.sumFields.end()) return "";
        // Without detail rows there is no range to add up.
        if (m_.detailCount == 0) return "=0";
        // r.first and r.last count from the first body row. With firstBody 5, first 0, last 3 and
        // column 2 the result is "=SUBTOTAL(9,C6:C9)".
        return "=SUBTOTAL(9," + cellRef(firstBody + r.first, c) + ":" + cellRef(firstBody + r.last, c) + ")";
    }

    void widths() {
        for (size_t c = 0; c < m_.tpl.columns.size(); ++c) {
            double w = displayWidth(m_.tpl.columns[c].heading) + 2;
            // Subtotal and total rows count from the first numeric column on, because their label
            // may run over the columns before it.
            for (const auto& r : m_.rows)
                if (r.kind == RowKind::Detail || c >= firstSummedColumn()) w = std::max(w, displayWidth(r.cells[c].text) + 2);
            put(worksheet_set_column(ws_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), std::clamp(w, 6.0, 60.0), nullptr));
        }
    }

    void pageSetup(size_t heading) {
        worksheet_set_paper(ws_, paperCode(m_.tpl.pageSize));
        if (m_.tpl.landscape) worksheet_set_landscape(ws_);
        // One page wide and, by the 0, as many pages long as the rows need.
        worksheet_fit_to_pages(ws_, 1, 0);
        put(worksheet_repeat_rows(ws_, static_cast<lxw_row_t>(heading), static_cast<lxw_row_t>(heading)));
    }

    lxw_workbook* wb_;
    const ReportModel& m_;
    const std::string& path_;
    lxw_worksheet* ws_;
    lxw_format *title_ = nullptr, *caption_ = nullptr, *text_ = nullptr, *heading_ = nullptr;
    std::vector<lxw_format*> detailFormats_, subtotalFormats_, totalFormats_;
    // The next row to write, from 0.
    lxw_row_t row_ = 0;
};

// The detail set as saved: one column per field, names in the first row, nulls left empty.
void writeDataSheet(lxw_workbook* wb, const dataset::DataSet& d, const std::string& path) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, kDataSheet);
    if (!ws) throw ReportError("無法建立工作表 (cannot add the sheet) " + std::string(kDataSheet));
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    const auto& fields = d.fields();
    std::vector<double> widths(fields.size());  // wide enough for the name and the longest text
    for (size_t f = 0; f < fields.size(); ++f) {
        check(worksheet_write_string(ws, 0, static_cast<lxw_col_t>(f), fields[f].name.c_str(), bold), path);
        widths[f] = std::max(10.0, displayWidth(fields[f].name) + 2);
    }
    for (size_t r = 0; r < d.rowCount(); ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (size_t f = 0; f < fields.size(); ++f) {
            const auto col = static_cast<lxw_col_t>(f);
            const auto& v = d.get(r, static_cast<int>(f));
            // One branch per type of value; a null matches none of them and leaves its cell empty.
            if (const auto* s = std::get_if<std::string>(&v)) {
                if (s->empty()) continue;
                check(worksheet_write_string(ws, row, col, s->c_str(), nullptr), path);
                widths[f] = std::max(widths[f], displayWidth(*s) + 2);
            } else if (const auto* x = std::get_if<double>(&v)) {
                if (std::isfinite(*x)) check(worksheet_write_number(ws, row, col, *x, nullptr), path);
            } else if (const auto* i = std::get_if<int64_t>(&v)) {
                // A spreadsheet number is a double, so integers beyond 2^53 lose their last
                // digits.
                check(worksheet_write_number(ws, row, col, static_cast<double>(*i), nullptr), path);
            } else if (const auto* b = std::get_if<bool>(&v)) {
                check(worksheet_write_boolean(ws, row, col, *b, nullptr), path);
            }
        }
    }
    for (size_t f = 0; f < fields.size(); ++f) {
        const auto col = static_cast<lxw_col_t>(f);
        check(worksheet_set_column(ws, col, col, std::min(widths[f], 60.0), nullptr), path);
    }
    worksheet_freeze_panes(ws, 1, 0);
    // Printed, the rows run down landscape pages one page wide, the field names on each page.
    worksheet_set_landscape(ws);
    worksheet_fit_to_pages(ws, 1, 0);
    // The field names repeat on the printed pages once there are rows below them.
    if (d.rowCount() > 0) check(worksheet_repeat_rows(ws, 0, 0), path);
    if (!fields.empty())
        check(worksheet_autofilter(ws, 0, 0, static_cast<lxw_row_t>(d.rowCount()), static_cast<lxw_col_t>(fields.size() - 1)),
              path);
}

// The order matters: both sheets are filled, the workbook is closed, which writes the file, and
// the finished file is then moved into place.
void writeXlsx(const ReportModel& model, const std::string& path) {
    OutFile out(path);
    // Declared after `out` and so destroyed before it: when an exception passes, the workbook is
    // closed first and the temporary file removed after that.
    Workbook wb(workbook_new(out.tempPath().c_str()));
    if (!wb) throw ReportError("無法建立試算表 (cannot create the workbook): " + path);
    ReportSheet(wb.get(), model, path).write();
    writeDataSheet(wb.get(), model.detail, path);
    // release() gives the handle up so that the deleter does not close it a second time; closing
    // by hand lets a failed write be noticed.
    check(workbook_close(wb.release()), path);
    out.commit();
}

class XlsxExporter final : public Exporter {
public:
    XlsxExporter() : Exporter({"xlsx", "匯出 Excel...", "Excel (*.xlsx)", 30}) {}
    void write(const ReportModel& model, const std::string& path) const override { writeXlsx(model, path); }
};

const RegisterExporter<XlsxExporter> registered;

}  // namespace

}  // namespace preview
