// The sample host database program, run as a user runs it, on the tiny size.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/Sql.h"
#include "sampledb/SampleDb.h"
#include "support/TestDb.h"

namespace {

namespace fs = std::filesystem;

// What one run of the tool left behind: runTool fills both fields. The code starts at -1, which
// matches none of the exit codes the tests expect (0, 1 and 2).
struct Outcome {
    int code = -1;
    std::string output;  // stdout and stderr together
};

// Inside single quotes the shell takes every character as it is, except the quote itself. Each
// quote in s therefore closes the string, adds an escaped quote and opens the string again: it's
// becomes 'it'\''s'. An empty s gives '', which still reaches the program as an argument.
std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char ch : s) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return q + "'";
}

// Builds one shell command line. The program and each argument are quoted separately, so a path
// with a space stays one argument and the order of args is kept.
Outcome runTool(const std::vector<std::string>& args) {
    std::string command = shellQuoted(VURIDO_SAMPLEDB_EXE);
    for (const auto& a : args) command += " " + shellQuoted(a);
    // Added after the quoting, so that the shell reads it as a redirection and not as an argument.
    // It brings the error messages into the output that the tests search.
    command += " 2>&1";
    auto r = testsupport::runCommand(command);
    Outcome o;
    o.code = r.status;
    o.output = r.output;
    return o;
}

// An open sample database and a few readers.
class Sample {
public:
    explicit Sample(const std::string& path) {
        sql::ConnectParams p;
        p.database = path;
        p.user = "SYSDBA";
        conn_ = std::make_unique<sql::Connection>(p);
    }
    sql::Connection& conn() { return *conn_; }
    // The first column of the first row, or "" when the select gives no row. An empty value and a
    // missing row therefore look the same to the caller.
    std::string scalar(const std::string& select) {
        sql::Query q(*conn_);
        q.setText(select);
        q.open();
        return q.eof() ? "" : q.text(0);
    }
    // std::stol throws on text that does not begin with a number, "" included, so the select must
    // give a row. A COUNT(*) without GROUP BY gives one even on an empty table, namely 0.
    long count(const std::string& select) { return std::stol(scalar(select)); }
    // Every value of every row of the reads, joined: equal data, equal text.
    std::string checksum() {
        // Aggregates do not depend on the order in which rows are stored, so two databases built
        // separately can be compared. Without GROUP BY each read gives exactly one row, which is
        // why the loop below walks the columns but not the rows. Equal text does not prove equal
        // data: amounts 3 and 5 exchanged between two rows still sum to 8.
        static const char* const reads[] = {
            "SELECT COUNT(*), SUM(AMT), SUM(SAL_QTY), SUM(DIS_SHARE), SUM(FREE_TAX), SUM(AVG_COST) FROM POS_SUB",
            "SELECT COUNT(*), SUM(THEA_AMT), SUM(GIVE), MIN(SAL_NO), MAX(SAL_NO) FROM POS_MASTER",
            "SELECT COUNT(*), SUM(AMT), SUM(QTY), SUM(GIVE_QTY), SUM(AVG_COST) FROM SAL_SUB",
            "SELECT COUNT(*), SUM(AMT), SUM(QTY), SUM(GIVE_QTY) FROM SALBK_SUB",
            "SELECT COUNT(*), SUM(STD_COST), SUM(PRICE), MIN(PROD_NAME), MAX(PROD_NAME) FROM PRODUCT",
            "SELECT COUNT(*), SUM(DEF_PROFIT) FROM PROD_ITEM",
            "SELECT COUNT(*), SUM(N_STD_COST), MAX(CHGPRICE_DATE) FROM CHGPRICE_SUB",
            "SELECT COUNT(*), SUM(NEW_COST), MIN(PINI_DATE) FROM PSALE_SUB",
            "SELECT COUNT(*), SUM(NEW_COST), MAX(END_DATE) FROM PTSALE_SUB",
            "SELECT COUNT(*), SUM(STD_COST) FROM PGPROMOTION_SUB",
            "SELECT COUNT(*), SUM(STD_COST) FROM ASMPROD_TARSUB",
        };
        std::string sum;
        for (const char* read : reads) {
            sql::Query q(*conn_);
            q.setText(read);
            q.open();
            // The separator keeps neighbouring values apart: 1 and 23 give "1|23|", while 12 and 3
            // give "12|3|".
            for (size_t c = 0; c < q.columnCount(); ++c) sum += q.text(static_cast<int>(c)) + "|";
            sum += "\n";
        }
        return sum;
    }

private:
    std::unique_ptr<sql::Connection> conn_;
};

// One tiny database (seed 1) shared by the tests that only read it.
class SampleDbTiny : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite, so the tool builds the
    // shared database a single time. A failed ASSERT leaves just this function, with report_ still
    // empty.
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir();
        path_ = dir_->path() + "tiny.fdb";
        const Outcome made = runTool({"--size", "tiny", "--seed", "1", path_});
        ASSERT_EQ(made.code, 0) << made.output;
        report_ = made.output;
    }
    // Runs after the last test, when TearDown has already dropped that test's connection to the
    // file in this folder.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        // Checked before connecting, so that a database that was not built shows up as a missing
        // file and not as a connection error.
        ASSERT_TRUE(fs::exists(path_));
        db_ = std::make_unique<Sample>(path_);
    }
    void TearDown() override { db_.reset(); }

    // Static because GoogleTest makes a new fixture object for each test, while the folder, the
    // path and the tool's output must last for the whole suite. db_ belongs to one test.
    static testsupport::TempDir* dir_;
    static std::string path_;
    static std::string report_;
    std::unique_ptr<Sample> db_;
};
testsupport::TempDir* SampleDbTiny::dir_ = nullptr;
std::string SampleDbTiny::path_;
std::string SampleDbTiny::report_;

TEST_F(SampleDbTiny, RowCountsArePlausibleAndReported) {
    // Both bounds are inclusive. Equal bounds demand an exact count: STOCK_ITEM must hold 3 rows,
    // and SYS_RPTDATA must be empty.
    struct Expect {
        const char* table;
        long min, max;
    };
    const Expect expected[] = {
        {"PROD_TOPITEM", 2, 5},     {"PROD_HIITEM", 8, 12},    {"PROD_ITEM", 25, 40},
        {"PRODUCT", 80, 120},       {"STOCK_ITEM", 3, 3},      {"PUB_PARAM", 1, 1},
        {"POS_SUB", 1800, 2200},    {"POS_MASTER", 200, 800},  {"SAL_MASTER", 10, 120},
        {"SAL_SUB", 20, 800},       {"SALBK_MASTER", 2, 40},   {"SALBK_SUB", 2, 160},
        {"CHGPRICE_SUB", 5, 100},   {"ASMPROD_TARSUB", 2, 60}, {"PSALE_SUB", 3, 60},
        {"PTSALE_SUB", 3, 60},      {"PGPROMOTION_SUB", 3, 60}, {"X_DAYPOS_MASTER", 1, 30},
        {"X_DAYSPOS_MASTER", 1, 30}, {"X_DAYPOS_TEMP", 1, 10}, {"SYS_RPTDATA", 0, 0},
    };
    for (const auto& e : expected) {
        const long n = db_->count(std::string("SELECT COUNT(*) FROM ") + e.table);
        EXPECT_GE(n, e.min) << e.table;
        EXPECT_LE(n, e.max) << e.table;
        // An empty table need not appear in the tool's report. With the bounds above that concerns
        // SYS_RPTDATA, as the others need at least one row.
        if (n > 0) {
            EXPECT_NE(report_.find(e.table), std::string::npos) << "count of " << e.table << " not printed";
        }
    }
    EXPECT_NE(report_.find(" s"), std::string::npos) << "time taken not printed:\n" << report_;
}

// Each read counts rows of one case that a report or the cost reset must meet.
TEST_F(SampleDbTiny, HoldsEveryCaseTheReportsAndTheCostResetMeet) {
    // Each entry must be a count that is above 0 on the tiny size. NOT IN is never true for a
    // NULL, so the fourth TAX_KIND read asks for a row with some other value, and the third
    // MAN_SALE read has to name IS NULL itself. Dates are written with the year first and zeros
    // filled in, so their text order is also their date order.
    const char* const cases[] = {
        "SELECT COUNT(*) FROM POS_SUB WHERE TAX_KIND = '應稅'",
        "SELECT COUNT(*) FROM POS_SUB WHERE TAX_KIND = '免稅'",
        "SELECT COUNT(*) FROM POS_SUB WHERE TAX_KIND = '會員免稅'",
        "SELECT COUNT(*) FROM POS_SUB WHERE TAX_KIND NOT IN ('應稅', '免稅', '會員免稅')",
        "SELECT COUNT(*) FROM POS_SUB WHERE TAX_KIND = '應稅' AND FREE_TAX > 0",
        "SELECT COUNT(*) FROM POS_SUB WHERE DIS_SHARE IS NULL",
        "SELECT COUNT(*) FROM POS_SUB WHERE DIS_SHARE > 0",
        "SELECT COUNT(*) FROM POS_SUB WHERE TTT_SHARE > 0",
        "SELECT COUNT(*) FROM POS_MASTER WHERE MAN_SALE = 'N'",
        "SELECT COUNT(*) FROM POS_MASTER WHERE MAN_SALE = 'Y'",
        "SELECT COUNT(*) FROM POS_MASTER WHERE MAN_SALE IS NULL OR MAN_SALE NOT IN ('N', 'Y')",
        "SELECT COUNT(*) FROM POS_SUB S WHERE NOT EXISTS "
        "(SELECT 1 FROM POS_MASTER M WHERE M.SAL_DATE = S.SAL_DATE AND M.SAL_NO = S.SAL_NO)",
        "SELECT COUNT(*) FROM SAL_SUB WHERE GIVE_QTY > 0",
        "SELECT COUNT(*) FROM SAL_SUB WHERE GIVE_QTY IS NULL",
        "SELECT COUNT(*) FROM PROD_ITEM WHERE DEF_PROFIT IS NULL",
        "SELECT COUNT(*) FROM PROD_ITEM WHERE DEF_PROFIT = 0",
        "SELECT COUNT(*) FROM PROD_ITEM WHERE DEF_PROFIT = 100",
        "SELECT COUNT(*) FROM PROD_ITEM WHERE DEF_PROFIT > 0 AND DEF_PROFIT < 100",
        "SELECT COUNT(*) FROM PROD_ITEM I WHERE NOT EXISTS (SELECT 1 FROM PRODUCT P WHERE P.PD_ITEMID = I.PD_ITEMID)",
        "SELECT COUNT(*) FROM CHGPRICE_SUB WHERE CHGPRICE_DATE < '2020/10/01'",
        "SELECT COUNT(*) FROM CHGPRICE_SUB WHERE CHGPRICE_DATE BETWEEN '2020/10/01' AND '2020/10/31'",
        "SELECT COUNT(*) FROM CHGPRICE_SUB WHERE CHGPRICE_DATE > '2020/10/31'",
        "SELECT COUNT(*) FROM CHGPRICE_SUB WHERE O_STD_COST IS NULL",
        "SELECT COUNT(*) FROM ASMPROD_TARSUB WHERE STD_COST > 0 AND BILL_DATE <= '2020/10/31'",
        "SELECT COUNT(*) FROM PSALE_SUB WHERE BUY_G <> 0 AND BUY_Q + BUY_G <> 0",
        "SELECT COUNT(*) FROM PSALE_SUB WHERE BUY_G = 0 AND NEW_COST > 0",
        "SELECT COUNT(*) FROM PTSALE_SUB WHERE BUY_G <> 0",
        "SELECT COUNT(*) FROM PTSALE_SUB WHERE PINI_DATE <> INI_DATE",
        "SELECT COUNT(*) FROM PGPROMOTION_SUB WHERE STD_COST > 0 AND PEND_DATE >= '2020/10/01'",
        // closed and open days of the month in both closing tables
        "SELECT COUNT(*) FROM X_DAYPOS_MASTER WHERE SAL_DATE BETWEEN '2020/10/01' AND '2020/10/31'",
        "SELECT COUNT(DISTINCT SAL_DATE) FROM POS_MASTER M WHERE NOT EXISTS "
        "(SELECT 1 FROM X_DAYPOS_MASTER X WHERE X.SAL_DATE = M.SAL_DATE)",
        "SELECT COUNT(*) FROM X_DAYSPOS_MASTER WHERE SAL_DATE BETWEEN '2020/10/01' AND '2020/10/31'",
        "SELECT COUNT(DISTINCT SAL_DATE) FROM POS_MASTER M WHERE NOT EXISTS "
        "(SELECT 1 FROM X_DAYSPOS_MASTER X WHERE X.SAL_DATE = M.SAL_DATE)",
        // a day closed in one table only, each way
        "SELECT COUNT(*) FROM X_DAYPOS_MASTER A WHERE NOT EXISTS (SELECT 1 FROM X_DAYSPOS_MASTER B WHERE B.SAL_DATE = A.SAL_DATE)",
        "SELECT COUNT(*) FROM X_DAYSPOS_MASTER A WHERE NOT EXISTS (SELECT 1 FROM X_DAYPOS_MASTER B WHERE B.SAL_DATE = A.SAL_DATE)",
    };
    // EXPECT rather than ASSERT, so that one run lists all the cases that are absent, each by its
    // select.
    for (const char* read : cases) EXPECT_GT(db_->count(read), 0) << read;
}

TEST_F(SampleDbTiny, KeysAgreeAndTextsFitTheReportColumns) {
    // The reverse of the cases above: each read counts rows that break a rule, so the answer must
    // be 0. In the AMT read, 100 with shares of 10 and 5 and a tax of 2 on 3 pieces leaves 79,
    // which is fine. DIS_SHARE needs COALESCE because it is NULL in some rows; without it the
    // whole difference would be NULL and such a row would escape the count. CHAR_LENGTH counts
    // characters, so 50 Chinese characters still fit. A Chinese character takes several bytes, so
    // OCTET_LENGTH equals CHAR_LENGTH just for names without one.
    const char* const none[] = {
        "SELECT COUNT(*) FROM POS_SUB S JOIN PRODUCT P ON P.PROD_ID = S.PROD_ID WHERE P.PD_ITEMID <> S.PD_ITEMID",
        "SELECT COUNT(*) FROM POS_SUB S WHERE NOT EXISTS (SELECT 1 FROM PRODUCT P WHERE P.PROD_ID = S.PROD_ID)",
        "SELECT COUNT(*) FROM SAL_SUB S JOIN PRODUCT P ON P.PROD_ID = S.PROD_ID WHERE P.PD_ITEMID <> S.PD_ITEMID",
        "SELECT COUNT(*) FROM SALBK_SUB S WHERE NOT EXISTS (SELECT 1 FROM SALBK_MASTER M WHERE M.MASTERBILLID = S.MASTERBILLID)",
        "SELECT COUNT(*) FROM PRODUCT P WHERE NOT EXISTS (SELECT 1 FROM PROD_ITEM I WHERE I.PD_ITEMID = P.PD_ITEMID)",
        "SELECT COUNT(*) FROM PROD_ITEM I WHERE NOT EXISTS (SELECT 1 FROM PROD_HIITEM H WHERE H.PD_GRPID = I.PD_GRPID)",
        "SELECT COUNT(*) FROM PROD_HIITEM H WHERE NOT EXISTS (SELECT 1 FROM PROD_TOPITEM T WHERE T.TOP_ITEMID = H.TOP_ITEMID)",
        "SELECT COUNT(*) FROM POS_SUB WHERE STOCK_ID NOT IN (SELECT STOCK_ID FROM STOCK_ITEM)",
        "SELECT COUNT(*) FROM POS_SUB WHERE AMT - COALESCE(DIS_SHARE, 0) - TTT_SHARE - FREE_TAX * SAL_QTY < 0",
        "SELECT COUNT(*) FROM PROD_ITEM WHERE CHAR_LENGTH(PD_ITEMID) > 10 OR CHAR_LENGTH(PD_ITEMNAME) > 50",
        "SELECT COUNT(*) FROM PROD_HIITEM WHERE CHAR_LENGTH(PD_GRPID) > 10 OR CHAR_LENGTH(PD_GRPNAME) > 50",
        "SELECT COUNT(*) FROM PROD_TOPITEM WHERE CHAR_LENGTH(TOP_ITEMID) > 10 OR CHAR_LENGTH(TOP_ITEMNAME) > 50",
        // names are Chinese: no name of ASCII only
        "SELECT COUNT(*) FROM PROD_ITEM WHERE OCTET_LENGTH(PD_ITEMNAME) = CHAR_LENGTH(PD_ITEMNAME)",
        "SELECT COUNT(*) FROM PRODUCT WHERE OCTET_LENGTH(PROD_NAME) = CHAR_LENGTH(PROD_NAME)",
        "SELECT COUNT(*) FROM STOCK_ITEM WHERE OCTET_LENGTH(STOCK_NAME) = CHAR_LENGTH(STOCK_NAME)",
    };
    for (const char* read : none) EXPECT_EQ(db_->count(read), 0) << read;
}

TEST_F(SampleDbTiny, SalesFillOctober2020AndTheSettingsRowIsComplete) {
    // The dates that report-host --sample fills in are the first and last sales day.
    for (const char* table : {"POS_SUB", "POS_MASTER"}) {
        // Compared as text, so the constants must be written exactly as the column gives its
        // dates.
        EXPECT_EQ(db_->scalar(std::string("SELECT MIN(SAL_DATE) FROM ") + table), sampledb::kTinySalesDates.first) << table;
        EXPECT_EQ(db_->scalar(std::string("SELECT MAX(SAL_DATE) FROM ") + table), sampledb::kTinySalesDates.last) << table;
    }
    // BETWEEN includes both ends, so bills of the 1st and the 31st are within the month. These
    // tables need not reach either end, unlike the two above.
    for (const char* table : {"SAL_SUB", "SALBK_SUB", "SAL_MASTER", "SALBK_MASTER"})
        EXPECT_EQ(db_->count(std::string("SELECT COUNT(*) FROM ") + table +
                             " WHERE BILL_DATE NOT BETWEEN '2020/10/01' AND '2020/10/31'"), 0) << table;

    sql::Query q(db_->conn());
    q.setText("SELECT TAX_SAL, REP_TITLE, COST_YN, PSALE_COST, COST_KIND FROM PUB_PARAM");
    q.open();
    // Fatal, because the checks below read the current row and mean nothing without one. It also
    // rules out a second settings row.
    ASSERT_EQ(q.rowCount(), 1u);
    // The values are compared as text, so their form counts too: 0.050 would fail here.
    EXPECT_EQ(q.text("TAX_SAL"), "0.05");
    EXPECT_EQ(q.text("COST_YN"), "Y");
    EXPECT_EQ(q.text("PSALE_COST"), "1");
    EXPECT_EQ(q.text("COST_KIND"), "0");
    EXPECT_FALSE(q.text("REP_TITLE").empty());
}

TEST_F(SampleDbTiny, EveryIndexIsBuiltWithStatistics) {
    const std::string script = testsupport::readFile(fs::path(VURIDO_INDEX_FILE).string());
    long declared = 0;
    // Counts the occurrences of "CREATE " in the index script. find leaves the position of the
    // match in at, and ++at steps past its first letter, so the same match is not found twice. A
    // comment in the script containing that word and a space would be counted as an index as well.
    for (size_t at = 0; (at = script.find("CREATE ", at)) != std::string::npos; ++at) ++declared;
    // Without this, an empty script and a database without indexes would agree at 0.
    ASSERT_GT(declared, 0);
    // System indexes are left out by the flag, where NULL counts as 0. Indexes that Firebird makes
    // itself for a primary or unique key are not left out, so adding such a key to a table changes
    // this count.
    EXPECT_EQ(db_->count("SELECT COUNT(*) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"), declared);
    // Firebird keeps an index's selectivity here, roughly 1 divided by the number of distinct
    // keys: 0.01 for 100 keys. It stays 0 when the index was made on an empty table and not
    // recomputed after the rows came. SYS_RPTDATA is excepted because it has no rows.
    EXPECT_EQ(db_->count("SELECT COUNT(*) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                         "AND COALESCE(RDB$STATISTICS, 0) = 0 AND RDB$RELATION_NAME <> 'SYS_RPTDATA'"),
              0);
}

// Seed 1 is built a second time and compared with the shared database; seed 2 must differ from it.
// No --size is passed here, so the comparison also relies on tiny being the tool's default size.
TEST_F(SampleDbTiny, SameSeedGivesTheSameDataAndAnotherSeedOther) {
    const std::string first = db_->checksum();
    testsupport::TempDir dir;
    for (const char* seed : {"1", "2"}) {
        // A name for each seed, as the tool refuses a file that already exists.
        const std::string path = dir.path() + "seed" + seed + ".fdb";
        const Outcome made = runTool({"--seed", seed, path});
        ASSERT_EQ(made.code, 0) << made.output;
        // Declared inside the loop, so each database is closed before dir, which was declared
        // earlier, is destroyed.
        Sample other(path);
        if (std::string(seed) == "1")
            EXPECT_EQ(other.checksum(), first);
        else
            EXPECT_NE(other.checksum(), first);
    }
}

// Tells two kinds of failure apart by exit code: 1 when the call is well formed but the file is
// already there, 2 when the arguments themselves are wrong.
TEST(SampleDbTool, RefusesToOverwriteAndRejectsWrongUsage) {
    testsupport::TempDir dir;
    const std::string existing = dir.path() + "mine.fdb";
    testsupport::writeFile(existing, "a user's file");
    const Outcome refused = runTool({"--size", "tiny", existing});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.output.find("already exists"), std::string::npos) << refused.output;
    // The refusal must come before anything is written: the file's content is compared, not just
    // its presence.
    EXPECT_EQ(testsupport::readFile(existing), "a user's file");

    const std::string fresh = dir.path() + "fresh.fdb";
    // In order: no path, an unknown size, an option without its value, a seed that is no number, a
    // negative seed, an unknown option, and two paths.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"--size", "huge", fresh},
        {"--size"},
        {"--seed", "abc", fresh},
        {"--seed", "-3", fresh},
        {"--colour", fresh},
        {fresh, dir.path() + "second.fdb"},
    };
    for (const auto& args : wrong) {
        const Outcome o = runTool(args);
        EXPECT_EQ(o.code, 2) << o.output;
        // The leading newline demands that something, such as the error message, ends its line
        // before the hint, and that the hint starts a line of its own.
        EXPECT_NE(o.output.find("\nTry 'vurido-sampledb --help'.\n"), std::string::npos) << o.output;
    }
    // One check after the loop covers all the wrong calls that named this path.
    EXPECT_FALSE(fs::exists(fresh));
}

TEST(SampleDbTool, AFailedBuildLeavesNoFileBehind) {
    testsupport::TempDir dir;
    const std::string inMissingFolder = dir.path() + "no/such/folder/x.fdb";
    // The arguments are well formed, so the failure belongs to the build and gives 1, not the 2 of
    // wrong usage.
    const Outcome o = runTool({inMissingFolder});
    EXPECT_EQ(o.code, 1) << o.output;
    EXPECT_FALSE(fs::exists(inMissingFolder));
}

// The journal is left in its former layout, so that the dialog's upgrade (add CHG_DATE, copy
// CHG_DTAE over, drop it) finds work to do; the upgrade's own statements run on it here.
TEST(SampleDbTool, JournalIsInTheFormerLayoutAndUpgrades) {
    testsupport::TempDir dir;
    const std::string path = dir.path() + "journal.fdb";
    // A database of its own, because this test alters a table and the shared one must stay as it
    // was built.
    const Outcome made = runTool({"--seed", "7", path});
    ASSERT_EQ(made.code, 0) << made.output;
    Sample db(path);
    // Gives the column names in table order as one text. TRIM is needed because Firebird pads its
    // system names with blanks. The same select is run before and after the upgrade.
    const std::string columns =
        "SELECT LIST(TRIM(RDB$FIELD_NAME), ',') FROM (SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
        "WHERE RDB$RELATION_NAME = 'X_DAYPOS_TEMP' ORDER BY RDB$FIELD_POSITION)";
    EXPECT_EQ(db.scalar(columns), "SAL_DATE,CHG_DTAE");
    // Kept for the last check, which must find as many rows in the new form as there were before.
    const long rows = db.count("SELECT COUNT(*) FROM X_DAYPOS_TEMP");
    EXPECT_GT(rows, 0);
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM X_DAYPOS_TEMP WHERE CHG_DTAE IS NULL"), 0);

    db.conn().execute("ALTER TABLE X_DAYPOS_TEMP ADD CHG_DATE VARCHAR(20)");
    sql::Query first(db.conn());
    // SELECT * follows the column order, now SAL_DATE, CHG_DTAE, CHG_DATE, so text(1) is the
    // former value. The new column is NULL in the rows that were there before it was added, which
    // is how the read finds them.
    first.setText("SELECT * FROM X_DAYPOS_TEMP WHERE CHG_DATE IS NULL");
    first.open();
    EXPECT_FALSE(first.text(1).empty()) << "the upgrade would find no former value";
    // Closed before the table is altered again, since Firebird can refuse to change a table that
    // an open statement still uses.
    first.close();
    // The copy has to come before the drop, which takes the former values with it.
    db.conn().execute("UPDATE X_DAYPOS_TEMP SET CHG_DATE = CHG_DTAE");
    db.conn().execute("ALTER TABLE X_DAYPOS_TEMP DROP CHG_DTAE");
    EXPECT_EQ(db.scalar(columns), "SAL_DATE,CHG_DATE");
    // Each underscore stands for exactly one character, so 2020/10/05 matches, while a NULL or a
    // date followed by a time does not. Equality with rows means that every row was carried over
    // in that form.
    EXPECT_EQ(db.count("SELECT COUNT(*) FROM X_DAYPOS_TEMP WHERE CHG_DATE LIKE '____/__/__'"), rows);
}

}  // namespace
