// The stop signals taken over by a program, so that a run asked to stop ends cleanly: SIGINT,
// SIGTERM, SIGHUP (the terminal or the ssh session closed) and SIGPIPE (the output's reader
// gone, as `| head` does). A signal the process ignores when the takeover starts (SIGHUP under
// nohup) stays ignored.
//
// The signals are blocked in the thread that installs the takeover, and so in every thread it
// starts afterwards (the database engine's, Qt's); a Watcher thread takes them through a
// signalfd. No handler interrupts any thread: the embedded engine does not survive that well
// (after a handler ran on a thread that slept in a system call, its detach was seen to spin
// for good on its monitoring file). Threads that a host started earlier and that do not block
// the signals get a handler that only records the signal and wakes the watcher. A write of the
// program's own to a closed pipe fails with EPIPE and leaves SIGPIPE pending for the writing
// thread alone, where no watcher sees it: takePending() on that thread takes it.
//
// The first signal is recorded; the work in progress asks received() at its next statement and
// unwinds. A second signal while that cleanup runs ends the process at once, as the signal's
// default action would.
//
// The Firebird client installs handlers of its own for SIGINT and SIGTERM at the first
// attachment of a process; they shut the engine down and leave the process running
// ("connection shutdown" on every later statement). KeepActions around an attachment puts back
// whatever was there before.
#pragma once

#include <functional>
#include <memory>

namespace stopsignal {

// Takes the stop signals: blocks them in the calling thread and installs the recording
// handler; the mask and the actions found are kept for restore(). Forgets a signal received
// before. Called before the threads that should not take the signals are started.
void install();
// Puts back the calling thread's mask and the actions that install() found.
void restore();
// The first signal received since install(), 0 when none came.
int received();
// Forgets it (a test that stopped a run; install() forgets it too).
void forget();
// A signal that came while nothing watched (blocked and pending for the process or the calling
// thread), taken now; 0 when none. It counts as received.
int takePending();
// After restore(): sends the signal received to the process again, now to what was there
// before (a host's own handler or watcher, or the default action that ends the process).
void passOn();
// The exit status of a process ended by the signal: 128 + its number (129, 130, 141, 143).
int exitStatus(int signal);
// "SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE".
const char* name(int signal);

// A thread that takes the signals: it calls onStop(signal) at the first one (at once when one
// came before it was made) and ends the process at the second. The callback runs while the
// main thread may be in a statement: it may cancel it (sql::Connection::cancelOperation) or
// post work to an event loop, no more.
class Watcher {
public:
    explicit Watcher(std::function<void(int)> onStop);
    ~Watcher();  // stops and waits for the thread
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Keeps the actions of the stop signals of the moment it is made, and puts them back when it
// goes. While it lives the signals are blocked in the calling thread, so none reaches a handler
// that a library installs meanwhile; a signal that came is delivered when it goes.
class KeepActions {
public:
    KeepActions();
    ~KeepActions();
    KeepActions(const KeepActions&) = delete;
    KeepActions& operator=(const KeepActions&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace stopsignal
