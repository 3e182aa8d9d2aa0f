// Rendering the minor-level report of the large sample to PDF, beside the run that made its
// data sets.
//
//   bench_render FILE      (FILE made by: vurido-sampledb --size large FILE)
//
// The run is a supermarket run at the minor level over 31 days without cost reset, through
// the output steps up to the saved data-set files (the host folder has no preview module, so
// the hand-off stops there). Prints the run's time, the rendering's time per page and their ratio.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "BenchContext.h"
#include "PreviewModule.h"
#include "Renderer.h"
#include "aggregation/Aggregation.h"
#include "dialog/RunSettings.h"
#include "output/Output.h"
#include "platform/sql/Sql.h"

namespace {

using bench::BenchContext;

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_render FILE.fdb\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path host = fs::temp_directory_path() / ("vurido-bench-render-" + std::to_string(getpid()));
    fs::create_directories(host);
    BenchContext ctx;
    ctx.host = host.string() + "/";
    ctx.from = "2020/10/01";
    ctx.to = "2020/10/31";
    ctx.level = 2;

    sql::Connection conn(sql::ConnectParams{argv[1], "SYSDBA", "", "", "UTF8", 0});
    sql::Query SQLQuery1(conn);
    auto& settings = dialog::runSettings();
    settings.TaxDivisor = "1.05";
    settings.CostYN = "N";
    settings.CostColumn = "STD_COST";
    settings.ReportTitle = "效能測試";
    run::Session s{conn, SQLQuery1, settings, ctx};

    std::string stop;
    const double runTime = seconds([&] {
        try {
            aggregation::runReport(s, 0, output::runOutput);
        } catch (const std::exception& e) {
            stop = e.what();  // the missing preview module ends the hand-off after the files
        }
    });
    const std::string detail = ctx.host + "temp.cds", summary = ctx.host + "temp2.cds";
    if (!fs::exists(detail) || !fs::exists(summary)) {
        std::fprintf(stderr, "the run made no data-set files: %s\n", stop.c_str());
        return 1;
    }

    preview::AppGuard app(true);
    int pages = 0;
    const std::string pdf = ctx.host + "report.pdf";
    const double renderTime = seconds([&] {
        pages = preview::renderFilesToPdf(std::string(VURIDO_RTM_DIR) + "Raduvo_04.rtm", detail, summary, pdf);
    });
    std::printf("report run (supermarket, minor level, 31 days, to the saved data sets): %.2f s\n", runTime);
    std::printf("rendering to PDF: %.2f s for %d pages, %.1f ms per page\n", renderTime, pages,
                pages ? 1000.0 * renderTime / pages : 0.0);
    std::printf("rendering / run: %.2f (target below 0.20)\n", renderTime / runTime);
    fs::remove_all(host);
    return 0;
}
