// Template parsing, number formats, and what the report model makes of the data sets.
#include "Fixture.h"
#include "ReportModel.h"
#include "Template.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "support/TestDb.h"

using namespace preview;
using namespace previewtest;

// Ties each shipped template to its level. Those for the top level have no subtotals, those below
// do; the chart is labelled by the name column of the level. A column added to a template changes
// its count here.
TEST(PreviewTemplate, ShippedTemplatesParseWithTheirLevels) {
    struct Case { const char* file; size_t columns; bool subtotals; const char* chartLabel; const char* fileName; };
    const Case cases[] = {
        {"Raduvo_03.rtm", 10, false, "TOP_ITEMNAME", "{Field0}_大類_超市"},
        {"Vurido_02.rtm", 11, true, "MID_ITEMNAME", "{Field0}_中類_超市"},
        {"Raduvo_04.rtm", 12, true, "PD_ITEMNAME", "{Field0}_小類_超市"},
        {"Raduvo_13.rtm", 13, false, "TOP_ITEMNAME", "{Field0}_大類_資材"},
        {"Raduvo_12.rtm", 14, true, "MID_ITEMNAME", "{Field0}_中類_資材"},
        {"Raduvo_14.rtm", 15, true, "PD_ITEMNAME", "{Field0}_小類_資材"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Template t = loadTemplate(shippedTemplate(c.file));
        EXPECT_EQ(t.columns.size(), c.columns);
        EXPECT_EQ(!t.subtotalBy.empty(), c.subtotals);
        EXPECT_EQ(t.chartLabel, c.chartLabel);
        EXPECT_EQ(t.fileName, c.fileName);  // the exports of one range differ by level and line
        EXPECT_EQ(t.title, "{Field12}");
        EXPECT_TRUE(t.landscape);
        const int share = t.columnIndex("T_PERS");
        // A negative index means that the column is missing, so this has to hold before the index
        // is used.
        ASSERT_GE(share, 0);
        EXPECT_EQ(t.columns[share].format.decimals, 2);
        EXPECT_TRUE(t.columns[t.columnIndex("SAL_AMT")].format.grouped);
    }
}

TEST(PreviewTemplate, DamagedTemplatesNameFileLineAndFault) {
    const std::string head = "VURIDO-RTM 1\n[columns]\ncolumn = SAL_AMT | 銷售金額 | 10 | right | #,##0\n";
    struct Case { std::string text; std::string expected; };
    // Each expected text is a part of the message: the place of the fault, the rejected value or
    // the missing key. Among the rules covered: a column has five parts, its width is a number, a
    // text column cannot be summed, and subtotal_by needs a subtotal_label.
    const Case cases[] = {
        {"", "空的範本"},
        {"PK\x03\x04 binary", "t.rtm:1"},
        {std::string("VURIDO-RTM 1\n\xff\xfe[page]\n"), "UTF-8"},
        {"VURIDO-RTM 1\n[page]\nsize = A4\n", "no columns"},
        {head + "[paper]\n", "t.rtm:4"},
        {head + "[page]\nsize = A9\n", "A9"},
        {head + "[page]\norientation = sideways\n", "t.rtm:5"},
        {head + "[page]\nmargins = 1, 2, 3\n", "margins"},
        {head + "column = SAL_QTY | 數量 | 10 | right\n", "t.rtm:4"},
        {head + "column = SAL_QTY | 數量 | wide | right | 0\n", "wide"},
        {head + "column = SAL_QTY | 數量 | 10 | middle | 0\n", "t.rtm:4"},
        {head + "column = SAL_QTY | 數量 | 10 | right | #.##\n", "#.##"},
        {head + "column = X | 名 | 10 | left | text\n[sums]\nsum = X\n", "sum 欄位 X"},
        {head + "[sums]\nratio = PROFIT = PROFIT_AMT / SAL_AMT\n", "PROFIT"},
        {head + "[sums]\nsum = SAL_AMT\nsubtotal_by = TOP_ITEMID\n", "subtotal_label"},
        {head + "[page\n", "t.rtm:4"},
        {head + "just words\n", "t.rtm:4"},
        {head + "[header]\ncolour = red\n", "colour"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // The second argument only names the source in messages here; no file t.rtm exists.
            parseTemplate(c.text, "t.rtm");
            // Reached only if nothing was thrown. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("t.rtm"), std::string::npos) << e.what();
        }
    }
}

TEST(PreviewTemplate, MissingSpecialOrOversizedTemplatesNameThePath) {
    testsupport::TempDir dir;
    const std::string big = dir.path() + "big.rtm";
    // The temporary stream is closed at the end of this statement, so the header is on disk before
    // resize_file changes the length.
    std::ofstream(big) << "VURIDO-RTM 1\n";
    // One byte more than 16 MiB. The file starts with a valid header, so the first line alone
    // gives no reason to refuse it.
    std::filesystem::resize_file(big, 16 * 1024 * 1024 + 1);
    // /dev/zero has no end: a loader that read until the end of the file would not come back, so
    // it has to be refused early.
    for (const std::string& path : {std::string("/nonexistent/rtm/Raduvo_03.rtm"), std::string("/dev/zero"), big}) {
        try {
            loadTemplate(path);
            ADD_FAILURE() << path;
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

// A template includes parts of its own folder (include = NAME.rtmi), read in its place; what an
// include cannot be is refused naming the template and, inside a part, the part and its line.
TEST(PreviewTemplate, IncludedPartsAreReadInPlaceFromTheTemplatesFolder) {
    testsupport::TempDir dir;
    // Opening the stream truncates the file, which lets the loop below write t.rtm anew for each
    // case.
    const auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir.path() + name) << text; };
    // The part starts with a column and no section of its own: it relies on being included inside
    // [columns]. It then opens [sums] itself.
    write("figures.rtmi", "column = SAL_AMT | 銷售金額 | 10 | right | #,##0\n[sums]\nsum = SAL_AMT\n");
    write("nested.rtmi", "include = figures.rtmi\n");
    write("bad.rtmi", "column = SAL_AMT | 銷售金額 | 10 | sideways | #,##0\n");
    write("empty.rtmi", "# nothing\n");
    const std::string head = "VURIDO-RTM 1\n[columns]\ncolumn = TOP_ITEMID | 大類 | 8 | left | text\n";
    // The part's column follows the template's own, which makes it index 1. As the part ends
    // within [sums], the template names that section again before total_label; the two [sums]
    // blocks add up, giving the summed field and the label.
    write("t.rtm", head + "include = figures.rtmi\n[sums]\ntotal_label = 合計\n");
    const Template t = loadTemplate(dir.path() + "t.rtm");
    ASSERT_EQ(t.columns.size(), 2u);
    EXPECT_EQ(t.columns[1].field, "SAL_AMT");
    EXPECT_EQ(t.sumFields, std::vector<std::string>{"SAL_AMT"});
    EXPECT_EQ(t.totalLabel, "合計");  // the section the template opens after the part

    struct Case { std::string include; std::string expected; };
    std::string many;
    // The loop runs from 0 to kMaxIncludes inclusive, one include more than allowed. The part
    // holds only a comment, so the number of includes is the only thing to refuse, and repeats of
    // one file count.
    for (int i = 0; i <= kMaxIncludes; ++i) many += "include = empty.rtmi\n";
    // Refused are a part that does not exist, a name with a folder in it, a name not ending in
    // .rtmi, an include within a part, a faulty line in a part, and too many includes. For the two
    // faults inside a part, the part's own line is expected.
    const Case cases[] = {
        {"include = gone.rtmi\n", "gone.rtmi"},
        {"include = ../figures.rtmi\n", "NAME.rtmi"},
        {"include = t.rtm\n", "NAME.rtmi"},
        {"include = nested.rtmi\n", "nested.rtmi:1"},
        {"include = bad.rtmi\n", "bad.rtmi:1"},
        {many, "more includes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.include);
        write("t.rtm", head + c.include);
        try {
            loadTemplate(dir.path() + "t.rtm");
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            // Even when the fault lies in a part, the message must name the template that included
            // it.
            EXPECT_NE(std::string(e.what()).find("t.rtm"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(parseTemplate(head + "include = figures.rtmi\n", "t.rtm"), TemplateError);  // no folder given
}

// Each list of a template holds at most kMaxListEntries entries; one more is refused at its
// line, naming the file and the limit, before the model or the renderer ever see it.
TEST(PreviewTemplate, ListsLongerThanAnyReportNeedsAreRefusedNamingTheLimit) {
    // Three columns to start with: the sums and ratios below refer to SAL_AMT, PROFIT_AMT and
    // PROFIT, and the columns case subtracts these three from n to reach exactly n.
    const std::string head = "VURIDO-RTM 1\n[columns]\ncolumn = SAL_AMT | 銷售金額 | 10 | right | #,##0\n"
                             "column = PROFIT_AMT | 毛利 | 10 | right | #,##0\ncolumn = PROFIT | 毛利率 | 10 | right | 0.00\n";
    const auto repeated = [](const std::string& line, size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += line;
        return text;
    };
    struct Case {
        const char* list;
        std::function<std::string(size_t)> text;  // a template whose list holds n entries
    };
    // The entries are copies of one line, so repeats have to be accepted and counted one by one.
    // In the summed fields the first SAL_AMT stands in the line itself, hence n - 1 copies.
    const Case cases[] = {
        {"columns", [&](size_t n) { return head + repeated("column = X | 名 | 1 | left | text\n", n - 3); }},
        {"header lines", [&](size_t n) { return head + "[header]\n" + repeated("line = {Field1}\n", n); }},
        {"totals lines", [&](size_t n) { return head + "[totals]\n" + repeated("line = x\n", n); }},
        {"signature lines", [&](size_t n) { return head + "[signatures]\n" + repeated("line = x\n", n); }},
        {"summed fields", [&](size_t n) { return head + "[sums]\nsum = SAL_AMT" + repeated(", SAL_AMT", n - 1) + "\n"; }},
        {"ratios", [&](size_t n) {
             return head + "[sums]\nsum = SAL_AMT, PROFIT_AMT\n" + repeated("ratio = PROFIT = PROFIT_AMT / SAL_AMT\n", n);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // Both sides of the limit are tried: exactly kMaxListEntries entries pass, one more is
        // refused. This also shows that the text is valid apart from its length.
        EXPECT_NO_THROW(parseTemplate(c.text(kMaxListEntries), "t.rtm"));
        try {
            parseTemplate(c.text(kMaxListEntries + 1), "t.rtm");
            ADD_FAILURE() << "accepted";
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find("t.rtm:"), std::string::npos) << e.what();
            // The number is written out here, so a change of kMaxListEntries needs a change of
            // this text as well.
            EXPECT_NE(std::string(e.what()).find("more than 1024 " + std::string(c.list)), std::string::npos) << e.what();
        }
    }
}

TEST(PreviewTemplate, NumberFormats) {
    struct Case { double v; const char* format; const char* text; };
    // Halves round away from zero: 0.5 gives 1 and -2.5 gives -3. Rounding goes by the decimal
    // figure as written: 1.005 is stored slightly below that value, yet must give 1.01. A carry
    // may add a group, as 999.999 becomes 1,000.00, and a negative that rounds to zero loses its
    // sign.
    const Case cases[] = {
        {1234567.5, "#,##0", "1,234,568"}, {-1234.5, "#,##0.00", "-1,234.50"}, {999.999, "#,##0.00", "1,000.00"},
        {-0.001, "0.00", "0.00"},          {12.345678, "0.00", "12.35"},       {100, "#,##0", "100"},
        {-123456, "#,##0", "-123,456"},    {0.5, "0", "1"},                    {-2.5, "0", "-3"},
        {1.005, "0.00", "1.01"},           {99.995, "#,##0.00", "100.00"},     {1e15, "#,##0", "1,000,000,000,000,000"},
        {0, "0.00", "0.00"},               {0.000001, "0.00", "0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.v, parseNumberFormat(c.format)), c.text) << c.v << " " << c.format;
    // A huge figure (a ratio over a tiny denominator) keeps all its 301 digits and its decimals.
    const std::string huge = formatNumber(-1e300, parseNumberFormat("0.00"));
    // The sign, 301 digits before the point, and the point with two decimals: 305 characters.
    EXPECT_EQ(huge.size(), 1u + 301u + 3u) << huge;
    // The digits after the leading zeros are those of the double nearest to 1e300, so the number
    // is written out exactly and not padded with zeros.
    EXPECT_EQ(huge.rfind("-1000000000000000052", 0), 0u) << huge;
    EXPECT_EQ(huge.substr(huge.size() - 3), ".00") << huge;
}

namespace {

// The amounts add up to 1800, the total that middleModel passes on. Category 01 has 1500 in sales
// at a cost of 1100, category 02 has 300 at 150.
const std::vector<Category> kMiddleRows = {
    {"01", "飲料", "0101", "茶飲", 10, 1000, 700},
    {"01", "飲料", "0102", "咖啡", 5, 500, 400},
    {"02", "零食", "0201", "餅乾", 3, 300, 150},
};

// Builds the model without files for the data sets; only the template is read from disk. The total
// is fixed at 1800, so the rows may be reordered but their amounts must keep that sum.
ReportModel middleModel(const std::vector<Category>& rows, bool warehouses = false) {
    return buildModel(loadTemplate(shippedTemplate("Vurido_02.rtm")), marketDetail(rows, true, 1800),
                      marketSummary(warehouses), "2024/04/01 09:00");
}

}  // namespace

TEST(PreviewModel, SubtotalsByTopCategoryAndGrandTotal) {
    const ReportModel m = middleModel(kMiddleRows);
    ASSERT_TRUE(m.subtotalsShown);
    ASSERT_EQ(m.rows.size(), 6u);  // 2 rows, subtotal, 1 row, subtotal, total
    const RowKind kinds[] = {RowKind::Detail, RowKind::Detail, RowKind::Subtotal,
                             RowKind::Detail, RowKind::Subtotal, RowKind::Total};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(m.rows[i].kind, kinds[i]) << i;
    const int amt = m.tpl.columnIndex("SAL_AMT"), profit = m.tpl.columnIndex("PROFIT"), share = m.tpl.columnIndex("T_PERS");
    EXPECT_EQ(m.rows[2].label, "01 飲料 小計");
    EXPECT_EQ(m.rows[2].cells[amt].text, "1,500");
    // Profit 300 + 100 = 400 over 1500 gives 26.67; the margins of the two rows, 30 and 20, would
    // average 25.00.
    EXPECT_EQ(m.rows[2].cells[profit].text, "26.67");  // 400 / 1500, not the mean of the rows' margins
    // Both ends of the range count: the subtotal covers rows 0 and 1.
    EXPECT_EQ(m.rows[2].first, 0u);
    EXPECT_EQ(m.rows[2].last, 1u);
    EXPECT_EQ(m.rows[5].label, "合計");
    EXPECT_EQ(m.rows[5].cells[amt].text, "1,800");
    EXPECT_EQ(m.rows[5].cells[share].text, "100.00");
    EXPECT_EQ(m.rows[0].cells[m.tpl.columnIndex("MID_ITEMNAME")].text, "茶飲");
}

TEST(PreviewModel, ScatteredCategoriesPrintTheGrandTotalOnly) {
    auto rows = kMiddleRows;
    // The categories now run 01, 02, 01. A subtotal at each change would print 01 twice, each time
    // with part of its sales, so the model drops the subtotals and keeps the three rows and the
    // total.
    std::swap(rows[1], rows[2]);  // sorted by amount: 飲料, 零食, 飲料
    const ReportModel m = middleModel(rows);
    EXPECT_FALSE(m.subtotalsShown);
    ASSERT_EQ(m.rows.size(), 4u);
    EXPECT_EQ(m.rows.back().kind, RowKind::Total);
    EXPECT_EQ(m.rows.back().cells[m.tpl.columnIndex("SAL_AMT")].text, "1,800");
}

TEST(PreviewModel, HeaderLinesFollowTheSummarySet) {
    const ReportModel without = middleModel(kMiddleRows, false);
    ASSERT_EQ(without.headerLines.size(), 1u);  // no warehouse range: its line goes
    // A header line is a list of text parts, compared as a whole; the placeholders have been
    // replaced by values of the summary set.
    EXPECT_EQ(without.headerLines[0], (TextLine{"報表種類: 超市", "日期區間: 2024/03/01 ~ 2024/03/31"}));
    EXPECT_EQ(without.title, "測試商行");
    EXPECT_EQ(without.caption, "銷售日報表 (中類)");
    const ReportModel with = middleModel(kMiddleRows, true);
    ASSERT_EQ(with.headerLines.size(), 2u);
    EXPECT_EQ(with.headerLines[1][0], "分倉區間: 01,總倉 ~ 02,二倉");
    ASSERT_EQ(with.signatureLines.size(), 1u);
    EXPECT_EQ(with.signatureLines[0], (TextLine{"製表: 王小明", "審核: 李大同", "主管: 陳美麗"}));
    // The page numbers are passed in with each call, here page 2 of 7, because the model is built
    // before the pages are counted.
    EXPECT_EQ(with.footerText(with.tpl.footerRight, 2, 7), "第 2 頁 / 共 7 頁");
}

TEST(PreviewModel, ChartKeepsTheTopTwentyAndOthers) {
    std::vector<Category> rows;
    // The amounts rise from 10 to 34, the reverse of the chart's order, so the model has to sort.
    // The twenty largest are 34 down to 15, which are 中類24 to 中類5.
    for (int i = 0; i < 25; ++i)
        rows.push_back({"01", "飲料", "M" + std::to_string(i), "中類" + std::to_string(i), 1, double(10 + i), 5});
    double total = 0;
    for (const auto& r : rows) total += r.amt;
    const ReportModel m = buildModel(loadTemplate(shippedTemplate("Vurido_02.rtm")), marketDetail(rows, true, total),
                                     marketSummary(), "2024/04/01");
    ASSERT_EQ(m.chart.size(), 20u);
    EXPECT_EQ(m.chart.front().label, "中類24");
    EXPECT_EQ(m.chart[19].label, "中類5");
    ASSERT_TRUE(m.chartRest);
    EXPECT_EQ(m.chartRest->label, "其他");
    EXPECT_EQ(m.chartRest->count, 5u);
    // The value is a share in percent: the five smallest amounts make 60 of 550, about 10.91.
    EXPECT_NEAR(m.chartRest->value, 100.0 * (10 + 11 + 12 + 13 + 14) / total, 1e-9);
}

TEST(PreviewModel, TemplateOfAnotherLevelIsAClearError) {
    // The minor-level template against a middle-level data set: PD_ITEMID is missing.
    try {
        // The template parses without fault; the mismatch appears only when its columns are looked
        // up in the data set, hence a ReportError and not a TemplateError.
        buildModel(loadTemplate(shippedTemplate("Raduvo_04.rtm")), marketDetail(kMiddleRows, true, 1800), marketSummary());
        FAIL();
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find("PD_ITEMID"), std::string::npos) << e.what();
    }
}
