#include "dialog/widgets/TFormRaduvo02.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "connection/DataModPub.h"
#include "dialog/widgets/DateEdit.h"
#include "dialog/widgets/RadioGroup.h"
#include "platform/host/HostDir.h"
#include "platform/signals/StopSignals.h"
#include "platform/ui/Language.h"
#include "report/FormStart.h"
#include "report/RunDriver.h"
#include "run/SortOrder.h"
#include "run/Report.h"
#include "run/Scratch.h"
#include "run/Stop.h"

namespace dialog {

QString shortDateFormat() {
    QString f = QLocale::system().dateFormat(QLocale::ShortFormat);
    // Only numeric forms make a fixed-width edit; names of months or days fall back.
    if (f.contains("MMM") || f.contains("ddd") || !f.contains('y') || !f.contains('M') || !f.contains('d'))
        return "yyyy/MM/dd";
    f.replace(QRegularExpression("y+"), "yyyy");
    f.replace(QRegularExpression("M+"), "MM");
    f.replace(QRegularExpression("d+"), "dd");
    return f;
}

// Refuses the user's clicks and keys on the dialog while engine work runs on the dialog's
// thread; paint events still go through, so the memo and the gauge show the progress.
class TFormRaduvo02::InputBlocker : public QObject {
public:
    explicit InputBlocker(TFormRaduvo02& form) : form_(form) {
        form_.busy_ = true;
        form_.setCursor(Qt::WaitCursor);
        qApp->installEventFilter(this);
    }
    ~InputBlocker() override {
        // Input that arrived during the work was held back; it is delivered (and dropped) here.
        QCoreApplication::processEvents();
        qApp->removeEventFilter(this);
        form_.unsetCursor();
        form_.busy_ = false;
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (!isUserInput(e->type()) || !watched->isWidgetType()) return false;
        return static_cast<QWidget*>(watched)->window() == &form_;
    }

private:
    static bool isUserInput(QEvent::Type t) {
        switch (t) {
        case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ShortcutOverride:
        case QEvent::Shortcut: case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: case QEvent::Wheel: case QEvent::ContextMenu:
        case QEvent::TouchBegin: case QEvent::TouchUpdate: case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }
    TFormRaduvo02& form_;
};

namespace {

QFrame* newBand(const QString& name, QWidget* parent) {
    auto* band = new QFrame(parent);
    band->setObjectName(name);
    band->setFrameShape(QFrame::StyledPanel);
    band->setFrameShadow(QFrame::Raised);
    return band;
}

QLabel* newLabel(const QString& name, const QString& caption, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

QCheckBox* newCheckBox(const QString& name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    return box;
}

QToolButton* newSpeedButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setAutoRaise(true);
    button->hide();
    return button;
}

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The gauge's steps once a run sets its range: 200 a stage value of the gauge's 5, so that a run
// without the cost reset shows exactly 0, 1, 3, 4 and 5 fifths.
constexpr int kGaugeSteps = 1000;

// The designed client area; the dialog is not resizable and cannot be maximised.
constexpr int kClientWidth = 418, kClientHeight = 288;
constexpr int kTopBandHeight = 69, kBottomBandHeight = 41;
// The sort orders that the designed row beside the 排序 label holds; more go on further rows,
// which the top band takes from the memo's height.
constexpr int kSortRowItems = 5;
constexpr int kSortRows = (run::kSortOrderCount + kSortRowItems - 1) / kSortRowItems;

}  // namespace

TFormRaduvo02::TFormRaduvo02(run::RunSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
    setObjectName(run::kFormName);
    setWindowTitle(QString::fromUtf8(run::kFormCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Clicking an empty spot of the dialog gives the dialog itself the focus (for F1).
    setFocusPolicy(Qt::ClickFocus);
    buildControls();
    setTabOrderOfBands();
    ui::adopt(this);  // the calendar and the boxes opened over the dialog speak zh_TW
}

TFormRaduvo02::~TFormRaduvo02() {
    // Hiding the window as it goes ends a typing run in a date edit; its refusal must not
    // reach a dialog that is no longer one.
    for (DateEdit* edit : {bsSkinDateEdit1, bsSkinDateEdit3}) edit->disconnect(this);
}

void TFormRaduvo02::bindModule(connection::TDataModPub& module) {
    module_ = &module;
    // An attach that waits (for another program to let the database go, or for the engine)
    // keeps the window painting, and ends at a stop signal.
    module.SQLConnection1().setWaitCallback([this] {
        stillWaiting();
        if (stopRequested()) throw run::Interrupted();
    });
}

DateEdit* TFormRaduvo02::newDateEdit(const QString& name) {
    auto* edit = new DateEdit(QDate::currentDate(), this);
    edit->setObjectName(name);
    edit->setDisplayFormat(shortDateFormat());
    edit->setCalendarPopup(true);
    edit->installEventFilter(this);
    connect(edit, &DateEdit::typedDateRefused, this,
            [this, edit](const QString&, const QString& reason) { dateRefused(edit, reason); });
    connect(edit, &QDateEdit::dateChanged, edit, [edit] { edit->setToolTip({}); });
    return edit;
}

QComboBox* TFormRaduvo02::newWarehouseList(const QString& name) {
    auto* list = new QComboBox(this);
    list->setObjectName(name);
    list->setEditable(false);  // choice only
    list->setMaxVisibleItems(8);
    list->setMinimumContentsLength(12);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setCurrentIndex(-1);
    return list;
}

void TFormRaduvo02::buildControls() {
    // Three bands in the designed client area: the top and bottom bands have their designed
    // heights, the middle band the rest, most of it for the memo.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTopBand());
    outer->addWidget(buildMiddleBand(), 1);
    outer->addWidget(buildBottomBand());

    connect(bsSkinButton1, &QPushButton::clicked, this, &TFormRaduvo02::confirmPressed);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TFormRaduvo02::bsSkinButton2Click);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TFormRaduvo02::bsSkinButton3Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFormRaduvo02::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFormRaduvo02::SpeedButton2Click);
    connect(SpeedButtonTMP, &QToolButton::clicked, this, &TFormRaduvo02::SpeedButtonTMPClick);

    setFixedSize(kClientWidth, kClientHeight);
}

// Top band: level, business line, sort order.
QFrame* TFormRaduvo02::buildTopBand() {
    QFrame* top = newBand("bsSkinPanel1", this);
    top->setFixedHeight(kTopBandHeight + (kSortRows - 1) * RadioGroup::kItemHeight);
    bsSkinRadioGroup1 = new RadioGroup("bsSkinRadioGroup1", QString::fromUtf8("格式選擇"),
                                       {QString::fromUtf8("大類"), QString::fromUtf8("中類"), QString::fromUtf8("小類")},
                                       3, top);
    bsSkinRadioGroup2 = new RadioGroup("bsSkinRadioGroup2", QString(),
                                       {QString::fromUtf8(run::kLineCaptions[run::Supermarket]),
                                        QString::fromUtf8(run::kLineCaptions[run::Materials])},
                                       1, top);
    QStringList sortCaptions;
    for (const run::SortOrderDef& order : run::kSortOrders) sortCaptions << QString::fromUtf8(order.caption);
    bsSkinRadioGroup3 = new RadioGroup("bsSkinRadioGroup3", QString(), sortCaptions,
                                       std::min(run::kSortOrderCount, kSortRowItems), top);
    bsSkinRadioGroup3->setFrameless();
    bsSkinRadioGroup1->setItemIndex(0);
    bsSkinRadioGroup2->setItemIndex(0);
    bsSkinRadioGroup3->setItemIndex(run::kCodeOrder);
    auto* topGrid = new QGridLayout(top);
    topGrid->setContentsMargins(4, 2, 4, 2);
    topGrid->setHorizontalSpacing(6);
    topGrid->setVerticalSpacing(1);
    auto* sortRow = new QHBoxLayout;
    sortRow->addWidget(newLabel("Label4", QString::fromUtf8("排序"), top));
    sortRow->addWidget(bsSkinRadioGroup3, 1);
    topGrid->addWidget(bsSkinRadioGroup1, 0, 0);
    topGrid->addWidget(bsSkinRadioGroup2, 0, 1, 2, 1);
    topGrid->addLayout(sortRow, 1, 0);
    topGrid->setColumnStretch(0, 1);
    return top;

}

// Middle band: check boxes, date range, warehouse range, progress.
QFrame* TFormRaduvo02::buildMiddleBand() {
    QFrame* middle = newBand("bsSkinPanel2", this);
    auto* mid = new QGridLayout(middle);
    mid->setContentsMargins(6, 2, 6, 2);
    mid->setHorizontalSpacing(4);
    mid->setVerticalSpacing(2);
    bsSkinCheckRadioBox3 = newCheckBox("bsSkinCheckRadioBox3", QString::fromUtf8("數量０時顯示"), middle);
    bsSkinCheckRadioBox_COST_YN = newCheckBox("bsSkinCheckRadioBox_COST_YN", QString::fromUtf8("成本不重置"), middle);
    bsSkinCheckRadioBox_COST_YN->hide();
    for (QCheckBox* box : {bsSkinCheckRadioBox3, bsSkinCheckRadioBox_COST_YN}) box->setFixedHeight(18);
    auto* checks = new QHBoxLayout;
    checks->addWidget(bsSkinCheckRadioBox3);
    checks->addSpacing(16);
    checks->addWidget(bsSkinCheckRadioBox_COST_YN);
    checks->addStretch(1);
    mid->addLayout(checks, 0, 0, 1, 4);

    bsSkinDateEdit1 = newDateEdit("bsSkinDateEdit1");
    bsSkinDateEdit3 = newDateEdit("bsSkinDateEdit3");
    mid->addWidget(newLabel("Label1", QString::fromUtf8("日期區間"), middle), 1, 0);
    mid->addWidget(bsSkinDateEdit1, 1, 1);
    mid->addWidget(bsSkinDateEdit3, 1, 3);

    bsSkinComboBox1 = newWarehouseList("bsSkinComboBox1");
    bsSkinComboBox2 = newWarehouseList("bsSkinComboBox2");
    mid->addWidget(newLabel("Label2", QString::fromUtf8("分倉區間"), middle), 2, 0);
    mid->addWidget(bsSkinComboBox1, 2, 1);
    QLabel* tilde = newLabel("Label3", QString::fromUtf8("～"), middle);
    tilde->setAlignment(Qt::AlignCenter);
    mid->addWidget(tilde, 2, 2);
    mid->addWidget(bsSkinComboBox2, 2, 3);
    mid->setColumnStretch(1, 1);
    mid->setColumnStretch(3, 1);

    bsSkinMemo1 = new QPlainTextEdit(middle);
    bsSkinMemo1->setObjectName("bsSkinMemo1");
    bsSkinMemo1->setReadOnly(true);
    bsSkinMemo1->setFocusPolicy(Qt::ClickFocus);
    bsSkinMemo1->document()->setDocumentMargin(2);
    mid->addWidget(bsSkinMemo1, 3, 0, 1, 4);
    mid->setRowStretch(3, 1);

    bsSkinGauge1 = new QProgressBar(middle);
    bsSkinGauge1->setObjectName("bsSkinGauge1");
    bsSkinGauge1->setTextVisible(false);
    bsSkinGauge1->setRange(0, 100);
    bsSkinGauge1->setValue(50);
    bsSkinGauge1->setFixedHeight(8);
    mid->addWidget(bsSkinGauge1, 4, 0, 1, 4);
    return middle;

}

// Bottom band: confirm, exit, and the buttons that only carry handlers.
QFrame* TFormRaduvo02::buildBottomBand() {
    QFrame* bottom = newBand("bsSkinPanel3", this);
    bottom->setFixedHeight(kBottomBandHeight);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(8, 4, 8, 4);
    bsSkinButton1 = new QPushButton(QString::fromUtf8("確定"), bottom);
    bsSkinButton1->setObjectName("bsSkinButton1");
    bsSkinButton2 = new QPushButton(QString::fromUtf8("離開"), bottom);
    bsSkinButton2->setObjectName("bsSkinButton2");
    bsSkinButton3 = new QPushButton(QString::fromUtf8("促銷標準成本重置"), bottom);
    bsSkinButton3->setObjectName("bsSkinButton3");
    bsSkinButton3->hide();
    SpeedButton1 = newSpeedButton("SpeedButton1", QString::fromUtf8(run::kLineCaptions[run::Supermarket]), bottom);
    SpeedButton2 = newSpeedButton("SpeedButton2", QString::fromUtf8(run::kLineCaptions[run::Materials]), bottom);
    SpeedButtonTMP = newSpeedButton("SpeedButtonTMP", "TMP", bottom);
    for (QPushButton* b : {bsSkinButton1, bsSkinButton2}) b->setMinimumWidth(88);
    // No default button: Enter must never press a button that has not the focus.
    for (QPushButton* b : {bsSkinButton1, bsSkinButton2, bsSkinButton3}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    bsSkinButton1->installEventFilter(this);
    bsSkinButton2->installEventFilter(this);
    buttons->addStretch(1);
    buttons->addWidget(bsSkinButton1);
    buttons->addSpacing(12);
    buttons->addWidget(bsSkinButton2);
    buttons->addStretch(1);
    return bottom;

}

void TFormRaduvo02::setTabOrderOfBands() {
    // Bottom band, middle band, top band. Of an exclusive radio group only the chosen item is
    // a tab stop, so each group is one stop.
    QList<QWidget*> order = {bsSkinButton1, bsSkinButton2, bsSkinDateEdit1, bsSkinDateEdit3,
                             bsSkinComboBox1, bsSkinComboBox2};
    for (RadioGroup* g : {bsSkinRadioGroup1, bsSkinRadioGroup2, bsSkinRadioGroup3})
        for (int i = 0; i < g->count(); ++i) order.append(g->item(i));
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

// --- the request and the run interface ---------------------------------------------------

namespace {

run::RunDate dateOf(const QDateEdit* edit) {
    const QString text = edit->text();
    const QDate date = DateEdit::parseTyped(text, edit->displayFormat());
    if (!date.isValid()) return run::RunDate::notADate(text.toStdString());
    return run::RunDate::of(date.year(), date.month(), date.day());
}

}  // namespace

run::ReportRequest TFormRaduvo02::runRequest(run::Line line) const {
    run::ReportRequest r;
    r.BusinessLine = line;
    r.CategoryLevel = bsSkinRadioGroup1->itemIndex();
    r.SortOrder = bsSkinRadioGroup3->itemIndex();
    r.ShowZeroQty = bsSkinCheckRadioBox3->isChecked();
    r.NoCostReset = bsSkinCheckRadioBox_COST_YN->isChecked();
    r.FromDate = dateOf(bsSkinDateEdit1);
    r.ToDate = dateOf(bsSkinDateEdit3);
    r.FromStockText = bsSkinComboBox1->currentText().toStdString();
    r.ToStockText = bsSkinComboBox2->currentText().toStdString();
    return r;
}

int TFormRaduvo02::businessLine() const { return bsSkinRadioGroup2->itemIndex(); }

void TFormRaduvo02::setNoCostReset(bool ticked) { bsSkinCheckRadioBox_COST_YN->setChecked(ticked); }

void TFormRaduvo02::flushProgress(QWidget* changed, bool always) {
    constexpr qint64 kPaintIntervalMs = 40;
    constexpr int kLinesPaintedAtOnce = 3;  // the first lines of a burst show at once
    if (!always && lastPaint_.isValid() && lastPaint_.elapsed() < kPaintIntervalMs && ++burst_ > kLinesPaintedAtOnce)
        return;
    if (!lastPaint_.isValid() || lastPaint_.elapsed() >= kPaintIntervalMs) burst_ = 0;
    changed->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    lastPaint_.start();
}

void TFormRaduvo02::clearMemo() {
    bsSkinMemo1->clear();
    flushProgress(bsSkinMemo1);
}

void TFormRaduvo02::appendMemo(const std::string& line) {
    bsSkinMemo1->appendPlainText(QString::fromStdString(line));
    flushProgress(bsSkinMemo1, false);
}

void TFormRaduvo02::setGaugeMax(int max) {
    gaugeMax_ = max;
    share_.gauge(0, max);
    showWorkShare();
}

void TFormRaduvo02::setGauge(int value) {
    share_.gauge(value, gaugeMax_);
    showWorkShare();
}

void TFormRaduvo02::costResetProgress(const run::CostResetProgress& progress) {
    share_.costReset(progress);
    showWorkShare(false);
}

void TFormRaduvo02::showWorkShare(bool always) {
    bsSkinGauge1->setRange(0, kGaugeSteps);
    bsSkinGauge1->setValue(static_cast<int>(std::lround(share_.done() * kGaugeSteps)));
    flushProgress(bsSkinGauge1, always);
}

void TFormRaduvo02::showMessage(const std::string& text) {
    ui::showMessageBox(this, QMessageBox::Information, windowTitle(), QString::fromStdString(text));
}

std::string TFormRaduvo02::hostDir() { return hostdir::hostFolder(); }

bool TFormRaduvo02::stopRequested() { return stopsignal::received() != 0; }

// The input stays refused while the run waits; paints and timers go on.
void TFormRaduvo02::stillWaiting() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void TFormRaduvo02::showErrorBox(const QString& message) {
    ui::showMessageBox(this, QMessageBox::Critical, windowTitle(), message);
}

// --- engine work --------------------------------------------------------------------------

run::Session TFormRaduvo02::session() {
    if (!module_) throw std::runtime_error("The connection module DataModPub has not been created.");
    return run::Session{module_->SQLConnection1(), settings_, *this};
}

bool TFormRaduvo02::runEngine(const std::function<void(run::Session&)>& work) {
    if (busy_) return false;
    bool done = false;
    QString error;
    {
        InputBlocker blocker(*this);
        try {
            run::Session s = session();
            work(s);
            done = true;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = "Unknown error.";
        }
    }
    if (stopsignal::received()) {
        // The work stopped because of the signal, or ended before it was seen: either way the
        // dialog closes now, and an error goes to standard error instead of a box to click.
        if (!done) std::fprintf(stderr, "Vurido_02: stopped by %s: %s\n", stopsignal::name(stopsignal::received()),
                                qPrintable(error));
        closeForStop();
        return done;
    }
    if (!done) showErrorBox(error);
    return done;
}

void TFormRaduvo02::stopBySignal() { closeForStop(); }

void TFormRaduvo02::closeForStop() {
    // Dialogs over this one (the preview window, a message or file dialog) end their own event
    // loops first; the run that opened them then goes on to its next statement and stops.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* over = qobject_cast<QDialog*>(w); over && over != this && over->isVisible()) over->reject();
    if (busy_ || closingForStop_) return;  // the run's end calls this again
    closingForStop_ = true;
    QMetaObject::invokeMethod(this, [this] { if (isVisible()) reject(); }, Qt::QueuedConnection);
}

// --- handlers ------------------------------------------------------------------------------

void TFormRaduvo02::FormShow() {
    runEngine([this](run::Session& s) {
        report::runFormStart(s, *module_, [this](const std::vector<std::string>& entries) {
            for (const std::string& entry : entries) {
                const QString text = QString::fromStdString(entry);
                bsSkinComboBox1->addItem(text);
                bsSkinComboBox2->addItem(text);
            }
            bsSkinComboBox1->setCurrentIndex(-1);
            bsSkinComboBox2->setCurrentIndex(-1);
        });
        warehouseIdChars_ = run::warehouseIdChars(s.conn);
    });
}

void TFormRaduvo02::bsSkinButton1Click() {
    switch (businessLine()) {
    case run::Supermarket: SpeedButton1Click(); break;
    case run::Materials: SpeedButton2Click(); break;
    default: break;
    }
}

void TFormRaduvo02::bsSkinButton2Click() { close(); }

bool TFormRaduvo02::FormClose() {
    // After a stop signal, whose cancel the server may keep for the next statement: a cleanup.
    return runEngine([](run::Session& s) {
        sql::runCleanup(s.conn, [&s] { run::dropScratchObjects(s.conn, run::latestScratchNames(s.settings)); });
    });
}

// The beep of a refused date is silent on many machines: the reason shows by the edit and
// stays in the memo.
void TFormRaduvo02::dateRefused(DateEdit* edit, const QString& reason) {
    const QString text = QString::fromUtf8("%1；日期仍為 %2").arg(reason, edit->text());
    bsSkinMemo1->appendPlainText(text);
    edit->setToolTip(text);
    // Shown once the focus has moved on: the focus change that ended the typing would hide it.
    QTimer::singleShot(0, edit, [edit, text] {
        if (edit->isVisible()) QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), text, edit, {}, 10000);
    });
}

void TFormRaduvo02::bsSkinDateEdit1Exit() { bsSkinDateEdit3->setDate(bsSkinDateEdit1->date()); }

void TFormRaduvo02::bsSkinDateEdit1KeyDown(QDateEdit*, int key) {
    if (isEnter(key)) focusNextPrevChild(true);
    else if (key == Qt::Key_Escape) focusNextPrevChild(false);
}

void TFormRaduvo02::FormKeyDown(int key) {
    if (key == Qt::Key_F1) bsSkinCheckRadioBox_COST_YN->setVisible(bsSkinCheckRadioBox_COST_YN->isHidden());
}

void TFormRaduvo02::SpeedButton1Click() { startRun(run::Supermarket); }

void TFormRaduvo02::SpeedButton2Click() { startRun(run::Materials); }

bool TFormRaduvo02::mayStart(const run::ReportRequest& request, bool costReset) {
    // Said before any statement of the run, so nothing is touched: the old data-set files stay.
    if (const std::string why = run::refusalOf(request, warehouseIdChars_); !why.empty()) {
        showErrorBox(QString::fromStdString(why));
        return false;
    }
    return !costReset || !run::isLongRange(request) || confirmLongRange(run::rangeDays(request));
}

void TFormRaduvo02::startRun(run::Line line) {
    const run::ReportRequest request = runRequest(line);
    const bool costReset = settings_.CostYN == "Y" && !request.NoCostReset && settings_.CostKind == 0;
    if (!mayStart(request, costReset)) return;
    share_ = run::WorkShare(line);
    runEngine([&request](run::Session& s) { report::runReport(s, request); });
}

bool TFormRaduvo02::confirmLongRange(int days) {
    QMessageBox box(QMessageBox::Question, windowTitle(),
                    QString::fromUtf8("日期區間共 %1 天，超過一年；成本重置會逐日重算，可能需要數小時。\n確定要執行嗎？\n"
                                      "(The range holds %1 days, more than a year: the cost reset re-derives "
                                      "every day of it, which can take hours. Run it?)")
                        .arg(days),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    box.setLocale(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
    ui::fitTitle(box);
    return box.exec() == QMessageBox::Yes;
}

// The same drop of the last run's scratch objects as at the dialog's close.
void TFormRaduvo02::SpeedButtonTMPClick() { FormClose(); }

void TFormRaduvo02::bsSkinButton3Click() {
    const run::ReportRequest request = runRequest(businessLine() == run::Materials ? run::Materials : run::Supermarket);
    if (!mayStart(request, true)) return;
    share_ = run::WorkShare(request.BusinessLine, false);  // the reset is the whole of the work
    runEngine([&request](run::Session& s) { report::resetCosts(s, request); });
}

// --- events --------------------------------------------------------------------------------

void TFormRaduvo02::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (shown_) return;
    shown_ = true;
    FormShow();
    bsSkinButton1->setFocus(Qt::ActiveWindowFocusReason);
}

void TFormRaduvo02::confirmPressed() {
    if (busy_ || !bsSkinButton1->isEnabled()) return;
    const bool hadFocus = bsSkinButton1->hasFocus();
    bsSkinButton1->setEnabled(false);
    bsSkinButton1Click();
    bsSkinButton1->setEnabled(true);
    if (hadFocus && isVisible()) bsSkinButton1->setFocus(Qt::OtherFocusReason);
}

bool TFormRaduvo02::buttonKey(QPushButton* button, QKeyEvent* e) {
    if (!isEnter(e->key())) return false;  // Space: the button's own press, which ignores repeats
    // Return presses 確定 when it has the focus, once per press; on 離開 it does nothing, so that
    // Enter never ends the dialog.
    if (button == bsSkinButton1 && !e->isAutoRepeat()) confirmPressed();
    return true;
}

void TFormRaduvo02::keyPressEvent(QKeyEvent* e) {
    // Keys meant for a control are not previewed: F1 counts only when the dialog itself has
    // the focus (a control's unhandled key also passes through here).
    if (e->key() == Qt::Key_F1) {
        if (QApplication::focusWidget() == this || !focusWidget()) FormKeyDown(e->key());
        return;
    }
    // The dialog ends only by "離開" or the window's close command, never by Esc or Enter:
    // Enter on a list, a radio group or the memo does nothing (there is no default button).
    if (e->key() == Qt::Key_Escape || isEnter(e->key())) return;
    QDialog::keyPressEvent(e);
}

bool TFormRaduvo02::eventFilter(QObject* watched, QEvent* e) {
    if ((watched == bsSkinButton1 || watched == bsSkinButton2) && e->type() == QEvent::KeyPress)
        return buttonKey(static_cast<QPushButton*>(watched), static_cast<QKeyEvent*>(e));
    auto* edit = qobject_cast<QDateEdit*>(watched);
    if (edit && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Tab leaves the edit as it leaves any control, instead of walking its date sections.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            const bool shift = static_cast<QKeyEvent*>(e)->modifiers() & Qt::ShiftModifier;
            focusNextPrevChild(key == Qt::Key_Tab && !shift);
            return true;
        }
        bsSkinDateEdit1KeyDown(edit, key);
        // Enter and Esc only move the focus; the dialog must not see them as accept/reject.
        return isEnter(key) || key == Qt::Key_Escape;
    }
    if (edit == bsSkinDateEdit1 && e->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
        // Opening the calendar or switching to another program does not leave the edit.
        if (why != Qt::PopupFocusReason && why != Qt::ActiveWindowFocusReason) {
            bsSkinDateEdit1->commitTyping();  // a typed date counts before it is copied
            bsSkinDateEdit1Exit();
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFormRaduvo02::done(int result) {
    // Every way of closing comes here: the cleanup runs first, and when it fails the dialog
    // stays open so that a new close attempt runs it again (unless a stop signal closes it:
    // the failure is on standard error then). No close while a run works.
    if (busy_) return;
    if (!FormClose() && !stopsignal::received()) return;
    QDialog::done(result);
}

}  // namespace dialog
