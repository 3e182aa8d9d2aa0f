// The SQL layer keeps UTF-8 on its side whatever set the connection speaks: statement texts,
// bound texts, read texts, column names and error messages are converted at its boundary.
#include <gtest/gtest.h>

#include "support/TestDb.h"

namespace {

// A BIG_5 connection to a database of the given default set, with a table of Chinese texts.
struct Big5Connection {
    testsupport::TempDir dir;
    sql::Connection conn;
    explicit Big5Connection(const std::string& databaseSet) {
        sql::ConnectParams p;
        p.database = dir.path() + "t.fdb";
        p.user = "SYSDBA";
        sql::createDatabase(p, false, 8192, databaseSet);
        p.charset = "BIG_5";
        conn.setParams(p);
        conn.execute("CREATE TABLE T (K VARCHAR(10), C CHAR(4), N INTEGER)");
    }
};

class OnBig5 : public ::testing::TestWithParam<const char*> {};

TEST_P(OnBig5, TextsCrossTheBoundaryAsUtf8) {
    Big5Connection db(GetParam());
    sql::Query ins(db.conn);
    ins.setText("INSERT INTO T (K, C, N) VALUES (?, '免稅', 1)");  // a literal in the statement text
    ins.setParam(0, std::string("會員免稅"));                        // a bound text
    ins.execute();
    EXPECT_EQ(db.conn.charset(), "BIG_5");

    sql::Query q(db.conn);
    q.setText("SELECT K, C, K || '應稅' AS \"合計\" FROM T WHERE K = ? AND C = '免稅'");
    q.setParam(0, std::string("會員免稅"));
    q.open();
    ASSERT_EQ(q.rowCount(), 1u);
    EXPECT_EQ(q.text("K"), "會員免稅");
    EXPECT_EQ(q.text("C"), "免稅");  // CHAR padding trimmed after the conversion
    EXPECT_EQ(q.text("合計"), "會員免稅應稅");
    EXPECT_EQ(q.columns()[0].size, 10);  // characters, whatever the bytes of the set
    EXPECT_EQ(q.columns()[1].size, 4);

    try {
        db.conn.execute("SELECT CAST('應稅' AS INTEGER) FROM RDB$DATABASE");
        FAIL() << "no error";
    } catch (const sql::Error& e) {
        EXPECT_NE(std::string(e.what()).find("應稅"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(DatabaseSets, OnBig5, ::testing::Values("UTF8", "BIG_5", "NONE"));

TEST(OnBig5Connection, TextTheSetCannotHoldIsRefusedNamingTheCharacter) {
    Big5Connection db("UTF8");
    sql::Query ins(db.conn);
    ins.setText("INSERT INTO T (K) VALUES (?)");
    ins.setParam(0, std::string("食品・一般"));  // U+30FB has no Big5 code
    try {
        ins.execute();
        FAIL() << "no error";
    } catch (const sql::Error& e) {
        EXPECT_NE(std::string(e.what()).find("U+30FB"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("BIG_5"), std::string::npos) << e.what();
    }
    EXPECT_THROW(db.conn.execute("INSERT INTO T (K) VALUES ('・')"), sql::Error);
    sql::Query count(db.conn);
    count.setText("SELECT COUNT(*) FROM T");
    count.open();
    EXPECT_EQ(count.text(0), "0");
}

}  // namespace
