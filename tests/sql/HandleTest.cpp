// Failing statements of every kind leave nothing behind on the attachment: no transaction, no
// statement (counted by the server itself in MON$TRANSACTIONS and MON$STATEMENTS).
#include <gtest/gtest.h>

#include <functional>

#include "support/TestDb.h"

namespace {

struct Held {
    int transactions = 0, statements = 0;
    bool operator==(const Held&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Held& h) {
    return os << h.transactions << " transactions, " << h.statements << " statements";
}

// What the attachment holds, counted by a statement of its own (which is one of the statements).
Held held(sql::Connection& c) {
    c.releasePrepared();
    sql::Query q(c);
    q.setText(
        "SELECT (SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION),"
        " (SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION) FROM RDB$DATABASE");
    q.open();
    Held h{std::stoi(q.text(0)), std::stoi(q.text(1))};
    q.close();
    c.releasePrepared();
    return h;
}

struct Kind {
    const char* name;
    // Runs the i-th failing statement of its kind (each text its own, so none comes from the cache).
    std::function<void(sql::Connection&, int)> fail;
};

std::string nth(int i) { return " /* " + std::to_string(i) + " */"; }

void openText(sql::Connection& c, const std::string& text) {
    sql::Query q(c);
    q.setText(text);
    q.open();
}

const Kind kKinds[] = {
    {"PrepareOfARead", [](sql::Connection& c, int i) { openText(c, "SELECT * FROM NO_SUCH_TABLE" + nth(i)); }},
    {"PrepareOfAWrite", [](sql::Connection& c, int i) { c.execute("UPDATE NO_SUCH_TABLE SET A = 1" + nth(i)); }},
    {"Execute", [](sql::Connection& c, int i) { c.execute("INSERT INTO T (N) VALUES (1/0)" + nth(i)); }},
    {"Fetch", [](sql::Connection& c, int i) { openText(c, "SELECT CAST(S AS DATE) FROM T" + nth(i)); }},
    {"BindOfATextTheSetLacks",
     [](sql::Connection& c, int i) {
         sql::Query q(c);
         q.setText("INSERT INTO T (S) VALUES (?)" + nth(i));
         q.setParam(0, std::string("\xF0\x9F\x98\x80"));  // no Big5 code
         q.execute();
     }},
    {"Ddl", [](sql::Connection& c, int i) { c.execute("CREATE TABLE T (N INTEGER)" + nth(i)); }},
    {"InsideATransaction",
     [](sql::Connection& c, int i) {
         sql::Transaction t(c);
         c.execute("INSERT INTO T (N) VALUES (1/0)" + nth(i));
     }},
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class FailingStatements : public ::testing::TestWithParam<Kind> {};

TEST_P(FailingStatements, AThousandLeaveNoTransactionOrStatement) {
    testsupport::TempDir dir;
    sql::ConnectParams p;
    p.database = dir.path() + "t.fdb";
    p.user = "SYSDBA";
    sql::createDatabase(p, false);
    p.charset = "BIG_5";  // the texts go through the conversion too
    sql::Connection c(p);
    c.execute("CREATE TABLE T (N INTEGER, S VARCHAR(20))");
    c.execute("INSERT INTO T (N, S) VALUES (1, '2020/13/01')");
    const Held before = held(c);

    int errors = 0;
    for (int i = 0; i < 1000; ++i) {
        try {
            GetParam().fail(c, i);
        } catch (const sql::Error&) {
            ++errors;
        }
    }
    EXPECT_EQ(errors, 1000);
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(held(c), before);
    // The connection still works, and the count sees the statements it keeps.
    openText(c, "SELECT N FROM T");
    sql::Query count(c);
    count.setText("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    count.open();
    EXPECT_EQ(std::stoi(count.text(0)), before.statements + 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailingStatements, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
