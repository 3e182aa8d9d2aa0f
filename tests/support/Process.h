// A program run in the background, for tests of several runs at once: started through the
// shell with its standard output and error in a file, waited for, or killed.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class Background {
public:
    // Runs "exec COMMAND" under /bin/sh, so that the pid is the program's own.
    Background(const std::string& command, const std::string& outputFile);
    ~Background();  // kills a program still running and reaps it
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status; -1 when a signal ended it.
    int wait();
    void kill(int signal);
    std::string output() const;
    // Waits until the output holds text; false when the program ended or timeoutMs passed first.
    bool waitForOutput(const std::string& text, int timeoutMs);

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    std::string outputFile_;
};

// Sleeps until the wall clock is offsetMs past the start of the next second.
void sleepUntilNextSecond(int offsetMs = 0);

}  // namespace testsupport
