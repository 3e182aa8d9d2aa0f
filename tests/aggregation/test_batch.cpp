// The batch command vurido-report: its options, exit statuses, the preview request, and what
// it shows while it works (on a terminal, off a terminal, quiet, verbose) and at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "platform/host/FolderLock.h"
#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"
#include "support/FileRules.h"
#include "support/Process.h"
#include "support/ReportHost.h"
#include "support/TestDb.h"

namespace {

struct Result {
    int status;
    std::string err, out;
};

// The program with its standard error and standard output apart; XDG_RUNTIME_DIR unset, as
// under cron or on a build machine, where Qt would warn when nothing names a runtime folder.
// prefix goes before the program (a command that runs it).
Result runReport(const std::string& args, const std::string& prefix = "") {
    const std::string errFile = testing::TempDir() + "vurido-report-" + std::to_string(::getpid()) + ".err";
    auto r = testsupport::runCommand("env -u XDG_RUNTIME_DIR " + prefix + std::string(VURIDO_BIN_DIR) + "/vurido-report " +
                                     args + " 2>'" + errFile + "'");
    return {r.status, testsupport::readFile(errFile), r.output};
}

class BatchCommand : public ::testing::Test {
protected:
    testsupport::ReportHost db;  // with rtm/ and the preview module, for runs that write files
    std::string host() { return "--host-dir " + db.dir() + " "; }
    void SetUp() override {
        db.script(R"(
INSERT INTO PUB_PARAM VALUES ('0.05','Title','N','0','0');
INSERT INTO STOCK_ITEM VALUES ('S1','Main');
INSERT INTO STOCK_ITEM VALUES ('S2','Second');
INSERT INTO PROD_TOPITEM VALUES ('T1','Top1');
INSERT INTO PROD_HIITEM VALUES ('T1','M1','Mid1');
INSERT INTO PROD_ITEM VALUES ('M1','P1','Item1',NULL);
INSERT INTO POS_SUB VALUES ('2020-10-05','R1','A','P1','S1','應稅',2,100,0,0,0,30,30);
INSERT INTO POS_SUB VALUES ('2020-10-06','R2','A','P1','S2','應稅',1,50,0,0,0,30,30))");
        db.closeConn();  // the program attaches on its own
    }
    // Reads and lets go of the database again, so that the program can attach.
    std::string scalar(const std::string& select) {
        std::string v = db.scalar(select);
        db.closeConn();
        return v;
    }
    std::string scratchRelations() {
        return scalar("SELECT LIST(TRIM(RDB$RELATION_NAME)) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'TMP_'"
                         " OR RDB$RELATION_NAME STARTING 'VIEW_'");
    }
};

}  // namespace

TEST_F(BatchCommand, UsageErrorsExitTwoBeforeAnythingIsTouched) {
    for (const std::string& args : {host() + "--from 2020/02/30", host() + "--to 2020/13/01", host() + "--from yesterday",
                                   host() + "--level huge", host() + "--line bakery", host() + "--sort name",
                                   host() + "--bogus", std::string("--from 2020/10/01"), host() + "--pdf",
                                   host() + "--keep-scratch --pdf x.pdf",
                                   // options that no run could serve
                                   host() + "--from 2020/10/31 --to 2020/10/01",
                                   host() + "--from 2019/10/01 --to 2020/10/01",  // 367 days
                                   host() + "--from-stock 0,1 --to-stock S2",
                                   host() + "--from-stock S1 --to-stock S1234567890"}) {
        auto r = runReport(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("vurido-report: "), std::string::npos) << args;
    }
    EXPECT_FALSE(hostdir::fileExists(db.dir() + "rpttemp.ini"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SYS_RPTDATA"), "0");
    EXPECT_EQ(runReport("--help").status, 0);
}

// The messages of the options that no run could serve name what is wrong; a long range runs
// when asked for, or without its cost reset.
TEST_F(BatchCommand, RefusedOptionsSayWhyAndALongRangeRunsWhenAskedFor) {
    struct Case { const char* args; const char* said; };
    const Case refused[] = {
        {"--from 2020/10/31 --to 2020/10/01", "the start date 2020/10/31 is after the end date 2020/10/01"},
        {"--from 2019/10/01 --to 2020/10/01", "the range holds 367 days"},
        {"--from-stock 0,1 --to-stock S2", "a warehouse id holds no \",\"): '0,1'"},
        {"--from-stock S1 --to-stock S1234567890", "at most 10 characters): 'S1234567890'"},
        {"--from 2020/02/30", "--from: 「2020/02/30」不是日期：2020 年 2 月只有 29 天 ('2020/02/30' is not a date: "
                              "2020/02 has 29 days); the forms taken: yyyy/mm/dd, yyyy-mm-dd, yyyymmdd, yyyy.mm.dd"},
        {"--to 2020-1031", "--to: 「2020-1031」不是日期，可用的寫法：yyyy/mm/dd、yyyy-mm-dd、yyyymmdd、yyyy.mm.dd "
                           "('2020-1031' is not a date; the forms taken: yyyy/mm/dd, yyyy-mm-dd, yyyymmdd, yyyy.mm.dd)"},
    };
    for (const Case& c : refused) {
        const auto r = runReport(host() + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    for (const char* allowed : {"--from 2019/10/01 --to 2020/10/31 --long-range --quiet",
                                "--from 2019/10/01 --to 2020/10/31 --no-cost-reset --quiet"})
        EXPECT_EQ(runReport(host() + allowed).status, 0) << allowed;
}

// The dates take the forms the dialog's edits take, which scripts and schedulers write.
TEST_F(BatchCommand, DatesTakeTheFormsOfTheDialog) {
    for (const char* range : {"--from 2020-10-01 --to 20201031", "--from 2020.10.1 --to 2020/10/31"}) {
        const auto r = runReport(host() + range + " --no-cost-reset");
        EXPECT_EQ(r.status, 0) << range << "\n" << r.err;
        EXPECT_NE(r.out.find("銷售金額合計 150,"), std::string::npos) << range << "\n" << r.out;
    }
}

TEST_F(BatchCommand, NoDataExitsThreeWithTheMessageAndLeavesNothing) {
    const std::string handOff = "; kept as it stands\r\n[rpttemp]\r\nrpt_name=FormRaduvo02\r\npath=x\r\n";
    testsupport::writeFile(db.dir() + "rpttemp.ini", handOff);
    auto r = runReport(host() + "--from 2021/01/01 --to 2021/01/31 --level minor --quiet");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "查無資料.....\n") << "the reason of the exit status, even when quiet";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(scratchRelations(), "");
    EXPECT_EQ(testsupport::readFile(db.dir() + "rpttemp.ini"), handOff);  // byte for byte
    // A warehouse id that STOCK_ITEM does not know still filters: no line lies in it.
    r = runReport(host() + "--from 2020/10/01 --to 2020/10/31 --from-stock S9 --to-stock S9");
    EXPECT_EQ(r.status, 3) << r.err;
}

TEST_F(BatchCommand, KeepScratchStopsAfterTheSummary) {
    auto r = runReport(host() + "--from 2020/10/01 --to 2020/10/31 --line materials --level middle "
                                          "--from-stock S2 --to-stock S2 --keep-scratch");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string relations = scratchRelations();
    EXPECT_NE(relations.find("VIEW_"), std::string::npos);
    const std::regex kept("\nscratch tables kept: (TMP_\\d{14}_\\d+) (TMP_\\d{14}2_\\d+) (VIEW_\\d{14}_\\d+)\n");
    std::smatch names;
    ASSERT_TRUE(std::regex_search(r.err, names, kept)) << r.err;
    EXPECT_EQ(scalar("SELECT SAL_AMT FROM " + names[2].str()), "50");
    // Kept on purpose: marked, and the next run's sweep leaves them.
    const std::string markedKept = "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$DESCRIPTION IS NOT NULL AND "
                                   "RDB$RELATION_NAME IN ('" + names[1].str() + "','" + names[2].str() + "','" +
                                   names[3].str() + "')";
    EXPECT_EQ(scalar(markedKept), "3");
    ASSERT_EQ(runReport(host() + "--from 2020/10/01 --to 2020/10/31 --no-cost-reset").status, 0);
    EXPECT_EQ(scalar(markedKept), "3");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SYS_RPTDATA"), "1");  // started like the dialog
}

TEST_F(BatchCommand, OtherErrorsExitOne) {
    testsupport::writeFile(db.dir() + "connections.ini", "[Orvane]\nDatabase=" + db.dir() + "missing.fdb\n");
    auto r = runReport(host() + "--from 2020/10/01 --to 2020/10/31");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vurido-report: "), std::string::npos);
}

// The request to the preview module lives in a file of the command's own under TMPDIR, gone
// after the run; the hand-off file gets the plug-in's keys alone. A request section that an
// older build left in the hand-off file is neither acted upon nor an obstacle.
TEST_F(BatchCommand, PreviewRequestStaysOutOfTheHostFolder) {
    const std::string ini = db.dir() + "rpttemp.ini";
    testsupport::writeFile(ini, "[ZivAzazadu]\npdf=" + db.dir() + "stale.pdf\nmode=\n");
    testsupport::TempDir tmp;
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    auto r = runReport(host() + "--from 2020/10/01 --to 2020/10/31 --no-cost-reset");
    if (before) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(hostdir::fileExists(db.dir() + "stale.pdf"));
    EXPECT_EQ(ini::readString(ini, "ZivAzazadu", "pdf"), db.dir() + "stale.pdf");  // left as it was
    EXPECT_EQ(ini::readString(ini, "ZivAzazadu", "result", "none"), "none");
    EXPECT_EQ(ini::readString(ini, "rpttemp", "rpt_name"), "FormRaduvo02");
    EXPECT_TRUE(hostdir::fileExists(db.dir() + "temp2.cds"));
    EXPECT_EQ(scratchRelations(), "");
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
        EXPECT_FALSE(e.is_directory()) << "the request's folder stayed: " << e.path();
}

// Off a terminal: one line per stage on standard error, nothing else (no memo line, no Qt
// warning); the summary on standard output; --csv beside --pdf.
TEST_F(BatchCommand, OffATerminalOneLinePerStageAndASummary) {
    const std::string pdf = db.dir() + "r.pdf", csv = db.dir() + "r.csv";
    auto r = runReport(host() + "--from 2020/10/01 --to 2020/10/31 --level middle --pdf " + pdf + " --csv " + csv);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto stages = testsupport::linesOf(r.err);
    ASSERT_GE(stages.size(), 5u) << r.err;
    const std::regex stageLine(R"(\[ *\d+%\] \S+)");
    for (const auto& l : stages) EXPECT_TRUE(std::regex_match(l, stageLine)) << l;
    EXPECT_EQ(stages.front(), "[  0%] 資料建置中");
    EXPECT_EQ(stages.back(), "[ 80%] 報表模組載入中");
    EXPECT_TRUE(std::regex_match(r.out, std::regex("報表完成: 1 頁, 1 列, 銷售金額合計 150, \\d+\\.\\d 秒\n"))) << r.out;
    EXPECT_EQ(testsupport::readFile(csv).substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(testsupport::readFile(csv).find("\r\n\"T1\",\"M1\",\"Mid1\",3.00,150,0,150,90,60,40.00,100.00\r\n"), std::string::npos) << testsupport::readFile(csv);
    EXPECT_TRUE(hostdir::fileExists(pdf));
}

TEST_F(BatchCommand, QuietShowsNothingAndVerboseEveryMemoLine) {
    const std::string range = "--from 2020/10/01 --to 2020/10/31 ";
    auto quiet = runReport(host() + range + "--quiet");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err + quiet.out, "");
    auto verbose = runReport(host() + range + "-v");
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_NE(verbose.err.find("資料建置中....\nReset....\n"), std::string::npos) << verbose.err;  // the memo as the dialog's
    EXPECT_EQ(verbose.err.find("[ "), std::string::npos) << "memo lines replace the stage lines";
    EXPECT_EQ(runReport(host() + range + "--quiet --verbose").status, 2);
    EXPECT_EQ(runReport(host() + range + "--csv").status, 2);
}

// A host folder that holds the preview module and rtm/ (as the host program's does) gives its
// own; one that holds only the shop's files takes those of the program's folder (the build's
// bin/, as an installed program takes the installed ones). --verbose says which.
TEST_F(BatchCommand, TheHostFoldersModuleAndTemplatesElseThoseBesideTheProgram) {
    const std::string bin = std::filesystem::canonical(VURIDO_BIN_DIR).string() + "/";
    for (const bool furnished : {true, false}) {
        SCOPED_TRACE(furnished ? "furnished" : "the shop's files alone");
        if (!furnished)
            for (const char* link : {"rtm", "libZivAzazadu.so"}) std::filesystem::remove(db.file(link));
        const std::string from = furnished ? db.dir() : bin;
        const std::string pdf = db.file(furnished ? "own.pdf" : "bin.pdf");
        auto r = runReport(host() + "--from 2020/10/01 --to 2020/10/31 --verbose --pdf " + pdf);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("preview module: " + from + "libZivAzazadu.so\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("report templates: " + from + "rtm/\n"), std::string::npos) << r.err;
        EXPECT_EQ(ini::readString(db.file("rpttemp.ini"), "rpttemp", "path"), from + "rtm\\Raduvo_03.rtm");
        EXPECT_GT(testsupport::pdfPages(pdf), 0);
    }
}

// On a terminal (a pseudo-terminal of script(1)): one line redrawn in place, the days of the
// cost reset counted on it, no memo line; only the summary ends with a new line.
TEST(BatchTerminal, OneProgressLineRedrawnInPlaceThenTheSummary) {
    testsupport::ReportHost host(testsupport::SampleSeed{1});
    host.closeConn();
    const std::string command = testsupport::pinnedProgram("vurido-report") + " --host-dir " +
                                testsupport::shellQuoted(host.dir()) +
                                " --from 2020/10/01 --to 2020/10/31 --level minor --pdf " +
                                testsupport::shellQuoted(host.file("r.pdf"));
    const auto r = testsupport::runCommand("env -u XDG_RUNTIME_DIR COLUMNS=100 script -qec " +
                                           testsupport::shellQuoted(command) + " /dev/null");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string& tty = r.output;
    const size_t summary = tty.rfind("報表完成: ");
    ASSERT_NE(summary, std::string::npos) << tty;
    EXPECT_EQ(tty.find('\n'), tty.size() - 1) << "nothing but the summary ends a line:\n" << tty;
    EXPECT_GT(std::count(tty.begin(), tty.end(), '\r'), 5) << tty;
    EXPECT_TRUE(std::regex_search(tty, std::regex("\r\\[ *\\d+%\\] 成本重置中  第 \\d+/31 天 2020/10/\\d\\d  "))) << tty;
    // The stage after the reset stands past the gauge's first fifth: the reset's days take most
    // of this run.
    std::smatch afterReset;
    ASSERT_TRUE(std::regex_search(tty, afterReset, std::regex("\r\\[ *(\\d+)%\\] Reset  "))) << tty;
    EXPECT_GT(std::stoi(afterReset[1].str()), 20) << tty;
    EXPECT_NE(tty.find("\x1b[K"), std::string::npos) << "each draw clears the rest of the line";
    EXPECT_EQ(tty.find("___"), std::string::npos) << "no memo line of a product";
    EXPECT_TRUE(std::regex_search(tty.substr(summary), std::regex("^報表完成: \\d+ 頁, \\d+ 列, 銷售金額合計 [0-9,]+, ")))
        << tty.substr(summary);
}

namespace {

bool isCharDevice(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The request folders of the runs (vurido-report-XXXXXX) in folder.
std::vector<std::string> requestFolders(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_directory() && e.path().filename().string().rfind("vurido-report-", 0) == 0)
            names.push_back(e.path().filename());
    return names;
}

// What makes a folder unwritable for the program also when the tests run as root: root
// writes into a folder of mode 0555 unless it runs without the right to override modes.
std::string withoutRootsOverride() {
    return ::geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search -- " : "";
}

}  // namespace

// An output is written by what it names: a device stays a device, a link's file is written and
// the link stays, /dev/stdout gets the rows before the summary line (also when the shell opened
// a file for it). A folder is refused before the run starts, naming it.
TEST_F(BatchCommand, OutputsAreWrittenAsWhatTheyNameAndAFolderIsRefusedBeforeTheRun) {
    const std::string range = "--from 2020/10/01 --to 2020/10/31 ";
    testsupport::TempDir out;
    const std::string folder = out.path() + "reports", link = out.path() + "r.pdf";
    std::filesystem::create_directory(folder);
    auto r = runReport(host() + range + "--pdf " + folder);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot write the PDF file \"" + folder + "\": it is a folder"), std::string::npos) << r.err;
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SYS_RPTDATA"), "0") << "refused before the start registers the report";
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    const std::string device = testsupport::nullDevice(out.path());
    r = runReport(host() + range + "--quiet --csv " + device);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(isCharDevice(device)) << device;

    std::filesystem::create_symlink("reports/report.pdf", link);
    r = runReport(host() + range + "--quiet --pdf " + link);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testsupport::readFile(folder + "/report.pdf").substr(0, 5), "%PDF-");

    const std::string rows = "\r\n\"T1\",\"Top1\",3.00,150,0,150,90,60,40.00,100.00\r\n";
    const std::regex csvThenSummary("\xEF\xBB\xBF[^\n]+" + rows + "報表完成: [^\n]+\n");
    r = runReport(host() + range + "--csv /dev/stdout");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, csvThenSummary)) << r.out;
    const std::string shellFile = out.path() + "stdout.txt";
    r = runReport(host() + range + "--csv /dev/stdout >" + shellFile);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(testsupport::readFile(shellFile), csvThenSummary)) << testsupport::readFile(shellFile);
}

// What a run would otherwise find only after the cost reset is found before the first write:
// set-up errors (exit 1) name the file, usage errors exit 2, and the journal, the costs and
// the catalog stay as they were. With the obstacle gone the same run journals its days.
TEST_F(BatchCommand, FilesAndIdsThatCannotServeTheRunLeaveTheJournalAndTheCostsAsTheyWere) {
    db.exec("UPDATE PUB_PARAM SET COST_YN = 'Y'");
    const auto state = [&] {
        return scalar("SELECT COUNT(*) FROM X_DAYPOS_TEMP") + "|" + scalar("SELECT LIST(STD_COST, ' ') FROM POS_SUB") +
               "|" + scalar("SELECT COUNT(*) FROM SYS_RPTDATA");
    };
    const std::string before = state();
    const std::string range = "--from 2020/10/01 --to 2020/10/31 --quiet ";
    const std::string ini = db.dir() + "rpttemp.ini";
    struct Case {
        std::string what, prefix, options, said;
        int status;
        std::function<void()> make, undo;
    };
    const auto remove = [](const std::string& p) { return [p] { std::filesystem::remove(p); }; };
    const Case cases[] = {
        {"a host folder that cannot be written", withoutRootsOverride(), "", "\"" + ini + "\": Permission denied", 1,
         [&] { std::filesystem::permissions(db.dir(), std::filesystem::perms::owner_write |
                                                          std::filesystem::perms::group_write |
                                                          std::filesystem::perms::others_write,
                                            std::filesystem::perm_options::remove); },
         [&] { std::filesystem::permissions(db.dir(), std::filesystem::perms::owner_write,
                                            std::filesystem::perm_options::add); }},
        {"rpttemp.ini a FIFO", "", "", "\"" + ini + "\": it is not a regular file", 1,
         [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, remove(ini)},
        {"rpttemp.ini a folder", "", "", "\"" + ini + "\"", 1, [&] { std::filesystem::create_directory(ini); }, remove(ini)},
        {"rpttemp.ini a link to /dev/zero", "", "", "\"" + ini + "\"", 1,
         [&] { std::filesystem::create_symlink("/dev/zero", ini); }, remove(ini)},
        {"temp.cds a folder", "", "", "\"" + db.dir() + "temp.cds\"", 1,
         [&] { std::filesystem::create_directory(db.dir() + "temp.cds"); }, remove(db.dir() + "temp.cds")},
        {"an id that is no UTF-8 text", "", "--from-stock '\xff\xfe' --to-stock S2", "not valid UTF-8 text): '\\xFF\\xFE'",
         2, [] {}, [] {}},
        {"an id that the connection's set lacks", "", "--from-stock S1 --to-stock '\xF0\x9F\x98\x80'",
         "has no place in the connection's character set BIG_5", 2, [&] { db.setServerCharSet("BIG_5"); },
         [&] { db.setServerCharSet("UTF8"); }},
    };
    for (const Case& c : cases) {
        c.make();
        const auto r = runReport(host() + range + c.options, c.prefix);
        c.undo();
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(state(), before) << c.what;
    }
    EXPECT_EQ(runReport(host() + range).status, 0);
    EXPECT_NE(state(), before) << "the run journals the days it re-derives";
}

// A run killed with -9 leaves its request folder, which no cleanup survives; the next run
// removes it, and leaves the folder of a run that is alive.
TEST_F(BatchCommand, TheRequestFolderOfAKilledRunGoesAtTheNextStart) {
    testsupport::TempDir tmp;
    const std::string command = "env TMPDIR=" + tmp.path() + " " + std::string(VURIDO_BIN_DIR) + "/vurido-report " +
                                host() + "--from 2020/10/01 --to 2020/10/31 --no-cost-reset";
    {
        // The run waits for the host folder with its request made.
        const hostdir::FolderLock held = hostdir::FolderLock::tryTake(db.dir());
        testsupport::Background killed(command, tmp.path() + "killed.out");
        ASSERT_TRUE(killed.waitForOutput("waiting for another report run", 30000)) << killed.output();
        killed.kill(SIGKILL);
        killed.wait();
    }
    EXPECT_EQ(requestFolders(tmp.path()).size(), 1u) << "the killed run's";
    const std::string live = tmp.path() + "vurido-report-Live00";
    std::filesystem::create_directory(live);
    const int held = ::open(live.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto r = testsupport::runCommand(command + " --quiet 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(requestFolders(tmp.path()), std::vector<std::string>{"vurido-report-Live00"});
    ::close(held);
}
