// SIGINT and SIGTERM: the takeover itself (in child processes), the batch command stopped in
// the middle of a cost reset, the host program and the plug-in inside a host.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/signals/StopSignals.h"
#include "support/FileRules.h"
#include "support/HostDb.h"
#include "support/ReportHost.h"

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

void unblockStopSignals() {
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
}

struct Ended {
    int status = -1;      // as waitpid gives it
    std::string said;     // what the child wrote
    double seconds = 0;   // from the signal to the end (spawned programs)
};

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

bool endedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

// A program of the build run through the shell, its standard error (and output) read line by
// line; stopped by a signal once a line holds a text.
class Spawned {
public:
    explicit Spawned(const std::string& command) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            unblockStopSignals();
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        fd_ = out[0];
    }
    ~Spawned() {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    // Reads until the output holds text; false when the program ended first or the time ran out.
    bool waitFor(const std::string& text, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (output_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !readSome(100)) return false;
        }
        return true;
    }
    void signal(int sig) { kill(pid_, sig); }
    // Sends the signal and waits for the end (killing the program when it outlives the limit).
    Ended stop(int signal, int limitSeconds) {
        const auto sent = std::chrono::steady_clock::now();
        kill(pid_, signal);
        Ended e;
        const auto end = sent + std::chrono::seconds(limitSeconds);
        while (waitpid(pid_, &e.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &e.status, 0);
                e.said = "DID NOT END: ";
                break;
            }
            readSome(20);
        }
        e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        while (readSome(0)) {
        }
        pid_ = -1;
        e.said += output_;
        return e;
    }

private:
    bool readSome(int waitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) return waitMs > 0;  // nothing yet: still running
        char buf[4096];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        output_.append(buf, static_cast<size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string output_;
};

std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

}  // namespace

// ---- the takeover ------------------------------------------------------------------------

TEST(StopSignals, TheFirstSignalIsRecordedTheSecondEndsTheProcess) {
    const Ended e = inChild([](int fd) {
        stopsignal::install();
        stopsignal::Watcher watcher([fd](int sig) { say(fd, "stop " + std::to_string(sig) + ";"); });
        kill(getpid(), SIGTERM);
        for (int i = 0; i < 200 && !stopsignal::received(); ++i) usleep(10000);
        say(fd, "still running;");
        kill(getpid(), SIGINT);
        sleep(10);
        say(fd, "outlived the second signal;");
    });
    EXPECT_EQ(e.said, "stop 15;still running;");
    EXPECT_TRUE(endedBy(e.status, SIGINT)) << e.status;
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

// ---- the batch command ---------------------------------------------------------------------

namespace {

// The costs of every sales line of October, by day.
std::map<std::string, std::string> octoberCosts(testsupport::ReportHost& host) {
    std::map<std::string, std::string> byDay;
    for (const auto& row : host.rows(
             "SELECT CAST(SAL_DATE AS VARCHAR(10)), SAL_NO || '/' || PROD_ID || '=' || COALESCE(STD_COST, -1) FROM POS_SUB "
             "UNION ALL SELECT CAST(BILL_DATE AS VARCHAR(10)), MASTERBILLID || '/' || PROD_ID || '=' || COALESCE(STD_COST, -1) "
             "FROM SAL_SUB UNION ALL SELECT CAST(BILL_DATE AS VARCHAR(10)), MASTERBILLID || '/' || PROD_ID || '=' || "
             "COALESCE(STD_COST, -1) FROM SALBK_SUB ORDER BY 1, 2"))
        byDay[row.at(0)] += row.at(1) + ";";
    host.closeConn();
    return byDay;
}

std::map<std::string, bool> journal(testsupport::ReportHost& host) {
    std::map<std::string, bool> days;
    for (const auto& row : host.rows("SELECT CAST(SAL_DATE AS VARCHAR(10)) FROM X_DAYPOS_TEMP")) days[row.at(0)] = true;
    host.closeConn();
    return days;
}

}  // namespace

// Stopped while it re-derives the costs of October's days (the tiny sample's open days are the
// 11th on): exit 128 + the signal, one line saying so, and each day either done and journaled
// or untouched; no scratch table, no data-set file, no temporary file.
TEST(BatchStop, ASignalInTheCostResetEndsWithTheSignalsStatus) {
    testsupport::ReportHost reference(testsupport::SampleSeed{});
    ASSERT_EQ(reference.runReport("--from 2020/10/01 --to 2020/10/31 --quiet").status, 0);
    const auto resetCosts = octoberCosts(reference);

    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(stopsignal::name(sig));
        testsupport::ReportHost host(testsupport::SampleSeed{});
        const auto before = octoberCosts(host);
        const auto journaledBefore = journal(host);
        // A year from October: the stop comes while October's days are done, long before the end.
        Spawned report(testsupport::pinnedProgram("vurido-report") + " --host-dir " + testsupport::shellQuoted(host.dir()) +
                       " --from 2020/10/01 --to 2021/09/30 --verbose");
        ASSERT_TRUE(report.waitFor("2020/10/15__", 60));
        const Ended e = report.stop(sig, 30);
        ASSERT_TRUE(WIFEXITED(e.status)) << e.said;
        EXPECT_EQ(WEXITSTATUS(e.status), 128 + sig) << e.said;
        EXPECT_EQ(lastLine(e.said), std::string("vurido-report: interrupted by ") + stopsignal::name(sig));
        std::cout << "[ stopped  ] " << stopsignal::name(sig) << " ended the run " << e.seconds << " s after it was sent\n";

        const auto after = octoberCosts(host);
        const auto journaled = journal(host);
        for (const auto& [day, costs] : before) {
            if (day < "2020-10-11" || day > "2020-10-31") continue;
            if (journaled.count(day) && !journaledBefore.count(day))
                EXPECT_EQ(after.at(day), resetCosts.at(day)) << day << " is journaled: its costs are reset";
            else
                EXPECT_EQ(after.at(day), costs) << day << " is not journaled: its costs are as they were";
        }
        EXPECT_EQ(host.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'TMP_'"), "0");
        host.closeConn();
        EXPECT_FALSE(std::filesystem::exists(host.file("temp.cds")));
        EXPECT_EQ(testsupport::partFiles(host.dir()), std::vector<std::string>{});
    }
}

// ---- the host program and the plug-in -------------------------------------------------------

TEST(HostStop, ASignalClosesTheDialogAndEndsTheHostProgram) {
    testsupport::ReportHost host;
    host.closeConn();
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(stopsignal::name(sig));
        Spawned program("env QT_QPA_PLATFORM=offscreen VURIDO_HOST_DIR=" + testsupport::shellQuoted(host.dir()) + " " +
                        testsupport::shellQuoted(std::string(VURIDO_BIN_DIR) + "/report-host") + " --times 3");
        sleep(2);  // the dialog is up by then, or about to be: either way the signal ends it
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
        sleep(2);
        const Ended e = program.stop(SIGTERM, 30);
        EXPECT_TRUE(endedBy(e.status, SIGTERM)) << e.status << ": " << e.said;
        EXPECT_EQ(e.said.find("call 1"), std::string::npos) << "ended inside the call: " << e.said;
        EXPECT_EQ(e.said.find("shutdown"), std::string::npos) << e.said;
    }
    Spawned program(foreignHost("handler"));
    sleep(2);
    program.signal(SIGTERM);
    ASSERT_TRUE(program.waitFor("call 1 returned 0, the host saw 1", 30));
    sleep(2);
    const Ended e = program.stop(SIGTERM, 30);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.said;
    EXPECT_NE(e.said.find("call 2 returned 0, the host saw 2"), std::string::npos) << e.said;
    EXPECT_EQ(e.said.find("shutdown"), std::string::npos) << e.said;
}
