// The preview window driven through its keys on the offscreen platform: paging, zoom, search
// with marked hits, page thumbnails, saving by the file's extension from the save dialog, and
// what it remembers per user; and the default export name.
#include "ExportName.h"
#include "Fixture.h"
#include "PreviewModule.h"
#include "PreviewWindow.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QGraphicsView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>

using namespace preview;
using namespace previewtest;
namespace fs = std::filesystem;

namespace {

// A middle-level report of many pages; "中類名稱299" is printed on the last page only and
// each top category's subtotal "T<n> 大類<n> 小計" once.
std::vector<Category> manyRows() {
    std::vector<Category> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back({"T" + std::to_string(i / 40), "大類" + std::to_string(i / 40), "M" + std::to_string(i),
                        "中類名稱" + std::to_string(i), 1, 100.0 + i, 50});
    return rows;
}

QPageLayout templateLayout(const ReportModel& m) {
    QPrinter printer;
    Renderer(m).applyPageLayout(printer);
    return printer.pageLayout();
}

int pixelsWhere(const QImage& image, const std::function<bool(const QColor&)>& is) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += is(image.pixelColor(x, y));
    return n;
}

// The marker of every hit, and the one of the current hit.
int yellowPixels(const QImage& image) {
    return pixelsWhere(image, [](const QColor& c) { return c.red() > 200 && c.green() > 170 && c.blue() < 90; });
}
int orangePixels(const QImage& image) {
    return pixelsWhere(image, [](const QColor& c) { return c.red() > 200 && c.green() > 80 && c.green() < 160 && c.blue() < 60; });
}

// Runs `step` once the next modal dialog is up (and closes whatever is left open after it, so
// a fault fails the test instead of hanging it).
void whenModal(std::function<void(QWidget*)> step) {
    QTimer::singleShot(50, [step] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal) return ADD_FAILURE() << "no dialog opened";
        // Typed into once it has the focus, as a user would: a slow run (the sanitizer build) gets
        // there later, and keys sent before go to a dialog that does not take them as typed.
        if (!QTest::qWaitFor([modal] { return modal && modal->isAncestorOf(QApplication::focusWidget()); }, 5000))
            ADD_FAILURE() << "the dialog never took the focus";
        step(modal);
        // Generous under load: the guard only has to end a dialog that would otherwise hang the test.
        QTimer::singleShot(3000, [modal] {
            if (!modal || !modal->isVisible()) return;
            ADD_FAILURE() << qPrintable(modal->objectName()) << " is still open";
            modal->close();
        });
    });
}

class Window : public ::testing::Test {
protected:
    void SetUp() override {
        // The window's settings go to a folder of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(h.path("config")));
        h.write(marketDetail(manyRows(), true, 75000), marketSummary(), "Vurido_02.rtm");
        model = std::make_unique<ReportModel>(loadReport(readHandOff(h.path("rpttemp.ini"))));
    }

    std::unique_ptr<PreviewWindow> open() {
        auto w = std::make_unique<PreviewWindow>(*model);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }

    // A key as the window gets it: to its focus widget (the window itself when a closed dialog
    // left the focus nowhere). The offscreen platform does not give the window back its
    // activation when a dialog closes, as a desktop does.
    static void key(QWidget& w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        if (!w.isActiveWindow()) {
            w.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        }
        QWidget* target = w.focusWidget() ? w.focusWidget() : &w;
        QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
    }

    static QAction* action(PreviewWindow& w, const char* name) { return w.findChild<QAction*>(name); }

    HandOffFolder h;
    AppGuard app{true};
    std::unique_ptr<ReportModel> model;
};

TEST_F(Window, PagingKeysAndActionsThatCannotGoAreDisabled) {
    auto w = open();
    const int last = w->pageCount();
    ASSERT_GT(last, 4);
    auto enabled = [&] {
        std::string s;
        for (const char* a : {"firstPage", "previousPage", "nextPage", "lastPage"}) s += action(*w, a)->isEnabled() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(w->currentPage(), 1);
    EXPECT_EQ(enabled(), "0011");
    struct Step { int key; Qt::KeyboardModifiers mods; int page; const char* enabled; };
    const Step steps[] = {
        {Qt::Key_End, Qt::NoModifier, last, "1100"},
        {Qt::Key_PageDown, Qt::NoModifier, last, "1100"},  // nowhere to go
        {Qt::Key_PageUp, Qt::NoModifier, last - 1, "1111"},
        {Qt::Key_Home, Qt::NoModifier, 1, "0011"},
        {Qt::Key_PageUp, Qt::NoModifier, 1, "0011"},
        {Qt::Key_PageDown, Qt::NoModifier, 2, "1111"},
        {Qt::Key_End, Qt::ControlModifier, last, "1100"},
        {Qt::Key_Home, Qt::ControlModifier, 1, "0011"},
    };
    for (const Step& s : steps) {
        key(*w, s.key, s.mods);
        EXPECT_EQ(w->currentPage(), s.page) << QKeySequence(s.key | s.mods).toString().toStdString();
        EXPECT_EQ(enabled(), s.enabled) << QKeySequence(s.key | s.mods).toString().toStdString();
    }
    // The page box jumps and follows.
    auto* pageBox = w->findChild<QWidget*>("pageNumber");
    pageBox->setFocus();
    QTest::keyClick(pageBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(pageBox, "3");
    QTest::keyClick(pageBox, Qt::Key_Return);
    EXPECT_EQ(w->currentPage(), 3);
}

TEST_F(Window, ToolbarActionsHaveIconsAndPrintOpensFromTheKeyboard) {
    auto w = open();
    auto* bar = w->findChild<QToolBar*>("toolBar");
    ASSERT_NE(bar, nullptr);
    for (QAction* a : bar->actions())
        if (!a->isSeparator() && !a->text().isEmpty()) {
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        }
    bool printDialog = false;
    whenModal([&](QWidget* modal) {
        printDialog = qobject_cast<QPrintDialog*>(modal) != nullptr;
        modal->close();
    });
    key(*w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(printDialog);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(Window, ZoomBoxAndZoomKeys) {
    auto w = open();
    EXPECT_EQ(w->zoomText(), "符合寬度");
    key(*w, Qt::Key_Plus, Qt::ControlModifier);
    const int zoomed = w->zoomText().chopped(1).toInt();
    key(*w, Qt::Key_Equal, Qt::ControlModifier);  // the plus key without Shift
    EXPECT_GT(w->zoomText().chopped(1).toInt(), zoomed);
    key(*w, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(w->zoomText().chopped(1).toInt(), zoomed);

    auto* box = w->findChild<QComboBox*>("zoom");
    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "150");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(w->zoomText(), "150%");
    box->setCurrentIndex(box->findText("整頁"));
    emit box->textActivated("整頁");
    EXPECT_EQ(w->zoomText(), "整頁");
}

TEST_F(Window, FindGoesToThePagesOfTheHitsAndMarksThem) {
    auto w = open();
    const int last = w->pageCount();
    key(*w, Qt::Key_F, Qt::ControlModifier);
    auto* edit = w->findChild<QLineEdit*>("findText");
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), edit);

    QTest::keyClicks(edit, "m299");  // the id of the last row, in any case
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(Renderer(*model).hitsPerPage(templateLayout(*model), "M299").at(w->currentPage() - 1), 1);
    EXPECT_GT(w->currentPage(), last - 3);
    EXPECT_NE(w->findStatus().indexOf("全部 1 處"), -1) << w->findStatus().toStdString();

    // Every subtotal label "大類<n> 小計": F3 walks the pages that hold one, and wraps.
    const std::vector<int> hits = Renderer(*model).hitsPerPage(templateLayout(*model), "小計");
    edit->clear();
    edit->insert("小計");
    QTest::keyClick(edit, Qt::Key_Return);
    const int firstHit = w->currentPage();
    EXPECT_GT(hits.size(), 0u);
    std::vector<int> visited{firstHit};
    for (int i = 0; i < 10 && (visited.size() < 2 || visited.back() != firstHit); ++i) {
        key(*w, Qt::Key_F3);
        visited.push_back(w->currentPage());
    }
    EXPECT_EQ(visited.back(), firstHit) << "F3 comes round to the first hit again";
    EXPECT_GE(visited.size(), 3u) << "the subtotals stand on several pages";
    key(*w, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(w->currentPage(), visited[visited.size() - 2]);

    // The page in view and its thumbnail show the marker.
    const QImage marked = Renderer(*model).pageImage(templateLayout(*model), 0, 1200, QString("測試商行"));
    EXPECT_GT(yellowPixels(marked), 100);
    EXPECT_EQ(yellowPixels(Renderer(*model).pageImage(templateLayout(*model), 0, 1200)), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->thumbnailsReady(); }, 10000));
    auto* thumbs = w->findChild<QListWidget*>("thumbnails");
    const QImage thumb = thumbs->item(w->currentPage() - 1)->icon().pixmap(thumbs->iconSize()).toImage();
    EXPECT_GT(yellowPixels(thumb), 0);

    edit->clear();
    edit->insert("沒有這段文字");
    const int before = w->currentPage();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(w->currentPage(), before);
    EXPECT_EQ(w->findStatus(), "找不到「沒有這段文字」");

    QTest::keyClick(edit, Qt::Key_Escape);  // closes the search, not the window
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(w->isVisible());
}

// "中類名稱1" is in 中類名稱1 and 中類名稱10 to 19 on the first page, then in 中類名稱100 on: F3
// walks the first page's hits one by one before it leaves the page, Shift+F3 walks back, and
// the page in view marks the current hit apart and is scrolled to it.
TEST_F(Window, F3StepsFromHitToHitWithTheCurrentOneMarkedApart) {
    auto w = open();
    const QString needle = QString::fromUtf8("中類名稱1");
    const std::vector<int> hits = Renderer(*model).hitsPerPage(templateLayout(*model), needle);
    ASSERT_GE(hits.at(0), 5);
    const int total = std::accumulate(hits.begin(), hits.end(), 0);
    auto status = [&](int ordinal, int page) {
        return QString::fromUtf8("第 %1 處，全部 %2 處（第 %3 頁）").arg(ordinal).arg(total).arg(page);
    };
    auto* box = w->findChild<QComboBox*>("zoom");
    box->setEditText("300%");
    emit box->textActivated("300%");  // a page taller than the view
    auto* scroll = w->findChild<QGraphicsView*>()->verticalScrollBar();

    EXPECT_EQ(w->find(needle), total);
    EXPECT_EQ(w->findStatus(), status(1, 1));
    const int firstScroll = scroll->value();
    for (int ordinal = 2; ordinal <= hits[0]; ++ordinal) {
        key(*w, Qt::Key_F3);
        EXPECT_EQ(w->findStatus(), status(ordinal, 1));
        EXPECT_EQ(w->currentPage(), 1);
    }
    EXPECT_GT(scroll->value(), firstScroll) << "the view follows the hits down the page";
    const QImage shown = w->grab().toImage();
    EXPECT_GT(orangePixels(shown), 20);
    EXPECT_GT(yellowPixels(shown), 20);
    key(*w, Qt::Key_F3);
    const int secondPage = static_cast<int>(std::find_if(hits.begin() + 1, hits.end(), [](int n) { return n > 0; }) -
                                            hits.begin()) + 1;
    EXPECT_EQ(w->currentPage(), secondPage);
    EXPECT_EQ(w->findStatus(), status(hits[0] + 1, secondPage));
    key(*w, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(w->findStatus(), status(hits[0], 1));
    EXPECT_EQ(w->currentPage(), 1);

    // The current hit's place: on its page only, lower for a later hit, none for a hit past the page's.
    const Renderer renderer(*model);
    const QRectF second = renderer.hitRect(templateLayout(*model), Highlight(needle, 0, 1));
    EXPECT_FALSE(second.isEmpty());
    EXPECT_GT(renderer.hitRect(templateLayout(*model), Highlight(needle, 0, 3)).top(), second.top());
    EXPECT_TRUE(renderer.hitRect(templateLayout(*model), Highlight(needle, 0, hits[0])).isEmpty());
    EXPECT_EQ(occurrences("aaaa", "aa"), 2);  // counted as they are marked, not overlapping
}

TEST_F(Window, CtrlWheelZoomsAndTheWheelAloneDoesNot) {
    auto w = open();
    QWidget* viewport = w->findChild<QGraphicsView*>()->viewport();
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
    };
    wheel(120, Qt::ControlModifier);
    const int zoomed = w->zoomText().chopped(1).toInt();
    ASSERT_GT(zoomed, 0) << w->zoomText().toStdString();
    wheel(120, Qt::ControlModifier);
    EXPECT_GT(w->zoomText().chopped(1).toInt(), zoomed);
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(w->zoomText().chopped(1).toInt(), zoomed);
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(w->zoomText().chopped(1).toInt(), zoomed);
}

// The print dialog offers the report's pages and the page in view; the printer's range picks
// the pages painted.
TEST_F(Window, PrintRangeIsBoundedByThePagesAndOffersThePageInView) {
    auto w = open();
    const int count = w->pageCount();
    ASSERT_GT(count, 4);
    w->goToPage(3);
    int minPage = 0, maxPage = 0;
    bool currentOffered = false;
    whenModal([&](QWidget* modal) {
        if (auto* dlg = qobject_cast<QPrintDialog*>(modal)) {
            minPage = dlg->minPage();
            maxPage = dlg->maxPage();
            currentOffered = dlg->testOption(QAbstractPrintDialog::PrintCurrentPage);
        }
        modal->close();
    });
    key(*w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(minPage, 1);
    EXPECT_EQ(maxPage, count);
    EXPECT_TRUE(currentOffered);

    struct Case { QPrinter::PrintRange range; int from, to, pages; const char* firstFooter; };
    const std::string last = std::to_string(count);
    const Case cases[] = {
        {QPrinter::AllPages, 0, 0, count, "第 1 頁"},
        {QPrinter::PageRange, 2, 3, 2, "第 2 頁"},
        {QPrinter::PageRange, count - 1, count + 6, 2, nullptr},  // to the last page only
        {QPrinter::CurrentPage, 0, 0, 1, "第 3 頁"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
        const std::string file = h.path("printed.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file));
        Renderer(*model).applyPageLayout(printer);
        printer.setPrintRange(c.range);
        if (c.range == QPrinter::PageRange) printer.setFromTo(c.from, c.to);
        EXPECT_EQ(w->printPages(printer), c.pages);
        EXPECT_EQ(pdfPages(file), c.pages);
        const std::string text = pdfText(file);
        const std::string first = c.firstFooter ? c.firstFooter : "第 " + std::to_string(count - 1) + " 頁";
        EXPECT_NE(text.substr(0, text.find('\f')).find(first + " / 共 " + last + " 頁"), std::string::npos) << text.substr(0, 300);
    }
}

TEST_F(Window, ThumbnailsShowEveryPageAndFollowThePageInView) {
    auto w = open();
    auto* thumbs = w->findChild<QListWidget*>("thumbnails");
    ASSERT_EQ(thumbs->count(), w->pageCount());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->thumbnailsReady(); }, 10000));
    for (int i = 0; i < thumbs->count(); ++i) {
        const QImage img = thumbs->item(i)->icon().pixmap(thumbs->iconSize()).toImage();
        int dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 2; x < img.width() - 2; ++x) dark += qGray(img.pixel(x, y)) < 160;
        EXPECT_GT(dark, 20) << "page " << i + 1 << " has a drawn picture";
    }
    thumbs->setCurrentRow(3);  // a click on the fourth picture
    EXPECT_EQ(w->currentPage(), 4);
    w->goToPage(2);
    EXPECT_EQ(thumbs->currentRow(), 1);
}

// Ctrl+S, a name typed into the save dialog, Return: the file's extension picks the format.
TEST_F(Window, SaveAsTakesTheFormatFromTheExtensionAndReturnSaves) {
    const fs::path out = h.dir() / "exports";
    fs::create_directories(out);
    auto w = open();
    EXPECT_EQ(fs::path(w->suggestedPath("pdf").toStdString()).filename().string(),
              "銷售日報表_中類_超市_2024-03-01_2024-03-31.pdf");
    struct Case { const char* typed; const char* written; std::string magic; bool completes = false; };
    const Case cases[] = {
        {"report.xlsx", "report.xlsx", "PK"},
        {"report.csv", "report.csv", "\xEF\xBB\xBF"},
        {"report.pdf", "report.pdf", "%PDF"},
        {"rep", "rep.pdf", "%PDF", true},  // the start of "report.*": Return saves, not only completes
        {"plain", "plain.pdf", "%PDF"},    // no extension: the type chosen in the dialog (PDF after the last save)
    };
    bool first = true;
    for (const Case& c : cases) {
        std::string offered;
        whenModal([&](QWidget* modal) {
            auto* dlg = qobject_cast<QFileDialog*>(modal);
            if (!dlg) return ADD_FAILURE() << "not a file dialog";
            auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
            offered = dlg->directory().absolutePath().toStdString() + "/" + name->text().toStdString();
            // The first time the folder is chosen in the dialog and only the name is typed: typing a
            // whole path makes the dialog's completer walk every folder of it, and a completion list
            // that opens after Return was typed would take the key.
            if (first) dlg->setDirectory(QString::fromStdString(out.string()));
            name->selectAll();
            QTest::keyClicks(name, c.typed);
            if (c.completes) {  // the completer's list of matching files is up
                EXPECT_TRUE(QTest::qWaitFor([name] { return name->completer()->popup()->isVisible(); }, 2000));
            }
            QTest::keyClick(name, Qt::Key_Return);
        });
        key(*w, Qt::Key_S, Qt::ControlModifier);
        const fs::path written = out / c.written;
        ASSERT_TRUE(fs::exists(written)) << c.typed;
        // A finished export says so, with the file's path.
        const std::string kind = fs::path(c.written).extension().string().substr(1);
        EXPECT_EQ(w->statusText().toStdString(),
                  "已匯出 " + QString::fromStdString(kind).toUpper().toStdString() + "：" + written.string());
        EXPECT_EQ(readFile(written.string()).substr(0, c.magic.size()), c.magic) << c.typed;
        if (!first) {
            EXPECT_EQ(fs::path(offered).parent_path(), out) << "the last export folder is offered";
        }
        first = false;
    }
}

TEST_F(Window, SaveFailureIsShownAndWritesNothing) {
    auto w = open();
    std::string message;
    whenModal([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) message = box->text().toStdString();
        modal->close();
    });
    EXPECT_FALSE(w->saveTo(QString::fromStdString(h.path("missing/r.pdf"))));
    EXPECT_NE(message.find("missing"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(h.dir() / "missing"));
}

TEST_F(Window, RemembersSizeZoomPanelAndExportFolder) {
    const fs::path out = h.dir() / "kept";
    fs::create_directories(out);
    {
        auto w = open();
        EXPECT_EQ(w->zoomText(), "符合寬度");
        EXPECT_EQ(fs::path(w->suggestedPath("pdf").toStdString()).parent_path(), QDir::homePath().toStdString());
        w->resize(900, 640);
        auto* box = w->findChild<QComboBox*>("zoom");
        box->setEditText("75%");
        emit box->textActivated("75%");
        action(*w, "thumbnails")->trigger();
        ASSERT_TRUE(w->saveTo(QString::fromStdString((out / "r.csv").string())));
        w->close();
    }
    auto w = open();
    EXPECT_EQ(w->size(), QSize(900, 640));
    EXPECT_EQ(w->zoomText(), "75%");
    EXPECT_FALSE(w->findChild<QListWidget*>("thumbnails")->isVisible());
    EXPECT_EQ(fs::path(w->suggestedPath("csv").toStdString()).parent_path(), out);
}

TEST(ExportName, ReportLevelLineAndDateRange) {
    struct Case { std::string fileName, field1, field2, expected; };
    const Case cases[] = {
        {"銷售日報表_小類_超市", "日期區間: 2020/10/01 ~ 2020/10/31", "2020/10/31", "銷售日報表_小類_超市_2020-10-01_2020-10-31"},
        {"銷售日報表_小類_資材", "2020/10/01", "2020/10/31", "銷售日報表_小類_資材_2020-10-01_2020-10-31"},  // materials
        {"銷售日報表", "日期區間: 2020/10/05 ~ 2020/10/05", "2020/10/05", "銷售日報表_2020-10-05"},  // one day
        {"銷售/日報:表?", "2020/10/01", "", "銷售_日報_表__2020-10-01"},
        {"", "", "", "測試標題"},  // no name: the printed caption
    };
    for (const Case& c : cases) {
        ReportModel m;
        m.caption = "測試標題";
        m.fileName = c.fileName;
        for (const char* f : {"Field1", "Field2"}) m.summary.addField(f, dataset::FieldType::Text, 50);
        m.summary.appendRow();
        if (!c.field1.empty()) m.summary.set(0, "Field1", c.field1);
        if (!c.field2.empty()) m.summary.set(0, "Field2", c.field2);
        EXPECT_EQ(exportBaseName(m), c.expected) << c.fileName << " " << c.field1;
    }
}

}  // namespace
