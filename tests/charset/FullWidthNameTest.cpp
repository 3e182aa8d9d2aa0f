// A name that fills its column reaches the data sets, the page and the CSV whole, in a UTF8, a
// BIG_5 and a NONE database alike: a category name of 50 characters (25 in a NONE database,
// whose VARCHAR(50) holds 50 bytes of Big5) at each level, and warehouse names as long, among
// them Big5 characters whose second byte is 0x5C (a backslash in ASCII).
#include <gtest/gtest.h>

#include <string>

#include "platform/dataset/DataSet.h"
#include "support/ReportHost.h"

namespace {

using testsupport::ReportHost;
using testsupport::SampleSeed;

struct Database {
    const char* name;
    const char* set;            // the database's default set
    const char* clientSet;      // the set its rows were written in
    const char* serverCharSet;  // the connection entry's key
    int nameChars;              // what a VARCHAR(50) holds of Big5 characters
};

void PrintTo(const Database& d, std::ostream* os) { *os << d.name; }

const Database kDatabases[] = {
    {"Utf8", "UTF8", "UTF8", "UTF8", 50},
    {"Big5", "BIG_5", "UTF8", "BIG_5", 50},
    {"NoneOfBig5Bytes", "NONE", "BIG_5", "BIG_5", 25},
};

// 功 蓋 枯 淚 擺 are A5 5C, BB 5C, AC 5C, B2 5C, C2 5C in Big5.
std::string fullName(const std::string& first, int chars) {
    static const char* const kPattern[] = {"功", "夫", "蓋", "飯", "枯", "茶", "淚", "水", "擺", "設"};
    std::string name = first;
    for (int i = 1; i < chars; ++i) name += kPattern[i % 10];
    return name;
}

std::string withoutBlanks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\f') out += c;
    return out;
}

class FullWidthNames : public ::testing::TestWithParam<Database> {};

TEST_P(FullWidthNames, ArriveWhole) {
    const Database& d = GetParam();
    ReportHost host(SampleSeed{1, d.set, d.clientSet});
    host.setServerCharSet(d.serverCharSet);
    const std::string top = fullName("頂", d.nameChars), middle = fullName("中", d.nameChars),
                      minor = fullName("小", d.nameChars), store1 = fullName("一", d.nameChars),
                      store2 = fullName("二", d.nameChars);
    // The names are written in the set the database's texts are in, as the host's programs write them.
    sql::ConnectParams asHost = host.params();
    asHost.charset = d.serverCharSet;
    sql::Connection writer(asHost);
    const auto write = [&](const std::string& statement) { writer.execute(statement); };
    const std::string minorId = host.scalar("SELECT MIN(PD_ITEMID) FROM POS_SUB");
    const std::string middleId = host.scalar("SELECT PD_GRPID FROM PROD_ITEM WHERE PD_ITEMID = '" + minorId + "'");
    const std::string topId = host.scalar("SELECT TOP_ITEMID FROM PROD_HIITEM WHERE PD_GRPID = '" + middleId + "'");
    write("UPDATE PROD_ITEM SET PD_ITEMNAME = '" + minor + "' WHERE PD_ITEMID = '" + minorId + "'");
    write("UPDATE PROD_HIITEM SET PD_GRPNAME = '" + middle + "' WHERE PD_GRPID = '" + middleId + "'");
    write("UPDATE PROD_TOPITEM SET TOP_ITEMNAME = '" + top + "' WHERE TOP_ITEMID = '" + topId + "'");
    write("UPDATE STOCK_ITEM SET STOCK_NAME = '" + store1 + "' WHERE STOCK_ID = '01'");
    write("UPDATE STOCK_ITEM SET STOCK_NAME = '" + store2 + "' WHERE STOCK_ID = '02'");
    writer.close();

    for (const char* level : {"minor", "middle"}) {
        const std::string pdf = host.file("report.pdf"), csv = host.file("report.csv");
        const auto run = host.runReport(std::string("--from 2020/10/01 --to 2020/10/31 --no-cost-reset --level ") +
                                        level + " --from-stock 01 --to-stock 02 --pdf " + pdf + " --csv " + csv);
        ASSERT_EQ(run.status, 0) << run.output;

        const dataset::DataSet detail = host.dataSet("temp.cds");
        bool found = false;
        for (size_t r = 0; r < detail.rowCount(); ++r) {
            if (dataset::toText(detail.get(r, "MID_ITEMID")) != middleId) continue;
            found = true;
            EXPECT_EQ(dataset::toText(detail.get(r, "TOP_ITEMNAME")), top);
            EXPECT_EQ(dataset::toText(detail.get(r, "MID_ITEMNAME")), middle);
            if (std::string(level) == "minor" && dataset::toText(detail.get(r, "PD_ITEMID")) == minorId) {
                EXPECT_EQ(dataset::toText(detail.get(r, "PD_ITEMNAME")), minor);
            }
        }
        EXPECT_TRUE(found) << level;
        const std::string warehouses = dataset::toText(host.dataSet("temp2.cds").get(0, "Field9"));
        EXPECT_EQ(warehouses, "分倉區間: 01," + store1 + " ~ 02," + store2);

        const std::string printed = withoutBlanks(testsupport::pdfText(pdf));
        const std::string own = std::string(level) == "minor" ? minor : middle;
        for (const std::string& name : {own, top, withoutBlanks(warehouses)})
            EXPECT_NE(printed.find(name), std::string::npos) << level << ": not whole on the page: " << name;
        EXPECT_NE(testsupport::readFile(csv).find(own), std::string::npos) << level;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, FullWidthNames, ::testing::ValuesIn(kDatabases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
