#include "platform/signals/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace stopsignal {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr size_t kCount = std::size(kSignals);

sigset_t setOf(const bool (&which)[kCount]) {
    sigset_t set;
    sigemptyset(&set);
    for (size_t i = 0; i < kCount; ++i)
        if (which[i]) sigaddset(&set, kSignals[i]);
    return set;
}

constexpr bool kAll[kCount] = {true, true, true, true};

// The signals install() took: a signal the process ignores (SIGHUP under nohup, SIGPIPE in a
// host that writes to sockets) stays ignored, neither blocked nor handled.
bool taken[kCount] = {};

sigset_t stopSet() { return setOf(taken); }

// Read by the handler: plain atomics and a descriptor, nothing that allocates or locks.
std::atomic<int> received_{0};
int wakePipe[2] = {-1, -1};

std::mutex installLock;
bool installed = false;
struct sigaction before[kCount];
sigset_t maskBefore;

// The end at a second signal: the default action of the signal, at once.
[[noreturn]] void endNow(int sig) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    sigset_t just;
    sigemptyset(&just);
    sigaddset(&just, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

// First signal: recorded. Answers false when one had been recorded before.
bool record(int sig) {
    int none = 0;
    return received_.compare_exchange_strong(none, sig);
}

// Runs only on a thread that does not block the signals (a host's thread started before).
void onSignal(int sig) {
    if (!record(sig)) endNow(sig);
    const int savedErrno = errno;
    const char byte = static_cast<char>(sig);
    if (wakePipe[1] >= 0) (void)!::write(wakePipe[1], &byte, 1);
    errno = savedErrno;
}

bool isOurs(const struct sigaction& a) { return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == &onSignal; }

void drain(int fd) {
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

}  // namespace

void install() {
    std::lock_guard<std::mutex> lock(installLock);
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    if (wakePipe[0] >= 0) drain(wakePipe[0]);
    received_.store(0);
    for (size_t i = 0; i < kCount; ++i) {
        struct sigaction found {};
        ::sigaction(kSignals[i], nullptr, &found);
        // What was there before stays the action to go back to, unless it is ours already.
        if (!installed || !isOurs(found)) before[i] = found;
        taken[i] = (before[i].sa_flags & SA_SIGINFO) || before[i].sa_handler != SIG_IGN;
    }
    const sigset_t stops = stopSet();
    sigset_t current;
    ::pthread_sigmask(SIG_BLOCK, &stops, &current);
    struct sigaction ours {};
    ours.sa_handler = &onSignal;
    ours.sa_mask = stops;
    ours.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kCount; ++i)
        if (taken[i]) ::sigaction(kSignals[i], &ours, nullptr);
    if (!installed) maskBefore = current;
    installed = true;
}

void restore() {
    std::lock_guard<std::mutex> lock(installLock);
    if (!installed) return;
    for (size_t i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &before[i], nullptr);
    ::pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
    installed = false;
}

int received() { return received_.load(); }

void forget() { received_.store(0); }

int takePending() {
    // Taken without waiting: the watcher thread may read a signal of the process through its
    // signalfd between a look at the pending set and a wait for it, and a blocking sigwait()
    // would then wait for good (a stop that came while the run worked, never seen). The set
    // holds the signals of the process and those of the calling thread (a write of its own to
    // a closed pipe).
    sigset_t ours;
    sigemptyset(&ours);
    for (size_t i = 0; i < kCount; ++i)
        if (taken[i]) sigaddset(&ours, kSignals[i]);
    const timespec noWait{0, 0};
    const int sig = ::sigtimedwait(&ours, nullptr, &noWait);
    if (sig <= 0) return 0;  // none pending, or the watcher took it (and recorded it) first
    record(sig);
    return sig;
}

void passOn() {
    // To the process, not to this thread: a host that blocks the signals takes them elsewhere.
    if (const int sig = received()) ::kill(::getpid(), sig);
}

int exitStatus(int signal) { return 128 + signal; }

const char* name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGPIPE: return "SIGPIPE";
        default: return "a signal";
    }
}

struct Watcher::Impl {
    int quit[2] = {-1, -1};
    int signals = -1;
    std::thread thread;
};

Watcher::Watcher(std::function<void(int)> onStop) : impl_(std::make_unique<Impl>()) {
    const sigset_t stops = stopSet();
    impl_->signals = ::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
    if (impl_->signals < 0 || ::pipe2(impl_->quit, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot watch for the stop signals");
    const int quitFd = impl_->quit[0], signalFd = impl_->signals;
    impl_->thread = std::thread([quitFd, signalFd, onStop = std::move(onStop)] {
        // Never taken by this thread through a handler either.
        const sigset_t all = setOf(kAll);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        bool told = false;
        for (;;) {
            if (const int sig = received(); sig && !told) {
                told = true;
                onStop(sig);
            }
            pollfd fds[3] = {{quitFd, POLLIN, 0}, {signalFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
            const int n = ::poll(fds, wakePipe[0] >= 0 ? 3 : 2, -1);
            if (n < 0 && errno != EINTR) return;
            if (fds[0].revents) return;
            if (fds[1].revents) {
                signalfd_siginfo info {};
                while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                    const int sig = static_cast<int>(info.ssi_signo);
                    if (!record(sig)) endNow(sig);
                }
            }
            if (fds[2].revents) drain(wakePipe[0]);
        }
    });
}

Watcher::~Watcher() {
    const char byte = 1;
    (void)!::write(impl_->quit[1], &byte, 1);
    if (impl_->thread.joinable()) impl_->thread.join();
    for (int fd : {impl_->quit[0], impl_->quit[1], impl_->signals})
        if (fd >= 0) ::close(fd);
}

struct KeepActions::Saved {
    struct sigaction actions[kCount];
    sigset_t mask;
};

KeepActions::KeepActions() : saved_(std::make_unique<Saved>()) {
    const sigset_t all = setOf(kAll);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_->mask);
    for (size_t i = 0; i < kCount; ++i) ::sigaction(kSignals[i], nullptr, &saved_->actions[i]);
}

KeepActions::~KeepActions() {
    for (size_t i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &saved_->actions[i], nullptr);
    ::pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
}

}  // namespace stopsignal
