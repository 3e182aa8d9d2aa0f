// How a report run's time grows with the range and with the size of the sales table.
//
//   bench_scale LARGE XLARGE [TSV]
//       LARGE:  vurido-sampledb --size large  (1,000,000 store lines over 60 days)
//       XLARGE: vurido-sampledb --size xlarge (4,000,000 store lines over 240 days)
//       TSV:    the figures as tab-separated values too (for scripts/scale-chart.py)
//
// Each measurement is a supermarket run at the minor level from the first sales day on, through
// the hand-off (the preview module is asked for no preview, as the batch command does without
// --pdf), beside its floor: one grouped read of the same figures over the same lines. Every
// measurement runs in a child process of its own, so that its peak resident memory (page cache
// and sort space of the embedded engine included) is its own. Best of two runs each.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchContext.h"
#include "BenchDb.h"
#include "report/RunDriver.h"
#include "run/RunSettings.h"
#include "platform/sql/Sql.h"

namespace fs = std::filesystem;

namespace {

struct Case {
    const char* size;
    std::string file;
    int days;
};

struct Figures {
    long long lines = 0;
    double run = 0, floor = 0;
};

// In the child: the run and its floor over the first `days` days of the file.
Figures measure(const Case& c) {
    const bench::RunHost host("scale");
    bench::BenchContext ctx;
    ctx.host = host.dir();
    sql::configureClient();
    sql::Connection conn(bench::paramsFor(c.file));
    run::RunSettings settings = bench::reportSettings();
    run::Session s{conn, settings, ctx};
    ctx.level = 2;
    ctx.from = bench::firstValue(conn, "SELECT MIN(SAL_DATE) FROM POS_SUB");
    ctx.to = bench::firstValue(conn, "SELECT DATEADD(" + std::to_string(c.days - 1) + " DAY TO MIN(SAL_DATE)) FROM POS_SUB");
    Figures f;
    f.lines = std::stoll(bench::firstValue(conn, "SELECT COUNT(*) FROM POS_SUB WHERE SAL_DATE BETWEEN " +
                                              bench::isoDate(ctx.from) + " AND " + bench::isoDate(ctx.to)));
    f.floor = bench::best(2, [&] { bench::readAll(conn, bench::storeFloor("STD_COST", ctx.from, ctx.to)); });
    f.run = bench::best(2, [&] { report::runReport(s, ctx.request()); });
    conn.close();
    return f;
}

// Runs measure() in a child; answers its figures and its peak resident memory in MB.
bool measureInChild(const Case& c, Figures& f, double& peakMb) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int status = 0;
        try {
            const Figures mine = measure(c);
            if (write(fds[1], &mine, sizeof mine) != static_cast<ssize_t>(sizeof mine)) status = 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_scale: %s %d days: %s\n", c.size, c.days, e.what());
            status = 1;
        }
        _exit(status);
    }
    close(fds[1]);
    const bool got = read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakMb = usage.ru_maxrss / 1024.0;
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: bench_scale LARGE.fdb XLARGE.fdb [FIGURES.tsv]\n");
        return 2;
    }
    const std::vector<Case> cases = {{"large", argv[1], 1},    {"large", argv[1], 7},    {"large", argv[1], 31},
                                     {"large", argv[1], 60},   {"xlarge", argv[2], 60},  {"xlarge", argv[2], 120},
                                     {"xlarge", argv[2], 240}};
    FILE* tsv = argc == 4 ? std::fopen(argv[3], "w") : nullptr;
    if (argc == 4 && !tsv) {
        std::fprintf(stderr, "bench_scale: cannot write %s\n", argv[3]);
        return 1;
    }
    if (tsv) std::fprintf(tsv, "size\tdays\tlines\trun_s\tfloor_s\tpeak_mb\n");
    std::printf("supermarket run, minor level, through the hand-off; best of two; each in its own process\n");
    std::printf("%-7s %5s %10s %9s %9s %9s %12s %9s\n", "sample", "days", "lines", "run s", "floor s", "run/floor",
                "us per line", "peak MB");
    double perLineAt1M = 0, perLineAt4M = 0, peakMax = 0;
    int failures = 0;
    for (const Case& c : cases) {
        Figures f;
        double peak = 0;
        if (!measureInChild(c, f, peak)) {
            ++failures;
            continue;
        }
        const double perLine = f.lines ? 1e6 * f.run / f.lines : 0;
        std::printf("%-7s %5d %10lld %9.3f %9.3f %9.2f %12.2f %9.1f\n", c.size, c.days, f.lines, f.run, f.floor,
                    f.run / f.floor, perLine, peak);
        if (tsv) std::fprintf(tsv, "%s\t%d\t%lld\t%.4f\t%.4f\t%.1f\n", c.size, c.days, f.lines, f.run, f.floor, peak);
        if (std::string(c.size) == "large" && c.days == 60) perLineAt1M = perLine;
        if (std::string(c.size) == "xlarge" && c.days == 240) perLineAt4M = perLine;
        peakMax = std::max(peakMax, peak);
    }
    if (tsv) std::fclose(tsv);
    if (perLineAt1M > 0 && perLineAt4M > 0)
        std::printf("time per line, 4M lines (xlarge, 240 days) / 1M lines (large, 60 days): %.2f (target within "
                    "0.75 .. 1.25)\n",
                    perLineAt4M / perLineAt1M);
    std::printf("highest peak resident memory: %.1f MB (target < 200)\n", peakMax);
    return failures ? 1 : 0;
}
