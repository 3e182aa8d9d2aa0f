// The same rows in host schemas of other kinds give the same costs and the same report, or a
// clear refusal before anything is written:
// - days kept as texts "yyyy/mm/dd" (the cost history alone, or every table) or as timestamps
//   with a time of day, or each table in a form of its own;
// - a database that holds only the tables and columns that the check's list names, which proves
//   that no statement reads or writes anything the check does not look at;
// - text dates in another form, dates of a type that cannot be compared with a day, figures kept
//   as texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/HostTables.h"
#include "support/HostSchemas.h"
#include "support/ReportHost.h"

namespace {

using testsupport::ReportHost;
using testsupport::SampleSeed;
using testsupport::StoredDay;

// The runs of a month and a day: the supermarket line with the cost reset (it writes the month's
// costs and journal), the materials line with a warehouse filter (its store view joins receipts
// to lines), and a single day (its journal row is removed and the day done again).
const char* const kRuns[] = {
    "--from 2020/10/01 --to 2020/10/31 --level minor",
    "--from 2020/10/01 --to 2020/10/31 --level middle --line materials --from-stock 01 --to-stock 02",
    "--from 2020/10/09 --to 2020/10/09 --level top",
};

// What runs leave: each run's data-set files, then the sales lines' costs and the journal (the
// columns that `shape` has of them).
std::vector<std::string> outcomeOf(ReportHost& host, const std::vector<std::string>& runs, ReportHost* shape = nullptr) {
    std::vector<std::string> out;
    for (const std::string& args : runs) {
        const auto run = host.runReport(args);
        EXPECT_EQ(run.status, 0) << args << "\n" << run.output;
        out.push_back(args + "\n" + testsupport::readFile(host.file("temp.cds")));
        out.push_back(args + "\n" + testsupport::readFile(host.file("temp2.cds")));
    }
    for (const char* table : {"POS_SUB", "SAL_SUB", "SALBK_SUB", "X_DAYPOS_TEMP"})
        out.push_back(std::string(table) + "\n" + testsupport::tableDump(host, table, shape ? shape : &host));
    return out;
}

const std::vector<std::string>& dateBaseline() {
    static const std::vector<std::string> baseline = [] {
        ReportHost host(SampleSeed{1});
        return outcomeOf(host, {std::begin(kRuns), std::end(kRuns)});
    }();
    return baseline;
}

void expectSame(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(expected[i] == actual[i]) << "differs from the DATE database: " << expected[i].substr(0, 120);
}

struct Schema {
    const char* name;
    std::vector<std::pair<std::vector<std::string>, StoredDay>> conversions;
};

void PrintTo(const Schema& s, std::ostream* os) { *os << s.name; }

std::vector<std::string> tablesOf(std::initializer_list<const std::vector<std::string>*> lists) {
    std::vector<std::string> out;
    for (const auto* l : lists) out.insert(out.end(), l->begin(), l->end());
    return out;
}

const Schema kSchemas[] = {
    {"HistoryAsText", {{testsupport::historyTables(), StoredDay::Text}}},
    {"EverythingAsText", {{tablesOf({&testsupport::historyTables(), &testsupport::salesTables()}), StoredDay::Text}}},
    {"EverythingAsTimestamps",
     {{tablesOf({&testsupport::historyTables(), &testsupport::salesTables()}), StoredDay::Timestamp}}},
    // Receipts and lines, and the three kinds of promotions, each in another form: the store
    // view's join and the promotion stages' unions compare days of different forms.
    {"EachTableItsOwn",
     {{{"POS_MASTER", "PSALE_SUB", "X_DAYPOS_MASTER", "SAL_SUB", "ASMPROD_TARSUB"}, StoredDay::Text},
      {{"POS_SUB", "PTSALE_SUB", "X_DAYPOS_TEMP", "SALBK_MASTER", "CHGPRICE_SUB"}, StoredDay::Timestamp}}},
};

class SameRows : public ::testing::TestWithParam<Schema> {};

TEST_P(SameRows, GiveTheCostsAndTheReportOfTheDateDatabase) {
    ReportHost host(SampleSeed{1});
    for (const auto& [tables, form] : GetParam().conversions) testsupport::convertDateColumns(host, tables, form);
    expectSame(dateBaseline(), outcomeOf(host, {std::begin(kRuns), std::end(kRuns)}));
}

INSTANTIATE_TEST_SUITE_P(Days, SameRows, ::testing::ValuesIn(kSchemas),
                         [](const auto& info) { return std::string(info.param.name); });

// The issue's own case: one price change dated 2021/01/05 (3 before, 4 from then on) kept as a
// text, and a sale on 2021/03/01: the sale costs 4.
TEST(TextDates, APriceChangeBeforeTheSaleSetsItsCost) {
    ReportHost host(SampleSeed{1});
    testsupport::convertDateColumns(host, testsupport::historyTables(), StoredDay::Text);
    host.script(R"(
DELETE FROM CHGPRICE_SUB;
DELETE FROM ASMPROD_TARSUB;
DELETE FROM PSALE_SUB;
DELETE FROM PTSALE_SUB;
DELETE FROM PGPROMOTION_SUB;
INSERT INTO CHGPRICE_SUB (PROD_ID, CHGPRICE_DATE, O_STD_COST, N_STD_COST) VALUES ('P1', '2021/01/05', 3, 4);
INSERT INTO PRODUCT (PROD_ID) VALUES ('P1');
INSERT INTO POS_MASTER (SAL_DATE, SAL_NO, MAN_SALE) VALUES ('2021/03/01', 'R1', 'N');
INSERT INTO POS_SUB (SAL_DATE, SAL_NO, PROD_ID, PD_ITEMID, TAX_KIND, SAL_QTY, AMT, DIS_SHARE, TTT_SHARE, FREE_TAX, STD_COST)
  SELECT FIRST 1 '2021/03/01', 'R1', 'P1', PD_ITEMID, '應稅', 1, 10, 0, 0, 0, 0 FROM PROD_ITEM)");
    const auto run = host.runReport("--from 2021/03/01 --to 2021/03/01");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(host.scalar("SELECT STD_COST FROM POS_SUB WHERE SAL_NO = 'R1'"), "4");
}

// ---- what cannot be compared soundly ---------------------------------------------------------

struct Unsound {
    const char* name;
    const char* statements;  // on the sample with its cost history kept as texts
    const char* line;        // what --check and the run say
};

void PrintTo(const Unsound& u, std::ostream* os) { *os << u.name; }

const Unsound kUnsound[] = {
    {"TextDateInAnotherForm",
     "UPDATE CHGPRICE_SUB SET CHGPRICE_DATE = '2020-10-05' WHERE PROD_ID = (SELECT MIN(PROD_ID) FROM CHGPRICE_SUB)",
     "CHGPRICE_SUB.CHGPRICE_DATE: VARCHAR(10) holds '2020-10-05', not a day written yyyy/mm/dd: the runs compare its "
     "texts with days written so (the price changes), and would compare such a text wrongly"},
    {"EmptyTextDate", "UPDATE PSALE_SUB SET PEND_DATE = '' WHERE PROD_ID = (SELECT MIN(PROD_ID) FROM PSALE_SUB)",
     "PSALE_SUB.PEND_DATE: VARCHAR(10) holds '', not a day written yyyy/mm/dd: the runs compare its texts with days "
     "written so (the promotion costs), and would compare such a text wrongly"},
    {"DateAsNumber",
     "DROP INDEX IX_ASMPROD_TARSUB_DATE; ALTER TABLE ASMPROD_TARSUB DROP BILL_DATE; "
     "ALTER TABLE ASMPROD_TARSUB ADD BILL_DATE INTEGER",
     "ASMPROD_TARSUB.BILL_DATE: INTEGER cannot be compared with a day (the assembly costs): the runs need a DATE, a "
     "TIMESTAMP or a text yyyy/mm/dd"},
    {"TextDateTooShort",
     "DROP INDEX IX_PGPROMOTION_SUB_DATES; ALTER TABLE PGPROMOTION_SUB DROP PINI_DATE; "
     "ALTER TABLE PGPROMOTION_SUB ADD PINI_DATE VARCHAR(8)",
     "PGPROMOTION_SUB.PINI_DATE: VARCHAR(8) cannot hold a day written yyyy/mm/dd, which the runs compare it with (the "
     "promotion costs)"},
    {"CostAsText", "ALTER TABLE PGPROMOTION_SUB ALTER STD_COST TYPE VARCHAR(24)",
     "PGPROMOTION_SUB.STD_COST: VARCHAR(24) is not a number type: the runs add up, compare and order the promotion "
     "costs as numbers (SMALLINT, INTEGER, BIGINT, NUMERIC, DECIMAL, FLOAT or DOUBLE PRECISION)"},
};

class Refused : public ::testing::TestWithParam<Unsound> {};

TEST_P(Refused, ByTheCheckAndByTheRunBeforeAnyWrite) {
    ReportHost host(SampleSeed{1});
    testsupport::convertDateColumns(host, testsupport::historyTables(), StoredDay::Text);
    host.script(GetParam().statements);
    const std::string costs = testsupport::tableDump(host, "POS_SUB"), journal = host.scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP");

    host.closeConn();
    const auto check = testsupport::runCommand(testsupport::reportCommand(host.dir(), "--check") + " 2>&1");
    EXPECT_EQ(check.status, 1) << check.output;
    const auto lines = testsupport::linesOf(check.output);
    EXPECT_NE(std::find(lines.begin(), lines.end(), GetParam().line), lines.end()) << check.output;

    const auto run = host.runReport("--from 2020/10/01 --to 2020/10/31");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(GetParam().line), std::string::npos) << run.output;
    EXPECT_EQ(testsupport::tableDump(host, "POS_SUB"), costs);
    EXPECT_EQ(host.scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP"), journal);
}

INSTANTIATE_TEST_SUITE_P(Columns, Refused, ::testing::ValuesIn(kUnsound),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a database of only what the check names -------------------------------------------------

// Every table and column the check's list names for any run (either cost column included), and
// the journal's former column, which the dialog's start moves into CHG_DATE where it finds it.
std::vector<std::pair<std::string, std::string>> everythingTheCheckNames() {
    auto columns = run::hostColumns(run::everyRunOf(nullptr));
    columns.emplace_back("X_DAYPOS_TEMP", "CHG_DTAE");
    run::HostNeeds average = run::everyRunOf(nullptr);
    average.costColumn = "AVG_COST";
    for (auto& c : run::hostColumns(average))
        if (std::find(columns.begin(), columns.end(), c) == columns.end()) columns.push_back(c);
    return columns;
}

// Both lines at every level, with the cost reset and without, the warehouse filter, a single
// day, and the average cost column (COST_KIND 1).
std::vector<std::string> everyKindOfRun(ReportHost& host, ReportHost& shape) {
    std::vector<std::string> out = outcomeOf(
        host, {"--from 2020/10/01 --to 2020/10/31 --level top --from-stock 01 --to-stock 02",
               "--from 2020/10/01 --to 2020/10/31 --level middle --no-cost-reset",
               "--from 2020/10/01 --to 2020/10/31 --level minor --sort share",
               "--from 2020/10/01 --to 2020/10/31 --level top --line materials",
               "--from 2020/10/01 --to 2020/10/31 --level middle --line materials --no-cost-reset --from-stock 01 "
               "--to-stock 02",
               "--from 2020/10/09 --to 2020/10/09 --level minor --line materials"},
        &shape);
    host.exec("UPDATE PUB_PARAM SET COST_KIND = '1'");
    const auto average = outcomeOf(host, {"--from 2020/10/01 --to 2020/10/31 --level minor"}, &shape);
    out.insert(out.end(), average.begin(), average.end());
    return out;
}

TEST(OnlyWhatTheCheckNames, RunsEveryKindOfRunAsTheWholeSchema) {
    ReportHost whole(SampleSeed{1});
    ReportHost reduced(SampleSeed{1});
    testsupport::keepOnly(reduced, everythingTheCheckNames());
    EXPECT_EQ(reduced.scalar("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'POS_MASTER' AND "
                             "RDB$FIELD_NAME = 'STOCK_ID'"),
              "0");
    expectSame(everyKindOfRun(whole, reduced), everyKindOfRun(reduced, reduced));
}

}  // namespace
