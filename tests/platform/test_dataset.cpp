/*
 * Checks typed data sets in memory, through their saved file, through the command-line tool and
 * from a database query. The conversion, file and first tool tests all start from sampleSet, so a
 * change to its fields or rows also changes the expected JSON and CSV texts. File tests save a set
 * and compare the reloaded one with expectSame, or spoil the saved bytes and hand them to
 * expectDamaged. Tool tests run vurido-cds as a separate process on a saved file. The database
 * tests fill a table in the ResultDataSet fixture and turn query results into data sets.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "connection/ResultDataSet.h"
#include "platform/dataset/DataSet.h"
#include "platform/sql/Sql.h"
#include "support/TestDb.h"

using dataset::DataSet;
using dataset::DataSetError;
using dataset::FieldType;
using dataset::FieldValue;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// A small set of every field type, with nulls, Chinese text and texts that need escaping.
DataSet sampleSet() {
    DataSet ds;
    ds.addField("TOP_ITEMID", FieldType::Text, 10);
    ds.addField("TOP_ITEMNAME", FieldType::Text, 6);
    ds.addField("SAL_AMT", FieldType::Float);
    ds.addField("CNT", FieldType::Integer);
    ds.addField("SAL_DATE", FieldType::Date);
    ds.addField("STAMP", FieldType::Timestamp);
    ds.addField("OK", FieldType::Boolean);
    size_t r = ds.appendRow();
    ds.set(r, "TOP_ITEMID", "01");
    ds.set(r, "TOP_ITEMNAME", "生鮮食品");  // 8 bytes: cut to 6
    ds.set(r, "SAL_AMT", 1234.5);
    ds.set(r, "CNT", int64_t(-7));
    // Given with dashes and a one-digit day on purpose: the field must hold it as "2020/10/05".
    ds.set(r, "SAL_DATE", "2020-10-5");
    ds.set(r, "STAMP", "2020/10/05 13:04:05");
    ds.set(r, "OK", true);
    r = ds.appendRow();  // all null
    r = ds.appendRow();
    // This row is set by position, so the numbers depend on the order of the addField calls above:
    // 0 is TOP_ITEMID, 2 SAL_AMT, 3 CNT and 6 OK. The quote, backslash and line break exercise the
    // tool's JSON escapes and CSV quoting.
    ds.set(r, 0, "a\"b\\c\nd");
    // The double nearest this sum is 0.30000000000000004, which tells rounded output (toText gives
    // "0.3") from exact output (the tool's JSON and CSV).
    ds.set(r, 2, 0.1 + 0.2);
    ds.set(r, 3, "42");
    ds.set(r, 6, false);
    return ds;
}

// The ASSERT checks on the counts come before the loops that index both sets, so a shorter b is
// never read past its end. A failed ASSERT leaves only this helper; the calling test goes on.
void expectSame(const DataSet& a, const DataSet& b) {
    ASSERT_EQ(a.fields().size(), b.fields().size());
    for (size_t f = 0; f < a.fields().size(); ++f) {
        EXPECT_EQ(a.fields()[f].name, b.fields()[f].name);
        EXPECT_EQ(a.fields()[f].type, b.fields()[f].type);
        EXPECT_EQ(a.fields()[f].size, b.fields()[f].size);
    }
    ASSERT_EQ(a.rowCount(), b.rowCount());
    for (size_t r = 0; r < a.rowCount(); ++r)
        for (size_t f = 0; f < a.fields().size(); ++f)
            EXPECT_EQ(a.get(r, static_cast<int>(f)), b.get(r, static_cast<int>(f))) << r << "/" << f;
}

TEST(DataSet, SetConvertsToTheFieldTypeAndCutsTexts) {
    const DataSet ds = sampleSet();
    // The field was added as TOP_ITEMNAME, so this also checks that lookup ignores case. Six bytes
    // hold three characters of two CP950 bytes each, so the fourth is dropped whole.
    EXPECT_EQ(ds.get(0, "top_itemname"), FieldValue(std::string("生鮮食")));
    EXPECT_EQ(ds.get(0, "SAL_DATE"), FieldValue(std::string("2020/10/05")));
    EXPECT_EQ(ds.get(2, "CNT"), FieldValue(int64_t(42)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ds.get(1, "SAL_AMT")));
    EXPECT_EQ(dataset::toText(ds.get(2, "SAL_AMT")), "0.3");

    // A second, changeable copy, because ds is const.
    DataSet d = sampleSet();
    d.set(1, "TOP_ITEMID", 12.5);  // a number into a text field: its general text
    EXPECT_EQ(d.get(1, "TOP_ITEMID"), FieldValue(std::string("12.5")));
    EXPECT_THROW(d.set(1, "SAL_AMT", "twelve"), DataSetError);
    EXPECT_THROW(d.set(1, "SAL_DATE", "2020/13/01"), DataSetError);
    // 2021 is not a leap year, so the day has to be checked against its month and year, not just
    // against 31.
    EXPECT_THROW(d.set(1, "SAL_DATE", "2021/02/29"), DataSetError);
    EXPECT_THROW(d.set(1, "NO_SUCH", 1.0), DataSetError);
    EXPECT_THROW((void)d.get(9, 0), DataSetError);
    // Field names that differ only in case count as duplicates: SAL_AMT is already there.
    EXPECT_THROW(d.addField("sal_amt", FieldType::Float), DataSetError);
}

TEST(DataSet, FileRoundTripKeepsFieldsRowsAndNulls) {
    TempDir dir;
    const std::string f = dir.path() + "temp.cds";
    const DataSet ds = sampleSet();
    ds.save(f);
    expectSame(ds, DataSet::load(f));

    DataSet empty;  // no fields, no rows
    empty.save(f);
    EXPECT_EQ(DataSet::load(f).fields().size(), 0u);

    DataSet noRows;
    noRows.addField("Field0", FieldType::Text, 50);
    noRows.save(f);  // replaces the file
    expectSame(noRows, DataSet::load(f));
}

// Passes only for a DataSetError whose message contains the path. An exception of another type is
// not caught here and fails the calling test.
void expectDamaged(const std::string& path) {
    try {
        DataSet::load(path);
        ADD_FAILURE() << "loaded a damaged file";
    } catch (const DataSetError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

TEST(DataSet, DamagedOrTruncatedFilesGiveAnErrorNamingTheFile) {
    TempDir dir;
    const std::string good = dir.path() + "good.cds";
    const std::string bad = dir.path() + "bad.cds";
    sampleSet().save(good);
    const std::string bytes = readFile(good);
    // Tries each shorter length, from the empty file up to one that lacks just its last byte.
    for (size_t len = 0; len < bytes.size(); ++len) {
        SCOPED_TRACE("cut at " + std::to_string(len));
        writeFile(bad, bytes.substr(0, len));
        expectDamaged(bad);
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Flips the lowest bit, the highest bit and all bits of a byte in turn. XOR with a nonzero
        // value always changes the byte, so no copy equals the good file. Some changes still read
        // as plausible data, such as "01" turning into "11", so checking the structure alone would
        // not be enough to refuse them.
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE("byte " + std::to_string(i));
            std::string changed = bytes;
            changed[i] = static_cast<char>(changed[i] ^ flip);
            writeFile(bad, changed);
            expectDamaged(bad);
        }
    }
    // The good content followed by one extra byte must be refused too.
    writeFile(bad, bytes + "x");
    expectDamaged(bad);
    expectDamaged(dir.path() + "missing.cds");
    expectDamaged(dir.path());  // a folder
}

// Runs a command and answers its exit status and standard output.
std::pair<int, std::string> run(const std::string& command) {
    auto r = testsupport::runCommand(command);
    return {r.status, r.output};
}

TEST(DataSetTool, PrintsJsonCsvAndTable) {
    TempDir dir;
    const std::string f = dir.path() + "t.cds";
    sampleSet().save(f);
    // VURIDO_BIN_DIR is a macro set by the build, and the tool must already be built there.
    const std::string tool = std::string(VURIDO_BIN_DIR) + "/vurido-cds";

    const auto [jsonStatus, json] = run(tool + " --json '" + f + "'");
    EXPECT_EQ(jsonStatus, 0);
    EXPECT_EQ(json,
              "{\"fields\":[{\"name\":\"TOP_ITEMID\",\"type\":\"text\",\"size\":10},"
              "{\"name\":\"TOP_ITEMNAME\",\"type\":\"text\",\"size\":6},"
              "{\"name\":\"SAL_AMT\",\"type\":\"float\",\"size\":0},"
              "{\"name\":\"CNT\",\"type\":\"integer\",\"size\":0},"
              "{\"name\":\"SAL_DATE\",\"type\":\"date\",\"size\":0},"
              "{\"name\":\"STAMP\",\"type\":\"timestamp\",\"size\":0},"
              "{\"name\":\"OK\",\"type\":\"boolean\",\"size\":0}],"
              "\"rows\":[[\"01\",\"生鮮食\",1234.5,-7,\"2020/10/05\",\"2020/10/05 13:04:05\",true],"
              "[null,null,null,null,null,null,null],"
              "[\"a\\\"b\\\\c\\nd\",null,0.30000000000000004,42,null,null,false]]}\n");

    const auto [csvStatus, csv] = run(tool + " --csv '" + f + "'");
    EXPECT_EQ(csvStatus, 0);
    // Nulls become empty cells, so the all-null row of seven fields is six commas. The text with a
    // quote and a line break is quoted, its quote doubled and its backslash left alone. Booleans
    // read True and False here, but true and false in JSON.
    EXPECT_EQ(csv,
              "TOP_ITEMID,TOP_ITEMNAME,SAL_AMT,CNT,SAL_DATE,STAMP,OK\n"
              "01,生鮮食,1234.5,-7,2020/10/05,2020/10/05 13:04:05,True\n"
              ",,,,,,\n"
              "\"a\"\"b\\c\nd\",,0.30000000000000004,42,,,False\n");

    const auto [tableStatus, table] = run(tool + " '" + f + "'");
    EXPECT_EQ(tableStatus, 0);
    EXPECT_NE(table.find("生鮮食"), std::string::npos);
    EXPECT_NE(table.find("(3 rows)"), std::string::npos);

    // Exit status 2 stands for a wrong command line, here no file and then an unknown option; a
    // file that cannot be loaded gives 1.
    EXPECT_EQ(run(tool + " 2>/dev/null").first, 2);
    EXPECT_EQ(run(tool + " --xml '" + f + "' 2>/dev/null").first, 2);
    // The error stream is merged into the output so that the message can be searched for the file
    // name.
    const auto [missingStatus, missingMsg] = run(tool + " --json '" + dir.path() + "nope.cds' 2>&1");
    EXPECT_EQ(missingStatus, 1);
    EXPECT_NE(missingMsg.find("nope.cds"), std::string::npos);
}

// JSON and CSV print each double in its shortest form that reads back to the same double.
TEST(DataSetTool, NumbersReadBackToTheSameDouble) {
    const std::pair<double, const char*> cases[] = {
        {359448.99, "359448.99"},
        {0.1 + 0.2, "0.30000000000000004"},
        {115207 - 77958.65, "37248.350000000006"},  // a difference the database computed in doubles
        {1.0 / 3, "0.3333333333333333"},
        {2865407, "2865407"},
        {-0.5, "-0.5"},
        {1e21, "1e+21"},
        {5e-324, "5e-324"},
    };
    TempDir dir;
    DataSet ds;
    ds.addField("V", FieldType::Float);
    for (const auto& c : cases) ds.set(ds.appendRow(), 0, c.first);
    const std::string f = dir.path() + "n.cds";
    ds.save(f);
    const std::string tool = std::string(VURIDO_BIN_DIR) + "/vurido-cds";
    std::string expectedCsv = "V\n", expectedJson;
    for (const auto& c : cases) {
        // Checks the table of cases itself: each expected text must parse to exactly the double
        // that was stored.
        EXPECT_EQ(std::strtod(c.second, nullptr), c.first) << c.second;
        expectedCsv += std::string(c.second) + "\n";
        // Builds one single-value row per case, with a comma before all but the first:
        // "[359448.99],[0.30000000000000004]" and so on.
        expectedJson += std::string(expectedJson.empty() ? "[" : ",[") + c.second + "]";
    }
    EXPECT_EQ(run(tool + " --csv '" + f + "'").second, expectedCsv);
    EXPECT_EQ(run(tool + " --json '" + f + "'").second,
              "{\"fields\":[{\"name\":\"V\",\"type\":\"float\",\"size\":0}],\"rows\":[" + expectedJson + "]}\n");
}

// Gives each test its own database object with a three-row table that mixes column types and
// nulls.
class ResultDataSet : public ::testing::Test {
protected:
    void SetUp() override {
        db.exec("CREATE TABLE TMP_T (TOP_ITEMID VARCHAR(10), TOP_ITEMNAME VARCHAR(10), "
                "SAL_AMT DOUBLE PRECISION, COST NUMERIC(12,2), SAL_DATE DATE, T_PERS DOUBLE PRECISION)");
        db.exec("INSERT INTO TMP_T VALUES ('01', '生鮮食品部門', 500, 12.34, '2020/10/01', NULL)");
        db.exec("INSERT INTO TMP_T VALUES ('02', NULL, 250.5, NULL, NULL, NULL)");
        db.exec("INSERT INTO TMP_T VALUES ('03', 'Dry', -0.5, 0.10, '2020/10/31', 7)");
    }
    // The query ends with this method while the caller goes on reading ds, so the set must not
    // depend on an open query. The ORDER BY fixes the row numbers that the tests use.
    void read(DataSet& ds) {
        sql::Query q(db.conn());
        q.setText("SELECT * FROM TMP_T ORDER BY TOP_ITEMID");
        q.open();
        ds = connection::fromQuery(q);
    }
    testsupport::TestDb db{false};
};

TEST_F(ResultDataSet, FieldsFromTheQuery) {
    DataSet ds;
    read(ds);
    ASSERT_EQ(ds.fields().size(), 6u);
    EXPECT_EQ(ds.fields()[0].type, FieldType::Text);
    EXPECT_EQ(ds.fields()[0].size, 20);  // ten characters of a UTF8 column, two CP950 bytes each
    EXPECT_EQ(ds.fields()[2].type, FieldType::Float);
    // COST is NUMERIC(12,2) in the table, yet arrives as a Float field.
    EXPECT_EQ(ds.fields()[3].type, FieldType::Float);
    EXPECT_EQ(ds.fields()[4].type, FieldType::Date);
    EXPECT_EQ(ds.rowCount(), 3u);
    // Six characters take 12 bytes, within the size of 20. A size of 10, counted in characters,
    // would have cut the name to five.
    EXPECT_EQ(ds.get(0, "TOP_ITEMNAME"), FieldValue(std::string("生鮮食品部門")));  // whole: it fits its column
    EXPECT_EQ(ds.get(0, "SAL_DATE"), FieldValue(std::string("2020/10/01")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ds.get(1, "TOP_ITEMNAME")));
}

// A text field holds what its column holds, counted in CP950 bytes: two a character of a set
// whose characters may take several bytes, one a byte of a NONE column (which counts bytes).
TEST_F(ResultDataSet, TextFieldsHoldTheirColumnsWhole) {
    sql::Query q(db.conn());
    // RDB$DATABASE is Firebird's one-row system table, so the casts can be selected without
    // creating a table for each character set.
    q.setText("SELECT CAST('' AS VARCHAR(50) CHARACTER SET UTF8) AS U, CAST('' AS CHAR(50) CHARACTER SET BIG_5) AS B, "
              "CAST('' AS VARCHAR(50) CHARACTER SET NONE) AS N FROM RDB$DATABASE");
    q.open();
    const DataSet ds = connection::fromQuery(q);
    ASSERT_EQ(ds.fields().size(), 3u);
    // 50 characters at two bytes each give 100, for VARCHAR and CHAR alike; the NONE column below
    // stays at 50.
    EXPECT_EQ(ds.fields()[0].size, 100);
    EXPECT_EQ(ds.fields()[1].size, 100);
    EXPECT_EQ(ds.fields()[2].size, 50);
}

}  // namespace
