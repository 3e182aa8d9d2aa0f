// The same rows in host databases of other character sets, read through other connection sets,
// give the same report: the same data-set files byte for byte (values, field sizes, code-page
// cuts) and the same text in the PDF. A text field of the detail set holds what its column of the
// summary table holds: in a NONE database, whose columns count bytes, half the CP950 bytes of a
// UTF8 or BIG_5 database's column of the same length, and nothing else differs.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/dataset/DataSet.h"
#include "support/ReportHost.h"

namespace {

using testsupport::ReportHost;
using testsupport::SampleSeed;

struct Variant {
    const char* name;
    const char* databaseSet;  // the database's default set
    const char* clientSet;    // the set its rows were written in
    const char* serverCharSet;  // the connection entry's key
};

const Variant kVariants[] = {
    {"Utf8EntryEmpty", "UTF8", "UTF8", ""},
    {"Big5EntryEmpty", "BIG_5", "UTF8", ""},
    {"Big5EntryUtf8", "BIG_5", "UTF8", "UTF8"},
    {"NoneOfUtf8BytesEntryEmpty", "NONE", "UTF8", ""},
    {"NoneOfUtf8BytesEntryUtf8", "NONE", "UTF8", "UTF8"},
    {"NoneOfBig5BytesEntryBig5", "NONE", "BIG_5", "BIG_5"},
    {"Big5EntryBig5", "BIG_5", "UTF8", "BIG_5"},
    {"Utf8EntryBig5", "UTF8", "UTF8", "BIG_5"},
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

// What a run leaves that the report is made of.
struct Outcome {
    std::string detail, summary, pdf;
};

// The detail set of a NONE database as the same set of a multi-byte database would be: its text
// fields twice the size, its values the same.
std::string asMultiByteDatabase(const std::string& file) {
    const dataset::DataSet none = dataset::DataSet::load(file);
    dataset::DataSet wide;
    for (const auto& f : none.fields()) wide.addField(f.name, f.type, f.size * 2);
    for (size_t r = 0; r < none.rowCount(); ++r) {
        wide.appendRow();
        for (size_t f = 0; f < none.fields().size(); ++f) wide.set(r, static_cast<int>(f), none.get(r, static_cast<int>(f)));
    }
    const std::string widened = file + ".wide";
    wide.save(widened);
    return testsupport::readFile(widened);
}

// The page header prints the time of printing to the minute; two runs a minute apart differ
// there and nowhere else.
std::string withoutPrintTime(const std::string& text) {
    static const std::regex printTime(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2})");
    return std::regex_replace(text, printTime, "<printed>");
}

// Two runs: the supermarket line by minor category with the cost reset (which writes costs back
// through bound texts and reads the Chinese tax kinds), and the materials line by middle category.
std::vector<Outcome> runBoth(ReportHost& host) {
    std::vector<Outcome> out;
    for (const char* args : {"--from 2020/10/01 --to 2020/10/31 --level minor",
                             "--from 2020/10/01 --to 2020/10/31 --level middle --line materials --no-cost-reset "
                             "--from-stock 01 --to-stock 02"}) {
        const std::string pdf = host.file("report.pdf");
        const auto run = host.runReport(std::string(args) + " --pdf " + pdf);
        EXPECT_EQ(run.status, 0) << args << "\n" << run.output;
        const bool bytesColumns = host.scalar("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE") == "NONE";
        const std::string detail = host.file("temp.cds");
        out.push_back({bytesColumns ? asMultiByteDatabase(detail) : testsupport::readFile(detail),
                       testsupport::readFile(host.file("temp2.cds")), withoutPrintTime(testsupport::pdfText(pdf))});
    }
    return out;
}

const std::vector<Outcome>& utf8Baseline() {
    static const std::vector<Outcome> baseline = [] {
        ReportHost host(SampleSeed{1});
        return runBoth(host);
    }();
    return baseline;
}

class SameReport : public ::testing::TestWithParam<Variant> {};

TEST_P(SameReport, AsTheUtf8Database) {
    const Variant& v = GetParam();
    ReportHost host(SampleSeed{1, v.databaseSet, v.clientSet});
    EXPECT_EQ(host.scalar("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), v.databaseSet);
    host.setServerCharSet(v.serverCharSet);
    const auto outcome = runBoth(host);
    const auto& baseline = utf8Baseline();
    ASSERT_EQ(outcome.size(), baseline.size());
    for (size_t i = 0; i < outcome.size(); ++i) {
        ASSERT_FALSE(baseline[i].pdf.empty());
        EXPECT_TRUE(outcome[i].detail == baseline[i].detail) << "temp.cds of run " << i << " differs";
        EXPECT_TRUE(outcome[i].summary == baseline[i].summary) << "temp2.cds of run " << i << " differs";
        EXPECT_EQ(outcome[i].pdf, baseline[i].pdf) << "run " << i;
    }
}

// The NONE database of the Big5 variant really holds Big5 bytes, and a UTF-8 connection reading
// them says so instead of passing them on as text.
TEST(Big5Bytes, NoneDatabaseHoldsThemAndAUtf8ReadRefusesThem) {
    testsupport::TestDb db(SampleSeed{1, "NONE", "BIG_5"});
    EXPECT_EQ(db.scalar("SELECT CAST(TOP_ITEMNAME AS VARCHAR(50) CHARACTER SET OCTETS) FROM PROD_TOPITEM "
                        "WHERE TOP_ITEMID = '01'"),
              "\xAD\xB9\xAB\x7E");  // 食品 in Big5
    try {
        db.scalar("SELECT TOP_ITEMNAME FROM PROD_TOPITEM WHERE TOP_ITEMID = '01'");
        FAIL() << "Big5 bytes were read as UTF-8";
    } catch (const sql::Error& e) {
        EXPECT_NE(std::string(e.what()).find("ServerCharSet"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, SameReport, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace
