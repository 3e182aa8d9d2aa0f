// The plug-in as a host sees it: loaded by file name, ShowDlg called twice in one load with a
// timer closing each dialog; and the host program, which is not a Qt program.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QDate>
#include <QDateEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/HostDb.h"
#include "dialog/QtApp.h"

namespace {

struct Plugin {
    void* handle = dlopen(VURIDO_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ~Plugin() { if (handle) dlclose(handle); }
};

QWidget* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FormRaduvo02" && w->isVisible()) return w;
    return nullptr;
}

struct Entry : ::testing::Test, testsupport::HostDb {
    // The plug-in has its own copy of the host folder setting: it learns ours from the environment.
    Entry() { setenv("VURIDO_HOST_DIR", db.dir().c_str(), 1); }
    ~Entry() override { unsetenv("VURIDO_HOST_DIR"); }
    int otherAttachments() {
        return std::stoi(db.scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                   "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
    }
};

TEST_F(Entry, OnlyShowDlgIsExported) {
    Plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(plugin.handle, "ShowDlg"), nullptr);
    // report::runReport(run::Session&, const run::ReportRequest&)
    EXPECT_EQ(dlsym(plugin.handle, "_ZN6report9runReportERN3run7SessionERKNS0_10ReportRequestE"), nullptr);
}

TEST_F(Entry, TwoCallsInOneLoadAreIndependent) {
    dialogtest::qtApp();
    Plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    auto ShowDlg = reinterpret_cast<int32_t (*)()>(dlsym(plugin.handle, "ShowDlg"));
    ASSERT_NE(ShowDlg, nullptr);
    EXPECT_EQ(otherAttachments(), 0);  // loading opens nothing

    int dialogsSeen = 0;
    std::vector<int> attachmentsWhileOpen;
    // A slow run (the sanitizer build) may still show the dialog at the next tick, or miss the
    // first click: each dialog is counted once and clicked until it closes.
    QPointer<QWidget> counted;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* dlg = shownDialog();
        if (!dlg) return;
        if (dlg != counted) {
            counted = dlg;
            ++dialogsSeen;
            attachmentsWhileOpen.push_back(otherAttachments());
        }
        dlg->findChild<QPushButton*>("bsSkinButton2")->click();  // "離開"
    });
    closer.start();
    for (int call = 1; call <= 2; ++call) {
        counted = nullptr;
        EXPECT_EQ(ShowDlg(), 0) << "call " << call;
        EXPECT_EQ(dialogsSeen, call);
        EXPECT_EQ(shownDialog(), nullptr);
        EXPECT_EQ(otherAttachments(), 0) << "the module's connection is closed after call " << call;
    }
    EXPECT_EQ(attachmentsWhileOpen, (std::vector<int>{1, 1}));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM SYS_RPTDATA WHERE FORM_NAME = 'FormRaduvo02'"), "1");
}

// The dialog opens on today unless the host gives a range (report-host --sample does).
TEST_F(Entry, StartDatesAreTodayUnlessTheHostGivesARange) {
    dialogtest::qtApp();
    Plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    auto ShowDlg = reinterpret_cast<int32_t (*)()>(dlsym(plugin.handle, "ShowDlg"));
    const QString today = QDate::currentDate().toString("yyyy/MM/dd");
    struct Case { const char* given; QString from, to; };
    const Case cases[] = {
        {nullptr, today, today},
        {"2020/10/01,2020/10/31", "2020/10/01", "2020/10/31"},
        {"2020/10/01", today, today},               // one date only
        {"2020/02/30,2020/10/31", today, today},    // not a day
    };
    for (const Case& c : cases) {
        if (c.given) setenv("VURIDO_DIALOG_DATES", c.given, 1);
        else unsetenv("VURIDO_DIALOG_DATES");
        QString from, to;
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* dlg = shownDialog();
            if (!dlg) return;
            from = dlg->findChild<QDateEdit*>("bsSkinDateEdit1")->date().toString("yyyy/MM/dd");
            to = dlg->findChild<QDateEdit*>("bsSkinDateEdit3")->date().toString("yyyy/MM/dd");
            dlg->findChild<QPushButton*>("bsSkinButton2")->click();
        });
        closer.start();
        ShowDlg();
        EXPECT_EQ(from, c.from) << (c.given ? c.given : "unset");
        EXPECT_EQ(to, c.to) << (c.given ? c.given : "unset");
    }
    unsetenv("VURIDO_DIALOG_DATES");
}

TEST_F(Entry, HostProgramSampleSwitchNamesTheSampleDays) {
    db.closeConn();
    const std::string command = "QT_QPA_PLATFORM=offscreen VURIDO_SCREENSHOT='" + db.dir() + "dialog.png' timeout 60 '" +
                                VURIDO_REPORT_HOST + "' --sample '" + VURIDO_PLUGIN_FILE + "' 2>&1";
    const auto result = testsupport::runCommand(command);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("sales days of the sample, 2020/10/01 to 2020/10/31"), std::string::npos) << result.output;
    // This host folder's connections.ini names the test's database, not the sample.
    EXPECT_NE(result.output.find("does not name the sample database"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("ShowDlg call 1 returned 0\n"), std::string::npos) << result.output;
}

TEST_F(Entry, HostProgramWithoutQtCallsTwice) {
    // The screenshot hook closes each dialog once it is painted.
    const std::string shot = db.dir() + "dialog.png";
    db.closeConn();  // the embedded engine opens a file for one process only
    // Without XDG_RUNTIME_DIR (a login over ssh, a service), as Qt would warn about it.
    const std::string command = "env -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen VURIDO_SCREENSHOT='" + shot +
                                "' timeout 60 '" + VURIDO_REPORT_HOST + "' --times 2 '" + VURIDO_PLUGIN_FILE + "' 2>&1";
    const auto result = testsupport::runCommand(command);
    const std::string& printed = result.output;
    EXPECT_EQ(result.status, 0) << printed;
    EXPECT_NE(printed.find("ShowDlg call 1 returned 0\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ShowDlg call 2 returned 0\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("XDG_RUNTIME_DIR"), std::string::npos) << printed;
    EXPECT_TRUE(hostdir::fileExists(shot));
}

// A display number that no X server of this machine has.
std::string deadDisplay() {
    int n = 90;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
    return ":" + std::to_string(n);
}

// Without a window (no display named, or an X server that cannot be reached, where Qt would end
// the whole process) report-host says so and fails before it loads the plug-in; ShowDlg itself
// says so and answers 0, as a host that checks nothing first (the stop tests' host) sees.
TEST_F(Entry, WithoutAWindowTheHostProgramFailsAndShowDlgAnswersZero) {
    db.closeConn();
    const std::string dead = deadDisplay();
    const struct {
        std::string env, why;
    } cases[] = {
        {"-u DISPLAY", "DISPLAY is not set"},
        {"DISPLAY=" + dead, "the X server of DISPLAY=" + dead + " cannot be reached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string env = "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + c.env + " timeout 60 ";
        const auto host = testsupport::runCommand(env + "'" + VURIDO_REPORT_HOST + "' --times 2 '" +
                                                  VURIDO_PLUGIN_FILE + "' 2>&1");
        EXPECT_EQ(host.status, 1) << host.output;
        EXPECT_EQ(host.output, "report-host: no window can open (" + c.why + "): the dialog is not shown\n");

        const auto foreign = testsupport::runCommand(env + "'" + VURIDO_FOREIGN_HOST + "' default '" +
                                                     VURIDO_PLUGIN_FILE + "' 2 2>&1");
        EXPECT_EQ(foreign.status, 0) << foreign.output;
        EXPECT_NE(foreign.output.find("Vurido_02: ShowDlg: 沒有可用的顯示器，無法顯示對話框 (no display for the dialog: " +
                                      c.why + ")"),
                  std::string::npos)
            << foreign.output;
        EXPECT_NE(foreign.output.find("call 2 returned 0"), std::string::npos) << foreign.output;
    }
}

}  // namespace
