// Golden runs: whole reports of the batch command on the sample database, compared byte for
// byte with the files kept beside this test, so that a change of the code that changes what
// a run produces shows up here, also where no other test looks.
//
// Each fixture makes a fresh sample database (vurido-sampledb, seed 1: the same data every
// time), runs vurido-report on it as a process and keeps, as NAME.SUFFIX in tests/golden/:
//   temp.csv, temp2.csv  the two data-set files, printed by vurido-cds --csv
//   rpttemp.ini          the [rpttemp] keys of the hand-off file, the host folder as ${HOST}/
//   journal.csv          the cost-reset journal X_DAYPOS_TEMP, today's date as ${TODAY}
//   costs.csv            the cost columns of every sales line after the run (reset fixtures)
// The programs run with LC_ALL and LANG pinned, whatever the caller's locale.
//
// After an intended change of the output, regenerate the files and explain the change in the
// commit that carries them:
//   VURIDO_UPDATE_GOLDEN=1 ctest --test-dir build -R Golden
// On a mismatch the test prints the differing lines and leaves the run's file in
// build/golden-actual/ for a diff by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ReportHost.h"

namespace fs = std::filesystem;
using testsupport::ReportHost;

namespace {

struct GoldenRun {
    const char* name;  // the files' stem, and the test's name
    const char* args;  // the batch command's options
    bool keepsCosts;   // the run resets costs: keep the sales lines' cost columns too
};

// Together: both business lines, all three category levels, the cost reset on (over closed,
// journaled and open days) and off, a warehouse filter, a sort by share, categories without
// figures listed, and the estimated cost of a range without a closed day.
const GoldenRun kRuns[] = {
    {"market_minor_reset", "--line supermarket --level minor --from 2020/10/01 --to 2020/10/31 --show-zero", true},
    {"market_top_stock_share",
     "--line supermarket --level top --from 2020/10/13 --to 2020/10/24 --from-stock 01 --to-stock 02 --sort share "
     "--no-cost-reset",
     false},
    {"materials_middle",
     "--line materials --level middle --from 2020/10/01 --to 2020/10/31 --from-stock 02 --to-stock 03 --sort amount "
     "--no-cost-reset",
     false},
};

// The fixture's name where GoogleTest prints the parameter.
void PrintTo(const GoldenRun& run, std::ostream* out) { *out << run.name; }

const std::string kGoldenDir = std::string(VURIDO_SOURCE_DIR) + "/tests/golden/";

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y/%m/%d", &local);
    return text;
}

std::string csvCell(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Rows of a query as CSV lines. The queries cast every value to text in the database, so the
// file does not depend on how the SQL layer formats numbers or dates.
std::string csvRows(ReportHost& host, const std::string& select) {
    std::string out;
    for (const auto& row : host.rows(select)) {
        for (size_t c = 0; c < row.size(); ++c) out += (c ? "," : "") + csvCell(row[c]);
        out += "\n";
    }
    return out;
}

std::string handOffKeys(const ReportHost& host) {
    std::string out;
    for (const auto& line : host.handOffSection("rpttemp")) out += line + "\n";
    replaceAll(out, host.dir(), "${HOST}/");
    return out;
}

std::string journal(ReportHost& host, const std::vector<std::string>& runDays) {
    std::string out = "SAL_DATE,CHG_DATE\n" + csvRows(host, "SELECT CAST(SAL_DATE AS VARCHAR(10)), "
                                                           "COALESCE(CHG_DATE, 'null') FROM X_DAYPOS_TEMP ORDER BY 1, 2");
    for (const auto& day : runDays) replaceAll(out, day, "${TODAY}");
    return out;
}

// Every column of the sales lines that the cost reset may write or must leave alone.
std::string costs(ReportHost& host) {
    auto cost = [](const char* column) {
        return std::string("COALESCE(CAST(") + column + " AS VARCHAR(20)), 'null')";
    };
    std::string out = "TABLE,DATE,DOCUMENT,PROD_ID,STD_COST,AVG_COST\n";
    out += csvRows(host, "SELECT 'POS_SUB', CAST(SAL_DATE AS VARCHAR(10)), SAL_NO, PROD_ID, " + cost("STD_COST") + ", " +
                             cost("AVG_COST") + " FROM POS_SUB ORDER BY 2, 3, 4, 5, 6");
    for (const char* table : {"SAL_SUB", "SALBK_SUB"})
        out += csvRows(host, std::string("SELECT '") + table + "', CAST(BILL_DATE AS VARCHAR(10)), MASTERBILLID, PROD_ID, " +
                                 cost("STD_COST") + ", " + cost("AVG_COST") + " FROM " + table +
                                 " ORDER BY 2, 3, 4, 5, 6");
    return out;
}

// The lines that differ, after the lines both have in common at the start and at the end:
// "-" kept, "+" this run's, a few of each.
std::string difference(const std::string& kept, const std::string& produced) {
    const auto a = testsupport::linesOf(kept), b = testsupport::linesOf(produced);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    constexpr size_t kShown = 8;
    std::ostringstream out;
    out << "kept " << a.size() << " lines, this run " << b.size() << "; from line " << head + 1 << ":\n";
    auto show = [&](const std::vector<std::string>& side, char mark) {
        const size_t end = side.size() - tail;
        for (size_t i = head; i < end && i < head + kShown; ++i) out << mark << " " << side[i] << "\n";
        if (end > head + kShown) out << mark << " ... " << end - head - kShown << " more\n";
    };
    show(a, '-');
    show(b, '+');
    if (a.size() == b.size() && head == a.size()) out << "(the same lines; the line ends differ)\n";
    return out.str();
}

bool updating() {
    const char* flag = std::getenv("VURIDO_UPDATE_GOLDEN");
    return flag && *flag && std::string(flag) != "0";
}

void expectKept(const std::string& file, const std::string& produced) {
    const std::string kept = kGoldenDir + file;
    if (updating()) {
        testsupport::writeFile(kept, produced);
        std::cout << "[ golden   ] wrote tests/golden/" << file << "\n";
        return;
    }
    if (!fs::exists(kept)) {
        ADD_FAILURE() << "tests/golden/" << file << " is missing; make it with VURIDO_UPDATE_GOLDEN=1 ctest -R Golden";
        return;
    }
    const std::string expected = testsupport::readFile(kept);
    if (expected == produced) return;
    fs::create_directories(VURIDO_GOLDEN_ACTUAL_DIR);
    const std::string actual = std::string(VURIDO_GOLDEN_ACTUAL_DIR) + "/" + file;
    testsupport::writeFile(actual, produced);
    ADD_FAILURE() << "tests/golden/" << file << " differs from this run: " << difference(expected, produced)
                  << "This run's file: " << actual << "\n"
                  << "If the change is intended: VURIDO_UPDATE_GOLDEN=1 ctest --test-dir build -R Golden, "
                     "and say why in the commit.";
}

class Golden : public ::testing::TestWithParam<GoldenRun> {};

TEST_P(Golden, RunGivesTheKeptFiles) {
    const GoldenRun& run = GetParam();
    ReportHost host(testsupport::SampleSeed{1});
    host.writeLogin("製表人: 王小明", "主管: 李大同", "經理: 陳美麗");
    const std::string dayBefore = today();
    const auto result = host.runReport(run.args);
    ASSERT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> days{dayBefore, today()};  // a run across midnight writes either

    const std::string stem = std::string(run.name) + ".";
    expectKept(stem + "temp.csv", host.dataSetCsv("temp.cds"));
    expectKept(stem + "temp2.csv", host.dataSetCsv("temp2.cds"));
    expectKept(stem + "rpttemp.ini", handOffKeys(host));
    expectKept(stem + "journal.csv", journal(host, days));
    if (run.keepsCosts) expectKept(stem + "costs.csv", costs(host));
    host.closeConn();
}

INSTANTIATE_TEST_SUITE_P(Sample, Golden, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<GoldenRun>& info) { return std::string(info.param.name); });

}  // namespace
