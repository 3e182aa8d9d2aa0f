// The stop signals: the takeover itself (in child processes), the host program and the
// plug-in inside a host. Each child says when it is where the test sends its signal.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

#include "platform/signals/StopSignals.h"
#include "stop/Child.h"
#include "support/HostDb.h"
#include "support/ReportHost.h"

using namespace stoptest;

namespace {

// Like a host program that takes the signals itself, this test program blocks them in every
// thread before any starts (its database engine's and Qt's included), so that a signal sent to
// the process waits until someone takes it.
const bool blockedFromTheStart = [] {
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    return pthread_sigmask(SIG_BLOCK, &both, nullptr) == 0;
}();

// Runs body(fd) in a child process that starts as a plain program: nothing blocked, default
// actions. The child writes what it wants to say to fd.
Ended inChild(const std::function<void(int)>& body) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        unblockStopSignals();
        body(out[1]);
        _exit(0);
    }
    close(out[1]);
    Ended e;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) e.said.append(buf, static_cast<size_t>(n));
    close(out[0]);
    waitpid(pid, &e.status, 0);
    return e;
}

void say(int fd, const std::string& text) { (void)!write(fd, text.data(), text.size()); }

}  // namespace

// ---- the takeover ------------------------------------------------------------------------

TEST(StopSignals, TheFirstSignalIsRecordedTheSecondEndsTheProcess) {
    struct Case { int first, second; };
    for (const Case c : {Case{SIGTERM, SIGINT}, Case{SIGHUP, SIGTERM}, Case{SIGPIPE, SIGHUP}, Case{SIGINT, SIGPIPE}}) {
        SCOPED_TRACE(stopsignal::name(c.first));
        const Ended e = inChild([c](int fd) {
            stopsignal::install();
            std::mutex m;
            std::condition_variable told;
            bool stopped = false;
            stopsignal::Watcher watcher([&](int sig) {
                say(fd, std::string("stop ") + stopsignal::name(sig) + ";");
                const std::lock_guard<std::mutex> lock(m);
                stopped = true;
                told.notify_one();
            });
            kill(getpid(), c.first);
            {
                std::unique_lock<std::mutex> lock(m);
                told.wait(lock, [&] { return stopped; });
            }
            say(fd, "still running;");
            kill(getpid(), c.second);
            sleep(30);  // only a bound: the second signal ends the child at once
            say(fd, "outlived the second signal;");
        });
        EXPECT_EQ(e.said, std::string("stop ") + stopsignal::name(c.first) + ";still running;");
        EXPECT_TRUE(endedBy(e.status, c.second)) << e.status;
    }
}

// A signal that the process ignores when the takeover starts (SIGHUP under nohup) stays
// ignored: no stop, and the process lives on.
TEST(StopSignals, ASignalTheProcessIgnoresStaysIgnored) {
    const Ended e = inChild([](int fd) {
        signal(SIGHUP, SIG_IGN);
        stopsignal::install();
        kill(getpid(), SIGHUP);
        say(fd, "pending " + std::to_string(stopsignal::takePending()) + ";");
        kill(getpid(), SIGTERM);
        say(fd, "pending " + std::to_string(stopsignal::takePending()) + ";");
        stopsignal::restore();
        struct sigaction now {};
        sigaction(SIGHUP, nullptr, &now);
        say(fd, now.sa_handler == SIG_IGN ? "still ignored;" : "no longer ignored;");
    });
    EXPECT_EQ(e.said, "pending 0;pending " + std::to_string(SIGTERM) + ";still ignored;");
    EXPECT_TRUE(exitedWith(e.status, 0)) << e.status;
}

// What the plug-in does around a ShowDlg call in a host: the host's own action comes back, and
// the signal that came meanwhile reaches it afterwards.
TEST(StopSignals, TheHostGetsItsActionAndTheSignalBack) {
    static int hostFd = -1;
    struct Case { const char* host; bool ownHandler; };
    for (const Case c : {Case{"a handler of its own", true}, Case{"the default action", false}}) {
        SCOPED_TRACE(c.host);
        const Ended e = inChild([&](int fd) {
            hostFd = fd;
            if (c.ownHandler) signal(SIGTERM, [](int sig) { say(hostFd, "host got " + std::to_string(sig) + ";"); });
            stopsignal::install();
            kill(getpid(), SIGTERM);  // blocked now: it waits
            say(fd, "waiting " + std::to_string(stopsignal::takePending()) + ";");
            stopsignal::restore();
            struct sigaction now {};
            sigaction(SIGTERM, nullptr, &now);
            say(fd, now.sa_handler == SIG_DFL ? "default back;" : "handler back;");
            stopsignal::passOn();
            say(fd, "host lives on;");
        });
        if (c.ownHandler) {
            EXPECT_EQ(e.said, "waiting 15;handler back;host got 15;host lives on;");
            EXPECT_TRUE(WIFEXITED(e.status));
        } else {
            EXPECT_EQ(e.said, "waiting 15;default back;");
            EXPECT_TRUE(endedBy(e.status, SIGTERM)) << e.status;
        }
    }
}

// ---- the host program and the plug-in -------------------------------------------------------

TEST(HostStop, ASignalClosesTheDialogAndEndsTheHostProgram) {
    testsupport::ReportHost host;
    host.closeConn();
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(stopsignal::name(sig));
        Spawned program("env QT_QPA_PLATFORM=offscreen VURIDO_HOST_DIR=" + testsupport::shellQuoted(host.dir()) + " " +
                        testsupport::shellQuoted(std::string(VURIDO_BIN_DIR) + "/report-host") + " --times 3");
        // Blocked in report-host from its start, a signal from here on waits for the call's watcher.
        ASSERT_TRUE(program.waitFor("ShowDlg call 1 begins", 60)) << program.output();
        const Ended e = program.stop(sig, 30);
        ASSERT_TRUE(WIFEXITED(e.status)) << e.said;
        EXPECT_EQ(WEXITSTATUS(e.status), 128 + sig) << e.said;
        EXPECT_NE(e.said.find("ShowDlg call 1 returned 0"), std::string::npos) << e.said;
        EXPECT_EQ(e.said.find("ShowDlg call 2"), std::string::npos) << "no further dialog: " << e.said;
        EXPECT_EQ(lastLine(e.said), std::string("report-host: interrupted by ") + stopsignal::name(sig));
    }
}

namespace {

int hostSignals = 0;

QWidget* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FormRaduvo02" && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

// The plug-in inside a host with a handler of its own: a signal closes the dialog, and when
// ShowDlg returns, the host has its handler back and the signal waiting for it.
TEST(HostStop, ThePlugInGivesTheHostItsHandlerAndTheSignalBack) {
    ASSERT_TRUE(blockedFromTheStart);
    testsupport::HostDb host;
    setenv("VURIDO_HOST_DIR", host.db.dir().c_str(), 1);
    static int argc = 1;
    static char name[] = "test_stop";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    void* plugin = dlopen(VURIDO_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto ShowDlg = reinterpret_cast<int32_t (*)()>(dlsym(plugin, "ShowDlg"));

    struct sigaction own {};
    own.sa_handler = [](int) { ++hostSignals; };
    sigemptyset(&own.sa_mask);
    sigaction(SIGTERM, &own, nullptr);
    QTimer signaller;
    signaller.setInterval(50);
    QObject::connect(&signaller, &QTimer::timeout, [&] {
        if (!shownDialog()) return;
        signaller.stop();
        kill(getpid(), SIGTERM);
    });
    signaller.start();
    EXPECT_EQ(ShowDlg(), 0);
    EXPECT_EQ(shownDialog(), nullptr);

    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, own.sa_handler) << "the host's handler is back";
    sigset_t pending;
    sigpending(&pending);
    EXPECT_TRUE(sigismember(&pending, SIGTERM)) << "the signal waits for the host";
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    int taken = 0;
    sigwait(&term, &taken);
    EXPECT_EQ(taken, SIGTERM);
    EXPECT_EQ(hostSignals, 0) << "blocked by the host: nothing ran its handler";
    dlclose(plugin);
    unsetenv("VURIDO_HOST_DIR");
}

// A host with a thread of its own that takes the signals: the database client's handlers
// (installed at the first attachment) must not be the ones that run, or the engine shuts down
// and no dialog of the process reaches the database again. With the default action the host
// ends by the signal once the dialog has closed; with a handler of its own it sees each signal
// and goes on, and its second dialog works as the first did.
TEST(HostStop, AHostThreadThatTakesTheSignalsGetsThemAndTheDatabaseStaysUp) {
    testsupport::HostDb host;
    host.db.closeConn();
    const auto foreignHost = [&](const char* mode) {
        return "env QT_QPA_PLATFORM=offscreen VURIDO_HOST_DIR=" + testsupport::shellQuoted(host.db.dir()) + " " +
               testsupport::shellQuoted(VURIDO_FOREIGN_HOST) + " " + mode + " " +
               testsupport::shellQuoted(VURIDO_PLUGIN_FILE) + " 2";
    };
    {
        Spawned program(foreignHost("default"));
        ASSERT_TRUE(program.waitFor("plug-in took SIGTERM 1", 60)) << program.output();
        const Ended e = program.stop(SIGTERM, 30);
        EXPECT_TRUE(endedBy(e.status, SIGTERM)) << e.status << ": " << e.said;
        EXPECT_EQ(e.said.find("call 1"), std::string::npos) << "ended inside the call: " << e.said;
        EXPECT_EQ(e.said.find("shutdown"), std::string::npos) << e.said;
    }
    Spawned program(foreignHost("handler"));
    ASSERT_TRUE(program.waitFor("plug-in took SIGTERM 1", 60)) << program.output();
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitFor("call 1 returned 0, the host saw 1", 30)) << program.output();
    ASSERT_TRUE(program.waitFor("plug-in took SIGTERM 2", 60)) << program.output();
    const Ended e = program.stop(SIGTERM, 30);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.said;
    EXPECT_NE(e.said.find("call 2 returned 0, the host saw 2"), std::string::npos) << e.said;
    EXPECT_EQ(e.said.find("shutdown"), std::string::npos) << e.said;
}
