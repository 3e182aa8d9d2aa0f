// A whole report through the batch command: database, run, data sets, preview module, PDF.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dataset/DataSet.h"
#include "support/ReportHost.h"

namespace {

using testsupport::pdfText;

// Seeds a small sales database, runs the batch report command on it and checks what comes out at
// each stage: the exit status, the summary and detail data sets, and the text of the PDF.
// GoogleTest builds a new fixture for each test, so both tests start from the same single sale and
// share no files. The first test follows the figures of that sale through one run; the second
// repeats the run over business lines and category levels.
std::string field(const dataset::DataSet& ds, const char* name) { return dataset::toText(ds.get(0, name)); }

class WholeReport : public ::testing::Test {
protected:
    testsupport::ReportHost host;
    void SetUp() override {
        // Sales 210 at cost 168 (3 × 56), all taxable at 5 percent; vouchers 120, levy 35.
        host.script(R"(
INSERT INTO PUB_PARAM VALUES ('0.05','金禾實業股份有限公司','N','0','0');
INSERT INTO STOCK_ITEM VALUES ('S1','總倉');
INSERT INTO PROD_TOPITEM VALUES ('01','食品');
INSERT INTO PROD_HIITEM VALUES ('01','0101','零食');
INSERT INTO PROD_ITEM VALUES ('0101','010101','洋芋片',NULL);
INSERT INTO X_DAYPOS_MASTER VALUES ('2020-10-05', 0);
INSERT INTO POS_MASTER VALUES ('2020-10-05','R1','S1','N',0,0,'',120,35);
INSERT INTO POS_SUB VALUES ('2020-10-05','R1','A1','010101','S1','應稅',3,210,0,0,0,56,56))");
        host.writeLogin("製表人: 王小明", "主管:", "經理:");
    }
};

TEST_F(WholeReport, WorkedExampleReachesTheSummarySetAndThePdf) {
    const std::string pdf = host.file("out.pdf");
    const auto run = host.runReport("--from 2020/10/01 --to 2020/10/31 --level minor --pdf " + pdf);
    // Stops the test here on a failed run, since the steps below read files that the run has to
    // produce.
    ASSERT_EQ(run.status, 0) << run.output;

    auto summary = host.dataSet("temp2.cds");
    EXPECT_EQ(field(summary, "Field0"), "銷售日報表");
    EXPECT_EQ(field(summary, "Field1"), "日期區間: 2020/10/01 ~ 2020/10/31");
    EXPECT_EQ(field(summary, "Field3"), "銷售金額: 210");
    // The 210 includes tax: 210 / 1.05 = 200 before tax, which leaves 10.
    EXPECT_EQ(field(summary, "Field4"), "銷售稅額: 10");
    EXPECT_EQ(field(summary, "Field5"), "銷售數量: 3");
    // Agrees with the margin in percent: (210 - 168) / 210 = 20.
    EXPECT_EQ(field(summary, "Field6"), "20");
    EXPECT_EQ(field(summary, "Field7"), "報表種類: 超市");
    EXPECT_EQ(field(summary, "Field8"), "禮券金額: 120");
    EXPECT_EQ(field(summary, "Field10"), "健 康 捐: 35");
    EXPECT_EQ(field(summary, "Field12"), "金禾實業股份有限公司");
    EXPECT_EQ(field(summary, "Field13"), "稅前金額: 200");
    EXPECT_EQ(field(summary, "Field14"), "銷售稅額: 10");
    EXPECT_EQ(field(summary, "Field15"), "應稅金額: 210");
    EXPECT_EQ(field(summary, "Field91"), "製表人: 王小明");
    auto ratio = dataset::toDouble(summary.get(0, "Field20"));
    // Must hold before the dereference below, which is undefined on an empty optional.
    ASSERT_TRUE(ratio.has_value());
    EXPECT_DOUBLE_EQ(*ratio, 3.0 / 210.0);

    auto detail = host.dataSet("temp.cds");
    ASSERT_EQ(detail.rowCount(), 1u);
    EXPECT_EQ(dataset::toText(detail.get(0, "PD_ITEMNAME")), "洋芋片");
    // The one detail row carries the whole total, hence a share of 100.
    EXPECT_EQ(dataset::toText(detail.get(0, "T_PERS")), "100");

    const std::string text = pdfText(pdf);
    for (const char* expected : {"金禾實業股份有限公司", "銷售日報表", "洋芋片", "銷售金額: 210", "稅前金額: 200",
                                 "製表人: 王小明"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(WholeReport, EveryLineAndLevelRendersItsOwnTemplate) {
    for (const char* line : {"supermarket", "materials"})
        for (const char* level : {"top", "middle", "minor"}) {
            // A name for each combination, so that the text checked cannot come from an earlier
            // pass's PDF.
            const std::string pdf = host.file(std::string(line) + "-" + level + ".pdf");
            const auto run = host.runReport(std::string("--from 2020/10/01 --to 2020/10/31 --line ") + line +
                                            " --level " + level + " --pdf " + pdf);
            ASSERT_EQ(run.status, 0) << line << " " << level << "\n" << run.output;
            const std::string text = pdfText(pdf, /*layout=*/false);
            // The std::string makes this compare characters; two const char* would compare
            // addresses.
            EXPECT_NE(text.find(std::string(line) == "supermarket" ? "超市" : "資材"), std::string::npos)
                << line << " " << level;
            // The top category's name is expected at the lower levels too.
            EXPECT_NE(text.find("食品"), std::string::npos) << line << " " << level;
        }
}

}  // namespace
