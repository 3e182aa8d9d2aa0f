/*
 * Starts a shell command as a child process with its output in a file, and follows it until its
 * exit status is collected. running() and wait() both reap the child: whichever sees the end first
 * stores the status and sets reaped_, and later calls answer from that. waitForOutput() polls the
 * file and asks running() whether more can still come. Signals go out only while reaped_ is false,
 * since the system may give a reaped pid to another process.
 */
#include "support/Process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

Background::Background(const std::string& command, const std::string& outputFile) : outputFile_(outputFile) {
    const std::string line = "exec " + command + " >'" + outputFile + "' 2>&1";
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

Background::~Background() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

bool Background::running() {
    if (reaped_) return false;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) != pid_) return true;
    reaped_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return false;
}

int Background::wait() {
    if (reaped_) return status_;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {}
    reaped_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return status_;
}

void Background::kill(int signal) {
    if (!reaped_) ::kill(pid_, signal);
}

std::string Background::output() const {
    std::ifstream in(outputFile_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Background::waitForOutput(const std::string& text, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (output().find(text) != std::string::npos) return true;
        // Searched once more after the end: the program may have written the text between the
        // search above and its exit.
        if (!running()) return output().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void sleepUntilNextSecond(int offsetMs) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // With an offset of 200, a call at 12:00:05.300 wakes at 12:00:06.200.
    const auto next = time_point_cast<seconds>(now) + seconds(1) + milliseconds(offsetMs);
    std::this_thread::sleep_until(next);
}

}  // namespace testsupport
