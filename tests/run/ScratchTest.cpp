// Scratch names, the existence test and the cleanup of scratch tables and views.
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <optional>
#include <stdexcept>

#include "run/Scratch.h"
#include "support/HostDb.h"

using testsupport::EngineSession;

namespace {

// A run's scratch tables and view are followed here from naming to removal, on a real database.
// newScratchNames builds the names from the time and the attachment id, and scratchCreator reads
// that id back out of a name. Removal happens in three ways: dropScratchObjects by given names,
// RunScratch when its scope ends, and dropStaleScratch for relations whose attachment has ended.
// The view reads the detail table, so each way has to drop the view first. An object marked by
// keep() is passed over by later sweeps.
const run::ScratchNames kNames{"TMP_20201023141530", "TMP_202010231415302", "VIEW_20201023141530"};

// conn refers to the module's own connection, so the drops run on the same attachment as the rest
// of the session.
struct Scratch : ::testing::Test, EngineSession {
    sql::Connection& conn = module.SQLConnection1();
    // What a run leaves when it stops after creating its objects.
    void leftoversOfARun(bool materials) {
        // The names match kNames. They carry no attachment id, so only a cleanup that is handed
        // these names will remove them.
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
    // isdigit is undefined for negative values, which a plain char can hold, hence the cast.
    for (char c : ts) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)));
    std::tm local{};
    localtime_r(&before, &local);
    char year[8];
    std::strftime(year, sizeof year, "%Y", &local);
    // Only the year is compared, because the clock may move on between the two readings.
    EXPECT_EQ(ts.substr(0, 4), year);
}

TEST_F(Scratch, RelationMissingForTablesAndViews) {
    EXPECT_TRUE(run::RelationMissing(conn, "TMP_20201023141530"));
    leftoversOfARun(true);
    EXPECT_FALSE(run::RelationMissing(conn, "TMP_20201023141530"));
    EXPECT_FALSE(run::RelationMissing(conn, "VIEW_20201023141530"));
    // Asking again after the drop shows that the answer comes from the database and is not
    // remembered from the first call.
    run::dropScratchObjects(conn, kNames);
    EXPECT_TRUE(run::RelationMissing(conn, "TMP_20201023141530"));
    EXPECT_TRUE(run::RelationMissing(conn, "VIEW_20201023141530"));
}

TEST_F(Scratch, CleanupWithoutNamesDropsNothing) {
    ASSERT_EQ(settings.DetailTableName, "");
    // No run has taken place, so all names are empty. Cleanup must skip them, and STOCK_ITEM
    // stands for the tables that have to stay.
    EXPECT_NO_THROW(run::dropScratchObjects(conn, run::latestScratchNames(settings)));
    EXPECT_TRUE(relationExists("STOCK_ITEM"));
}

TEST_F(Scratch, CleanupDropsTheViewBeforeTheTables) {
    // Without materials the view never existed, so a name without a relation must be passed over.
    // With it, dropping the detail table first would fail on the dependency.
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
    // The foreign view reads the summary table and blocks its drop. As the summary comes last, the
    // view and the detail table are already gone when the error is thrown.
    ddl("CREATE VIEW V_FOREIGN AS SELECT PD_ITEMID FROM TMP_202010231415302");
    EXPECT_THROW(run::dropScratchObjects(conn, kNames), sql::Error);
    EXPECT_FALSE(relationExists("VIEW_20201023141530"));
    EXPECT_FALSE(relationExists("TMP_20201023141530"));
    EXPECT_TRUE(relationExists("TMP_202010231415302"));
    ddl("DROP VIEW V_FOREIGN");
    // After the obstacle is removed, a repeated cleanup skips the two relations already dropped
    // and finishes the remaining one.
    run::dropScratchObjects(conn, kNames);
    EXPECT_FALSE(relationExists("TMP_202010231415302"));
}

// The object of a run drops its objects on every way out, unless the run keeps them; a failing
// drop on the way out of an error is said, and the objects stay for the dialog's close.
TEST_F(Scratch, RunScratchDropsOnEveryWayOutUnlessKept) {
    leftoversOfARun(true);
    { run::RunScratch scratch(conn, kNames); }
    for (const auto& name : {kNames.view, kNames.detail, kNames.summary}) EXPECT_FALSE(relationExists(name)) << name;

    leftoversOfARun(true);
    try {
        // The exception leaves the block, and the destructor drops the objects during unwinding
        // before the handler runs.
        run::RunScratch scratch(conn, kNames);
        throw std::runtime_error("the run failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(relationExists(kNames.detail));

    leftoversOfARun(false);
    {
        run::RunScratch scratch(conn, kNames);
        // After keep() the destructor leaves both tables in place; the next part of the test
        // builds on them.
        scratch.keep();
    }
    EXPECT_TRUE(relationExists(kNames.detail));
    EXPECT_TRUE(relationExists(kNames.summary));

    ddl("CREATE VIEW V_FOREIGN AS SELECT PD_ITEMID FROM TMP_202010231415302");
    // The destructor must not let the failed drop escape, since an exception thrown from a
    // destructor ends the program by default. The error goes to ctx as a warning instead.
    EXPECT_NO_THROW({ run::RunScratch scratch(conn, kNames, &ctx); });
    EXPECT_TRUE(relationExists(kNames.summary));
    ASSERT_EQ(ctx.warnings.size(), 1u);
    // The warning lists all three names of the run, even the view, which was not created this
    // time.
    EXPECT_NE(ctx.warnings[0].find("not dropped: TMP_20201023141530, TMP_202010231415302, VIEW_20201023141530): "),
              std::string::npos) << ctx.warnings[0];
    EXPECT_NE(ctx.warnings[0].find("there are 1 dependencies"), std::string::npos) << "the server's reason: " << ctx.warnings[0];
    {
        run::RunScratch scratch(conn, kNames);
        // An explicit drop() does throw, so a normal end can report the failure. The destructor
        // then runs on the same leftovers and has to stay quiet, this time without a ctx.
        EXPECT_THROW(scratch.drop(), sql::Error);  // the run's own end reports it
    }
    EXPECT_TRUE(relationExists(kNames.summary));
}

TEST(ScratchNames, EachLineGetsItsNamesAndTheSupermarketKeepsTheLatestView) {
    const run::ScratchNames market = run::newScratchNames(run::Supermarket, "VIEW_KEPT", 4711);
    // Four characters of prefix, fourteen of time and "_4711" make 23. The summary puts its "2"
    // directly after the time, so the attachment part starts one place later.
    EXPECT_EQ(market.detail.size(), 23u);
    EXPECT_EQ(market.detail.substr(0, 4), "TMP_");
    EXPECT_EQ(market.detail.substr(18), "_4711");
    EXPECT_EQ(market.summary.substr(18), "2_4711");
    // A supermarket run creates no view of its own, so the name passed in comes back unchanged.
    EXPECT_EQ(market.view, "VIEW_KEPT");
    const run::ScratchNames materials = run::newScratchNames(run::Materials, "VIEW_KEPT", 4711);
    EXPECT_EQ(materials.view.substr(0, 5), "VIEW_");
    EXPECT_EQ(materials.view.substr(19), "_4711");
    // Eleven digits of an attachment still fit the server's 31 characters; twelve do not.
    EXPECT_EQ(run::newScratchNames(run::Materials, "", 99999999999).summary.size(), 31u);
    // The summary name would need 4 + 14 + 1 + 1 + 12 = 32 characters. Throwing here stops the run
    // before a table is created under a name the server refuses.
    EXPECT_THROW(run::newScratchNames(run::Materials, "", 999999999999), std::length_error);
}

TEST(ScratchNames, TheCreatorIsReadFromOurNamesOnly) {
    // The whole name has to fit the pattern, because the sweep decides by it what may be dropped.
    // A near match such as TMP_ORDERS_1 must give no creator, and a twelve-digit id is rejected
    // just as newScratchNames refuses to build one.
    const struct { const char* name; std::optional<int64_t> creator; } cases[] = {
        {"TMP_20201023141530_4711", 4711},
        {"TMP_202010231415302_4711", 4711},
        {"VIEW_20201023141530_4711", 4711},
        {"TMP_20201023141530_99999999999", 99999999999},
        {"VIEW_202010231415302_4711", std::nullopt},  // a view has no "2"
        {"TMP_20201023141530", std::nullopt},          // an older build's names
        {"TMP_202010231415302", std::nullopt},
        {"VIEW_20201023141530", std::nullopt},
        {"TMP_2020102314153_4711", std::nullopt},      // thirteen digits of time
        {"TMP_20201023141530_", std::nullopt},
        {"TMP_20201023141530_47A1", std::nullopt},
        {"TMP_20201023141530_123456789012", std::nullopt},
        {"TMP_ORDERS_1", std::nullopt},
        {"X_TMP_20201023141530_4711", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(run::scratchCreator(c.name), c.creator) << c.name;
}

// A sweep drops what attachments that are gone left, the view before its table, and nothing
// of a live attachment, nothing kept on purpose, nothing of older builds or of another user;
// a relation it cannot drop is named and the others still go.
TEST_F(Scratch, SweepDropsWhatEndedAttachmentsLeftAndNothingElse) {
    const std::string live = std::to_string(run::attachmentId(conn));
    std::string gone;
    {
        // This connection closes at the end of the block, which leaves a real attachment id that
        // no longer belongs to anyone.
        sql::Connection ended(db.params());
        gone = std::to_string(run::attachmentId(ended));
    }
    // All six names carry the ended attachment, so each looks stale by name. held is blocked by a
    // foreign view, kept has the comment, and clerks belongs to another user.
    const std::string detail = "TMP_20201023141530_" + gone, summary = "TMP_202010231415302_" + gone,
                      view = "VIEW_20201023141530_" + gone, held = "TMP_20201023141533_" + gone,
                      kept = "TMP_20201023141532_" + gone, clerks = "TMP_20201023141534_" + gone;
    for (const std::string& t : {detail, summary, held, kept, "TMP_20201023141531_" + live,
                                 std::string("TMP_20201023141530"), std::string("TMP_ORDERS")})
        ddl("CREATE TABLE " + t + " (PD_ITEMID VARCHAR(20))");
    ddl("CREATE VIEW " + view + " AS SELECT PD_ITEMID FROM " + detail);
    ddl("CREATE VIEW V_FOREIGN AS SELECT PD_ITEMID FROM " + held);
    ddl(std::string("COMMENT ON TABLE ") + kept + " IS '" + run::kKeptComment + "'");
    // CLERK needs this right to create a table, and a table created by CLERK is also owned by
    // CLERK.
    ddl("GRANT CREATE TABLE TO USER CLERK");
    {
        sql::ConnectParams p = db.params();
        p.user = "CLERK";
        sql::Connection clerk(p);
        clerk.execute("CREATE TABLE " + clerks + " (PD_ITEMID VARCHAR(20))");
    }

    // A statement still prepared on this connection can keep a table in use, and Firebird refuses
    // to drop such a table.
    module.SQLConnection1().releasePrepared();
    const run::StaleScratch sweep = run::dropStaleScratch(conn);
    // The order counts: the view goes before the detail table it reads.
    EXPECT_EQ(sweep.dropped, (std::vector<std::string>{view, detail, summary}));
    ASSERT_EQ(sweep.failed.size(), 1u);
    // Each failure starts with the relation's name, followed by the reason. One failure does not
    // stop the sweep, as the three drops above show.
    EXPECT_EQ(sweep.failed[0].rfind(held + ": ", 0), 0u) << sweep.failed[0];
    for (const std::string& t : {held, kept, clerks, "TMP_20201023141531_" + live, std::string("TMP_20201023141530"),
                                 std::string("TMP_ORDERS")})
        EXPECT_TRUE(relationExists(t)) << t;
    const std::string note = run::staleScratchNote(sweep);
    EXPECT_NE(note.find(" 3 "), std::string::npos) << note;
    EXPECT_NE(note.find(held), std::string::npos) << note;
    // A sweep that did nothing gives no note, so there is nothing to show.
    EXPECT_EQ(run::staleScratchNote({}), "");
}

// Kept relations carry the comment that keeps every later sweep off them.
TEST_F(Scratch, KeptObjectsAreMarked) {
    const std::string gone = "99999999";  // no attachment has had that id
    const run::ScratchNames names{"TMP_20201023141530_" + gone, "TMP_202010231415302_" + gone,
                                  "VIEW_20201023141530_" + gone};
    ddl("CREATE TABLE " + names.detail + " (PD_ITEMID VARCHAR(20))");
    ddl("CREATE TABLE " + names.summary + " (PD_ITEMID VARCHAR(20))");
    ddl("CREATE VIEW " + names.view + " AS SELECT PD_ITEMID FROM " + names.detail);
    // The temporary is destroyed at the end of this statement. keep() must therefore both mark the
    // relations and stop that destructor from dropping them.
    run::RunScratch(conn, names).keep();
    // Comments on relations are stored in RDB$DESCRIPTION, so a count of 3 means that both tables
    // and the view were marked.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$DESCRIPTION IS NOT NULL AND "
                        "(RDB$RELATION_NAME STARTING WITH 'TMP_2020' OR RDB$RELATION_NAME STARTING WITH 'VIEW_2020')"),
              "3");
    module.SQLConnection1().releasePrepared();
    EXPECT_TRUE(run::dropStaleScratch(conn).dropped.empty());
    for (const std::string& n : {names.view, names.detail, names.summary}) EXPECT_TRUE(relationExists(n)) << n;
}

}  // namespace
