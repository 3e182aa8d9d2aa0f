// Scratch names, the existence test and the cleanup of scratch tables and views.
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>

#include "run/Scratch.h"
#include "support/HostDb.h"

using testsupport::EngineSession;

namespace {

struct Scratch : ::testing::Test, EngineSession {
    // What a run leaves when it stops after creating its objects.
    void leftoversOfARun(bool materials) {
        settings.DetailTableName = "TMP_20201023141530";
        settings.SummaryTableName = "TMP_202010231415302";
        settings.StoreViewName = "VIEW_20201023141530";
        ddl("CREATE TABLE TMP_20201023141530 (PD_ITEMID VARCHAR(20))");
        ddl("CREATE TABLE TMP_202010231415302 (PD_ITEMID VARCHAR(20))");
        // The view reads the detail table, so the table cannot go before it.
        if (materials) ddl("CREATE VIEW VIEW_20201023141530 AS SELECT PD_ITEMID FROM TMP_20201023141530");
    }
};

TEST_F(Scratch, TimestampIsTheLocalTimeInFourteenDigits) {
    std::time_t before = std::time(nullptr);
    std::string ts = run::scratchTimestamp();
    ASSERT_EQ(ts.size(), 14u);
    for (char c : ts) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)));
    std::tm local{};
    localtime_r(&before, &local);
    char year[8];
    std::strftime(year, sizeof year, "%Y", &local);
    EXPECT_EQ(ts.substr(0, 4), year);
}

TEST_F(Scratch, RelationMissingForTablesAndViews) {
    EXPECT_TRUE(run::RelationMissing(s, "TMP_20201023141530"));
    leftoversOfARun(true);
    EXPECT_FALSE(run::RelationMissing(s, "TMP_20201023141530"));
    EXPECT_FALSE(run::RelationMissing(s, "VIEW_20201023141530"));
    run::SpeedButtonTMPClick(s);
    EXPECT_TRUE(run::RelationMissing(s, "TMP_20201023141530"));
    EXPECT_TRUE(run::RelationMissing(s, "VIEW_20201023141530"));
}

TEST_F(Scratch, CleanupWithoutNamesDropsNothing) {
    ASSERT_EQ(settings.DetailTableName, "");
    EXPECT_NO_THROW(run::SpeedButtonTMPClick(s));
    EXPECT_TRUE(relationExists("STOCK_ITEM"));
}

TEST_F(Scratch, CleanupDropsTheViewBeforeTheTables) {
    for (bool materials : {false, true}) {
        leftoversOfARun(materials);
        run::SpeedButtonTMPClick(s);
        EXPECT_FALSE(relationExists("VIEW_20201023141530"));
        EXPECT_FALSE(relationExists("TMP_20201023141530"));
        EXPECT_FALSE(relationExists("TMP_202010231415302"));
        run::SpeedButtonTMPClick(s);  // nothing left: nothing to do
    }
}

TEST_F(Scratch, FailingDropEndsTheCleanupThere) {
    leftoversOfARun(true);
    ddl("CREATE VIEW V_FOREIGN AS SELECT PD_ITEMID FROM TMP_202010231415302");
    EXPECT_THROW(run::SpeedButtonTMPClick(s), sql::Error);
    EXPECT_FALSE(relationExists("VIEW_20201023141530"));
    EXPECT_FALSE(relationExists("TMP_20201023141530"));
    EXPECT_TRUE(relationExists("TMP_202010231415302"));
    ddl("DROP VIEW V_FOREIGN");
    run::SpeedButtonTMPClick(s);
    EXPECT_FALSE(relationExists("TMP_202010231415302"));
}

}  // namespace
