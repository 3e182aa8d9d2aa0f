// How soon a signal stops a batch run on the large sample: the time from SIGINT or SIGTERM to
// the end of vurido-report, in the cost reset and in the aggregation's longest statement, each
// beside what the same stretch takes in an uninterrupted run of the same session (the baseline:
// the day of the reset, the statement of the store data).
//
//   bench_stop FILE     (FILE made by: vurido-sampledb --size large FILE; copied, never changed)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchHost.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Line {
    double at;  // seconds from the start
    std::string text;
};

// One run of vurido-report with --verbose: its memo lines with their times. With a signal, the
// signal is sent as soon as a line holds `at`, and the run's end is timed from there.
struct Run {
    std::vector<Line> lines;
    int status = -1;
    double afterSignal = -1;  // seconds from the signal to the end
};

Run runReport(const std::string& hostDir, const std::vector<std::string>& args, int sig = 0, const std::string& at = {}) {
    int out[2];
    if (pipe(out) != 0) return {};
    const std::string program = (bench::programFolder() / "vurido-report").string();
    std::vector<std::string> argv = {program, "--host-dir", hostDir, "--verbose"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDERR_FILENO);
        if (FILE* quiet = std::fopen("/dev/null", "w")) dup2(fileno(quiet), STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(program.c_str(), cargs.data());
        _exit(127);
    }
    close(out[1]);
    Run run;
    const auto start = Clock::now();
    Clock::time_point sent{};
    std::string pending;
    char buf[8192];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const double t = std::chrono::duration<double>(Clock::now() - start).count();
            run.lines.push_back({t, pending.substr(0, nl)});
            if (sig && sent == Clock::time_point{} && run.lines.back().text.find(at) != std::string::npos) {
                sent = Clock::now();
                kill(pid, sig);
            }
        }
    }
    close(out[0]);
    waitpid(pid, &run.status, 0);
    if (sent != Clock::time_point{}) run.afterSignal = std::chrono::duration<double>(Clock::now() - sent).count();
    return run;
}

// Seconds from the first line holding `from` to the first line after it holding `to`.
double stretch(const Run& run, const std::string& from, const std::string& to) {
    for (size_t i = 0; i < run.lines.size(); ++i) {
        if (run.lines[i].text.find(from) == std::string::npos) continue;
        for (size_t j = i + 1; j < run.lines.size(); ++j)
            if (run.lines[j].text.find(to) != std::string::npos) return run.lines[j].at - run.lines[i].at;
    }
    return -1;
}

// A host folder on a fresh copy of the sample for each run: a stopped run leaves its cost
// reset half done.
std::string freshHost(const std::string& sample, const bench::TempFolder& work) {
    fs::remove_all(work.path());
    fs::create_directories(work.path());
    bench::fillHostFolder(work.path(), sample);
    return work.dir();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_stop LARGE.fdb\n");
        return 2;
    }
    const std::string sample = fs::absolute(argv[1]).string();
    const bench::TempFolder work("stop");
    const std::vector<std::string> month = {"--from", "2020/10/01", "--to", "2020/10/31", "--line", "materials",
                                            "--level", "minor"};
    std::vector<std::string> noReset = month;
    noReset.push_back("--no-cost-reset");

    struct Stop {
        const char* where;
        const char* at;    // the memo line after which the signal goes
        const char* next;  // the memo line that ends the stretch in an uninterrupted run
        int sig;
        bool reset;
    };
    const Stop stops[] = {{"the cost reset, day 2020/10/20", "2020/10/20__", "2020/10/21__", SIGINT, true},
                          {"the cost reset, day 2020/10/20", "2020/10/20__", "2020/10/21__", SIGTERM, true},
                          {"the store data's grouped read", "門市資料彙集中...1", "門市資料彙集中...2", SIGINT, false},
                          {"the store data's grouped read", "門市資料彙集中...1", "門市資料彙集中...2", SIGTERM, false}};

    const Run withReset = runReport(freshHost(sample, work), month);
    const Run withoutReset = runReport(freshHost(sample, work), noReset);
    std::printf("uninterrupted: %.2f s with the cost reset, %.2f s without (exit %d, %d)\n", withReset.lines.back().at,
                withoutReset.lines.back().at, WEXITSTATUS(withReset.status), WEXITSTATUS(withoutReset.status));
    for (const Stop& s : stops) {
        const Run& baseline = s.reset ? withReset : withoutReset;
        const double stage = stretch(baseline, s.at, s.next);
        const Run stopped = runReport(freshHost(sample, work), s.reset ? month : noReset, s.sig, s.at);
        const int status = WIFEXITED(stopped.status) ? WEXITSTATUS(stopped.status) : -WTERMSIG(stopped.status);
        std::printf("%-7s in %-32s ended %.3f s after the signal (exit %d); that stretch takes %.2f s uninterrupted: "
                    "%.3f of it\n",
                    s.sig == SIGINT ? "SIGINT" : "SIGTERM", s.where, stopped.afterSignal, status, stage,
                    stage > 0 ? stopped.afterSignal / stage : 0.0);
    }
    return 0;
}
