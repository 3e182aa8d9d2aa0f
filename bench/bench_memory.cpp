// Memory of a long-lived process: a thousand failing statements of each kind, and fifty whole
// report runs (cost reset, aggregation, data sets, the preview module loaded and released) on
// one connection module, as one dialog would do them.
//
//   bench_memory FILE      (FILE made by: vurido-sampledb FILE; it is copied, never changed)
//
// Prints the resident memory after a warm-up (the baseline) and after the work, and their ratio.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "BenchContext.h"
#include "platform/sql/Sql.h"
#include "report/FormStart.h"
#include "report/RunDriver.h"
#include "run/RunSettings.h"

namespace {

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void printFigure(const char* what, double baseline, double after) {
    std::printf("%-52s baseline %7.1f MB, after %7.1f MB, ratio %.3f (target <= 1.05)\n", what, baseline, after,
                after / baseline);
}

// Failing statements, each of its own text: a prepare, an execution, a fetch, a bound text that
// is no number.
void failingStatements(sql::Connection& c, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string n = " /* " + std::to_string(i) + " */";
        auto tryIt = [](const std::function<void()>& f) {
            try {
                f();
            } catch (const sql::Error&) {
            }
        };
        tryIt([&] { c.execute("UPDATE NO_SUCH_TABLE SET A = 1" + n); });
        tryIt([&] { c.execute("INSERT INTO MEM_T (N) VALUES (1/0)" + n); });
        tryIt([&] {
            sql::Query q(c);
            q.setText("SELECT CAST(S AS DATE) FROM MEM_T" + n);
            q.open();
        });
        tryIt([&] {
            sql::Query q(c);
            q.setText("INSERT INTO MEM_T (N) VALUES (?)" + n);
            q.setParam(0, std::string("not a number"));
            q.execute();
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_memory FILE   (FILE: vurido-sampledb FILE)\n");
        return 2;
    }
    try {
        sql::configureClient();
        // A host folder of its own: a copy of the database, the templates and the preview module.
        const bench::RunHost host("memory");
        sql::ConnectParams params;
        params.database = host.addDatabase(argv[1]);
        sql::Connection conn(params);

        conn.execute("CREATE TABLE MEM_T (N INTEGER, S VARCHAR(20))");
        conn.execute("INSERT INTO MEM_T (N, S) VALUES (1, '2020/13/01')");
        failingStatements(conn, 200);
        double baseline = residentMb();
        failingStatements(conn, 1000);
        printFigure("1000 failing statements of each of four kinds:", baseline, residentMb());
        conn.releasePrepared();
        conn.execute("DROP TABLE MEM_T");

        bench::BenchContext ctx;
        ctx.host = host.dir();
        ctx.from = "2020/10/01";
        ctx.to = "2020/10/31";
        ctx.level = 2;
        run::RunSettings settings;
        run::Session s{conn, settings, ctx};
        report::loadRunSettings(s);
        report::upgradeJournal(s);
        // Both lines, every other run with the cost reset.
        auto run = [&](int i) {
            ctx.noReset = i % 2 != 0;
            ctx.line = i % 3 == 0 ? 1 : 0;
            report::runReport(s, ctx.request());
        };
        for (int i = 0; i < 10; ++i) run(i);
        const double before = residentMb();
        const double secs = bench::seconds([&] {
            for (int i = 10; i < 50; ++i) {
                run(i);
                if ((i + 1) % 20 == 0) std::printf("  after %d runs: %.1f MB\n", i + 1, residentMb());
            }
        });
        printFigure("fifty report runs (after the first ten):", before, residentMb());
        std::printf("time a run: %.3f s\n", secs / 40);

        conn.close();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_memory: %s\n", e.what());
        return 1;
    }
}
