// The dialog start without its window: settings, signature lines, warehouse entries and the
// upgrade of the cost-reset journal, each stopping at the failing step.
#include <gtest/gtest.h>

#include "report/FormStart.h"
#include "support/HostDb.h"

using testsupport::EngineSession;

namespace {

// Each test puts the database or login.ini into a chosen state, calls one step of the dialog start
// directly, and then reads what it left in settings or in the tables. Most steps take the session
// s and write into the settings object the fixture exposes, so a second load in one test runs over
// the values of the first. The journal tests move X_DAYPOS_TEMP back to the column CHG_DTAE and
// let upgradeJournal bring it forward to CHG_DATE. The last test runs the steps together through
// runFormStart, where the order decides what is already done when one fails.
struct FormStart : ::testing::Test, EngineSession {
    // The values are spliced into the statement as SQL, so callers bring their own quotes and can
    // pass NULL. Deleting first leaves exactly one row to read.
    void setParams(const std::string& values) {
        db.exec("DELETE FROM PUB_PARAM");
        db.exec("INSERT INTO PUB_PARAM (TAX_SAL,REP_TITLE,COST_YN,PSALE_COST,COST_KIND) VALUES (" + values + ")");
    }
    // The query names CHG_DATE, so it works only once that column exists. A NULL date comes back
    // as an empty string.
    std::vector<std::vector<std::string>> journal() {
        return db.rows("SELECT SAL_DATE, CHG_DATE FROM X_DAYPOS_TEMP ORDER BY SAL_DATE");
    }
    // The system table pads its names with blanks, hence TRIM. Sorting by position makes the order
    // part of the comparison, so a newly added column shows up last.
    std::vector<std::string> journalColumns() {
        std::vector<std::string> names;
        for (auto& r : db.rows("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                               "WHERE RDB$RELATION_NAME = 'X_DAYPOS_TEMP' ORDER BY RDB$FIELD_POSITION"))
            names.push_back(r[0]);
        return names;
    }
    // The journal in its former layout: SAL_DATE, CHG_DTAE.
    void formerJournal() {
        ddl("DROP TABLE X_DAYPOS_TEMP");
        ddl("CREATE TABLE X_DAYPOS_TEMP (SAL_DATE DATE, CHG_DTAE VARCHAR(20))");
    }
};

TEST_F(FormStart, TaxDivisorIsRatePlusOneWithAPoint) {
    struct Case { const char* taxSal; const char* divisor; };
    // The rate is taken as written and not as a percentage: '5' gives 6, and '0.05' gives 1.05.
    // The comparison is on text, so a zero rate must give "1" and not "1.0".
    for (Case c : {Case{"5", "6"}, Case{"0.05", "1.05"}, Case{"0", "1"}, Case{"0.1", "1.1"}}) {
        setParams(std::string("'") + c.taxSal + "','T','Y','0','0'");
        report::loadRunSettings(s);
        EXPECT_EQ(settings.TaxDivisor, c.divisor) << c.taxSal;
    }
}

TEST_F(FormStart, CostKindChoosesTheCostColumn) {
    struct Case { const char* kind; int costKind; const char* column; };
    // Only a COST_KIND of 1 selects AVG_COST. Text that is no whole number counts as 0, so '1.5'
    // is not cut to 1, which would switch the cost column.
    for (Case c : {Case{"1", 1, "AVG_COST"}, Case{"2", 2, "STD_COST"}, Case{"", 0, "STD_COST"},
                   Case{"x", 0, "STD_COST"}, Case{"1.5", 0, "STD_COST"}}) {
        setParams(std::string("'0.05','T','Y','2','") + c.kind + "'");
        report::loadRunSettings(s);
        EXPECT_EQ(settings.CostKind, c.costKind) << c.kind;
        EXPECT_EQ(settings.CostColumn, c.column) << c.kind;
        EXPECT_EQ(settings.PromoCostMode, 2);
    }
    // The loop left PromoCostMode at 2, so the 0 shows that a NULL replaces the earlier value.
    setParams("'0.05','T','Y',NULL,NULL");
    report::loadRunSettings(s);
    EXPECT_EQ(settings.PromoCostMode, 0);
    EXPECT_EQ(settings.CostColumn, "STD_COST");
}

TEST_F(FormStart, TextsAreTakenAsRead) {
    setParams("'0','銷售日報','y','0','0'");
    report::loadRunSettings(s);
    EXPECT_EQ(settings.ReportTitle, "銷售日報");
    EXPECT_EQ(settings.CostYN, "y");  // lower case does not become "Y"
}

TEST_F(FormStart, BadOrMissingTaxRateStopsBeforeTheOtherSettings) {
    // These values mark what was there before. They must survive the failed loads, while
    // CostColumn was never set and has to stay empty.
    settings.ReportTitle = "earlier";
    settings.TaxDivisor = "1.05";
    // COST_KIND is '1' in both rows, so a load that went on past the bad rate would show AVG_COST
    // in CostColumn.
    for (const char* values : {"'abc','T','Y','0','1'", "NULL,'T','Y','0','1'"}) {
        setParams(values);
        EXPECT_THROW(report::loadRunSettings(s), std::exception) << values;
    }
    db.exec("DELETE FROM PUB_PARAM");
    try {
        report::loadRunSettings(s);
        FAIL() << "PUB_PARAM without rows must fail";
    } catch (const std::exception& e) {
        // The message has to name the table, because without rows there is no value to point at.
        EXPECT_NE(std::string(e.what()).find("PUB_PARAM"), std::string::npos);
    }
    EXPECT_EQ(settings.TaxDivisor, "1.05");
    EXPECT_EQ(settings.ReportTitle, "earlier");
    EXPECT_EQ(settings.CostColumn, "");
}

TEST_F(FormStart, MissingColumnFailsAtThatColumn) {
    // The settings are read one after another and nothing is rolled back: those read ahead of
    // COST_KIND are in place after the error, and the cost column that depends on it is still
    // empty.
    ddl("ALTER TABLE PUB_PARAM DROP COST_KIND");
    EXPECT_THROW(report::loadRunSettings(s), std::exception);
    EXPECT_EQ(settings.TaxDivisor, "1.05");
    EXPECT_EQ(settings.CostYN, "Y");
    EXPECT_EQ(settings.CostColumn, "");
}

TEST_F(FormStart, SignatureLinesFromLoginIni) {
    report::loadSignatures(settings, db.dir());  // no file: empty lines
    EXPECT_EQ(settings.Sign1 + settings.Sign2 + settings.Sign3, "");
    // SING3 stands under another section, so it must not be picked up. The section is in capitals
    // here and in small letters in the last test, and both are found.
    testsupport::writeFile(db.dir() + "login.ini", "[LOGIN]\nSING1=製表\nSING2=覆核\n[other]\nSING3=x\n");
    report::loadSignatures(settings, db.dir());
    EXPECT_EQ(settings.Sign1, "製表");
    EXPECT_EQ(settings.Sign2, "覆核");
    EXPECT_EQ(settings.Sign3, "");
}

TEST_F(FormStart, WarehouseEntriesAreIdCommaNameById) {
    // C03 has no name but keeps its comma, since a request takes the id from the text before the
    // first comma.
    EXPECT_EQ(report::warehouseEntries(s), (std::vector<std::string>{"A01,總倉", "B02,二倉", "C03,"}));
}

TEST_F(FormStart, FormerJournalIsUpgradedOnceAndKeepsItsDates) {
    formerJournal();
    db.exec("INSERT INTO X_DAYPOS_TEMP VALUES ('2020/10/01', '2020/10/05 10:00')");
    db.exec("INSERT INTO X_DAYPOS_TEMP VALUES ('2020/10/02', '2020/10/06 11:00')");
    report::upgradeJournal(s);
    EXPECT_EQ(journalColumns(), (std::vector<std::string>{"SAL_DATE", "CHG_DATE"}));
    auto upgraded = journal();
    EXPECT_EQ(upgraded, (std::vector<std::vector<std::string>>{{"2020/10/01", "2020/10/05 10:00"},
                                                                {"2020/10/02", "2020/10/06 11:00"}}));
    // With CHG_DTAE gone, a second call has nothing to do and must leave columns and rows as they
    // are.
    report::upgradeJournal(s);
    EXPECT_EQ(journalColumns(), (std::vector<std::string>{"SAL_DATE", "CHG_DATE"}));
    EXPECT_EQ(journal(), upgraded);
}

TEST_F(FormStart, RepeatedCopyKeepsDatesWrittenAfterAFailedDrop) {
    // An earlier start added CHG_DATE but could not drop CHG_DTAE; a reset wrote a newer date.
    formerJournal();
    // Both columns now exist, so the inserts below give SAL_DATE, CHG_DTAE and CHG_DATE in that
    // order.
    ddl("ALTER TABLE X_DAYPOS_TEMP ADD CHG_DATE VARCHAR(20)");
    db.exec("INSERT INTO X_DAYPOS_TEMP VALUES ('2020/10/01', 'former', NULL)");
    db.exec("INSERT INTO X_DAYPOS_TEMP VALUES ('2020/10/02', 'former', '2021/01/01 09:00')");
    report::upgradeJournal(s);
    EXPECT_EQ(journalColumns(), (std::vector<std::string>{"SAL_DATE", "CHG_DATE"}));
    // The copy fills only rows whose CHG_DATE is NULL. Copying every row would put 'former' over
    // the reset's newer date.
    EXPECT_EQ(journal(), (std::vector<std::vector<std::string>>{{"2020/10/01", "former"},
                                                                 {"2020/10/02", "2021/01/01 09:00"}}));
}

TEST_F(FormStart, JournalWithNothingToCopyIsLeftAlone) {
    report::upgradeJournal(s);  // current layout, no rows
    EXPECT_EQ(journalColumns(), (std::vector<std::string>{"SAL_DATE", "CHG_DATE"}));
    EXPECT_TRUE(journal().empty());

    formerJournal();
    db.exec("INSERT INTO X_DAYPOS_TEMP VALUES ('2020/10/01', NULL)");
    report::upgradeJournal(s);
    // The one row has no former date, so nothing is copied. CHG_DATE is added all the same, but
    // CHG_DTAE is not dropped.
    EXPECT_EQ(journalColumns(), (std::vector<std::string>{"SAL_DATE", "CHG_DTAE", "CHG_DATE"}));
    EXPECT_EQ(journal(), (std::vector<std::vector<std::string>>{{"2020/10/01", ""}}));
}

TEST_F(FormStart, StartStopsAtTheFailingStep) {
    testsupport::writeFile(db.dir() + "login.ini", "[login]\nSING1=甲\n");
    formerJournal();
    // This row gives the upgrade something to copy. Had it run, CHG_DTAE would be gone, which is
    // what the column check below relies on.
    db.exec("INSERT INTO X_DAYPOS_TEMP VALUES ('2020/10/01', 'former')");
    db.exec("DELETE FROM PUB_PARAM");
    bool listsFilled = false;
    auto fill = [&](const std::vector<std::string>&) { listsFilled = true; };
    EXPECT_THROW(report::runFormStart(s, module, fill), std::exception);
    // The SYS_RPTDATA row and the signatures come before the settings, so both are there although
    // the load failed. The lists and the journal come after and are untouched.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_RPTDATA WHERE FORM_NAME = 'FormRaduvo02'"), "1");
    EXPECT_EQ(settings.Sign1, "甲");
    EXPECT_FALSE(listsFilled);
    EXPECT_EQ(journalColumns(), (std::vector<std::string>{"SAL_DATE", "CHG_DTAE"}));

    // A missing journal fails only after everything else is loaded.
    db.exec("INSERT INTO PUB_PARAM (TAX_SAL,REP_TITLE,COST_YN,PSALE_COST,COST_KIND) VALUES ('5','T','N','0','1')");
    ddl("DROP TABLE X_DAYPOS_TEMP");
    std::vector<std::string> entries;
    EXPECT_THROW(report::runFormStart(s, module, [&](const std::vector<std::string>& e) { entries = e; }),
                 std::exception);
    EXPECT_EQ(settings.TaxDivisor, "6");
    EXPECT_EQ(settings.CostColumn, "AVG_COST");
    EXPECT_EQ(entries.size(), 3u);
    // The second start finds its row in SYS_RPTDATA and does not add another.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_RPTDATA WHERE FORM_NAME = 'FormRaduvo02'"), "1");
}

}  // namespace
