// The spreadsheet export, read back with Python's zipfile and XML parser (always) and with
// LibreOffice (where it is installed), and compared with the data sets of a small run.
#include "Fixture.h"
#include "PreviewModule.h"
#include "support/Required.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace previewtest;
namespace fs = std::filesystem;

namespace {

const std::vector<Category> kRows = {
    {"01", "飲料", "0101", "茶飲", 10, 1000, 700},
    {"01", "飲料", "0102", "咖啡", 5, 500, 400},
    {"02", "零食", "0201", "餅乾", 3, 300, 150},
    {"02", "零食", "0202", "糖果", 0, 0, 0},  // no sales: its margin is null
};

std::string columnName(size_t c) { return std::string(1, static_cast<char>('A' + c)); }

bool containsText(const XlsxSheet& s, const std::string& text) {
    for (const auto& [ref, cell] : s.cells)
        if (cell.kind == "s" && cell.value == text) return true;
    return false;
}

class PreviewXlsx : public ::testing::Test {
protected:
    void SetUp() override {
        detail_ = marketDetail(kRows, true, 1800);
        h_.write(detail_, marketSummary(true), "Vurido_02.rtm");
        h_.requestBatch("xlsx", h_.path("report.xlsx"));
    }
    HandOffFolder h_;
    dataset::DataSet detail_;
};

}  // namespace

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
    EXPECT_EQ(s.frozenRows, "6");
    EXPECT_EQ(s.autofilter, "A6:K12");
    EXPECT_EQ(s.at("C6").value, "中類名稱");
    EXPECT_EQ(s.at("K6").value, "構成比%");
    // Category rows: real numbers with the template's formats.
    EXPECT_EQ(s.at("C7").value, "茶飲");
    EXPECT_EQ(s.at("G7").kind, "n");
    EXPECT_EQ(s.at("G7").value, "1000");
    EXPECT_EQ(s.at("G7").format, "#,##0");
    EXPECT_EQ(s.at("D7").format, "#,##0.00");
    EXPECT_EQ(s.at("K7").format, "0.00");
    EXPECT_NEAR(std::stod(s.at("K7").value), 100.0 * 1000 / 1800, 1e-9);
    EXPECT_EQ(s.at("J11").kind, "");  // 糖果's null margin stays empty
    // Subtotals and the grand total are formulas over their rows, with their values cached.
    struct Formula { const char* ref; const char* formula; double value; };
    const Formula formulas[] = {
        {"G9", "SUBTOTAL(9,G7:G8)", 1500},   {"I9", "SUBTOTAL(9,I7:I8)", 400},
        {"J9", "IF(G9=0,\"\",100*I9/G9)", 100.0 * 400 / 1500},
        {"G12", "SUBTOTAL(9,G10:G11)", 300}, {"G13", "SUBTOTAL(9,G7:G12)", 1800},
        {"K13", "SUBTOTAL(9,K7:K12)", 100},
    };
    for (const auto& f : formulas) {
        EXPECT_EQ(s.at(f.ref).formula, f.formula) << f.ref;
        EXPECT_NEAR(std::stod(s.at(f.ref).value), f.value, 1e-9) << f.ref;
    }
    EXPECT_EQ(s.at("A9").value, "01 飲料 小計");
    EXPECT_EQ(s.at("A13").value, "合計");
    EXPECT_EQ(s.at("G13").format, "#,##0");
    for (const char* text : {"銷售金額: 210", "稅前金額: 200", "禮券金額: 1,234,567", "製表: 王小明", "主管: 陳美麗"})
        EXPECT_TRUE(containsText(s, text)) << text;
}

TEST_F(PreviewXlsx, DataSheetHoldsTheDetailRowsAsSaved) {
    ASSERT_EQ(preview::showForm(), "");
    const XlsxSheet s = readXlsxSheet(h_.path("report.xlsx"), 2);
    const auto& fields = detail_.fields();
    ASSERT_EQ(fields.size(), 13u);
    for (size_t f = 0; f < fields.size(); ++f) EXPECT_EQ(s.at(columnName(f) + "1").value, fields[f].name);
    size_t nulls = 0;
    for (size_t r = 0; r < detail_.rowCount(); ++r)
        for (size_t f = 0; f < fields.size(); ++f) {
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
        EXPECT_EQ(h_.result().rfind("error: ", 0), 0u) << h_.result();
        EXPECT_FALSE(fs::exists(target));
    }
    for (auto& e : fs::directory_iterator(h_.dir()))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << "temporary file left";
}

TEST_F(PreviewXlsx, PdfAndXlsxTogether) {
    h_.requestBatch("pdf", h_.path("report.pdf"));
    ASSERT_EQ(preview::showForm(), "");
    EXPECT_EQ(h_.result(), "ok");
    EXPECT_TRUE(fs::exists(h_.path("report.pdf")));
    EXPECT_EQ(readXlsxSheet(h_.path("report.xlsx"), 1).at("C7").value, "茶飲");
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
    ASSERT_GE(report.size(), 13u);
    EXPECT_EQ(report[0][0], "測試商行");
    EXPECT_EQ(report[1][0], "銷售日報表 (中類)");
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
    for (const auto& row : report) signatures = signatures || (!row.empty() && row[0] == "製表: 王小明");
    EXPECT_TRUE(signatures);

    const CsvSheet& data = sheets.at("資料");
    const auto& fields = detail_.fields();
    ASSERT_EQ(data.size(), detail_.rowCount() + 1);
    for (size_t f = 0; f < fields.size(); ++f) EXPECT_EQ(data[0].at(f), fields[f].name);
    for (size_t r = 0; r < detail_.rowCount(); ++r)
        for (size_t f = 0; f < fields.size(); ++f) {
            const auto& v = detail_.get(r, static_cast<int>(f));
            const std::string& shown = data[r + 1].at(f);
            const std::string where = "data row " + std::to_string(r + 1) + " " + fields[f].name;
            if (std::holds_alternative<std::monostate>(v)) EXPECT_EQ(shown, "") << where;
            else if (const auto* text = std::get_if<std::string>(&v)) EXPECT_EQ(shown, *text) << where;
            else EXPECT_NEAR(std::stod(shown), std::get<double>(v), 1e-9 * std::max(1.0, std::get<double>(v))) << where;
        }
}
