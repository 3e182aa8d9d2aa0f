// Scratch names, the existence test and the cleanup of scratch tables and views.
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>

#include "run/Scratch.h"
#include "support/HostDb.h"

using testsupport::EngineSession;

namespace {

const run::ScratchNames kNames{"TMP_20201023141530", "TMP_202010231415302", "VIEW_20201023141530"};

struct Scratch : ::testing::Test, EngineSession {
    sql::Connection& conn = module.SQLConnection1();
    // What a run leaves when it stops after creating its objects.
    void leftoversOfARun(bool materials) {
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
    EXPECT_TRUE(run::RelationMissing(conn, "TMP_20201023141530"));
    leftoversOfARun(true);
    EXPECT_FALSE(run::RelationMissing(conn, "TMP_20201023141530"));
    EXPECT_FALSE(run::RelationMissing(conn, "VIEW_20201023141530"));
    run::dropScratchObjects(conn, kNames);
    EXPECT_TRUE(run::RelationMissing(conn, "TMP_20201023141530"));
    EXPECT_TRUE(run::RelationMissing(conn, "VIEW_20201023141530"));
}

TEST_F(Scratch, CleanupWithoutNamesDropsNothing) {
    ASSERT_EQ(settings.DetailTableName, "");
    EXPECT_NO_THROW(run::dropScratchObjects(conn, run::latestScratchNames(settings)));
    EXPECT_TRUE(relationExists("STOCK_ITEM"));
}

TEST_F(Scratch, CleanupDropsTheViewBeforeTheTables) {
    for (bool materials : {false, true}) {
        leftoversOfARun(materials);
        run::dropScratchObjects(conn, kNames);
        EXPECT_FALSE(relationExists("VIEW_20201023141530"));
        EXPECT_FALSE(relationExists("TMP_20201023141530"));
        EXPECT_FALSE(relationExists("TMP_202010231415302"));
        run::dropScratchObjects(conn, kNames);  // nothing left: nothing to do
    }
}

TEST_F(Scratch, FailingDropEndsTheCleanupThere) {
    leftoversOfARun(true);
    ddl("CREATE VIEW V_FOREIGN AS SELECT PD_ITEMID FROM TMP_202010231415302");
    EXPECT_THROW(run::dropScratchObjects(conn, kNames), sql::Error);
    EXPECT_FALSE(relationExists("VIEW_20201023141530"));
    EXPECT_FALSE(relationExists("TMP_20201023141530"));
    EXPECT_TRUE(relationExists("TMP_202010231415302"));
    ddl("DROP VIEW V_FOREIGN");
    run::dropScratchObjects(conn, kNames);
    EXPECT_FALSE(relationExists("TMP_202010231415302"));
}

// The object of a run drops its objects on every way out, unless the run keeps them; a failing
// drop on the way out of an error is swallowed, and the objects stay for the dialog's close.
TEST_F(Scratch, RunScratchDropsOnEveryWayOutUnlessKept) {
    leftoversOfARun(true);
    { run::RunScratch scratch(conn, kNames); }
    for (const auto& name : {kNames.view, kNames.detail, kNames.summary}) EXPECT_FALSE(relationExists(name)) << name;

    leftoversOfARun(true);
    try {
        run::RunScratch scratch(conn, kNames);
        throw std::runtime_error("the run failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(relationExists(kNames.detail));

    leftoversOfARun(false);
    {
        run::RunScratch scratch(conn, kNames);
        scratch.keep();
    }
    EXPECT_TRUE(relationExists(kNames.detail));
    EXPECT_TRUE(relationExists(kNames.summary));

    ddl("CREATE VIEW V_FOREIGN AS SELECT PD_ITEMID FROM TMP_202010231415302");
    EXPECT_NO_THROW({ run::RunScratch scratch(conn, kNames); });
    EXPECT_TRUE(relationExists(kNames.summary));
    {
        run::RunScratch scratch(conn, kNames);
        EXPECT_THROW(scratch.drop(), sql::Error);  // the run's own end reports it
    }
    EXPECT_TRUE(relationExists(kNames.summary));
}

TEST(ScratchNames, EachLineGetsItsNamesAndTheSupermarketKeepsTheLatestView) {
    const run::ScratchNames market = run::newScratchNames(run::Supermarket, "VIEW_KEPT");
    EXPECT_EQ(market.detail.size(), 18u);
    EXPECT_EQ(market.summary.substr(0, 4), "TMP_");
    EXPECT_EQ(market.summary.back(), '2');
    EXPECT_EQ(market.view, "VIEW_KEPT");
    const run::ScratchNames materials = run::newScratchNames(run::Materials, "VIEW_KEPT");
    EXPECT_EQ(materials.view.size(), 19u);
    EXPECT_EQ(materials.view.substr(0, 5), "VIEW_");
}

}  // namespace
