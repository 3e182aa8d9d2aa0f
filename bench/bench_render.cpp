// Rendering the minor-level report of the large sample to PDF, beside the run that made its
// data sets.
//
//   bench_render FILE      (FILE made by: vurido-sampledb --size large FILE)
//
// The run is a supermarket run at the minor level over 31 days without cost reset, through the
// whole hand-off (the preview module is asked for no preview, as the batch command does without
// --pdf). Prints the best of a few runs and renderings, the time per page and their ratio, and
// what a step of the preview window's search (F3 to the next hit, which paints the pages again
// with the new current hit) takes beside the rendering.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "BenchContext.h"
#include "PreviewModule.h"
#include "PreviewWindow.h"
#include "Renderer.h"
#include "ReportModel.h"
#include "report/RunDriver.h"
#include "run/RunSettings.h"
#include "platform/sql/Sql.h"

namespace {

using bench::BenchContext;
using bench::best;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_render FILE.fdb\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const bench::RunHost host("render");
    BenchContext ctx;
    ctx.host = host.dir();
    ctx.from = "2020/10/01";
    ctx.to = "2020/10/31";
    ctx.level = 2;

    sql::Connection conn(sql::ConnectParams{argv[1], "SYSDBA", "", "", "UTF8", 0});
    run::RunSettings settings = bench::reportSettings();
    run::Session s{conn, settings, ctx};

    const double runTime = best(2, [&] { report::runReport(s, ctx.request()); });
    const std::string detail = ctx.host + "temp.cds", summary = ctx.host + "temp2.cds";
    if (!fs::exists(detail) || !fs::exists(summary)) {
        std::fprintf(stderr, "the run made no data-set files\n");
        return 1;
    }

    preview::AppGuard app(true);
    int pages = 0;
    const std::string pdf = ctx.host + "report.pdf";
    preview::HandOff files;
    files.templatePath = std::string(VURIDO_RTM_DIR) + "Raduvo_04.rtm";
    files.detailPath = detail;
    files.summaryPath = summary;
    const double renderTime = best(3, [&] { pages = preview::renderPdf(preview::loadReport(files), pdf); });
    std::printf("report run (supermarket, minor level, 31 days, through the hand-off): %.2f s\n", runTime);
    std::printf("rendering to PDF: %.2f s for %d pages, %.1f ms per page\n", renderTime, pages,
                pages ? 1000.0 * renderTime / pages : 0.0);
    std::printf("rendering / run: %.2f (target below 0.20)\n", renderTime / runTime);

    preview::HandOff handOff;
    handOff.templatePath = std::string(VURIDO_RTM_DIR) + "Raduvo_04.rtm";
    handOff.detailPath = detail;
    handOff.summaryPath = summary;
    const preview::ReportModel model = preview::loadReport(handOff);
    preview::PreviewWindow window(model);
    window.show();
    const QString needle = "0.0";  // in most rows' figures: hits on every page
    const int hits = window.find(needle);
    constexpr int kSteps = 20;
    const double stepTime = best(3, [&] {
        for (int i = 0; i < kSteps; ++i) window.find(needle);
    }) / kSteps;
    std::printf("search step (F3) in the window over %d pages, %d hits: %.1f ms, %.2f of a PDF rendering\n", pages,
                hits, 1000.0 * stepTime, stepTime / renderTime);
    return 0;
}
