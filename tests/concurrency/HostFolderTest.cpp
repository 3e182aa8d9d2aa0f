// Several runs in one host folder: they take turns on its hand-off files, a second run waits
// or with --no-wait ends at once, and a batch run killed half way leaves nothing that changes
// the next preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "connection/DataModPub.h"
#include "platform/host/FolderLock.h"
#include "platform/host/HostDir.h"
#include "report/FormStart.h"
#include "report/RunDriver.h"
#include "support/Process.h"
#include "support/ReportHost.h"
#include "support/Required.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const std::string kRange = "--from 2020/10/01 --to 2020/10/31 --no-cost-reset ";

std::string pdf(const std::string& file) { return "--pdf " + shellQuoted(file) + " "; }

}  // namespace

// The folder is held here as another run would hold it.
TEST(HostFolder, ASecondRunWaitsForTheFolderOrWithNoWaitEndsAtOnce) {
    ReportHost host(SampleSeed{});
    host.closeConn();
    writeFile(host.file("rpttemp.ini"), "[rpttemp]\nrpt_name=earlier\n");
    writeFile(host.file("temp.cds"), "earlier");
    hostdir::FolderLock other = hostdir::FolderLock::tryTake(host.dir());
    ASSERT_TRUE(other.held());

    const auto r = host.runReport(kRange + "--no-wait " + pdf(host.file("B.pdf")));
    EXPECT_EQ(r.status, 75) << "EX_TEMPFAIL: try again later\n" << r.output;
    EXPECT_NE(r.output.find("另一個報表正在使用此資料夾"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("pid " + std::to_string(::getpid()) + " (test_concurrency)"), std::string::npos)
        << "the message names the holder: " << r.output;
    EXPECT_EQ(readFile(host.file("rpttemp.ini")), "[rpttemp]\nrpt_name=earlier\n");
    EXPECT_EQ(readFile(host.file("temp.cds")), "earlier");
    EXPECT_FALSE(fs::exists(host.file("B.pdf")));

    Background waiting(reportCommand(host.dir(), kRange + pdf(host.file("B.pdf"))), host.file("waiting.log"));
    ASSERT_TRUE(waiting.waitForOutput("等待同一資料夾的另一個報表結束", 60000)) << waiting.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(waiting.running());
    EXPECT_EQ(readFile(host.file("temp.cds")), "earlier") << "the waiting run touched the folder";
    other.release();
    EXPECT_EQ(waiting.wait(), 0) << waiting.output();
    EXPECT_TRUE(fs::exists(host.file("B.pdf")));
}

// Two runs in one folder at once, through the server (an embedded database admits one process):
// each gets the report of its own options, as a solo run would.
TEST(HostFolder, TwoRunsInOneFolderEachGetTheirOwnReport) {
    const std::string server = testsupport::privateServer();
    ASSERT_FALSE(server.empty()) << testsupport::kNoPrivateServer;
    ReportHost host(SampleSeed{});
    host.useServer(server);
    host.closeConn();
    for (int round = 0; round < 3; ++round) {
        const std::string minor = host.file("minor.pdf"), top = host.file("top.pdf");
        fs::remove(minor);
        fs::remove(top);
        sleepUntilNextSecond();
        Background a(reportCommand(host.dir(), kRange + "--level minor " + pdf(minor)), host.file("a.log"));
        Background b(reportCommand(host.dir(), kRange + "--level top " + pdf(top)), host.file("b.log"));
        ASSERT_EQ(a.wait(), 0) << a.output();
        ASSERT_EQ(b.wait(), 0) << b.output();
        EXPECT_NE(pdfText(minor).find("(小類)"), std::string::npos) << "round " << round;
        EXPECT_NE(pdfText(top).find("(大類)"), std::string::npos) << "round " << round;
    }
}

namespace {

// The dialog's next run, in this process: the real engine and the real preview module from
// the host folder, whose window is closed again once it shows.
std::string dialogRunShows(ReportHost& host) {
    host.closeConn();
    hostdir::setHostFolder(host.dir());
    connection::TDataModPub module(host.dir());
    run::RunSettings settings;
    FakeRunContext ctx;
    ctx.host = host.dir();
    ctx.noReset = true;
    run::Session s{module.SQLConnection1(), settings, ctx};
    report::runFormStart(s, module, [](const std::vector<std::string>&) {});
    std::string shown;
    QTimer::singleShot(300, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            shown = w->metaObject()->className();
            w->close();
        }
    });
    report::runReport(s, ctx.request());
    hostdir::setHostFolder("");
    return shown;
}

}  // namespace

// A batch run killed at any of these moments: while it builds the data, as it starts the
// hand-off, and once its data sets are saved (the preview module is at work).
TEST(KilledBatchRun, TheNextPreviewStillShowsItsWindow) {
    TempDir runtime;  // Qt's private runtime folder (mode 0700), which cron-like settings lack
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 0);
    int argc = 1;
    char name[] = "test_concurrency";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    struct Moment { const char* line; const char* file; };
    for (const Moment& moment : {Moment{"資料建置中", nullptr}, Moment{"報表模組載入中", nullptr},
                                 Moment{nullptr, "temp2.cds"}}) {
        ReportHost host(SampleSeed{});
        host.closeConn();
        Background batch(reportCommand(host.dir(), kRange + "--verbose " + pdf(host.file("killed.pdf"))),
                         host.file("batch.log"));
        const std::string what = moment.line ? moment.line : moment.file;
        if (moment.line) {
            ASSERT_TRUE(batch.waitForOutput(moment.line, 60000)) << what << "\n" << batch.output();
        } else {
            for (int i = 0; i < 6000 && !fs::exists(host.file(moment.file)) && batch.running(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(fs::exists(host.file(moment.file))) << batch.output();
        }
        batch.kill(SIGKILL);
        batch.wait();
        if (fs::exists(host.file("rpttemp.ini"))) {
            EXPECT_EQ(host.handOffSection("ZivAzazadu"), std::vector<std::string>{}) << what;
        }
        EXPECT_EQ(dialogRunShows(host), "preview::PreviewWindow") << "killed at " << what;
    }
}
