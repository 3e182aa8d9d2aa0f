// The category rows as CSV: UTF-8 with a byte-order mark (spreadsheets then read the Chinese
// headings), the template's headings, one line per category row; numbers with the column's
// decimals and no grouping. Every text field is quoted, the codes as they are ("01"): a CSV
// reader reads the plain code, and a spreadsheet told to take quoted fields as text keeps its
// leading zeros (the workbook export keeps them as text cells of its own).
#include "Export.h"

#include "OutFile.h"
#include "platform/text/Csv.h"

#include <cstdio>
#include <fstream>

namespace preview {

namespace {

std::string csvText(const std::string& s) { return csv::field(s, csv::Quote::Always); }

std::string csvNumber(double v, const NumberFormat& f) {
    NumberFormat plain = f;
    plain.grouped = false;
    return formatNumber(v, plain);
}

void writeCsv(const ReportModel& model, const std::string& path) {
    OutFile out(path);
    {
        std::ofstream f(out.tempPath(), std::ios::binary | std::ios::trunc);
        f << "\xEF\xBB\xBF";
        const auto& cols = model.tpl.columns;
        for (size_t c = 0; c < cols.size(); ++c) f << (c ? "," : "") << csvText(cols[c].heading);
        f << "\r\n";
        for (const auto& row : model.rows) {
            if (row.kind != RowKind::Detail) continue;
            for (size_t c = 0; c < cols.size(); ++c) {
                const Cell& cell = row.cells[c];
                f << (c ? "," : "");
                if (cols[c].format.isText) f << csvText(cell.text);
                else if (cell.number) f << csvNumber(*cell.number, cols[c].format);
            }
            f << "\r\n";
        }
        f.flush();
        if (!f) throw ReportError("無法寫入檔案 (cannot write the file): " + path);
    }
    out.commit();
}

class CsvExporter final : public Exporter {
public:
    CsvExporter() : Exporter({"csv", "匯出 CSV...", "CSV (*.csv)", 20}) {}
    void write(const ReportModel& model, const std::string& path) const override { writeCsv(model, path); }
};

const RegisterExporter<CsvExporter> registered;

}  // namespace

}  // namespace preview
