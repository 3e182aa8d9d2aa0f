// The reports of the large sample database (1,000,000 store lines over 60 days: the widest
// figures the samples have), both business lines at every level, as the batch command prints
// them: every figure of every page, the totals included, is printed whole and nothing ends in
// "…". The sample is made once and serves all six reports.
//
// With VURIDO_SHOT_DIR set, the first page of the materials report at the top level (its
// totals row) is saved there as a picture (docs/).
#include <gtest/gtest.h>

#include <QPageLayout>

#include "PreviewModule.h"
#include "Renderer.h"
#include "support/PrintedInFull.h"
#include "support/ReportHost.h"

namespace {

TEST(LargeSample, EveryReportPrintsEveryFigureWhole) {
    testsupport::ReportHost host(testsupport::SampleSeed{.value = 1, .size = "large"});
    preview::AppGuard app(true);
    for (const char* line : {"supermarket", "materials"}) {
        for (const char* level : {"top", "middle", "minor"}) {
            const std::string name = std::string(line) + "-" + level;
            SCOPED_TRACE(name);
            const std::string pdf = host.file(name + ".pdf");
            const auto run = host.runReport(std::string("--from 2020/09/01 --to 2020/10/30 --no-cost-reset --line ") +
                                            line + " --level " + level + " --pdf " + testsupport::shellQuoted(pdf));
            ASSERT_EQ(run.status, 0) << run.output;
            // The model of what the run handed over: the texts the pages must show.
            const preview::ReportModel model = preview::loadReport(preview::readHandOff(host.file("rpttemp.ini")));
            ASSERT_GT(model.rows.size(), 1u);
            const std::string text = testsupport::pdfText(pdf);
            ASSERT_FALSE(text.empty());
            const auto missing = testsupport::textsNotInFull(model, text);
            EXPECT_TRUE(missing.empty()) << missing.size() << " texts not whole, the first: " << missing.front();

            const QString shots = qEnvironmentVariable("VURIDO_SHOT_DIR");
            if (!shots.isEmpty() && name == "materials-top") {
                const preview::Renderer renderer(model);
                const QImage page = renderer.pageImage(renderer.pageLayout(), 0, 1600);
                EXPECT_TRUE(page.save(shots + "/large-materials-totals.png"));
            }
        }
    }
}

}  // namespace
