// The SQL access layer against real embedded database files.
#include <gtest/gtest.h>

#include "support/TestDb.h"

using testsupport::TestDb;

namespace {

// One filled row and one all-null row cover every column type. ORDER BY E NULLS LAST puts the
// filled row first, and open() already stands on it, so its texts are read before any next().
TEST(SqlLayer, DdlTakesEffectAtOnceAndReadsGiveTexts) {
    TestDb db(false);
    db.exec("CREATE TABLE T (A VARCHAR(10), B NUMERIC(12,2), C DOUBLE PRECISION, D DATE, E INTEGER, F CHAR(4))");
    db.exec("INSERT INTO T VALUES ('甲乙', 1200.00, 1234.5, '2020/10/05', 7, 'ab')");
    db.exec("INSERT INTO T VALUES (NULL, NULL, NULL, NULL, NULL, NULL)");
    sql::Query q(db.conn());
    q.add("SELECT A, B, C, D, E, F,");
    // 100*2.50/3 is 83.333..., and the cast to two decimals makes it 83.33. The column exists only
    // under its alias, so this also checks lookup by alias.
    q.add("CAST(100*2.50/3 AS NUMERIC(5,2)) AS M FROM T ORDER BY E NULLS LAST");
    q.open();
    ASSERT_EQ(q.rowCount(), 2u);
    // The lower-case name finds column A, so lookup by name ignores case here.
    EXPECT_EQ(q.text("a"), "甲乙");
    // The column holds 1200.00; the text form drops the zeros after the point, and the point with
    // them.
    EXPECT_EQ(q.text("B"), "1200");
    EXPECT_EQ(q.text("C"), "1234.5");
    EXPECT_EQ(q.text("D"), "2020/10/05");
    EXPECT_EQ(q.text("E"), "7");
    EXPECT_EQ(q.text("F"), "ab");
    EXPECT_EQ(q.text("M"), "83.33");
    EXPECT_EQ(q.columns()[0].type, sql::ColumnType::Text);
    EXPECT_EQ(q.columns()[0].size, 10);
    EXPECT_EQ(q.columns()[2].type, sql::ColumnType::Float);
    q.next();
    // Only indexes 0 to 5 come from the table. M, at index 6, is computed from constants and is
    // not null even in this row.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(q.text(i), "") << i;
    // text() gives an empty string for a null, just as for an empty text, so telling a null apart
    // takes value() and isNull().
    EXPECT_TRUE(sql::isNull(q.value(1)));
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.text("A"), "");  // past the end reads as empty
    // An unknown column name is an error even past the end, where a known one merely reads as
    // empty.
    EXPECT_THROW(q.value("NOPE"), sql::Error);
}

// Positions count from 0 in the order of the markers. A DATE column accepts both a text and a
// sql::Date, and both read back in the same form.
TEST(SqlLayer, ParametersBindByPosition) {
    TestDb db(false);
    db.exec("CREATE TABLE T (P VARCHAR(20), D DATE, V NUMERIC(12,2))");
    sql::Query ins(db.conn());
    ins.setText("INSERT INTO T (P, D, V) VALUES (?, ?, ?)");
    ins.setParam(0, std::string("A1"));
    ins.setParam(1, std::string("2020/10/01"));
    ins.setParam(2, 12.5);
    ins.execute();
    ins.setParam(0, std::string("A2"));
    ins.setParam(1, sql::Date{2020, 10, 2});
    // A default-constructed Value binds null, which rows() then shows as an empty text.
    ins.setParam(2, sql::Value{});
    ins.execute();
    EXPECT_EQ(db.rows("SELECT P, D, V FROM T ORDER BY P"),
              (std::vector<std::vector<std::string>>{{"A1", "2020/10/01", "12.5"}, {"A2", "2020/10/02", ""}}));

    // A value used twice is bound at each of its places.
    sql::Query upd(db.conn());
    // V is null for A2 at this point. IS DISTINCT FROM counts null against 3 as a difference, so
    // the first run updates one row; with <> the comparison would be unknown and no row would
    // match. The second run finds 3 against 3 and updates none.
    upd.setText("UPDATE T SET V = ? WHERE P = ? AND V IS DISTINCT FROM ?");
    upd.setParam(0, int64_t{3});
    upd.setParam(1, std::string("A2"));
    upd.setParam(2, int64_t{3});
    EXPECT_EQ(upd.execute(), 1);
    EXPECT_EQ(upd.execute(), 0);
    EXPECT_EQ(db.scalar("SELECT V FROM T WHERE P = 'A2'"), "3");

    // A marker left without a value is refused, not taken as null.
    sql::Query few(db.conn());
    few.setText("UPDATE T SET V = ? WHERE P = ?");
    few.setParam(0, int64_t{4});
    try {
        few.execute();
        FAIL() << "a statement ran with a marker unbound";
    } catch (const sql::Error& e) {
        EXPECT_STREQ(e.what(), "the statement has 2 parameters, 1 bound");
    }
    EXPECT_EQ(db.scalar("SELECT V FROM T WHERE P = 'A2'"), "3");

    // The text reaches the server as it is: what a literal holds is no marker.
    const sql::Query literal = sql::open(db.conn(), {"SELECT q'{it's :P ?}', ':V?' FROM RDB$DATABASE WHERE 1 = ?"},
                                         {int64_t{1}});
    // Inside q'{...}' the apostrophe needs no doubling. Only the last question mark is a marker:
    // were the one in the literal counted too, the single bound value would be one short and the
    // statement refused.
    EXPECT_EQ(literal.text(0), "it's :P ?");
    EXPECT_EQ(literal.text(1), ":V?");
}

// In both reads one row converts or divides well and the other fails (month 13, then 10 / 0). The
// error must come out of open() itself, not wait for a later next().
TEST(SqlLayer, ErrorsWhileFetchingSurfaceAsErrors) {
    TestDb db(false);
    db.exec("CREATE TABLE T (S VARCHAR(20), N INTEGER)");
    db.exec("INSERT INTO T VALUES ('2020/10/01', 1)");
    db.exec("INSERT INTO T VALUES ('2020/13/01', 0)");
    sql::Query q(db.conn());
    q.setText("SELECT CAST(S AS DATE) FROM T");
    EXPECT_THROW(q.open(), sql::Error);
    // The same Query takes a new text straight after its failed open().
    q.setText("SELECT 10 / N FROM T");
    try {
        q.open();
        FAIL() << "division by zero was not reported";
    } catch (const sql::Error& e) {
        EXPECT_NE(std::string(e.what()).find("divide by zero"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(q.isOpen());
}

TEST(SqlLayer, UnchangedTextIsNotPreparedAgainAndDropIsNeverBlocked) {
    TestDb db(false);
    db.exec("CREATE TABLE TMP_1 (N INTEGER)");
    sql::Query q(db.conn());
    q.setText("INSERT INTO TMP_1 VALUES (?)");
    q.setParam(0, int64_t{0});
    q.execute();
    // The count is taken after the first run, so that run's own prepare is already in it. The 49
    // runs that follow must add none, and with the first they make the 50 rows counted below.
    auto before = db.conn().prepareCount();
    for (int64_t i = 1; i < 50; ++i) {
        q.setParam(0, i);
        q.execute();
    }
    EXPECT_EQ(db.conn().prepareCount(), before);
    sql::Query read(db.conn());
    read.setText("SELECT COUNT(*) FROM TMP_1");
    read.open();
    EXPECT_EQ(read.text(0), "50");
    // A read still "open" and prepared statements naming the table do not block its drop.
    db.exec("DROP TABLE TMP_1");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TMP_1'"), "0");
    // The table returns under the same name with another shape, so the insert below works only if
    // nothing prepared against the dropped one is reused.
    db.exec("CREATE TABLE TMP_1 (N INTEGER, M INTEGER)");
    q.setText("INSERT INTO TMP_1 VALUES (?, ?)");
    q.setParam(0, int64_t{1});
    q.setParam(1, int64_t{2});
    q.execute();
    EXPECT_EQ(db.scalar("SELECT M FROM TMP_1"), "2");
}

TEST(SqlLayer, ExplicitTransactionsCommitOrRollBackTogether) {
    TestDb db(false);
    db.exec("CREATE TABLE T (N INTEGER)");
    {
        // db.exec and db.scalar run on this same connection, so they fall inside the transaction
        // without being handed it.
        sql::Transaction t(db.conn());
        db.exec("INSERT INTO T VALUES (1)");
        db.exec("INSERT INTO T VALUES (2)");
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM T"), "2");  // reads see the transaction's writes
    }  // no commit: rolled back
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM T"), "0");
    {
        sql::Transaction t(db.conn());
        db.exec("INSERT INTO T VALUES (3)");
        // After the commit, the end of the scope has nothing left to roll back, and the row stays.
        t.commit();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM T"), "1");
    EXPECT_FALSE(db.conn().inTransaction());
}

TEST(SqlLayer, ScriptsAndFilesRefuseToOverwrite) {
    TestDb db(false);
    // Neither the semicolon in the comment nor the one in the literal may end a statement; a split
    // at the second would break 'x;y' in two. The insert also needs the table created just before
    // it.
    sql::runScript(db.conn(), "-- comment; with a semicolon\nCREATE TABLE A (S VARCHAR(5));\n"
                              "INSERT INTO A VALUES ('x;y');\n");
    EXPECT_EQ(db.scalar("SELECT S FROM A"), "x;y");
    // The database file already exists, because db runs on it, so creating it again must throw.
    EXPECT_THROW(sql::createDatabase(db.params()), sql::Error);
}

// One statement run again and again: each run's values of other kinds, lengths and scales than
// the run before are bound as they are, never in the place the run before made for its own.
TEST(SqlLayer, ARepeatedStatementBindsEachRunsValuesAsTheyAre) {
    TestDb db(false);
    db.exec("CREATE TABLE T (N INTEGER, P VARCHAR(30), V NUMERIC(12,4))");
    // Scaled holds an unscaled integer and its number of decimals: {1234, 2} is 12.34 and {-15, 1}
    // is -1.5. The text goes from 1 character to 18, to none, to null and back, so a buffer or
    // null flag kept from an earlier run would show up in the stored row.
    const struct {
        sql::Value text, number;
        std::vector<std::string> stored;
    } runs[] = {
        {std::string("a"), sql::Scaled{1234, 2}, {"1", "a", "12.34"}},
        {std::string("a much longer text"), sql::Scaled{5, 0}, {"2", "a much longer text", "5"}},
        {std::string(""), int64_t{7}, {"3", "", "7"}},
        {sql::Value{}, 2.5, {"4", "", "2.5"}},
        {std::string("bb"), sql::Scaled{-15, 1}, {"5", "bb", "-1.5"}},
        {std::string("a"), sql::Value{}, {"6", "a", ""}},
    };
    sql::Query ins(db.conn());
    ins.setText("INSERT INTO T (N, P, V) VALUES (?, ?, ?)");
    std::vector<std::vector<std::string>> expected;
    int64_t n = 0;
    for (const auto& run : runs) {
        // The running number is the sort key of the final read, which keeps the rows in the order
        // of the runs.
        ins.setParam(0, ++n);
        ins.setParam(1, run.text);
        ins.setParam(2, run.number);
        ins.execute();
        expected.push_back(run.stored);
    }
    EXPECT_EQ(db.rows("SELECT N, P, V FROM T ORDER BY N"), expected);
}

TEST(SqlLayer, NumbersReadInGeneralText) {
    TestDb db(false);
    sql::Query q(db.conn());
    q.setText("SELECT CAST(1.0 AS DOUBLE PRECISION)/3, CAST(-0.5 AS NUMERIC(5,2)), CAST(1E20 AS DOUBLE PRECISION), "
              "CAST(0.000001 AS DOUBLE PRECISION) FROM RDB$DATABASE");
    q.open();
    // A double is written with 15 significant digits.
    EXPECT_EQ(q.text(0), "0.333333333333333");
    // The whole part of -0.50 is zero, so the sign would be lost if it were taken from that part
    // alone.
    EXPECT_EQ(q.text(1), "-0.5");
    // Very large and very small doubles turn to exponent form, with no plus sign and no padding
    // zeros in the exponent.
    EXPECT_EQ(q.text(2), "1E20");
    EXPECT_EQ(q.text(3), "1E-6");
}

}  // namespace
