// The printed pages, read back from the PDF (pdftotext) and from the renderer's plan of them:
// a subtotal or the total never starts a page, a last row never stands alone with its sum rows
// when the rows can close up, the totals and signature lines stay together, and no figure is
// cut; a column too narrow for its widest figure is widened, or its font shrinks when the page
// has no room.
#include "Fixture.h"
#include "PreviewModule.h"
#include "Renderer.h"
#include "support/PrintedInFull.h"

#include <gtest/gtest.h>

#include <QPageLayout>

#include <sstream>

using namespace preview;
using namespace previewtest;

namespace {

std::vector<std::string> pagesOf(const std::string& text) {
    std::vector<std::string> pages;
    std::istringstream in(text);
    for (std::string page; std::getline(in, page, '\f');)
        if (!testsupport::withoutBlanks(page).empty()) pages.push_back(page);
    return pages;
}

std::vector<std::string> linesOf(const std::string& page) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);)
        if (!testsupport::withoutBlanks(line).empty()) lines.push_back(line);
    return lines;
}

// Groups of middle categories, one top category each: rows "T<g>" / "品項<g>-<i>".
std::vector<Category> groupsOf(const std::vector<int>& sizes) {
    std::vector<Category> rows;
    for (size_t g = 0; g < sizes.size(); ++g)
        for (int i = 0; i < sizes[g]; ++i)
            rows.push_back({"T" + std::to_string(g), "大類" + std::to_string(g), "M" + std::to_string(g) + "-" + std::to_string(i),
                            "品項" + std::to_string(g) + "-" + std::to_string(i), 1, 100, 60});
    return rows;
}

ReportModel middleLevel(const std::vector<int>& sizes) {
    const auto rows = groupsOf(sizes);
    return buildModel(loadTemplate(shippedTemplate("Vurido_02.rtm")),
                      marketDetail(rows, true, 100.0 * static_cast<double>(rows.size())), marketSummary());
}

std::string renderMiddleLevel(HandOffFolder& h, const std::vector<int>& sizes) {
    renderPdf(middleLevel(sizes), h.path("pages.pdf"));
    return pdfText(h.path("pages.pdf"));
}

// Category rows of the table (the share chart names the categories too, without their ids).
bool isCategoryRow(const std::string& line) {
    return line.find("品項") != std::string::npos && line.find(" M") != std::string::npos;
}

int categoryLines(const std::string& page) {
    int n = 0;
    for (const std::string& line : linesOf(page)) n += isCategoryRow(line);
    return n;
}

TEST(PreviewPages, ASubtotalOrTheTotalNeverStartsAPage) {
    HandOffFolder h;
    preview::AppGuard app(true);
    const int perPage = categoryLines(pagesOf(renderMiddleLevel(h, {200})).front());
    ASSERT_GT(perPage, 10);
    // Group lengths around a full page put the subtotal, then the total, at a page's top.
    for (int k = perPage - 3; k <= perPage + 1; ++k) {
        for (const std::vector<int>& sizes : {std::vector<int>{k}, std::vector<int>{k, 3}}) {
            SCOPED_TRACE("groups of " + std::to_string(sizes.front()) + (sizes.size() > 1 ? " and 3" : ""));
            const std::vector<std::string> pages = pagesOf(renderMiddleLevel(h, sizes));
            int printed = 0;
            for (size_t p = 0; p < pages.size(); ++p) {
                const std::vector<std::string> lines = linesOf(pages[p]);
                printed += categoryLines(pages[p]);
                for (size_t i = 0; i < lines.size(); ++i) {
                    const bool subtotal = lines[i].find("小計") != std::string::npos;
                    const bool total = testsupport::withoutBlanks(lines[i]).rfind("合計", 0) == 0;
                    if (!subtotal && !total) continue;
                    // The line above is a category row (of its own group for a subtotal), not the headings.
                    ASSERT_GT(i, 0u);
                    const std::string& above = lines[i - 1];
                    EXPECT_TRUE(isCategoryRow(above) || above.find("小計") != std::string::npos)
                        << "page " << p + 1 << ": " << lines[i] << "\nbelow: " << above;
                    if (subtotal) {
                        EXPECT_EQ(above.substr(0, 3), lines[i].substr(0, 3)) << "page " << p + 1;
                    }
                }
            }
            EXPECT_EQ(printed, k + (sizes.size() > 1 ? 3 : 0));  // no category lost in the move
            EXPECT_GE(pages.size(), 2u);
        }
    }
}

// Over table lengths that end the table at every height of a page: the totals and signature
// lines always share one page, no page after the first holds a single category row (with its
// subtotal and the total) when the rows before can close up for it, rows close up no further
// than a readable pitch, and the chart follows the totals on their page or the next.
TEST(PreviewPages, TheTotalsStayTogetherAndALastRowClosesUp) {
    preview::AppGuard app(true);
    const QPageLayout page = Renderer(middleLevel({1})).pageLayout();
    int closedUp = 0, totalsMoved = 0;
    for (int k = 1; k <= 75; ++k) {
        for (const std::vector<int>& sizes : {std::vector<int>{k}, std::vector<int>{k, 3}}) {
            SCOPED_TRACE("groups of " + std::to_string(k) + (sizes.size() > 1 ? " and 3" : ""));
            const ReportModel m = middleLevel(sizes);
            const std::vector<PagePlan> plan = Renderer(m).plan(page);
            int totalsPages = 0, chartPage = -1, totalsPage = -1;
            for (size_t p = 0; p < plan.size(); ++p) {
                const PagePlan& pp = plan[p];
                const auto details = std::count_if(pp.rows.begin(), pp.rows.end(),
                                                   [&](size_t r) { return m.rows[r].kind == RowKind::Detail; });
                if (p > 0) {
                    EXPECT_NE(details, 1) << "page " << p + 1;
                }
                EXPECT_GE(pp.rowScale, 0.85) << "page " << p + 1;
                closedUp += pp.rowScale < 1;
                if (pp.totalsLines > 0) {
                    ++totalsPages;
                    totalsPage = static_cast<int>(p);
                    EXPECT_EQ(pp.totalsLines, 3);
                    EXPECT_EQ(pp.signatureLines, 1);
                    totalsMoved += pp.rows.empty();
                }
                if (pp.chartPitch > 0) chartPage = static_cast<int>(p);
            }
            EXPECT_EQ(totalsPages, 1);
            EXPECT_TRUE(chartPage == totalsPage || chartPage == totalsPage + 1) << chartPage << " " << totalsPage;
        }
    }
    EXPECT_GT(closedUp, 0) << "no table length made a last row close up";
    EXPECT_GT(totalsMoved, 0) << "no table length moved the totals to a page of their own";
}

TEST(PreviewPages, EveryFigureIsPrintedWhole) {
    const std::string longName = "超長名稱的大類用來測試欄位是否會被截斷而看不到完整的文字內容喔";
    struct Case {
        const char* what;
        std::vector<Category> rows;
        bool widened, shrunk;
    };
    const Case cases[] = {
        {"ordinary figures keep the template's columns",
         {{"01", "飲料", "", "", 2, 150, 120}, {"02", "零食", "", "", 1, 60, 48}}, false, false},
        {"one amount too wide widens its columns",
         {{"01", "飲料", "", "", 2, 12345678901234.0, 120}, {"02", "零食", "", "", 1, 60, 48}}, true, false},
        {"no room on the page: the columns that do not fit shrink",
         {{"01", longName, "", "", 123456789012.0, 123456789012345.0, 98765432109876.0},
          {"02", "零食", "", "", -98765432109.0, -12345678901234.0, -1234567890123.0}},
         true, true},
    };
    preview::AppGuard app(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double grand = 0;
        for (const Category& r : c.rows) grand += r.amt;
        const ReportModel m =
            buildModel(loadTemplate(shippedTemplate("Raduvo_03.rtm")), marketDetail(c.rows, false, grand), marketSummary());
        const double width = Renderer(m).pageLayout().paintRect(QPageLayout::Millimeter).width();
        const ColumnFit fit = fitColumns(m, width);
        double units = 0;
        for (const Column& col : m.tpl.columns) units += col.width;
        bool widened = false, shrunk = false;
        for (size_t i = 0; i < m.tpl.columns.size(); ++i) {
            widened = widened || fit.edges[i + 1] - fit.edges[i] > m.tpl.columns[i].width / units * width + 1e-6;
            shrunk = shrunk || fit.scale[i] < 1;
            EXPECT_LT(fit.edges[i], fit.edges[i + 1]);
        }
        EXPECT_DOUBLE_EQ(fit.edges.back(), width);
        EXPECT_EQ(widened, c.widened);
        EXPECT_EQ(shrunk, c.shrunk);

        HandOffFolder h;
        renderPdf(m, h.path("wide.pdf"));
        const std::string text = pdfText(h.path("wide.pdf"));
        ASSERT_FALSE(text.empty());
        const auto missing = testsupport::textsNotInFull(m, text);
        EXPECT_TRUE(missing.empty()) << "not printed whole: " << missing.front() << "\n" << text;
    }
}

}  // namespace
