// vurido-report --xlsx on a small database: the workbook is written without a window or a
// PDF, and a target that cannot be written fails the run with the module's message and
// leaves no file behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "platform/ini/Ini.h"
#include "support/TestDb.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string err;
};

class BatchXlsx : public ::testing::Test {
protected:
    testsupport::TestDb db;
    void SetUp() override {
        db.script(R"(
INSERT INTO PUB_PARAM VALUES ('0.05','Title','N','0','0');
INSERT INTO STOCK_ITEM VALUES ('S1','Main');
INSERT INTO PROD_TOPITEM VALUES ('T1','Top1');
INSERT INTO PROD_HIITEM VALUES ('T1','M1','Mid1');
INSERT INTO PROD_ITEM VALUES ('M1','P1','Item1',NULL);
INSERT INTO POS_SUB VALUES ('2020-10-05','R1','A','P1','S1','應稅',2,100,0,0,0,30,30))");
        db.closeConn();  // the program attaches on its own
        // The templates the run names lie in the host folder's rtm/.
        fs::create_directory_symlink(fs::path(VURIDO_BIN_DIR) / "rtm", fs::path(db.dir()) / "rtm");
    }
    Result exportTo(const std::string& xlsx) {
        auto r = testsupport::runCommand(std::string(VURIDO_BIN_DIR) + "/vurido-report --host-dir " + db.dir() +
                                         " --from 2020/10/01 --to 2020/10/31 --level middle --no-cost-reset --xlsx '" +
                                         xlsx + "' 2>&1 >/dev/null");
        return {r.status, r.output};
    }
    // Files in the host folder that a half-done export would leave.
    std::string leftovers() {
        std::string found;
        for (const auto& e : fs::recursive_directory_iterator(db.dir())) {
            const std::string name = e.path().filename().string();
            if (name.find(".part-") != std::string::npos || e.path().extension() == ".pdf") found += name + " ";
        }
        return found;
    }
    void expectRequestCleared() {
        const std::string ini = db.dir() + "rpttemp.ini";
        for (const char* key : {"pdf", "xlsx", "mode"}) EXPECT_EQ(ini::readString(ini, "ZivAzazadu", key, "unset"), "") << key;
    }
};

}  // namespace

TEST_F(BatchXlsx, WritesTheWorkbookAlone) {
    const std::string xlsx = db.dir() + "報表 10月.xlsx";  // blanks and Chinese in the name
    const Result r = exportTo(xlsx);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(xlsx));
    // Read with the preview tests' standard-library reader: both sheets, the category row as a number.
    const std::string cells = db.dir() + "cells.txt";
    const std::string read = "python3 " + std::string(VURIDO_SOURCE_DIR) + "/tests/preview/xlsx_cells.py '" + xlsx +
                             "' 1 >" + cells;
    ASSERT_EQ(std::system(read.c_str()), 0);
    const std::string sheet = testsupport::readFile(cells);
    EXPECT_EQ(sheet.rfind("報表\t資料\n", 0), 0u) << sheet;
    EXPECT_NE(sheet.find("C6\ts\tMid1\t"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("G6\tn\t100\t\t#,##0\n"), std::string::npos) << sheet;
    EXPECT_EQ(leftovers(), "");
    expectRequestCleared();
}

TEST_F(BatchXlsx, UnwritableTargetFailsWithTheMessageAndLeavesNoFile) {
    testsupport::writeFile(db.dir() + "plain.txt", "a file, not a folder");
    for (const std::string& folder : {db.dir() + "missing", db.dir() + "plain.txt"}) {
        SCOPED_TRACE(folder);
        const std::string xlsx = folder + "/report.xlsx";
        const Result r = exportTo(xlsx);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("preview module: error: 無法寫入資料夾 (cannot write to the folder) " + folder), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(xlsx));
        EXPECT_EQ(leftovers(), "");
        expectRequestCleared();
    }
}
