// What ShowForm works from: the plug-in's keys in "rpttemp.ini" and a request of the calling
// process alone; and the host folder's lock, let go as soon as the files are read.
#include "Fixture.h"
#include "PreviewModule.h"
#include "PreviewWindow.h"
#include "platform/host/FolderLock.h"
#include "platform/ini/Ini.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <filesystem>

using namespace previewtest;
namespace fs = std::filesystem;

namespace {

const std::vector<Category> kRows = {{"01", "飲料", "", "", 2, 150, 120}, {"02", "零食", "", "", 1, 60, 48}};

}  // namespace

// A request that an older batch command left in "rpttemp.ini" (a PDF, or mode=none) must not
// turn the dialog's preview into a file or into nothing. While the window is open, the next
// run may already have the folder.
TEST(PreviewRequest, StaleRequestInTheHandOffFileIsIgnoredAndTheFolderIsFreeDuringTheWindow) {
    HandOffFolder h;
    h.write(marketDetail(kRows, false, 210), marketSummary(), "Raduvo_03.rtm");
    const std::string ini = h.path("rpttemp.ini");
    ini::writeString(ini, "ZivAzazadu", "pdf", h.path("stale.pdf"));
    ini::writeString(ini, "ZivAzazadu", "mode", "none");
    hostdir::FolderLock run = hostdir::FolderLock::tryTake(h.dir().string());
    ASSERT_TRUE(run.held());

    preview::AppGuard app(true);
    bool windowShown = false, folderFree = false;
    QTimer::singleShot(200, [&] {
        QWidget* w = QApplication::activeModalWidget();
        windowShown = qobject_cast<preview::PreviewWindow*>(w) != nullptr;
        folderFree = hostdir::FolderLock::tryTake(h.dir().string()).held();
        if (w) w->close();
    });
    EXPECT_EQ(preview::showForm(), "");
    EXPECT_TRUE(windowShown);
    EXPECT_TRUE(folderFree) << "the preview held the host folder while its window was open";
    EXPECT_FALSE(fs::exists(h.path("stale.pdf")));
    EXPECT_EQ(ini::readString(ini, "ZivAzazadu", "result", "none"), "none");  // nothing answered there
}

// A batch request answers in its own file; the host folder is let go before the export is
// written, and the hand-off file is only read.
TEST(PreviewRequest, BatchRequestAnswersInItsOwnFile) {
    HandOffFolder h;
    h.write(marketDetail(kRows, false, 210), marketSummary(), "Raduvo_03.rtm");
    const std::string before = testsupport::readFile(h.path("rpttemp.ini"));
    hostdir::FolderLock run = hostdir::FolderLock::tryTake(h.dir().string());
    ASSERT_TRUE(run.held());
    h.requestBatch("pdf", h.path("out.pdf"));
    EXPECT_EQ(preview::showForm(), "");
    EXPECT_EQ(h.result(), "ok");
    EXPECT_TRUE(fs::exists(h.path("out.pdf")));
    EXPECT_TRUE(hostdir::FolderLock::tryTake(h.dir().string()).held());
    EXPECT_EQ(testsupport::readFile(h.path("rpttemp.ini")), before);

    // A request file that is named but gone is an error of the batch, never a window.
    fs::remove(h.requestFile());
    preview::AppGuard app(true);
    bool boxShown = false;
    QTimer::singleShot(300, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) boxShown = true, w->close();
    });
    const std::string error = preview::showForm();
    EXPECT_NE(error.find(h.requestFile()), std::string::npos) << error;
    QApplication::processEvents();
    EXPECT_FALSE(boxShown);
}
