// The batch command vurido-report: its options, exit statuses and the preview request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"
#include "support/TestDb.h"

namespace {

struct Result {
    int status;
    std::string err;
};

Result runReport(const std::string& args) {
    auto r = testsupport::runCommand(std::string(VURIDO_BIN_DIR) + "/vurido-report " + args + " 2>&1 >/dev/null");
    return {r.status, r.output};
}

class BatchCommand : public ::testing::Test {
protected:
    testsupport::TestDb db;
    std::string host() { return "--host-dir " + db.dir() + " "; }
    void SetUp() override {
        db.script(R"(
INSERT INTO PUB_PARAM VALUES ('0.05','Title','N','0','0');
INSERT INTO STOCK_ITEM VALUES ('S1','Main');
INSERT INTO STOCK_ITEM VALUES ('S2','Second');
INSERT INTO PROD_TOPITEM VALUES ('T1','Top1');
INSERT INTO PROD_HIITEM VALUES ('T1','M1','Mid1');
INSERT INTO PROD_ITEM VALUES ('M1','P1','Item1',NULL);
INSERT INTO POS_SUB VALUES ('2020-10-05','R1','A','P1','S1','應稅',2,100,0,0,0,30,30);
INSERT INTO POS_SUB VALUES ('2020-10-06','R2','A','P1','S2','應稅',1,50,0,0,0,30,30))");
        db.closeConn();  // the program attaches on its own
    }
    // Reads and lets go of the database again, so that the program can attach.
    std::string scalar(const std::string& select) {
        std::string v = db.scalar(select);
        db.closeConn();
        return v;
    }
    std::string scratchRelations() {
        return scalar("SELECT LIST(TRIM(RDB$RELATION_NAME)) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'TMP_'"
                         " OR RDB$RELATION_NAME STARTING 'VIEW_'");
    }
};

}  // namespace

TEST_F(BatchCommand, UsageErrorsExitTwoBeforeAnythingIsTouched) {
    for (const std::string& args : {host() + "--from 2020/02/30", host() + "--to 2020/13/01", host() + "--from yesterday",
                                   host() + "--level huge", host() + "--line bakery", host() + "--sort name",
                                   host() + "--bogus", std::string("--from 2020/10/01"), host() + "--pdf",
                                   host() + "--keep-scratch --pdf x.pdf"}) {
        auto r = runReport(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("vurido-report: "), std::string::npos) << args;
    }
    EXPECT_FALSE(hostdir::fileExists(db.dir() + "rpttemp.ini"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SYS_RPTDATA"), "0");
    EXPECT_EQ(runReport("--help").status, 0);
}

TEST_F(BatchCommand, NoDataExitsThreeWithTheMessageAndLeavesNothing) {
    auto r = runReport(host() + "--from 2021/01/01 --to 2021/01/31 --level minor");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("查無資料....."), std::string::npos);
    EXPECT_NE(r.err.find("資料建置中....\n"), std::string::npos);  // memo lines, one each
    EXPECT_NE(r.err.find("gauge 1/5\n"), std::string::npos);
    EXPECT_EQ(scratchRelations(), "");
    // A warehouse id that STOCK_ITEM does not know still filters: no line lies in it.
    r = runReport(host() + "--from 2020/10/01 --to 2020/10/31 --from-stock S9 --to-stock S9");
    EXPECT_EQ(r.status, 3) << r.err;
}

TEST_F(BatchCommand, KeepScratchStopsAfterTheSummary) {
    auto r = runReport(host() + "--from 2020/10/01 --to 2020/10/31 --line materials --level middle "
                                          "--from-stock S2 --to-stock S2 --keep-scratch");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string relations = scratchRelations();
    EXPECT_NE(relations.find("VIEW_"), std::string::npos);
    auto pos = r.err.find("scratch tables kept: ");
    ASSERT_NE(pos, std::string::npos);
    const std::string summary = r.err.substr(pos + 21 + 19, 19);  // after the detail table's name and a blank
    EXPECT_EQ(scalar("SELECT SAL_AMT FROM " + summary), "50");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SYS_RPTDATA"), "1");  // started like the dialog
}

TEST_F(BatchCommand, OtherErrorsExitOne) {
    testsupport::writeFile(db.dir() + "connections.ini", "[Orvane]\nDatabase=" + db.dir() + "missing.fdb\n");
    auto r = runReport(host() + "--from 2020/10/01 --to 2020/10/31");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vurido-report: "), std::string::npos);
}

// A produced run without files asks the preview module for nothing and clears its request.
TEST_F(BatchCommand, ProducedRunClearsThePreviewRequest) {
    auto r = runReport(host() + "--from 2020/10/01 --to 2020/10/31 --no-cost-reset");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string ini = db.dir() + "rpttemp.ini";
    for (const char* key : {"pdf", "xlsx", "mode"}) EXPECT_EQ(ini::readString(ini, "ZivAzazadu", key, "unset"), "") << key;
    EXPECT_EQ(ini::readString(ini, "rpttemp", "rpt_name"), "FormRaduvo02");
    EXPECT_TRUE(hostdir::fileExists(db.dir() + "temp2.cds"));
    EXPECT_EQ(scratchRelations(), "");
}
