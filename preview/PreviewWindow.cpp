/*
 * Shows a report in Qt's print preview with a tool bar, a find bar and a list of page pictures,
 * and passes printing and saving on to the renderer and the exporters. Page changes go through
 * goToPage; pageChanged then brings the buttons, page box, list and zoom box into line. A new
 * layout or search text first updates the hits and then calls refreshPages, since the pages and
 * the list's labels both read them. The page pictures are made a few at a time from the event
 * loop, and a generation number ends runs that are out of date.
 */
#include "PreviewWindow.h"

#include "Export.h"
#include "ExportName.h"
#include "FileDialogTexts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace preview {

// The current hit, marked over the page in view: orange multiplied into the page, so the
// yellow marker turns orange and the text stays black.
class CurrentHitMark : public QGraphicsObject {
public:
    // The rectangle is in the page item's own coordinates. As a child of that item the mark moves,
    // scales and is deleted with it.
    CurrentHitMark(const QRectF& rect, QGraphicsItem* page) : QGraphicsObject(page), rect_(rect) {}
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        // Multiplying works per colour channel: white and pure yellow (255, 255, 0) both become
        // (255, 120, 0), while black stays 0.
        p->setCompositionMode(QPainter::CompositionMode_Multiply);
        p->fillRect(rect_, QColor(255, 120, 0));
    }

private:
    QRectF rect_;
};

namespace {

// The exporter of a file's extension, nullptr when no format has it.
const Exporter* formatOf(const QString& suffix) { return findExporter(suffix.toLower().toStdString()); }

// The format's key doubles as the file extension that saveTo appends.
QString suffixOf(const Exporter& e) { return QString::fromStdString(e.format().key); }
QString filterOf(const Exporter& e) { return QString::fromStdString(e.format().fileFilter); }

// These two texts are both the zoom box's items and what applyZoomText compares with, so they must
// stay the same in both places.
const char* const kFitWidth = "符合寬度";
const char* const kFitPage = "整頁";
const int kZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
const int kThumbWidth = 120;
const int kThumbsPerTurn = 3;  // pictures made per turn of the event loop, so the window stays responsive

// QSettings cannot be copied; returning it by value works because the object is built directly in
// the caller's variable.
QSettings windowSettings() {
    return QSettings(PreviewWindow::kSettingsOrganization, PreviewWindow::kSettingsApplication);
}

QList<QKeySequence> standard(QKeySequence::StandardKey key) { return QKeySequence::keyBindings(key); }

// Adds the keys as this desktop writes them, such as "列印... (Ctrl+P)"; a text without keys stays
// as it is.
QString withShortcuts(const QString& text, const QList<QKeySequence>& keys) {
    if (keys.isEmpty()) return text;
    QStringList names;
    for (const auto& k : keys) names << k.toString(QKeySequence::NativeText);
    return text + " (" + names.join(", ") + ")";
}

}  // namespace

PreviewWindow::PreviewWindow(const ReportModel& model, QWidget* parent)
    : QDialog(parent), model_(model), renderer_(model), printer_(QPrinter::HighResolution) {
    setObjectName("PreviewWindow");
    setWindowTitle(QString::fromStdString(model.caption.empty() ? "報表預覽" : model.caption + " - 預覽") +
                   (model.title.empty() ? QString() : " (" + QString::fromStdString(model.title) + ")"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // The preview widget lays its pages out from the printer, so the printer needs the report's
    // layout first.
    renderer_.applyPageLayout(printer_);
    preview_ = new QPrintPreviewWidget(&printer_, this);
    preview_->setObjectName("pages");
    // highlight_ is read when the pages are painted, so a new search text appears with the next
    // updatePreview.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { renderer_.paint(*p, highlight_); });
    // Follows changes that come from the widget itself, such as scrolling on to another page.
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, [this] { pageChanged(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The tool bar and the find bar add themselves to the window's layout, so the order of these
    // calls is their order from top to bottom.
    buildToolBar();
    buildFindBar();
    splitter_ = new QSplitter(Qt::Horizontal, this);
    buildThumbnails();
    splitter_->addWidget(thumbs_);
    splitter_->addWidget(preview_);
    splitter_->setStretchFactor(1, 1);
    splitter_->setCollapsible(1, false);
    splitter_->setSizes({kThumbWidth + 40, 1000});
    layout->addWidget(splitter_, 1);
    status_ = new QStatusBar(this);
    status_->setObjectName("statusBar");
    layout->addWidget(status_);
    // Wheel events arrive at the view's viewport, not at the view, so the filter has to sit there.
    if (QGraphicsView* view = pageView()) view->viewport()->installEventFilter(this);

    // Restored before the pages are made: the zoom mode is then in force, and restartThumbnails
    // knows whether the panel is open.
    restoreSettings();
    preview_->updatePreview();
    restartThumbnails();
    pageChanged();
    preview_->setFocus();
}

PreviewWindow::~PreviewWindow() = default;

int PreviewWindow::pageCount() const { return preview_->pageCount(); }

int PreviewWindow::currentPage() const { return preview_->currentPage(); }

// Takes any number, so the callers may step past either end. With no pages the upper bound is
// still 1, because std::clamp needs its bounds in order.
void PreviewWindow::goToPage(int page) {
    preview_->setCurrentPage(std::clamp(page, 1, std::max(1, pageCount())));
    pageChanged();
}

// The action belongs to the window; whether it also gets a button is up to the caller.
QAction* PreviewWindow::makeAction(const QString& name, const QString& text, IconId icon,
                                  const QList<QKeySequence>& keys, void (PreviewWindow::*slot)()) {
    auto* a = new QAction(actionIcon(icon), text, this);
    a->setObjectName(name);
    a->setShortcuts(keys);
    a->setToolTip(withShortcuts(text, keys));
    connect(a, &QAction::triggered, this, slot);
    QWidget::addAction(a);  // the keys work wherever the focus is in the window
    return a;
}

void PreviewWindow::buildToolBar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName("toolBar");
    bar->setIconSize(QSize(22, 22));
    layout()->addWidget(bar);
    // The tool bar makes the button when the action is added, so this has to be called after
    // addAction.
    auto textBeside = [bar](QAction* a) {
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    };

    thumbsAction_ = makeAction("thumbnails", "縮圖", IconId::Thumbnails, {}, &PreviewWindow::toggleThumbnails);
    thumbsAction_->setCheckable(true);
    thumbsAction_->setChecked(true);
    bar->addAction(thumbsAction_);
    bar->addSeparator();

    first_ = makeAction("firstPage", "第一頁", IconId::FirstPage, {Qt::Key_Home, Qt::CTRL | Qt::Key_Home},
                       &PreviewWindow::firstPage);
    previous_ = makeAction("previousPage", "上一頁", IconId::PreviousPage, {Qt::Key_PageUp}, &PreviewWindow::previousPage);
    bar->addAction(first_);
    bar->addAction(previous_);
    pageBox_ = new QSpinBox(this);
    pageBox_->setObjectName("pageNumber");
    pageBox_->setToolTip("跳到第幾頁");
    pageBox_->setAlignment(Qt::AlignRight);
    // Typing "12" goes to page 12 once the entry is finished, not to page 1 on the way.
    pageBox_->setKeyboardTracking(false);
    // The comparison ends the round trip when the box merely repeats the page already in view.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int page) {
        if (page != currentPage()) goToPage(page);
    });
    pageTotal_ = new QLabel(this);
    pageTotal_->setContentsMargins(4, 0, 6, 0);
    bar->addWidget(pageBox_);
    bar->addWidget(pageTotal_);
    next_ = makeAction("nextPage", "下一頁", IconId::NextPage, {Qt::Key_PageDown}, &PreviewWindow::nextPage);
    last_ = makeAction("lastPage", "最後頁", IconId::LastPage, {Qt::Key_End, Qt::CTRL | Qt::Key_End},
                      &PreviewWindow::lastPage);
    bar->addAction(next_);
    bar->addAction(last_);
    bar->addSeparator();

    bar->addAction(makeAction("zoomOut", "縮小", IconId::ZoomOut, standard(QKeySequence::ZoomOut), &PreviewWindow::zoomOut));
    zoomBox_ = new QComboBox(this);
    zoomBox_->setObjectName("zoom");
    zoomBox_->setEditable(true);
    // Typed percentages do not pile up in the list.
    zoomBox_->setInsertPolicy(QComboBox::NoInsert);
    zoomBox_->setToolTip("縮放比例");
    zoomBox_->addItem(kFitWidth);
    zoomBox_->addItem(kFitPage);
    for (int step : kZoomSteps) zoomBox_->addItem(QString("%1%").arg(step));
    zoomBox_->setMinimumContentsLength(6);
    // This signal follows the user's choice, not setEditText, so showZoom can write to the box
    // without setting the zoom again.
    connect(zoomBox_, &QComboBox::textActivated, this, [this] { applyZoomText(); });
    bar->addWidget(zoomBox_);
    // Ctrl+= is added because on many keyboards the plus sign shares that key and needs Shift.
    bar->addAction(makeAction("zoomIn", "放大", IconId::ZoomIn,
                             standard(QKeySequence::ZoomIn) << QKeySequence(Qt::CTRL | Qt::Key_Equal), &PreviewWindow::zoomIn));
    bar->addAction(makeAction("fitWidth", kFitWidth, IconId::FitWidth, {}, &PreviewWindow::fitWidth));
    bar->addAction(makeAction("fitPage", kFitPage, IconId::FitPage, {}, &PreviewWindow::fitPage));
    bar->addSeparator();

    bar->addAction(makeAction("pageSetup", "版面設定...", IconId::PageSetup, {}, &PreviewWindow::pageSetup));
    QAction* printAction = makeAction("print", "列印...", IconId::Print, standard(QKeySequence::Print), &PreviewWindow::print);
    bar->addAction(printAction);
    textBeside(printAction);
    QAction* save = makeAction("saveAs", "另存新檔...", IconId::SaveAs, standard(QKeySequence::Save) + standard(QKeySequence::SaveAs),
                              &PreviewWindow::saveAs);
    auto* formats = new QMenu(this);
    for (const Exporter* e : exporters()) {
        // Copied into the lambda, which runs long after the loop variable is gone.
        const QString suffix = suffixOf(*e);
        formats->addAction(QString::fromStdString(e->format().caption), this, [this, suffix] { saveAsFormat(suffix); });
    }
    save->setMenu(formats);
    bar->addAction(save);
    // The button itself saves in the format last used; the arrow beside it opens the menu of
    // formats.
    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(save))) b->setPopupMode(QToolButton::MenuButtonPopup);
    textBeside(save);
    QAction* findAction = makeAction("find", "尋找", IconId::Find, standard(QKeySequence::Find), &PreviewWindow::openFind);
    bar->addAction(findAction);
    textBeside(findAction);

    // An empty widget that takes up the free width and so pushes the close button to the right
    // end.
    auto* spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    // Closing by accept() leads to done(), which saves the settings.
    QAction* close = makeAction("close", "關閉", IconId::Close, standard(QKeySequence::Close), &PreviewWindow::accept);
    bar->addAction(close);
    textBeside(close);
    // These two are not put on the tool bar; the window holds them for their keys.
    makeAction("findNext", "下一個", IconId::Find, standard(QKeySequence::FindNext), &PreviewWindow::findNext);
    makeAction("findPrevious", "上一個", IconId::Find, standard(QKeySequence::FindPrevious), &PreviewWindow::findPrevious);
}

void PreviewWindow::buildFindBar() {
    findBar_ = new QWidget(this);
    findBar_->setObjectName("findBar");
    auto* row = new QHBoxLayout(findBar_);
    row->setContentsMargins(8, 3, 8, 3);
    row->addWidget(new QLabel("尋找:", findBar_));
    findEdit_ = new QLineEdit(findBar_);
    findEdit_->setObjectName("findText");
    findEdit_->setPlaceholderText("報表中的文字");
    findEdit_->setClearButtonEnabled(true);
    findEdit_->setMinimumWidth(220);
    // Enter searches forwards, Shift+Enter backwards.
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] {
        find(findEdit_->text(), QApplication::keyboardModifiers() & Qt::ShiftModifier);
    });
    row->addWidget(findEdit_);
    auto* previous = new QToolButton(findBar_);
    previous->setText("上一個");
    connect(previous, &QToolButton::clicked, this, &PreviewWindow::findPrevious);
    auto* next = new QToolButton(findBar_);
    next->setText("下一個");
    connect(next, &QToolButton::clicked, this, &PreviewWindow::findNext);
    row->addWidget(previous);
    row->addWidget(next);
    findStatus_ = new QLabel(findBar_);
    findStatus_->setObjectName("findStatus");
    row->addWidget(findStatus_, 1);
    auto* close = new QToolButton(findBar_);
    close->setIcon(actionIcon(IconId::Close));
    close->setToolTip("關閉尋找 (Esc)");
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &PreviewWindow::closeFind);
    row->addWidget(close);
    // Esc in the search bar closes the bar, not the window.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), findBar_);
    // The key counts while the focus is in the bar or one of its children; elsewhere Esc reaches
    // the dialog and closes it.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &PreviewWindow::closeFind);
    findBar_->hide();
    layout()->addWidget(findBar_);
}

void PreviewWindow::buildThumbnails() {
    thumbs_ = new QListWidget(this);
    thumbs_->setObjectName("thumbnails");
    thumbs_->setViewMode(QListView::IconMode);
    thumbs_->setFlow(QListView::TopToBottom);
    thumbs_->setWrapping(false);
    thumbs_->setMovement(QListView::Static);
    thumbs_->setResizeMode(QListView::Adjust);
    thumbs_->setSpacing(6);
    // Without focus the list does not take the paging keys from the window.
    thumbs_->setFocusPolicy(Qt::NoFocus);
    thumbs_->setMinimumWidth(kThumbWidth + 36);
    thumbs_->setMaximumWidth(kThumbWidth * 2);
    // Rows count from 0 and pages from 1. Row -1, the state of an empty list, is ignored, and the
    // comparison stops the page and the list from calling each other in turn.
    connect(thumbs_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row + 1 != currentPage()) goToPage(row + 1);
    });
}

void PreviewWindow::firstPage() { goToPage(1); }
void PreviewWindow::previousPage() { goToPage(currentPage() - 1); }
void PreviewWindow::nextPage() { goToPage(currentPage() + 1); }
void PreviewWindow::lastPage() { goToPage(pageCount()); }

void PreviewWindow::zoomIn() {
    preview_->zoomIn();
    showZoom();
}

void PreviewWindow::zoomOut() {
    preview_->zoomOut();
    showZoom();
}

void PreviewWindow::fitWidth() {
    preview_->fitToWidth();
    showZoom();
}

void PreviewWindow::fitPage() {
    preview_->fitInView();
    showZoom();
}

// The zoom box takes its items or a typed percentage ("150", "150%").
void PreviewWindow::applyZoomText() {
    const QString text = zoomBox_->currentText().trimmed();
    if (text == kFitWidth) return fitWidth();
    if (text == kFitPage) return fitPage();
    QString number = text;
    number.remove('%');
    bool ok = false;
    const double percent = number.trimmed().toDouble(&ok);
    if (ok && percent > 0) {
        preview_->setZoomMode(QPrintPreviewWidget::CustomZoom);
        // "150%" gives the factor 1.5, and "5" is raised to 10 and gives 0.1. The custom mode is
        // set first, as the fitting modes choose a factor of their own.
        preview_->setZoomFactor(std::clamp(percent, 10.0, 800.0) / 100.0);
    }
    showZoom();
}

QString PreviewWindow::zoomText() const {
    switch (preview_->zoomMode()) {
    case QPrintPreviewWidget::FitToWidth: return kFitWidth;
    case QPrintPreviewWidget::FitInView: return kFitPage;
    default: return QString("%1%").arg(std::lround(preview_->zoomFactor() * 100));
    }
}

void PreviewWindow::showZoom() {
    if (zoomBox_->lineEdit()->hasFocus() && zoomBox_->lineEdit()->isModified()) return;  // being typed
    zoomBox_->setEditText(zoomText());
}

// Reopening the panel goes on at the first picture not yet made instead of starting over. The
// timer of 0 ms lets the panel appear before the drawing begins.
void PreviewWindow::toggleThumbnails() {
    thumbs_->setVisible(thumbsAction_->isChecked());
    if (thumbsAction_->isChecked() && thumbsDone_ < thumbs_->count())
        QTimer::singleShot(0, this, [this, generation = thumbGeneration_] { renderThumbnails(generation); });
}

// Brings the controls into line with the page in view. It can be called at any time after the
// widgets exist, because it changes them without setting off another page change.
void PreviewWindow::pageChanged() {
    const int count = pageCount(), page = currentPage();
    first_->setEnabled(page > 1);
    previous_->setEnabled(page > 1);
    next_->setEnabled(page < count);
    last_->setEnabled(page < count);
    {
        // Both setRange and setValue may change the number, and the box's signal would then call
        // goToPage from in here.
        const QSignalBlocker block(pageBox_);
        // A report without pages gets the range 0 to 0.
        pageBox_->setRange(count > 0 ? 1 : 0, count);
        pageBox_->setValue(page);
    }
    pageTotal_->setText(QString("/ %1").arg(count));
    // The list may still be shorter than the page count until restartThumbnails has filled it. It
    // is scrolled when the page has really changed, so the user's own scrolling in the list is
    // left alone.
    if (thumbs_->currentRow() != page - 1 && page - 1 < thumbs_->count()) {
        const QSignalBlocker block(thumbs_);
        thumbs_->setCurrentRow(page - 1);
        thumbs_->scrollToItem(thumbs_->currentItem());
    }
    showZoom();
}

// The pages and their pictures again, after a change of the layout or of the marked text.
void PreviewWindow::refreshPages() {
    preview_->updatePreview();
    restartThumbnails();
    // Comes last, because the page count and the length of the list are up to date only now.
    pageChanged();
}

// Fits the list to the current layout and hits, then starts the pictures again from the first
// page. It needs hits_ to be up to date, since the labels are written here.
void PreviewWindow::restartThumbnails() {
    // Turns still waiting in the event loop carry the old number and end when they see the new
    // one.
    const int generation = ++thumbGeneration_;
    const QPageLayout layout = printer_.pageLayout();
    const int count = renderer_.pageCount(printer_);
    const QRectF paper = layout.fullRect(QPageLayout::Millimeter);
    // The picture keeps the paper's proportions: A4 is 210 by 297 mm, so a width of 120 gives a
    // height of 170.
    const QSize size(kThumbWidth, static_cast<int>(std::lround(kThumbWidth * paper.height() / paper.width())));
    QPixmap blank(size);
    blank.fill(Qt::white);
    // Clearing the list and setting its row would otherwise turn the page in the preview.
    const QSignalBlocker block(thumbs_);
    thumbs_->setIconSize(size);
    // With the same number of pages the items stay, and the old pictures show until the new ones
    // replace them, without a flash of white.
    if (thumbs_->count() != count) {
        thumbs_->clear();
        for (int i = 0; i < count; ++i) thumbs_->addItem(new QListWidgetItem(QIcon(blank), QString::number(i + 1)));
    }
    for (int i = 0; i < count; ++i) {
        // hits_ is empty when nothing is searched for, so the index is checked first. Page 3 with
        // two hits is labelled "3  (2 處)".
        const int hits = i < static_cast<int>(hits_.size()) ? hits_[i] : 0;
        thumbs_->item(i)->setText(hits > 0 ? QString("%1  (%2 處)").arg(i + 1).arg(hits) : QString::number(i + 1));
    }
    thumbs_->setCurrentRow(currentPage() - 1);
    // renderThumbnails starts from this index, so setting it to 0 has every picture made again.
    thumbsDone_ = 0;
    if (thumbsAction_->isChecked()) QTimer::singleShot(0, this, [this, generation] { renderThumbnails(generation); });
}

void PreviewWindow::renderThumbnails(int generation) {
    // A newer layout or search took over, or the panel was closed (it goes on when reopened).
    if (generation != thumbGeneration_ || !thumbsAction_->isChecked()) return;
    const QPageLayout layout = printer_.pageLayout();
    const qreal ratio = devicePixelRatioF();
    for (int n = 0; n < kThumbsPerTurn && thumbsDone_ < thumbs_->count(); ++n, ++thumbsDone_) {
        // Drawn at twice the size and scaled down: the tiny text then reads as grey lines.
        const QImage page = renderer_.pageImage(layout, thumbsDone_, static_cast<int>(kThumbWidth * ratio * 2), highlight_);
        // On a screen with a pixel ratio of 2 the page is drawn 480 pixels wide and scaled down to
        // 240.
        QPixmap picture = QPixmap::fromImage(
            page.scaledToWidth(static_cast<int>(kThumbWidth * ratio), Qt::SmoothTransformation));
        {
            // The inner block ends the painter before the picture is used any further.
            QPainter frame(&picture);
            frame.setPen(QColor(150, 150, 150));
            // A one-pixel outline falls one pixel beyond the rectangle at the right and the
            // bottom, so it is drawn one pixel smaller to stay inside.
            frame.drawRect(picture.rect().adjusted(0, 0, -1, -1));
        }
        // Set after the frame is drawn, which therefore works in device pixels; at a ratio of 2
        // the 240 pixels then show as 120 units.
        picture.setDevicePixelRatio(ratio);
        thumbs_->item(thumbsDone_)->setIcon(QIcon(picture));
    }
    // Asks for another turn instead of looping on, so clicks and repaints are handled in between.
    if (thumbsDone_ < thumbs_->count())
        QTimer::singleShot(0, this, [this, generation] { renderThumbnails(generation); });
}

// The dialog writes the accepted layout into printer_, which the preview, the hits and the
// thumbnails all read. Cancelling leaves the pages alone.
void PreviewWindow::pageSetup() {
    QPageSetupDialog dlg(&printer_, this);
    if (dlg.exec() != QDialog::Accepted) return;
    // A different paper size moves text to other pages, so the hits are counted again before
    // refreshPages labels the list with them.
    if (!highlight_.isEmpty()) hits_ = renderer_.hitsPerPage(printer_.pageLayout(), highlight_);
    hitPage_ = hitIndex_ = -1;  // the hits moved with the pages
    refreshPages();
}

void PreviewWindow::print() {
    QPrintDialog dlg(&printer_, this);
    dlg.setWindowTitle("列印報表");
    // The range offered is the report's pages, and the page in view.
    const int count = std::max(1, pageCount());
    dlg.setMinMax(1, count);
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    // printer_ keeps the choice of the last printing; the dialog should open with the whole report
    // again.
    printer_.setPrintRange(QPrinter::AllPages);
    printer_.setFromTo(1, count);
    if (dlg.exec() != QDialog::Accepted) return;
    try {
        const int printed = printPages(printer_);
        status_->showMessage(QString("已送出列印：%1 頁").arg(printed));
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "列印", QString::fromUtf8(e.what()));
    }
}

// Turns the printer's page choice into a list of indices for the renderer and answers what the
// renderer reports, or 0 when the range has no page of the report.
int PreviewWindow::printPages(QPrinter& printer) {
    // Counted for this printer's layout, which the print dialog may have changed since the preview
    // was drawn.
    const int count = renderer_.pageCount(printer);
    std::vector<int> pages;  // from 0; none: all
    switch (printer.printRange()) {
    case QPrinter::CurrentPage: pages.push_back(std::clamp(currentPage(), 1, std::max(1, count)) - 1); break;
    case QPrinter::PageRange:
        // The range counts from 1 and is cut to the report: pages 2 to 9 of a report of 3 give the
        // indices 1 and 2.
        for (int p = std::max(1, printer.fromPage()); p <= std::min(printer.toPage(), count); ++p) pages.push_back(p - 1);
        // Must return here, since an empty list tells the renderer to print all pages.
        if (pages.empty()) return 0;
        break;
    default: break;
    }
    return renderer_.paint(printer, {}, pages);  // no search marks on paper
}

// The remembered folder may have been removed or unmounted since it was stored; the home folder
// then takes its place.
QString PreviewWindow::suggestedPath(const QString& suffix) const {
    const QString folder = !exportFolder_.isEmpty() && QFileInfo(exportFolder_).isDir() ? exportFolder_ : QDir::homePath();
    return QDir(folder).filePath(QString::fromStdString(exportBaseName(model_)) + "." + suffix);
}

void PreviewWindow::saveAs() { saveAsFormat(saveSuffix_); }

// The suffix sets the name and file type that the dialog opens with. The user may change both, so
// the format is worked out again after the dialog closes.
void PreviewWindow::saveAsFormat(const QString& suffix) {
    QStringList filters;
    QString selected;
    for (const Exporter* e : exporters()) {
        filters << filterOf(*e);
        if (suffix == suffixOf(*e)) selected = filters.back();
    }
    QFileDialog dlg(this, "另存新檔", suggestedPath(suffix));
    dlg.setObjectName("saveDialog");
    // Has to come before the search for "fileNameEdit" below: that child exists in Qt's own
    // dialog, not in a native one.
    speakChineseInFileList(dlg);
    dlg.resize(dlg.sizeHint().expandedTo(QSize(760, 460)));  // room for the file list's type and date
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilters(filters);
    dlg.selectNameFilter(selected);
    dlg.setDefaultSuffix(suffix);
    // Another type in the list changes the extension of the name being typed.
    connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& filter) {
        for (const Exporter* e : exporters()) {
            if (filter != filterOf(*e)) continue;
            dlg.setDefaultSuffix(suffixOf(*e));
            if (auto* name = dlg.findChild<QLineEdit*>("fileNameEdit")) {
                const QFileInfo typed(name->text());
                // Replaces the extension of a known format, so "a.b.pdf" becomes "a.b.xlsx"; a
                // name ending in anything else is left as typed.
                if (formatOf(typed.suffix())) name->setText(typed.completeBaseName() + "." + suffixOf(*e));
            }
        }
    });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    // The type selected at the end counts when the file name has no known extension.
    QString chosen = suffix;
    for (const Exporter* e : exporters())
        if (dlg.selectedNameFilter() == filterOf(*e)) chosen = suffixOf(*e);
    saveTo(dlg.selectedFiles().front(), chosen);
}

// The extension in the name decides the format: "sales.csv" is written as CSV whatever type was
// selected. Answers false after showing the error when writing fails.
bool PreviewWindow::saveTo(QString path, const QString& fallbackSuffix) {
    const Exporter* format = formatOf(QFileInfo(path).suffix());
    if (!format) {
        // No known extension: the fallback's is appended, not swapped in, so "v1.2" with "xlsx"
        // becomes "v1.2.xlsx". An unknown fallback leads to the first exporter, which requires
        // that at least one is registered.
        format = formatOf(fallbackSuffix);
        if (!format) format = exporters().front();
        path += "." + suffixOf(*format);
    }
    try {
        format->write(model_, QDir::toNativeSeparators(path).toStdString());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "另存新檔", QString::fromUtf8(e.what()));
        return false;
    }
    // Folder and format are remembered after a successful write, so a failed attempt does not
    // change what the next dialog offers.
    exportFolder_ = QFileInfo(path).absolutePath();
    saveSuffix_ = suffixOf(*format);
    status_->showMessage(QString("已匯出 %1：%2").arg(suffixOf(*format).toUpper(), QFileInfo(path).absoluteFilePath()));
    return true;
}

void PreviewWindow::openFind() {
    findBar_->show();
    findEdit_->setFocus(Qt::ShortcutFocusReason);
    // Selected as a whole, so that typing replaces the last search.
    findEdit_->selectAll();
}

// With nothing to search for, the key opens the bar instead.
void PreviewWindow::findNext() {
    if (findEdit_->text().isEmpty()) return openFind();
    find(findEdit_->text(), false);
}

void PreviewWindow::findPrevious() {
    if (findEdit_->text().isEmpty()) return openFind();
    find(findEdit_->text(), true);
}

void PreviewWindow::closeFind() {
    findBar_->hide();
    // The pages are painted again if a search had marked them; otherwise closing the bar costs
    // nothing.
    if (!highlight_.isEmpty()) {
        highlight_.clear();
        hits_.clear();
        hitPage_ = hitIndex_ = -1;
        findStatus_->clear();
        refreshPages();
    }
    preview_->setFocus();
}

// Goes to the next or previous hit and answers the number of hits in the report, 0 when there are
// none. A new text is counted and marked first; the same text again just moves one hit further.
int PreviewWindow::find(const QString& needle, bool backwards) {
    // Keeps the box in step when the text comes from a caller and not from the box.
    if (findEdit_->text() != needle) findEdit_->setText(needle);
    if (needle != highlight_) {
        highlight_ = needle;
        // Counted before refreshPages, which writes the counts into the thumbnails' labels.
        hits_ = renderer_.hitsPerPage(printer_.pageLayout(), needle);
        hitPage_ = hitIndex_ = -1;
        refreshPages();  // the thumbnails mark every hit alike
    }
    const int total = std::accumulate(hits_.begin(), hits_.end(), 0);
    if (needle.isEmpty()) {
        findStatus_->clear();
        return 0;
    }
    if (!stepHit(backwards)) {
        findStatus_->setText(QString("找不到「%1」").arg(needle));
        return 0;
    }
    // The hits on the pages before, plus the place on this page from 1. With hits of 2, 0 and 3
    // per page, the second hit on the third page is 2 + 1 + 1 = 4 of 5.
    const int ordinal = std::accumulate(hits_.begin(), hits_.begin() + hitPage_, 0) + hitIndex_ + 1;
    findStatus_->setText(QString("第 %1 處，全部 %2 處（第 %3 頁）").arg(ordinal).arg(total).arg(hitPage_ + 1));
    showCurrentHit();
    return total;
}

// Moves hitPage_ and hitIndex_ to the neighbouring hit, going round at the ends of the report.
// Both count from 0, and both are -1 while there is no current hit. Answers false when no page has
// a hit.
bool PreviewWindow::stepHit(bool backwards) {
    const int count = static_cast<int>(hits_.size());
    auto hitsOn = [this](int page) { return hits_[static_cast<size_t>(page)]; };
    // Paged elsewhere since the last hit: the search goes on from the page in view.
    if (hitPage_ >= 0 && hitPage_ + 1 != currentPage()) hitPage_ = hitIndex_ = -1;
    int from = hitPage_;
    if (hitPage_ >= 0) {
        // Tries the same page first; an index that leaves the page's hits leads on to the loop
        // over the pages.
        hitIndex_ += backwards ? -1 : 1;
        if (hitIndex_ >= 0 && hitIndex_ < hitsOn(hitPage_)) return true;
    } else {
        // Starts one page off, so that the first step lands on the page in view: with index 2 in
        // view, `from` is 1 forwards or 3 backwards, and both reach 2.
        from = std::clamp(currentPage() - 1, 0, std::max(0, count - 1)) + (backwards ? 1 : -1);  // the page in view first
    }
    // The last of the `count` steps comes back to the starting page, so a report with hits on a
    // single page goes round within it.
    for (int step = 1; step <= count; ++step) {
        // In C++ the remainder of a negative number is negative: -1 % 5 is -1, and adding 5 makes
        // it 4, the last page.
        const int page = ((from + (backwards ? -step : step)) % count + count) % count;
        if (hitsOn(page) > 0) {
            hitPage_ = page;
            // Going backwards, a page is entered at its last hit.
            hitIndex_ = backwards ? hitsOn(page) - 1 : 0;
            return true;
        }
    }
    hitPage_ = hitIndex_ = -1;
    return false;
}

// The page of the current hit in view, the hit marked in orange over its yellow marker (a mark
// of its own over the page: painting the pages again for it took 150 ms over 62 pages), and
// scrolled to.
void PreviewWindow::showCurrentHit() {
    // Also keeps stepHit in order: it starts afresh when the page in view is not the one with the
    // current hit.
    goToPage(hitPage_ + 1);
    // The old mark goes first, so none is left behind when the new hit has no place to draw.
    delete currentMark_;
    QGraphicsView* view = pageView();
    const QRectF hit = renderer_.hitRect(printer_.pageLayout(), currentHighlight());
    if (!view || !view->scene() || hit.isEmpty()) return;
    std::vector<QGraphicsItem*> pages;
    // The items without a parent are the pages; a mark is a child of its page and is left out.
    for (QGraphicsItem* item : view->scene()->items())
        if (!item->parentItem()) pages.push_back(item);
    // The scene lists its items by stacking, not by page. Sorting by height gives the page order
    // as long as the pages stand in one column.
    std::sort(pages.begin(), pages.end(), [](const QGraphicsItem* a, const QGraphicsItem* b) { return a->y() < b->y(); });
    if (hitPage_ >= static_cast<int>(pages.size())) return;
    // A page item draws the sheet from its origin in printer pixels.
    const double pxPerMm = printer_.pageLayout().fullRectPixels(printer_.resolution()).width() /
                           printer_.pageLayout().fullRect(QPageLayout::Millimeter).width();
    // The hit comes in millimetres. At 600 dpi a millimetre is about 23.6 pixels, so a hit 10 mm
    // from the left edge starts at x = 236.
    const QRectF onPage(hit.x() * pxPerMm, hit.y() * pxPerMm, hit.width() * pxPerMm, hit.height() * pxPerMm);
    QGraphicsItem* page = pages[static_cast<size_t>(hitPage_)];
    currentMark_ = new CurrentHitMark(onPage, page);  // goes with the page when the pages are made again
    // Scrolls no further than needed, with 40 pixels of room around the hit.
    view->ensureVisible(page->mapRectToScene(onPage), 40, 40);
}

// The preview widget gives no access to its inner view, so it is looked up among the children. The
// result may be null, and the callers test for that.
QGraphicsView* PreviewWindow::pageView() const { return preview_->findChild<QGraphicsView*>(); }

// Ctrl with the wheel zooms. The event is then used up, so the view does not scroll as well; all
// other events pass through.
bool PreviewWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Wheel && static_cast<QWheelEvent*>(e)->modifiers() & Qt::ControlModifier) {
        const int delta = static_cast<QWheelEvent*>(e)->angleDelta().y();
        if (delta > 0) zoomIn();
        else if (delta < 0) zoomOut();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool PreviewWindow::thumbnailsReady() const { return thumbsDone_ >= thumbs_->count(); }

QString PreviewWindow::findStatus() const { return findStatus_->text(); }

QString PreviewWindow::statusText() const { return status_->currentMessage(); }

void PreviewWindow::restoreSettings() {
    QSettings s = windowSettings();
    s.beginGroup("PreviewWindow");
    // Nothing is stored at the first start, and restoreGeometry then answers false.
    if (!restoreGeometry(s.value("geometry").toByteArray())) resize(1100, 780);
    const bool thumbs = s.value("thumbnails", true).toBool();
    thumbsAction_->setChecked(thumbs);
    // setChecked does not emit triggered, so toggleThumbnails does not run and the panel has to be
    // set here.
    thumbs_->setVisible(thumbs);
    splitter_->restoreState(s.value("splitter").toByteArray());
    exportFolder_ = s.value("exportFolder").toString();
    const QString suffix = s.value("exportFormat", "pdf").toString();
    // A stored format that no exporter offers is ignored, and the preset one stays.
    if (formatOf(suffix)) saveSuffix_ = suffix;
    const QString zoom = s.value("zoom", "fitWidth").toString();
    bool ok = false;
    // The stored zoom is a mode's name or a factor such as "1.25"; a text that is neither falls
    // through to fitting the width.
    const double factor = zoom.toDouble(&ok);
    if (zoom == "fitPage") {
        preview_->fitInView();
    } else if (ok && factor > 0) {
        preview_->setZoomMode(QPrintPreviewWidget::CustomZoom);
        // The same limits as the zoom box, 10 to 800 percent.
        preview_->setZoomFactor(std::clamp(factor, 0.1, 8.0));
    } else {
        preview_->fitToWidth();
    }
}

void PreviewWindow::saveSettings() const {
    QSettings s = windowSettings();
    s.beginGroup("PreviewWindow");
    s.setValue("geometry", saveGeometry());
    s.setValue("thumbnails", thumbsAction_->isChecked());
    s.setValue("splitter", splitter_->saveState());
    s.setValue("exportFolder", exportFolder_);
    s.setValue("exportFormat", saveSuffix_);
    switch (preview_->zoomMode()) {
    case QPrintPreviewWidget::FitToWidth: s.setValue("zoom", "fitWidth"); break;
    case QPrintPreviewWidget::FitInView: s.setValue("zoom", "fitPage"); break;
    // Four significant digits, written and read back independently of the locale: 1.33333 is
    // stored as "1.333".
    default: s.setValue("zoom", QString::number(preview_->zoomFactor(), 'g', 4)); break;
    }
}

// Accepting, rejecting and the title bar's close button all end here, so the settings are saved on
// each of these ways out, while the window still has its geometry.
void PreviewWindow::done(int result) {
    saveSettings();
    QDialog::done(result);
}

void PreviewWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    takeScreenshotWhenAsked();
}

// VURIDO_PREVIEW_SCREENSHOT=path (and VURIDO_PREVIEW_FIND=text): once the pages and their
// pictures are painted, search the text, save a picture of the window and close it.
void PreviewWindow::takeScreenshotWhenAsked() {
    const QString path = qEnvironmentVariable("VURIDO_PREVIEW_SCREENSHOT");
    if (path.isEmpty()) return;
    // Gives the window time for its first layout and painting before the search moves the pages.
    QTimer::singleShot(300, this, [this, path] {
        const QString needle = qEnvironmentVariable("VURIDO_PREVIEW_FIND");
        if (!needle.isEmpty()) {
            openFind();
            find(needle);
        }
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll, path] {
            // A closed panel makes no pictures, so waiting for them would never end.
            if (thumbsAction_->isChecked() && !thumbnailsReady()) return;
            // Stopped first, so the timer cannot take a second picture while the window closes.
            poll->stop();
            if (!grab().save(path)) qWarning("VURIDO_PREVIEW_SCREENSHOT: cannot write %s", qPrintable(path));
            accept();
        });
        poll->start(100);
    });
}

}  // namespace preview
