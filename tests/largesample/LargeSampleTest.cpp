// The reports of the large sample database (1,000,000 store lines over 60 days: the widest
// figures the samples have), both business lines at every level, as the batch command prints
// them: every figure of every page, the totals included, is printed whole and nothing ends in
// "…"; the totals and signature lines share one page; the share chart's bars (2,000 minor
// categories leave 98% to the rest) have a length to see. The sample is made once and serves
// all six reports.
//
// With VURIDO_SHOT_DIR set, the first page of the materials report at the top level (its
// totals row) is saved there as a picture (docs/).
#include <gtest/gtest.h>

#include <QPageLayout>

#include <algorithm>
#include <sstream>

#include "PreviewModule.h"
#include "Renderer.h"
#include "support/PrintedInFull.h"
#include "support/ReportHost.h"

namespace {

// The page (from 0) of the PDF's text that holds `text`, -1 when none does.
int pageHolding(const std::string& pdfText, const std::string& text) {
    std::istringstream in(pdfText);
    int index = 0;
    for (std::string page; std::getline(in, page, '\f'); ++index)
        if (testsupport::withoutBlanks(page).find(testsupport::withoutBlanks(text)) != std::string::npos) return index;
    return -1;
}

void expectTotalsOnOnePage(const preview::ReportModel& model, const std::string& pdfText) {
    std::vector<int> pages;
    for (const auto* lines : {&model.totalsLines, &model.signatureLines})
        for (const preview::TextLine& line : *lines)
            for (const std::string& part : line)
                if (!testsupport::withoutBlanks(part).empty()) pages.push_back(pageHolding(pdfText, part));
    ASSERT_FALSE(pages.empty());
    EXPECT_NE(pages.front(), -1);
    EXPECT_TRUE(std::all_of(pages.begin(), pages.end(), [&](int p) { return p == pages.front(); }))
        << "the totals and signature lines are spread over pages";
}

// Every bar of a positive share at least 5 mm long, the largest across the bars' room.
void expectBarsToSee(const preview::ReportModel& model) {
    const preview::Renderer renderer(model);
    const QPageLayout page = renderer.pageLayout();
    double pitch = 0;
    for (const preview::PagePlan& p : renderer.plan(page)) pitch = std::max(pitch, p.chartPitch);
    ASSERT_GT(pitch, 0) << "no chart";
    const double width = page.paintRect(QPageLayout::Millimeter).width();
    const preview::ChartGeometry chart = preview::chartGeometry(model, width, pitch);
    ASSERT_EQ(chart.bars.size(), model.chart.size());
    double longest = 0;
    for (size_t i = 0; i < chart.bars.size(); ++i) {
        longest = std::max(longest, chart.bars[i].width());
        if (model.chart[i].value > 0) {
            EXPECT_GE(chart.bars[i].width(), 5.0) << model.chart[i].label;
        }
    }
    EXPECT_NEAR(longest, width - chart.labelWidth - chart.valueWidth, 1e-6);
}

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
            expectTotalsOnOnePage(model, text);
            expectBarsToSee(model);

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
