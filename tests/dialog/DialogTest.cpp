// The report dialog on the offscreen platform over a real host database: initial state,
// keyboard and focus, F1, the start-date copy, the warehouse ids, the start and the cleanup.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/host/FolderLock.h"
#include "support/HostDb.h"
#include "support/Holders.h"
#include "dialog/QtApp.h"
#include "run/RunSettings.h"
#include "run/SortOrder.h"
#include "dialog/widgets/RadioGroup.h"
#include "dialog/widgets/TFormRaduvo02.h"

namespace {

// The dialog with its error and message boxes recorded in place of shown.
class RecordingForm : public dialog::TFormRaduvo02 {
public:
    using TFormRaduvo02::TFormRaduvo02;
    QStringList errors;
    std::vector<std::string> messages;
    void showErrorBox(const QString& m) override { errors << m; }
    std::function<void()> onMessage;
    void showMessage(const std::string& t) override {
        messages.push_back(t);
        if (onMessage) onMessage();
    }
    std::vector<int> longRangesAsked;  // the days of each confirmation asked for
    bool confirmLong = false;
    bool confirmLongRange(int days) override {
        longRangesAsked.push_back(days);
        return confirmLong;
    }
};

struct Dialog : ::testing::Test, testsupport::HostDb {
    run::RunSettings settings;  // the library's settings, as ShowDlg hands them to the dialog
    connection::TDataModPub module{db.dir()};
    std::unique_ptr<RecordingForm> form;

    Dialog() {
        dialogtest::qtApp();
        form = std::make_unique<RecordingForm>(settings);
        form->bindModule(module);
    }
    ~Dialog() override {
        form.reset();  // the dialog goes before the module
    }
    run::ReportRequest request() { return form->runRequest(run::Supermarket); }
    template <class W> W* get(const char* name) {
        W* w = form->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    dialog::RadioGroup* group(const char* name) { return get<dialog::RadioGroup>(name); }
    void showActive() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    QWidget* focused() { return QApplication::focusWidget(); }
    void ddl(const std::string& statement) {
        module.SQLConnection1().releasePrepared();
        db.exec(statement);
    }
};

TEST_F(Dialog, InitialState) {
    EXPECT_EQ(form->objectName(), "FormRaduvo02");
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("銷售日報表"));
    EXPECT_EQ(group("bsSkinRadioGroup1")->title(), QString::fromUtf8("格式選擇"));
    struct G { const char* name; QStringList items; };
    QStringList sortCaptions;  // the sort orders' own table decides them
    for (const run::SortOrderDef& order : run::kSortOrders) sortCaptions << QString::fromUtf8(order.caption);
    for (const G& g : {G{"bsSkinRadioGroup1", {"大類", "中類", "小類"}}, G{"bsSkinRadioGroup2", {"超市", "資材"}},
                       G{"bsSkinRadioGroup3", sortCaptions}}) {
        dialog::RadioGroup* rg = group(g.name);
        ASSERT_EQ(rg->count(), g.items.size()) << g.name;
        for (int i = 0; i < rg->count(); ++i) EXPECT_EQ(rg->itemCaption(i), g.items[i]);
        EXPECT_EQ(rg->itemIndex(), 0) << g.name;
    }
    EXPECT_EQ(request().CategoryLevel, 0);
    EXPECT_EQ(form->businessLine(), 0);
    EXPECT_STREQ(request().lineCaption(), "超市");
    EXPECT_EQ(request().SortOrder, 0);
    EXPECT_FALSE(request().ShowZeroQty);
    EXPECT_FALSE(request().NoCostReset);

    auto* zero = get<QCheckBox>("bsSkinCheckRadioBox3");
    EXPECT_EQ(zero->text(), QString::fromUtf8("數量０時顯示"));
    EXPECT_FALSE(zero->isChecked());
    auto* noReset = get<QCheckBox>("bsSkinCheckRadioBox_COST_YN");
    EXPECT_EQ(noReset->text(), QString::fromUtf8("成本不重置"));
    EXPECT_FALSE(noReset->isChecked());

    for (const char* name : {"bsSkinDateEdit1", "bsSkinDateEdit3"}) {
        auto* edit = get<QDateEdit>(name);
        EXPECT_EQ(edit->date(), QDate::currentDate());
        EXPECT_TRUE(edit->calendarPopup());
    }
    EXPECT_EQ(request().FromDate.text(), QDate::currentDate().toString("yyyy/MM/dd").toStdString());
    for (const char* name : {"bsSkinComboBox1", "bsSkinComboBox2"}) {
        auto* list = get<QComboBox>(name);
        EXPECT_FALSE(list->isEditable());
        EXPECT_EQ(list->maxVisibleItems(), 8);
        EXPECT_EQ(list->currentIndex(), -1);
    }
    EXPECT_TRUE(get<QPlainTextEdit>("bsSkinMemo1")->toPlainText().isEmpty());
    auto* gauge = get<QProgressBar>("bsSkinGauge1");
    EXPECT_EQ(gauge->maximum(), 100);
    EXPECT_EQ(gauge->value(), 50);
    EXPECT_FALSE(gauge->isTextVisible());
    EXPECT_EQ(get<QPushButton>("bsSkinButton1")->text(), QString::fromUtf8("確定"));
    EXPECT_EQ(get<QPushButton>("bsSkinButton2")->text(), QString::fromUtf8("離開"));
    EXPECT_EQ(get<QPushButton>("bsSkinButton3")->text(), QString::fromUtf8("促銷標準成本重置"));
    EXPECT_EQ(get<QToolButton>("SpeedButton1")->text(), QString::fromUtf8("超市"));
    EXPECT_EQ(get<QToolButton>("SpeedButton2")->text(), QString::fromUtf8("資材"));
    EXPECT_EQ(get<QToolButton>("SpeedButtonTMP")->text(), "TMP");
    for (const char* band : {"bsSkinPanel1", "bsSkinPanel2", "bsSkinPanel3"}) get<QFrame>(band);

    showActive();
    EXPECT_TRUE(form->errors.isEmpty()) << form->errors.join("\n").toStdString();
    for (const char* hidden : {"bsSkinCheckRadioBox_COST_YN", "bsSkinButton3", "SpeedButton1", "SpeedButton2",
                               "SpeedButtonTMP"})
        EXPECT_FALSE(get<QWidget>(hidden)->isVisible()) << hidden;
    EXPECT_EQ(focused(), get<QWidget>("bsSkinButton1"));
}

TEST_F(Dialog, StartFillsBothListsAndChoosesNone) {
    showActive();
    for (const char* name : {"bsSkinComboBox1", "bsSkinComboBox2"}) {
        auto* list = get<QComboBox>(name);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->itemText(0), QString::fromUtf8("A01,總倉"));
        EXPECT_EQ(list->itemText(2), "C03,");
        EXPECT_EQ(list->currentIndex(), -1);
    }
    EXPECT_EQ(settings.TaxDivisor, "1.05");
    EXPECT_EQ(db.scalar("SELECT FORM_CAPTION FROM SYS_RPTDATA WHERE FORM_NAME = 'FormRaduvo02'"), "銷售日報表");
}

TEST_F(Dialog, WarehouseIdIsTheTextBeforeTheFirstComma) {
    showActive();
    auto* from = get<QComboBox>("bsSkinComboBox1");
    auto* to = get<QComboBox>("bsSkinComboBox2");
    EXPECT_EQ(request().FromStockId(), "");  // nothing chosen
    from->setCurrentIndex(1);
    to->addItem("NOCOMMA");
    to->setCurrentIndex(to->count() - 1);
    EXPECT_EQ(request().FromStockText, "B02,二倉");
    EXPECT_EQ(request().FromStockId(), "B02");
    EXPECT_EQ(request().ToStockId(), "");
    // The list only chooses: typing picks an entry, it never makes a new text.
    to->setFocus();
    QTest::keyClicks(to, "C0");
    EXPECT_EQ(request().ToStockText, "C03,");
}

TEST_F(Dialog, RequestTakesTheControlsAsTheyStand) {
    showActive();
    group("bsSkinRadioGroup1")->setItemIndex(2);
    group("bsSkinRadioGroup3")->setItemIndex(4);
    get<QCheckBox>("bsSkinCheckRadioBox3")->setChecked(true);
    get<QCheckBox>("bsSkinCheckRadioBox_COST_YN")->setChecked(true);
    get<QDateEdit>("bsSkinDateEdit1")->setDate(QDate(2020, 10, 5));
    get<QDateEdit>("bsSkinDateEdit3")->setDate(QDate(2020, 10, 31));
    get<QComboBox>("bsSkinComboBox1")->setCurrentIndex(0);
    get<QComboBox>("bsSkinComboBox2")->setCurrentIndex(2);
    const run::ReportRequest r = form->runRequest(run::Materials);
    EXPECT_EQ(r.BusinessLine, run::Materials);
    EXPECT_STREQ(r.lineCaption(), "資材");
    EXPECT_EQ(r.CategoryLevel, 2);
    EXPECT_EQ(r.SortOrder, 4);
    EXPECT_TRUE(r.ShowZeroQty);
    EXPECT_TRUE(r.NoCostReset);
    EXPECT_EQ(r.FromDate.text(), "2020/10/05");
    EXPECT_EQ(r.ToDate.text(), "2020/10/31");
    EXPECT_EQ(r.FromStockText, "A01,總倉");
    EXPECT_EQ(r.ToStockId(), "C03");
}

// Settings that forbid cost resets tick the do-not-reset box through the run, and it stays so.
TEST_F(Dialog, RunTicksNoCostResetWhenTheSettingsForbidIt) {
    db.exec("UPDATE PUB_PARAM SET COST_YN = 'y'");
    showActive();
    auto* noReset = get<QCheckBox>("bsSkinCheckRadioBox_COST_YN");
    ASSERT_FALSE(noReset->isChecked());
    QTest::mouseClick(get<QPushButton>("bsSkinButton1"), Qt::LeftButton);  // an empty database: no data
    EXPECT_EQ(form->messages, std::vector<std::string>{"查無資料....."});
    EXPECT_TRUE(noReset->isChecked());
    EXPECT_TRUE(request().NoCostReset);
}

// Another run holds the host folder: the dialog waits for it with a memo line and goes on
// painting and serving its timers meanwhile (here a timer lets the folder go).
TEST_F(Dialog, WaitsForTheHostFolderWhileItPaints) {
    showActive();
    hostdir::FolderLock other = hostdir::FolderLock::tryTake(db.dir());
    ASSERT_TRUE(other.held());
    bool released = false;
    QString memoWhileWaiting;  // the run clears the memo once it has the folder
    QTimer::singleShot(400, [&] {
        memoWhileWaiting = get<QPlainTextEdit>("bsSkinMemo1")->toPlainText();
        released = true;
        other.release();
    });
    QTest::mouseClick(get<QPushButton>("bsSkinButton1"), Qt::LeftButton);
    EXPECT_TRUE(released);
    EXPECT_NE(memoWhileWaiting.indexOf("等待同一資料夾的另一個報表結束"), -1) << memoWhileWaiting.toStdString();
    EXPECT_EQ(form->messages, std::vector<std::string>{"查無資料....."}) << "the run went on once the folder was free";
}

// An attach that does not come back (here a server that takes the connection and never answers)
// ends after AttachTimeout in an error box naming the server; the dialog paints and serves its
// timers meanwhile instead of freezing.
TEST_F(Dialog, AnAttachThatDoesNotComeBackEndsInAnErrorBox) {
    testsupport::SilentServer server;
    testsupport::writeFile(db.dir() + "connections.ini", "[Orvane]\nDatabase=" + server.address() +
                                                             ":/nowhere.fdb\nPassword=unused\nAttachTimeout=1\n");
    int errorsWhenTheTimerRan = -1;
    QTimer::singleShot(300, [&] { errorsWhenTheTimerRan = static_cast<int>(form->errors.size()); });
    showActive();
    EXPECT_EQ(errorsWhenTheTimerRan, 0) << "the timer ran while the attach waited";
    ASSERT_EQ(form->errors.size(), 1);
    EXPECT_TRUE(form->errors[0].contains(QString::fromStdString(server.address() + " did not answer")))
        << form->errors[0].toStdString();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Dialog, TabOrderRunsBottomMiddleTopAndWraps) {
    showActive();
    const std::vector<QWidget*> expected = {
        get<QWidget>("bsSkinButton2"),   get<QWidget>("bsSkinDateEdit1"), get<QWidget>("bsSkinDateEdit3"),
        get<QWidget>("bsSkinComboBox1"), get<QWidget>("bsSkinComboBox2"), group("bsSkinRadioGroup1")->item(0),
        group("bsSkinRadioGroup2")->item(0), group("bsSkinRadioGroup3")->item(0), get<QWidget>("bsSkinButton1")};
    for (QWidget* next : expected) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused()->objectName(), next->objectName());
    }
}

TEST_F(Dialog, TabEntersEachGroupAtItsChosenItem) {
    showActive();
    dialog::RadioGroup* level = group("bsSkinRadioGroup1");
    dialog::RadioGroup* line = group("bsSkinRadioGroup2");
    dialog::RadioGroup* sort = group("bsSkinRadioGroup3");
    level->setItemIndex(2);
    line->setItemIndex(1);
    sort->setItemIndex(4);
    get<QWidget>("bsSkinComboBox2")->setFocus();
    const std::vector<QWidget*> forward = {level->item(2), line->item(1), sort->item(4), get<QWidget>("bsSkinButton1")};
    for (QWidget* next : forward) {
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused()->objectName(), next->objectName());
    }
    const std::vector<QWidget*> back = {sort->item(4), line->item(1), level->item(2), get<QWidget>("bsSkinComboBox2")};
    for (QWidget* previous : back) {
        QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused()->objectName(), previous->objectName());
    }
    EXPECT_EQ(level->itemIndex(), 2);  // passing through changes no option
    EXPECT_EQ(line->itemIndex(), 1);
    EXPECT_EQ(sort->itemIndex(), 4);
    // The arrow keys still move the choice inside a group, and the tab stop follows it.
    level->item(2)->setFocus();
    QTest::keyClick(focused(), Qt::Key_Left);
    EXPECT_EQ(level->itemIndex(), 1);
    get<QWidget>("bsSkinComboBox2")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), level->item(1));
}

TEST_F(Dialog, EnterAndEscInTheDateEditsMoveTheFocus) {
    showActive();
    auto* start = get<QDateEdit>("bsSkinDateEdit1");
    auto* end = get<QDateEdit>("bsSkinDateEdit3");
    end->setFocus();
    QTest::keyClick(end, Qt::Key_Return);
    EXPECT_EQ(focused(), get<QWidget>("bsSkinComboBox1"));
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Escape);
    EXPECT_EQ(focused(), get<QWidget>("bsSkinButton2"));
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Enter);
    EXPECT_EQ(focused(), end);
    EXPECT_TRUE(form->isVisible());  // neither key accepts or rejects the dialog
    // Esc elsewhere does not close it either.
    QTest::keyClick(get<QWidget>("bsSkinComboBox1"), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Dialog, F1OnTheDialogItselfTogglesNoCostReset) {
    showActive();
    auto* noReset = get<QCheckBox>("bsSkinCheckRadioBox_COST_YN");
    auto* start = get<QDateEdit>("bsSkinDateEdit1");
    start->setFocus();
    QTest::keyClick(start, Qt::Key_F1);
    EXPECT_FALSE(noReset->isVisible());
    form->setFocus();
    ASSERT_EQ(focused(), form.get());
    QTest::keyClick(form.get(), Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(noReset->isVisible());
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_FALSE(noReset->isVisible());
}

TEST_F(Dialog, LeavingTheStartDateCopiesItToTheEndDate) {
    showActive();
    auto* start = get<QDateEdit>("bsSkinDateEdit1");
    auto* end = get<QDateEdit>("bsSkinDateEdit3");
    end->setDate(QDate(2020, 12, 31));
    start->setFocus();
    start->setDate(QDate(2020, 10, 5));
    QTest::keyClick(start, Qt::Key_Tab);
    EXPECT_EQ(end->date(), QDate(2020, 10, 5));
    EXPECT_EQ(request().ToDate.text(), "2020/10/05");
    // An end date chosen before the start date is overwritten on every exit.
    end->setDate(QDate(2021, 1, 1));
    start->setFocus();
    get<QWidget>("bsSkinButton1")->setFocus();
    EXPECT_EQ(end->date(), QDate(2020, 10, 5));
}

TEST_F(Dialog, FailedStartShowsTheErrorAndStaysOpen) {
    db.exec("DELETE FROM PUB_PARAM");
    showActive();
    ASSERT_EQ(form->errors.size(), 1);
    EXPECT_TRUE(form->errors[0].contains("PUB_PARAM"));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(get<QComboBox>("bsSkinComboBox1")->count(), 0);
}

TEST_F(Dialog, MissingCatalogDoesNotStopTheStart) {
    ddl("DROP TABLE SYS_RPTDATA");
    testsupport::writeFile(db.dir() + "login.ini", "[login]\nSING1=製表\n");
    showActive();
    EXPECT_TRUE(form->errors.isEmpty()) << form->errors.join("\n").toStdString();  // no box for the catalog
    EXPECT_EQ(settings.Sign1, "製表");
    EXPECT_EQ(settings.TaxDivisor, "1.05");
    EXPECT_EQ(get<QComboBox>("bsSkinComboBox1")->count(), 3);
}

TEST_F(Dialog, MissingJournalFailsLastWithTheListsFilled) {
    ddl("DROP TABLE X_DAYPOS_TEMP");
    showActive();
    ASSERT_EQ(form->errors.size(), 1);
    EXPECT_TRUE(form->errors[0].contains("X_DAYPOS_TEMP")) << form->errors[0].toStdString();
    EXPECT_EQ(get<QComboBox>("bsSkinComboBox2")->count(), 3);
    EXPECT_EQ(settings.CostColumn, "STD_COST");
}

struct DialogCleanup : Dialog {
    void leftoversOfAMaterialsRun() {
        run::RunSettings& st = settings;
        st.DetailTableName = "TMP_20201023141530";
        st.SummaryTableName = "TMP_202010231415302";
        st.StoreViewName = "VIEW_20201023141530";
        ddl("CREATE TABLE TMP_20201023141530 (PD_ITEMID VARCHAR(20))");
        ddl("CREATE TABLE TMP_202010231415302 (PD_ITEMID VARCHAR(20))");
        ddl("CREATE VIEW VIEW_20201023141530 AS SELECT PD_ITEMID FROM TMP_20201023141530");
    }
};

TEST_F(DialogCleanup, ExitDropsWhatAFailedRunLeft) {
    showActive();
    leftoversOfAMaterialsRun();
    QTest::mouseClick(get<QPushButton>("bsSkinButton2"), Qt::LeftButton);
    EXPECT_TRUE(form->errors.isEmpty()) << form->errors.join("\n").toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    for (const char* name : {"VIEW_20201023141530", "TMP_20201023141530", "TMP_202010231415302"})
        EXPECT_FALSE(relationExists(name)) << name;
}

TEST_F(DialogCleanup, FailedCleanupKeepsTheDialogOpenUntilItSucceeds) {
    showActive();
    leftoversOfAMaterialsRun();
    ddl("CREATE VIEW V_FOREIGN AS SELECT PD_ITEMID FROM TMP_202010231415302");
    form->close();  // the window's close command
    ASSERT_EQ(form->errors.size(), 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(relationExists("TMP_202010231415302"));
    ddl("DROP VIEW V_FOREIGN");
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(relationExists("TMP_202010231415302"));
}

// Options that no run could serve are said before any statement of the run: the previous
// data-set files stay and the memo keeps its lines. A range of more than a year with the cost
// reset asks first, and runs only when confirmed.
TEST_F(Dialog, RefusedAndLongRangesAreSaidBeforeTheRunTouchesAnything) {
    showActive();
    testsupport::writeFile(db.dir() + "temp.cds", "the previous run's");
    auto* memo = get<QPlainTextEdit>("bsSkinMemo1");
    memo->setPlainText("kept");
    const auto range = [&](QDate from, QDate to) {
        get<QDateEdit>("bsSkinDateEdit1")->setDate(from);
        get<QDateEdit>("bsSkinDateEdit3")->setDate(to);
    };

    range(QDate(2020, 10, 31), QDate(2020, 10, 1));
    form->bsSkinButton1Click();
    ASSERT_EQ(form->errors.size(), 1);
    EXPECT_TRUE(form->errors[0].contains("after the end date")) << form->errors[0].toStdString();

    range(QDate(2019, 10, 1), QDate(2020, 10, 1));
    form->bsSkinButton1Click();  // not confirmed
    EXPECT_EQ(form->longRangesAsked, std::vector<int>{367});
    EXPECT_EQ(memo->toPlainText(), "kept");
    EXPECT_TRUE(hostdir::fileExists(db.dir() + "temp.cds"));

    form->confirmLong = true;
    form->bsSkinButton1Click();
    EXPECT_EQ(form->longRangesAsked.size(), 2u);
    EXPECT_TRUE(memo->toPlainText().startsWith(QString::fromUtf8("資料建置中....\n成本重置中....2")))
        << memo->toPlainText().left(60).toStdString();
    EXPECT_EQ(form->errors.size(), 1) << form->errors.join("\n").toStdString();

    // Without its cost reset a long range is quick: nothing to ask.
    get<QCheckBox>("bsSkinCheckRadioBox_COST_YN")->setChecked(true);
    form->bsSkinButton1Click();
    EXPECT_EQ(form->longRangesAsked.size(), 2u);
}

// The gauge shows the share of the work done: with the cost reset it moves with each day of the
// reset, which takes more than the gauge's first fifth; without it the gauge stands at the stage
// values of 5 that users know (the no-data stop at 1).
TEST_F(Dialog, TheGaugeMovesWithTheCostResetsDays) {
    showActive();
    get<QDateEdit>("bsSkinDateEdit1")->setDate(QDate(2020, 10, 1));
    get<QDateEdit>("bsSkinDateEdit3")->setDate(QDate(2020, 10, 6));
    auto* gauge = get<QProgressBar>("bsSkinGauge1");
    std::vector<int> shown;
    QObject::connect(gauge, &QProgressBar::valueChanged, [&](int v) { shown.push_back(v); });
    form->bsSkinButton1Click();  // an empty database: the run stops with no data after the reset
    ASSERT_EQ(form->messages, std::vector<std::string>{"查無資料....."});
    EXPECT_EQ(gauge->maximum(), 1000);
    ASSERT_GE(shown.size(), 7u) << "0, then a step for each of the six days";
    EXPECT_EQ(shown.front(), 0);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_GT(gauge->value(), 200);

    shown.clear();
    get<QCheckBox>("bsSkinCheckRadioBox_COST_YN")->setChecked(true);
    form->bsSkinButton1Click();
    EXPECT_EQ(shown, (std::vector<int>{0, 200}));
}

TEST_F(Dialog, RunRefusesInputAndShowsProgressWhileItWorks) {
    showActive();
    auto* memo = get<QPlainTextEdit>("bsSkinMemo1");
    auto* gauge = get<QProgressBar>("bsSkinGauge1");
    auto* confirm = get<QPushButton>("bsSkinButton1");
    int messages = 0;
    bool busyMeanwhile = false;
    QString memoMeanwhile;
    form->onMessage = [&] {
        ++messages;
        busyMeanwhile = form->busy();
        memoMeanwhile = memo->toPlainText();
        // A second click or key while the run works does not even reach the button.
        int pressed = 0;
        auto c = QObject::connect(confirm, &QPushButton::pressed, [&] { ++pressed; });
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTest::keyClick(confirm, Qt::Key_Space);
        QObject::disconnect(c);
        EXPECT_EQ(pressed, 0);
        // Nor does a close: the cleanup must not drop the tables of the run that is working.
        form->close();
        EXPECT_TRUE(form->isVisible());
    };
    QTest::mouseClick(confirm, Qt::LeftButton);  // an empty database: the run ends with no data
    EXPECT_TRUE(form->errors.isEmpty()) << form->errors.join("\n").toStdString();
    ASSERT_EQ(messages, 1);
    EXPECT_EQ(form->messages.back(), "查無資料.....");
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_TRUE(memoMeanwhile.contains(QString::fromUtf8("資料建置中....")));
    EXPECT_EQ(gauge->maximum(), 1000);
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(form->isVisible());
}

}  // namespace
