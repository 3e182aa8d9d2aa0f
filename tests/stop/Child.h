// A program of the build run as a child of the test, its output read as it comes, so that a
// test sends its signal when the child has said what it waits for, never after a guessed time.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

namespace stoptest {

inline void unblockStopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&stops, s);
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

struct Ended {
    int status = -1;      // as waitpid gives it
    std::string said;     // what the child wrote
    double seconds = 0;   // from the signal (or the wait) to the end
};

inline bool endedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
inline bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

// A command run through the shell with its standard output and error on one pipe, read line
// by line.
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
        closeOutput();
    }
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    // Reads until the output holds text (count times); false when the program ended first or
    // the limit passed. The limit only bounds a failure: a child that says it sooner goes on sooner.
    bool waitFor(const std::string& text, int limitSeconds, int count = 1) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while (occurrences(text) < count) {
            if (std::chrono::steady_clock::now() > end || !readSome(100)) return false;
        }
        return true;
    }
    const std::string& output() const { return output_; }
    void signal(int sig) { kill(pid_, sig); }
    // The reader of the output goes away, as `| head` does: the child's next write fails.
    void closeOutput() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // Sends the signal and waits for the end.
    Ended stop(int signal, int limitSeconds) {
        kill(pid_, signal);
        return finish(limitSeconds);
    }
    // Waits for the end, killing the program when it outlives the limit.
    Ended finish(int limitSeconds) {
        const auto from = std::chrono::steady_clock::now();
        Ended e;
        const auto end = from + std::chrono::seconds(limitSeconds);
        while (waitpid(pid_, &e.status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &e.status, 0);
                e.said = "DID NOT END: ";
                break;
            }
            if (!readSome(20)) usleep(20000);
        }
        e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        while (readSome(0)) {
        }
        pid_ = -1;
        e.said += output_;
        return e;
    }

private:
    int occurrences(const std::string& text) const {
        int n = 0;
        for (size_t at = output_.find(text); at != std::string::npos; at = output_.find(text, at + text.size())) ++n;
        return n;
    }
    // False once nothing more can come (the pipe ended or was closed).
    bool readSome(int waitMs) {
        if (fd_ < 0) return false;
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

inline std::string lastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const size_t nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

}  // namespace stoptest
