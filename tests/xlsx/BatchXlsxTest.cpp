// vurido-report --xlsx on a small database: the workbook is written without a window or a
// PDF, and a target that cannot be written is refused before the run starts and leaves no file
// behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ini/Ini.h"
#include "support/ReportHost.h"

namespace fs = std::filesystem;

namespace {

class BatchXlsx : public ::testing::Test {
protected:
    testsupport::ReportHost host;
    void SetUp() override {
        host.script(R"(
INSERT INTO PUB_PARAM VALUES ('0.05','Title','N','0','0');
INSERT INTO STOCK_ITEM VALUES ('S1','Main');
INSERT INTO PROD_TOPITEM VALUES ('T1','Top1');
INSERT INTO PROD_HIITEM VALUES ('T1','M1','Mid1');
INSERT INTO PROD_ITEM VALUES ('M1','P1','Item1',NULL);
INSERT INTO POS_SUB VALUES ('2020-10-05','R1','A','P1','S1','應稅',2,100,0,0,0,30,30))");
    }
    testsupport::CommandResult exportTo(const std::string& xlsx) {
        return host.runReport("--from 2020/10/01 --to 2020/10/31 --level middle --no-cost-reset --xlsx " +
                              testsupport::shellQuoted(xlsx));
    }
    // Files in the host folder that a half-done export would leave.
    std::string leftovers() {
        std::string found;
        for (const auto& e : fs::recursive_directory_iterator(host.dir())) {
            const std::string name = e.path().filename().string();
            if (name.find(".part-") != std::string::npos || e.path().extension() == ".pdf") found += name + " ";
        }
        return found;
    }
    // The request lived in the command's own file: the hand-off file holds the plug-in's keys alone.
    void expectRequestCleared() {
        EXPECT_EQ(host.handOffSection("ZivAzazadu"), std::vector<std::string>{});
        EXPECT_EQ(host.handOffSection("rpttemp").size(), 4u);
    }
};

}  // namespace

TEST_F(BatchXlsx, WritesTheWorkbookAlone) {
    const std::string xlsx = host.file("報表 10月.xlsx");  // blanks and Chinese in the name
    const auto r = exportTo(xlsx);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(fs::exists(xlsx));
    // Both sheets, the category row as a number.
    const testsupport::XlsxSheet sheet = testsupport::readXlsxSheet(xlsx, 1);
    EXPECT_EQ(sheet.sheetNames, (std::vector<std::string>{"報表", "資料"}));
    EXPECT_EQ(sheet.at("C6").kind, "s");
    EXPECT_EQ(sheet.at("C6").value, "Mid1");
    EXPECT_EQ(sheet.at("G6").kind, "n");
    EXPECT_EQ(sheet.at("G6").value, "100");
    EXPECT_EQ(sheet.at("G6").formula, "");
    EXPECT_EQ(sheet.at("G6").format, "#,##0");
    EXPECT_EQ(leftovers(), "");
    expectRequestCleared();
}

TEST_F(BatchXlsx, UnwritableTargetFailsWithTheMessageAndLeavesNoFile) {
    testsupport::writeFile(host.file("plain.txt"), "a file, not a folder");
    for (const std::string& folder : {host.file("missing"), host.file("plain.txt")}) {
        SCOPED_TRACE(folder);
        const std::string xlsx = folder + "/report.xlsx";
        const auto r = exportTo(xlsx);
        EXPECT_EQ(r.status, 1) << r.output;
        // Found before the run starts, as the outputs are looked at first.
        EXPECT_NE(r.output.find("vurido-report: Cannot write the XLSX file \"" + xlsx + "\""), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(xlsx));
        EXPECT_EQ(leftovers(), "");
        EXPECT_FALSE(fs::exists(host.file("rpttemp.ini"))) << "the run did not start";
    }
}
