// Rendering through the module's entry: batch requests of a request file, PDF text, page
// numbers, errors recorded as result=error, the CSV export, the exported symbol and the
// libraries the module needs.
#include "Export.h"
#include "Fixture.h"
#include "support/Required.h"
#include "PreviewModule.h"
#include "PreviewWindow.h"
#include "Renderer.h"
#include "support/FileRules.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QAction>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace preview;
using namespace previewtest;
namespace fs = std::filesystem;

namespace {

// Two categories that sold and one that did not. The amounts 150 + 60 make the 210 that the tests
// here pass to marketDetail beside these rows, so the shares come to 71.43 and 28.57. The third
// row covers ratios over zero; keep it when changing the figures.
const std::vector<Category> kTopRows = {
    {"01", "飲料", "", "", 2, 150, 120},
    {"02", "零食", "", "", 1, 60, 48},
    {"03", "清潔用品", "", "", 0, 0, 0},
};

// Takes out blanks and line feeds so that a phrase is found however the layout spread or wrapped
// it. The expected phrase has to lose its blanks too, either by passing through here or by being
// written without them.
std::string collapse(std::string s) {  // pdftotext -layout spreads text with blanks
    std::string out;
    // Going byte by byte is fine for Chinese text: in UTF-8 the bytes of a multi-byte character
    // are 0x80 or above, so none of them equals a blank or a line feed.
    for (char c : s)
        if (c != ' ' && c != '\n') out += c;
    return out;
}

}  // namespace

// Runs the whole batch path: the hand-off files are written, a PDF is requested, showForm answers
// with an empty string, and the finished file is read back as text. The phrases come from both
// data sets and from the template.
TEST(PreviewBatch, PdfOfASmallRunShowsTitleCategoriesTotalsAndSignatures) {
    HandOffFolder h;
    h.write(marketDetail(kTopRows, false, 210), marketSummary(true), "Raduvo_03.rtm");
    h.requestBatch("pdf", h.path("out.pdf"));
    EXPECT_EQ(showForm(), "");
    EXPECT_EQ(h.result(), "ok");
    const std::string text = pdfText(h.path("out.pdf"));
    const std::string flat = collapse(text);
    for (const char* expected : {"測試商行", "銷售日報表(大類)", "報表種類:超市", "日期區間:2024/03/01~2024/03/31",
                                 "分倉區間:01,總倉~02,二倉", "大類名稱", "構成比%", "飲料", "清潔用品", "合計",
                                 "銷售金額:210", "稅前金額:200", "健康捐:35", "禮券金額:1,234,567",
                                 "製表:王小明", "主管:陳美麗", "第1頁/共1頁", "列印日期:", "各大類銷售構成比"})
        EXPECT_NE(flat.find(collapse(expected)), std::string::npos) << expected << "\n" << text;
    // 150 / 210 = 0.71428..., printed as a percentage with two decimals.
    EXPECT_NE(flat.find("71.43"), std::string::npos) << "share of 飲料, two decimals";
    EXPECT_EQ(flat.find("其他"), std::string::npos) << "three categories need no others bar";
    EXPECT_TRUE(fs::exists(h.path("out.pdf")));
    // The PDF was written straight into this folder, so a temporary file left beside it would turn
    // up in this listing.
    for (auto& e : fs::directory_iterator(h.dir()))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << "temporary file left";
}

// 300 rows in groups of 40 give the top categories T0 to T7, the last one holding only rows 280 to
// 299. The groups are contiguous, which the model requires before it prints subtotals.
TEST(PreviewBatch, ManyRowsRunOverPagesWithNumbersOnEach) {
    std::vector<Category> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back({"T" + std::to_string(i / 40), "大類" + std::to_string(i / 40), "M" + std::to_string(i),
                        "中類名稱" + std::to_string(i), 1, 100.0 + i, 50});
    HandOffFolder h;
    h.write(marketDetail(rows, true, 75000), marketSummary(), "Vurido_02.rtm");
    h.requestBatch("pdf", h.path("many.pdf"));
    ASSERT_EQ(showForm(), "");
    const int pages = pdfPages(h.path("many.pdf"));
    // Guards the loop below: with a single page the numbering would hardly be tested, and with
    // none the loop would check nothing.
    ASSERT_GT(pages, 5);
    const std::string flat = collapse(pdfText(h.path("many.pdf")));
    for (int p = 1; p <= pages; ++p)
        EXPECT_NE(flat.find("第" + std::to_string(p) + "頁/共" + std::to_string(pages) + "頁"), std::string::npos) << p;
    // The last group's subtotal and the last row (index 299) are looked for because they are what
    // a wrong page break at the end of the report would lose.
    EXPECT_NE(flat.find("T7大類7小計"), std::string::npos);
    EXPECT_NE(flat.find("中類名稱299"), std::string::npos);
}

// Each case damages one input of an otherwise valid hand-off. The error must name the culprit both
// in showForm's return value and in the recorded result, and no PDF may appear.
TEST(PreviewBatch, FailuresAreRecordedAndLeaveNoFile) {
    struct Case { const char* what; std::function<void(HandOffFolder&)> damage; const char* expected; };
    const Case cases[] = {
        {"template missing", [](HandOffFolder& h) { fs::remove(h.dir() / "rtm" / "Raduvo_03.rtm"); }, "rtm/Raduvo_03.rtm"},
        {"template damaged", [](HandOffFolder& h) { std::ofstream(h.path("rtm/Raduvo_03.rtm")) << "\x01\x02garbage"; },
         "Raduvo_03.rtm:1"},
        {"detail set missing", [](HandOffFolder& h) { fs::remove(h.path("temp.cds")); }, "temp.cds"},
        {"summary set damaged", [](HandOffFolder& h) { fs::resize_file(h.path("temp2.cds"), 20); }, "temp2.cds"},
        {"wrong template for the level",
         [](HandOffFolder& h) {
             // The template keeps its expected name but gets the content of one for a lower level,
             // so it parses and the fault only shows against the data. Without overwrite_existing,
             // copy_file would fail because the target is already there.
             fs::copy_file(shippedTemplate("Raduvo_04.rtm"), h.path("rtm/Raduvo_03.rtm"), fs::copy_options::overwrite_existing);
         },
         "MID_ITEMID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandOffFolder h;
        h.write(marketDetail(kTopRows, false, 210), marketSummary(), "Raduvo_03.rtm");
        h.requestBatch("pdf", h.path("out.pdf"));
        // The damage must come after write and requestBatch, since it removes, cuts or overwrites
        // files that the hand-off has just put in place.
        c.damage(h);
        const std::string error = showForm();
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // rfind with position 0 tests for a prefix: it returns 0 only if the result starts with
        // "error: ".
        EXPECT_EQ(h.result().rfind("error: ", 0), 0u) << h.result();
        EXPECT_NE(h.result().find(c.expected), std::string::npos) << h.result();
        EXPECT_FALSE(fs::exists(h.path("out.pdf")));
    }
}

TEST(PreviewBatch, UnwritableFolderIsAnErrorNotAPartialFile) {
    HandOffFolder h;
    h.write(marketDetail(kTopRows, false, 210), marketSummary(), "Raduvo_03.rtm");
    fs::create_directories(h.dir() / "locked");
    // Read and execute stay granted so that the folder can still be listed by the is_empty check
    // at the end; only writing is taken away.
    fs::permissions(h.dir() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // These two targets fail whoever runs the test: the first uses the file temp.cds as if it were
    // a folder, the second lies in folders that do not exist.
    std::vector<std::string> targets = {h.path("temp.cds") + "/out.pdf", h.path("no/such/folder/out.pdf")};
    // Root may write despite the permission bits, so the locked folder is a target only where
    // access confirms that writing is refused.
    if (::access((h.dir() / "locked").c_str(), W_OK) != 0) targets.push_back(h.path("locked/out.pdf"));  // not root
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        h.requestBatch("pdf", target);
        const std::string error = showForm();
        // The message has to name the folder that could not be used, which is the parent of the
        // requested file.
        EXPECT_NE(error.find(fs::path(target).parent_path().string()), std::string::npos) << error;
        EXPECT_EQ(h.result().rfind("error: ", 0), 0u);
        EXPECT_FALSE(fs::exists(target));
    }
    // Looks for anything left in the locked folder, a temporary file under another name included,
    // which the check on the target itself would miss.
    EXPECT_TRUE(fs::is_empty(h.dir() / "locked"));
}

TEST(PreviewExport, CsvHoldsTheCategoryRowsWithTemplateHeadings) {
    HandOffFolder h;
    h.write(marketDetail(kTopRows, false, 210), marketSummary(), "Raduvo_03.rtm");
    // No batch was requested, so the hand-off must report batch() as false; the report is then
    // loaded and exported directly, without showForm.
    HandOff hand = readHandOff(h.path("rpttemp.ini"));
    EXPECT_EQ(hand.templatePath, h.path("rtm/Raduvo_03.rtm"));  // the plug-in's backslash
    EXPECT_FALSE(hand.batch());
    const ReportModel m = loadReport(hand);
    const Exporter* csvExporter = findExporter("csv");
    ASSERT_NE(csvExporter, nullptr);
    csvExporter->write(m, h.path("rows.csv"));
    const std::string csv = readFile(h.path("rows.csv"));
    // The whole file is compared byte for byte: a UTF-8 byte order mark, CRLF line ends, text in
    // quotes and numbers without. First row: 150 - 120 = 30 profit, 30 / 150 = 20.00 margin, 150 /
    // 210 = 71.43 share. The row without sales has an empty margin, as 0 / 0 has no value, but a
    // share of 0.00. No total row follows the categories.
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF"
              "\"大類編號\",\"大類名稱\",\"銷售數量\",\"應稅金額\",\"免稅金額\",\"銷售金額\",\"銷售成本\",\"毛利金額\","
              "\"毛利率%\",\"構成比%\"\r\n"
              "\"01\",\"飲料\",2.00,150,0,150,120,30,20.00,71.43\r\n"
              "\"02\",\"零食\",1.00,60,0,60,48,12,20.00,28.57\r\n"
              "\"03\",\"清潔用品\",0.00,0,0,0,0,0,,0.00\r\n");
}

// The codes keep their leading zeros where the user guide says: a spreadsheet that takes quoted
// fields as text (LibreOffice's import option) shows "01", and so does a plain CSV reader; a
// quote in a name is doubled.
TEST(PreviewExport, CsvCodesStayCodes) {
    const std::string office =
        testsupport::installedProgram("libreoffice", {"/usr/bin/libreoffice", "/usr/lib/libreoffice/program/soffice"});
    ASSERT_FALSE(office.empty()) << "LibreOffice is not installed: scripts/setup.sh installs libreoffice-calc-nogui";
    HandOffFolder h;
    // "007" would turn into 7 if it were read as a number, and the second name holds both a quote
    // and a comma, the two characters that can break a CSV field apart.
    h.write(marketDetail({{"01", "飲料", "", "", 2, 150, 120}, {"007", "有\"引號\",的名稱", "", "", 1, 60, 48}}, false, 210),
            marketSummary(), "Raduvo_03.rtm");
    findExporter("csv")->write(loadReport(readHandOff(h.path("rpttemp.ini"))), h.path("rows.csv"));
    const CsvSheet shown = libreOfficeCsv(office, h.path("rows.csv"), h.path("libreoffice"));
    // The heading line and the two categories. The size is asserted first because the lines below
    // index into the rows.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1][0], "01");
    // Column 5, counted from 0, is 銷售金額.
    EXPECT_EQ(shown[1][5], "150");
    EXPECT_EQ(shown[2][0], "007");
    EXPECT_EQ(shown[2][1], "有\"引號\",的名稱");
}

// Each format is one registered exporter; one batch request may ask for all of them, by key.
TEST(PreviewExport, EveryRegisteredFormatIsServedByABatchRequest) {
    // The signature is the first bytes of a file of that format; a spreadsheet is a ZIP archive
    // and so starts with PK.
    struct Format { const char* key; std::string signature; };
    const Format expected[] = {{"pdf", "%PDF-"}, {"csv", "\xEF\xBB\xBF"}, {"xlsx", std::string("PK\x03\x04", 4)}};
    const std::vector<const Exporter*> all = exporters();
    // The sizes must agree before the loop indexes both lists with the same i. A newly registered
    // exporter therefore needs an entry in expected, at its place in the order.
    ASSERT_EQ(all.size(), std::size(expected));
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->format().key, expected[i].key) << "in toolbar order";
    EXPECT_EQ(findExporter("docx"), nullptr);

    HandOffFolder h;
    h.write(marketDetail(kTopRows, false, 210), marketSummary(), "Raduvo_03.rtm");
    h.requestBatch("docx", h.path("out.docx"));  // not a format: ignored
    // Each call adds a key to the same request, so the one showForm call below has three files to
    // write.
    for (const auto& f : expected) h.requestBatch(f.key, h.path(std::string("out.") + f.key));
    ASSERT_EQ(showForm(), "");
    EXPECT_EQ(h.result(), "ok");
    for (const auto& f : expected) {
        const std::string bytes = readFile(h.path(std::string("out.") + f.key));
        EXPECT_EQ(bytes.substr(0, f.signature.size()), f.signature) << f.key;
    }
    EXPECT_FALSE(fs::exists(h.path("out.docx")));
    // The CSV of the batch is the one the exporter writes.
    const ReportModel m = loadReport(readHandOff(h.path("rpttemp.ini")));
    // The hand-off is loaded a second time after the batch, which also shows that the batch left
    // its files usable.
    findExporter("csv")->write(m, h.path("direct.csv"));
    EXPECT_EQ(readFile(h.path("out.csv")), readFile(h.path("direct.csv")));
}

TEST(PreviewExport, EveryFormatFollowsTheOutputFileRules) {
    // The exporters are called directly here, not through showForm, so the test itself keeps a Qt
    // application alive while they run.
    AppGuard app(true);
    HandOffFolder h;
    h.write(marketDetail(kTopRows, false, 210), marketSummary(), "Raduvo_03.rtm");
    const ReportModel m = loadReport(readHandOff(h.path("rpttemp.ini")));
    // The closing slash matters if file names are simply appended to the folder.
    const std::string folder = h.dir().string() + "/";
    for (const Exporter* e : exporters())
        testsupport::expectOutputFileRules(folder, "out." + e->format().key,
                                           [&](const std::string& target) { e->write(m, target); });
}

TEST(PreviewWindowTest, ShowsEveryPageOfTheReportAndOffersEveryExport) {
    HandOffFolder h;
    h.write(marketDetail(kTopRows, false, 210), marketSummary(), "Raduvo_03.rtm");
    // Qt needs the application object before the first widget. Declared ahead of the window, it is
    // also destroyed after it.
    AppGuard app(true);
    const ReportModel m = loadReport(readHandOff(h.path("rpttemp.ini")));
    PreviewWindow w(m);
    w.show();
    EXPECT_EQ(w.pageCount(), 1);
    std::vector<std::string> exportActions;
    // The captions must begin with 匯出 for this filter to find their actions. Comparing the two
    // lists as a whole then catches a missing, extra, renamed or reordered export.
    for (const QAction* a : w.findChildren<QAction*>())
        if (a->text().startsWith("匯出")) exportActions.push_back(a->text().toStdString());
    std::vector<std::string> captions;
    for (const Exporter* e : exporters()) captions.push_back(e->format().caption);
    EXPECT_EQ(exportActions, captions);
}

TEST(PreviewModuleLibrary, ExportsShowFormOnlyAndRunsABatchRequest) {
    const std::string lib = std::string(VURIDO_BIN_DIR) + "/libZivAzazadu.so";
    // RTLD_NOW resolves the functions at once, so a missing one fails here and not in the middle
    // of a call. RTLD_LOCAL keeps the module's symbols apart from those of other libraries.
    void* handle = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    // The mangled name of preview::showForm(): the C++ function must stay hidden, while the plain
    // C name ShowForm is found below.
    EXPECT_EQ(::dlsym(handle, "_ZN7preview8showFormEv"), nullptr);
    auto showFormEntry = reinterpret_cast<void (*)()>(::dlsym(handle, "ShowForm"));
    ASSERT_NE(showFormEntry, nullptr);
    HandOffFolder h;  // the module has its own host folder setting: pass it through the environment
    ::setenv("VURIDO_HOST_DIR", (h.dir().string() + "/").c_str(), 1);
    h.write(marketDetail(kTopRows, false, 210), marketSummary(), "Raduvo_03.rtm");
    h.requestBatch("pdf", h.path("module.pdf"));
    // The entry returns nothing, so the outcome can only be read from the result file and the PDF.
    showFormEntry();
    ::unsetenv("VURIDO_HOST_DIR");
    EXPECT_EQ(h.result(), "ok");
    EXPECT_NE(collapse(pdfText(h.path("module.pdf"))).find("銷售日報表"), std::string::npos);
    ::dlclose(handle);
}

// The module never touches a database: it must load on a machine without the Firebird client.
TEST(PreviewModuleLibrary, NeedsNoDatabaseClient) {
    const std::string lib = std::string(VURIDO_BIN_DIR) + "/libZivAzazadu.so";
    const auto r = testsupport::runCommand("readelf -d '" + lib + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> needed;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        // Of the dynamic section only the NEEDED lines count, since others such as SONAME carry
        // brackets too. From "(NEEDED) Shared library: [libQt6Gui.so.6]" the text between the
        // brackets is kept.
        const auto open = line.find("(NEEDED)") == std::string::npos ? std::string::npos : line.find('[');
        if (open != std::string::npos) needed.push_back(line.substr(open + 1, line.find(']') - open - 1));
    }
    const auto needs = [&](const std::string& part) {
        return std::any_of(needed.begin(), needed.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
    };
    // A control for the parsing: two libraries that must be listed are looked for first. Without
    // it, an empty list would let the check for fbclient pass unnoticed.
    EXPECT_TRUE(needs("libxlsxwriter") && needs("libQt6Gui")) << "readelf output not understood:\n" << r.output;
    EXPECT_FALSE(needs("fbclient")) << r.output;
}
