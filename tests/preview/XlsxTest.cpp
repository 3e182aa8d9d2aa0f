// The spreadsheet export, read back with Python's zipfile and XML parser (always) and with
// LibreOffice (where it is installed), and compared with the data sets of a small run.
#include "Fixture.h"
#include "PreviewModule.h"
#include "support/Required.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

using namespace previewtest;
namespace fs = std::filesystem;

namespace {

// After the names come quantity, sales amount and cost. The amounts add up to 1800, the figure
// SetUp passes to marketDetail and the share expectations divide by, so a changed amount also
// changes that figure, the subtotals of 1500 and 300 and the expected LibreOffice rows.
const std::vector<Category> kRows = {
    {"01", "飲料", "0101", "茶飲", 10, 1000, 700},
    {"01", "飲料", "0102", "咖啡", 5, 500, 400},
    {"02", "零食", "0201", "餅乾", 3, 300, 150},
    {"02", "零食", "0202", "糖果", 0, 0, 0},  // no sales: its margin is null
};

// One letter only, so c must stay within 0 to 25; the 13 detail fields need A to M.
std::string columnName(size_t c) { return std::string(1, static_cast<char>('A' + c)); }

// Matches a whole text cell, wherever it stands, for texts whose position the test does not fix.
bool containsText(const XlsxSheet& s, const std::string& text) {
    for (const auto& [ref, cell] : s.cells)
        if (cell.kind == "s" && cell.value == text) return true;
    return false;
}

// The report sheet's cells found as a reader finds them: the column by its heading (in the
// frozen heading row), the row by the text in its first column, so that a column added to the
// template moves no expectation.
struct ReportCells {
    // Held by reference: the sheet must outlive this object, so the tests keep it in a local
    // declared first.
    const XlsxSheet& s;
    // The headings are the last frozen row, so the count of frozen rows, "6", is also their row
    // number.
    int headingRow() const { return std::stoi(s.frozenRows); }
    // Splits a reference at its first digit, "G6" into "G" and "6", and accepts the heading text
    // only in the frozen row, since the same text may stand elsewhere. ADD_FAILURE is used because
    // the ASSERT macros cannot return from a function with a result.
    std::string column(const std::string& heading) const {
        for (const auto& [ref, cell] : s.cells)
            if (cell.value == heading && ref.substr(ref.find_first_of("0123456789")) == s.frozenRows)
                return ref.substr(0, ref.find_first_of("0123456789"));
        ADD_FAILURE() << "no heading " << heading;
        return "?";
    }
    // The digit after the A keeps out columns such as AA, whose references also begin with that
    // letter.
    int rowLabelled(const std::string& label) const {
        for (const auto& [ref, cell] : s.cells)
            if (ref[0] == 'A' && ref.size() > 1 && std::isdigit(static_cast<unsigned char>(ref[1])) && cell.value == label)
                return std::stoi(ref.substr(1));
        ADD_FAILURE() << "no row " << label;
        return 0;
    }
    int categoryRow(int n) const { return headingRow() + 1 + n; }  // the n-th category row, from 0
    std::string ref(const std::string& heading, int row) const { return column(heading) + std::to_string(row); }
    const XlsxCell& at(const std::string& heading, int row) const { return s.at(ref(heading, row)); }
};

class PreviewXlsx : public ::testing::Test {
protected:
    // Only prepares the hand-off and the request; each test calls showForm itself, so it can add
    // or change a request first. The detail set is kept to compare the data sheet with what was
    // written.
    void SetUp() override {
        detail_ = marketDetail(kRows, true, 1800);
        h_.write(detail_, marketSummary(true), "Vurido_02.rtm");
        h_.requestBatch("xlsx", h_.path("report.xlsx"));
    }
    HandOffFolder h_;
    dataset::DataSet detail_;
};

}  // namespace

// With these rows the sheet runs: headings 6, drinks 7 and 8, their subtotal 9, snacks 10 and 11,
// their subtotal 12, grand total 13.
TEST_F(PreviewXlsx, ReportSheetFollowsTheTemplate) {
    ASSERT_EQ(preview::showForm(), "");
    EXPECT_EQ(h_.result(), "ok");
    for (auto& e : fs::directory_iterator(h_.dir())) EXPECT_NE(e.path().extension(), ".pdf") << "xlsx alone makes no PDF";
    const XlsxSheet s = readXlsxSheet(h_.path("report.xlsx"), 1);
    EXPECT_EQ(s.sheetNames, (std::vector<std::string>{"報表", "資料"}));
    EXPECT_EQ(s.at("A1").value, "測試商行");
    EXPECT_EQ(s.at("A2").value, "銷售日報表 (中類)");
    EXPECT_EQ(s.at("A3").value, "報表種類: 超市");
    EXPECT_EQ(s.at("A4").value, "分倉區間: 01,總倉 ~ 02,二倉");
    // Headings in row 6, frozen; the filter covers the headings and the category rows.
    const ReportCells c{s};
    const int tea = c.categoryRow(0);
    EXPECT_EQ(s.frozenRows, "6");
    const int drinks = c.rowLabelled("01 飲料 小計"), snacks = c.rowLabelled("02 零食 小計"), total = c.rowLabelled("合計");
    // The range ends at the last subtotal, row 12, so filtering cannot hide the grand total in row
    // 13.
    EXPECT_EQ(s.autofilter, "A6:" + c.ref("構成比%", snacks));
    // Category rows: real numbers with the template's formats.
    EXPECT_EQ(c.at("中類名稱", tea).value, "茶飲");
    EXPECT_EQ(c.at("銷售金額", tea).kind, "n");
    EXPECT_EQ(c.at("銷售金額", tea).value, "1000");
    EXPECT_EQ(c.at("銷售金額", tea).format, "#,##0");
    EXPECT_EQ(c.at("銷售數量", tea).format, "#,##0.00");
    EXPECT_EQ(c.at("構成比%", tea).format, "0.00");
    // The cell must hold the full 55.555..., not the 55.56 its format shows; hence the tight
    // tolerance.
    EXPECT_NEAR(std::stod(c.at("構成比%", tea).value), 100.0 * 1000 / 1800, 1e-9);
    EXPECT_EQ(c.at("毛利率%", snacks - 1).kind, "");  // 糖果's null margin stays empty
    // Subtotals and the grand total are formulas over their rows, with their values cached.
    const auto sum = [&](const std::string& heading, int from, int to) {
        // Function 9 sums and leaves out other SUBTOTAL cells within its range. The grand total
        // can therefore span rows 7 to 12, subtotals included, and still give 1800 rather than
        // 3600.
        return "SUBTOTAL(9," + c.ref(heading, from) + ":" + c.ref(heading, to) + ")";
    };
    // A margin percentage cannot be summed: drinks have 30 and 20 on their rows, but 100 * 400 /
    // 1500 = 26.67 together. Its formula divides the subtotal row's own cells and gives empty text
    // when sales are 0.
    struct Formula { std::string ref, formula; double value; };
    const Formula formulas[] = {
        {c.ref("銷售金額", drinks), sum("銷售金額", tea, drinks - 1), 1500},
        {c.ref("毛利金額", drinks), sum("毛利金額", tea, drinks - 1), 400},
        {c.ref("毛利率%", drinks),
         "IF(" + c.ref("銷售金額", drinks) + "=0,\"\",100*" + c.ref("毛利金額", drinks) + "/" + c.ref("銷售金額", drinks) + ")",
         100.0 * 400 / 1500},
        {c.ref("銷售金額", snacks), sum("銷售金額", drinks + 1, snacks - 1), 300},
        {c.ref("銷售金額", total), sum("銷售金額", tea, total - 1), 1800},
        {c.ref("構成比%", total), sum("構成比%", tea, total - 1), 100},
    };
    for (const auto& f : formulas) {
        EXPECT_EQ(s.at(f.ref).formula, f.formula) << f.ref;
        EXPECT_NEAR(std::stod(s.at(f.ref).value), f.value, 1e-9) << f.ref;
    }
    // The rows were found by label, which would also accept a stray blank row; these two checks
    // pin the spacing.
    EXPECT_EQ(drinks, tea + 2);
    EXPECT_EQ(total, snacks + 1);
    EXPECT_EQ(c.at("銷售金額", total).format, "#,##0");
    for (const char* text : {"銷售金額: 210", "稅前金額: 200", "禮券金額: 1,234,567", "製表: 王小明", "主管: 陳美麗"})
        EXPECT_TRUE(containsText(s, text)) << text;
}

TEST_F(PreviewXlsx, DataSheetHoldsTheDetailRowsAsSaved) {
    ASSERT_EQ(preview::showForm(), "");
    const XlsxSheet s = readXlsxSheet(h_.path("report.xlsx"), 2);
    const auto& fields = detail_.fields();
    // Stops here on another field count, before columnName is asked for letters.
    ASSERT_EQ(fields.size(), 13u);
    for (size_t f = 0; f < fields.size(); ++f) EXPECT_EQ(s.at(columnName(f) + "1").value, fields[f].name);
    // Counted so that a detail set without nulls fails, instead of passing with the empty-cell
    // branch never run.
    size_t nulls = 0;
    for (size_t r = 0; r < detail_.rowCount(); ++r)
        for (size_t f = 0; f < fields.size(); ++f) {
            // Row 1 holds the field names, so record 0 is in row 2.
            const std::string ref = columnName(f) + std::to_string(r + 2);
            const auto& v = detail_.get(r, static_cast<int>(f));
            const XlsxCell& cell = s.at(ref);
            if (std::holds_alternative<std::monostate>(v)) {
                EXPECT_EQ(cell.kind, "") << ref;
                ++nulls;
            } else if (const auto* text = std::get_if<std::string>(&v)) {
                EXPECT_EQ(cell.kind, "s") << ref;
                EXPECT_EQ(cell.value, *text) << ref;
            } else {
                EXPECT_EQ(cell.kind, "n") << ref;
                // Stricter than the report sheet's check: only a few units in the last place are
                // allowed, so numbers must be written with nearly all their digits.
                EXPECT_DOUBLE_EQ(std::stod(cell.value), std::get<double>(v)) << ref;
            }
        }
    EXPECT_EQ(nulls, 5u);  // DEF_PROFITPERS of every row, PROFIT of 糖果
    EXPECT_EQ(s.at("A6").kind, "");  // nothing below the last row
}

TEST_F(PreviewXlsx, UnwritableTargetsGiveAnErrorAndNoFile) {
    for (const std::string& target : {h_.path("temp.cds") + "/report.xlsx", h_.path("missing/report.xlsx")}) {
        SCOPED_TRACE(target);
        h_.requestBatch("xlsx", target);
        const std::string error = preview::showForm();
        EXPECT_NE(error.find(fs::path(target).parent_path().string()), std::string::npos) << error;
        // rfind from position 0 tests for a prefix: the result must begin with "error: ".
        EXPECT_EQ(h_.result().rfind("error: ", 0), 0u) << h_.result();
        EXPECT_FALSE(fs::exists(target));
    }
    for (auto& e : fs::directory_iterator(h_.dir()))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << "temporary file left";
}

TEST_F(PreviewXlsx, PdfAndXlsxTogether) {
    // Adds to the xlsx request made in SetUp, which stays in force; one showForm call then writes
    // both files.
    h_.requestBatch("pdf", h_.path("report.pdf"));
    ASSERT_EQ(preview::showForm(), "");
    EXPECT_EQ(h_.result(), "ok");
    EXPECT_TRUE(fs::exists(h_.path("report.pdf")));
    const XlsxSheet s = readXlsxSheet(h_.path("report.xlsx"), 1);
    const ReportCells c{s};
    EXPECT_EQ(c.at("中類名稱", c.categoryRow(0)).value, "茶飲");
}

// LibreOffice opens the workbook, recalculates its formulas and shows the numbers in the
// template's formats; the data sheet shows every field of the detail rows, nulls empty.
TEST_F(PreviewXlsx, LibreOfficeShowsTheCellsOfTheRun) {
    const std::string office =
        testsupport::installedProgram("libreoffice", {"/usr/bin/libreoffice", "/usr/lib/libreoffice/program/soffice"});
    ASSERT_FALSE(office.empty()) << "LibreOffice is not installed: scripts/setup.sh installs libreoffice-calc-nogui";
    ASSERT_EQ(preview::showForm(), "");
    const auto sheets = libreOfficeSheets(office, h_.path("report.xlsx"), h_.path("libreoffice"));
    ASSERT_EQ(sheets.size(), 2u) << "LibreOffice converted no workbook";
    const CsvSheet& report = sheets.at("報表");
    // The expected body starts at index 5 and has 8 rows, so the last one read is index 12.
    ASSERT_GE(report.size(), 13u);
    EXPECT_EQ(report[0][0], "測試商行");
    EXPECT_EQ(report[1][0], "銷售日報表 (中類)");
    // Cells as displayed, compared as whole rows: a column added to the template has to be added
    // here too. The total share is rounded from the true sum, 100.00, though the category shares
    // shown add up to 100.01.
    const CsvSheet body = {
        {"大類", "中類編號", "中類名稱", "銷售數量", "應稅金額", "免稅金額", "銷售金額", "銷售成本", "毛利金額", "毛利率%", "構成比%"},
        {"01", "0101", "茶飲", "10.00", "1,000", "0", "1,000", "700", "300", "30.00", "55.56"},
        {"01", "0102", "咖啡", "5.00", "500", "0", "500", "400", "100", "20.00", "27.78"},
        {"01 飲料 小計", "", "", "15.00", "1,500", "0", "1,500", "1,100", "400", "26.67", "83.33"},
        {"02", "0201", "餅乾", "3.00", "300", "0", "300", "150", "150", "50.00", "16.67"},
        {"02", "0202", "糖果", "0.00", "0", "0", "0", "0", "0", "", "0.00"},
        {"02 零食 小計", "", "", "3.00", "300", "0", "300", "150", "150", "50.00", "16.67"},
        {"合計", "", "", "18.00", "1,800", "0", "1,800", "1,250", "550", "30.56", "100.00"},
    };
    for (size_t r = 0; r < body.size(); ++r) EXPECT_EQ(report[5 + r], body[r]) << "row " << 6 + r;
    bool signatures = false;
    // Looked for in every row, as its position is not fixed; the empty check comes first because
    // row[0] needs a cell.
    for (const auto& row : report) signatures = signatures || (!row.empty() && row[0] == "製表: 王小明");
    EXPECT_TRUE(signatures);

    const CsvSheet& data = sheets.at("資料");
    const auto& fields = detail_.fields();
    // One row more than the records, for the headings; it must hold before data[r + 1] is read
    // below.
    ASSERT_EQ(data.size(), detail_.rowCount() + 1);
    for (size_t f = 0; f < fields.size(); ++f) EXPECT_EQ(data[0].at(f), fields[f].name);
    for (size_t r = 0; r < detail_.rowCount(); ++r)
        for (size_t f = 0; f < fields.size(); ++f) {
            const auto& v = detail_.get(r, static_cast<int>(f));
            const std::string& shown = data[r + 1].at(f);
            const std::string where = "data row " + std::to_string(r + 1) + " " + fields[f].name;
            // For numbers the tolerance grows with the value above 1: 1000 may differ by 1e-6,
            // while 0 may differ by 1e-9.
            if (std::holds_alternative<std::monostate>(v)) EXPECT_EQ(shown, "") << where;
            else if (const auto* text = std::get_if<std::string>(&v)) EXPECT_EQ(shown, *text) << where;
            else EXPECT_NEAR(std::stod(shown), std::get<double>(v), 1e-9 * std::max(1.0, std::get<double>(v))) << where;
        }
}
