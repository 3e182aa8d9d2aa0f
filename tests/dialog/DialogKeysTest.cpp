// What a keyboard user meets in the report dialog, on the offscreen platform over an empty
// host database (a run there ends with the no-data message, which counts the runs): Enter on
// every control, held keys on 確定, dates typed the way users type them, the designed size.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>

#include "dialog/FormUnderTest.h"
#include "dialog/widgets/DateEdit.h"
#include "dialog/widgets/RadioGroup.h"

namespace {

struct Keys : dialogtest::ShownForm {
    QPushButton* confirm() { return get<QPushButton>("bsSkinButton1"); }
    bool memoEmpty() { return get<QPlainTextEdit>("bsSkinMemo1")->toPlainText().isEmpty(); }
};

void sendKey(QWidget* w, QEvent::Type type, int key, const QString& text, bool autoRepeat) {
    QKeyEvent e(type, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(w, &e);
}

TEST_F(Keys, EnterEndsNothingAndRunsOnlyFromConfirm) {
    std::vector<QWidget*> controls = {get<QWidget>("bsSkinButton2"),   get<QWidget>("bsSkinDateEdit1"),
                                      get<QWidget>("bsSkinDateEdit3"), get<QWidget>("bsSkinComboBox1"),
                                      get<QWidget>("bsSkinComboBox2"), get<QWidget>("bsSkinCheckRadioBox3"),
                                      get<QWidget>("bsSkinMemo1"),     form.get()};
    for (const char* g : {"bsSkinRadioGroup1", "bsSkinRadioGroup2", "bsSkinRadioGroup3"})
        for (int i = 0; i < get<dialog::RadioGroup>(g)->count(); ++i) controls.push_back(get<dialog::RadioGroup>(g)->item(i));
    for (QWidget* control : controls) {
        for (auto [key, modifier] : {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
            SCOPED_TRACE(control->objectName().toStdString() + (key == Qt::Key_Enter ? " Enter" : " Return"));
            control->setFocus();
            ASSERT_EQ(focused(), control);
            QTest::keyClick(control, key, modifier);
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(form->result(), 0);
            EXPECT_EQ(form->runsEnded, 0);
            EXPECT_TRUE(memoEmpty());
        }
    }
    EXPECT_TRUE(form->errors.isEmpty()) << form->errors.join("\n").toStdString();
    // On 確定 with the focus, Return, Enter and Space each start one run; the dialog stays.
    confirm()->setFocus();
    QTest::keyClick(confirm(), Qt::Key_Return);
    EXPECT_EQ(form->runsEnded, 1);
    QTest::keyClick(confirm(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(form->runsEnded, 2);
    QTest::keyClick(confirm(), Qt::Key_Space);
    EXPECT_EQ(form->runsEnded, 3);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(focused(), confirm());
}

TEST_F(Keys, AHeldKeyStartsOneRunWithTheButtonDisabledMeanwhile) {
    bool enabledDuringRun = true;
    form->duringRun = [&] {
        enabledDuringRun = confirm()->isEnabled();
        // A key pressed again while the run works reaches nothing.
        QTest::keyClick(confirm(), Qt::Key_Return);
    };
    confirm()->setFocus();
    sendKey(confirm(), QEvent::KeyPress, Qt::Key_Return, "\r", false);
    for (int i = 0; i < 5; ++i) sendKey(confirm(), QEvent::KeyPress, Qt::Key_Return, "\r", true);
    sendKey(confirm(), QEvent::KeyRelease, Qt::Key_Return, "\r", false);
    EXPECT_EQ(form->runsEnded, 1);
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(confirm()->isEnabled());
    EXPECT_EQ(focused(), confirm());  // back on 確定, though disabling it moved the focus on

    sendKey(confirm(), QEvent::KeyPress, Qt::Key_Space, " ", false);
    for (int i = 0; i < 5; ++i) {
        sendKey(confirm(), QEvent::KeyRelease, Qt::Key_Space, " ", true);
        sendKey(confirm(), QEvent::KeyPress, Qt::Key_Space, " ", true);
    }
    sendKey(confirm(), QEvent::KeyRelease, Qt::Key_Space, " ", false);
    EXPECT_EQ(form->runsEnded, 2);
    EXPECT_TRUE(form->errors.isEmpty()) << form->errors.join("\n").toStdString();
}

TEST_F(Keys, TheDialogKeepsItsDesignedSize) {
    EXPECT_EQ(form->size(), QSize(418, 288));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    form->showMaximized();
    EXPECT_EQ(form->size(), QSize(418, 288));
    // No control is squeezed: each lies inside the window at its full width, none overlaps
    // another of its band.
    std::vector<QWidget*> controls;
    for (QWidget* w : form->findChildren<QWidget*>())
        if (w->isVisible() && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                               qobject_cast<QDateEdit*>(w) || qobject_cast<QCheckBox*>(w) ||
                               qobject_cast<QPlainTextEdit*>(w)))
            controls.push_back(w);
    ASSERT_GE(controls.size(), 18u);
    auto rectOf = [&](QWidget* w) { return QRect(w->mapTo(form.get(), QPoint(0, 0)), w->size()); };
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(form->rect().contains(rectOf(w)));
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        for (QWidget* other : controls)
            if (other != w) {
                EXPECT_FALSE(rectOf(w).intersects(rectOf(other))) << other->objectName().toStdString();
            }
    }
    // The memo shows six progress lines at once.
    auto* memo = get<QPlainTextEdit>("bsSkinMemo1");
    for (int i = 1; i <= 6; ++i) memo->appendPlainText(QString::fromUtf8("銷售資料彙集中...%1").arg(i));
    QApplication::processEvents();
    EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0);
}

// Types into the end date edit, entered by Tab (year selected) or Shift+Tab (day selected),
// and leaves it by Tab or Enter.
struct TypedDates : Keys {
    const QDate before{2021, 3, 15};
    dialog::DateEdit* start() { return get<dialog::DateEdit>("bsSkinDateEdit1"); }
    dialog::DateEdit* end() { return get<dialog::DateEdit>("bsSkinDateEdit3"); }
    void enter(bool fromBefore) {
        start()->setDate(before);
        end()->setDate(before);
        QWidget* from = fromBefore ? static_cast<QWidget*>(start()) : get<QWidget>("bsSkinComboBox1");
        from->setFocus();
        if (fromBefore) QTest::keyClick(from, Qt::Key_Tab);
        else QTest::keyClick(from, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_EQ(focused(), end());
    }
    static void type(QWidget* w, const QString& keys) {
        for (QChar c : keys) {
            if (c == '\b') {
                QTest::keyClick(w, Qt::Key_Backspace);
                continue;
            }
            sendKey(w, QEvent::KeyPress, c.isDigit() && c.unicode() < 128 ? Qt::Key_0 + c.digitValue() : 0, QString(c), false);
            sendKey(w, QEvent::KeyRelease, c.isDigit() && c.unicode() < 128 ? Qt::Key_0 + c.digitValue() : 0, QString(c), false);
        }
    }
};

TEST_F(TypedDates, EveryFormUsersTypeGivesTheDateTyped) {
    struct Case {
        const char* what;
        bool yearSelected;  // entered by Tab; else by Shift+Tab with the day selected
        const char* keys;
        bool leaveByEnter;
        QDate expected;
    };
    const Case cases[] = {
        {"slashes", true, "2020/10/31", false, {2020, 10, 31}},
        {"dashes, left by Enter", true, "2020-10-31", true, {2020, 10, 31}},
        {"digits only", true, "20201031", false, {2020, 10, 31}},
        {"points and short sections", true, "2020.1.5", false, {2020, 1, 5}},
        {"whole date with the day selected", false, "2020/10/01", false, {2020, 10, 1}},
        {"the day alone", false, "9", true, {2021, 3, 9}},
        {"a separator moves to the month", true, "/7/", false, {2021, 7, 15}},
        {"corrected with Backspace", true, "2020/11\b0/31", false, {2020, 10, 31}},
        {"full-width input", true, "２０２０／１０／３１", false, {2020, 10, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(c.yearSelected);
        QSignalSpy refused(end(), &dialog::DateEdit::typedDateRefused);
        type(end(), QString::fromUtf8(c.keys));
        QTest::keyClick(end(), c.leaveByEnter ? Qt::Key_Return : Qt::Key_Tab);
        EXPECT_EQ(focused(), get<QWidget>("bsSkinComboBox1"));
        EXPECT_EQ(end()->date(), c.expected);
        EXPECT_EQ(end()->text(), c.expected.toString(end()->displayFormat()));
        EXPECT_EQ(refused.count(), 0);
    }
    EXPECT_TRUE(form->errors.isEmpty()) << form->errors.join("\n").toStdString();
}

// A refused text says why, by the edit and in the memo, besides the beep; while it is typed a
// day that does not exist shows as typed, in red, never as another day.
TEST_F(TypedDates, ATextThatIsNoDateIsRefusedWithItsReasonAndTheOldDateComesBack) {
    struct Case {
        const char* keys;
        const char* reason;  // the part of the reason that says what is wrong
    };
    const Case cases[] = {
        {"2020/02/30", "2020 年 2 月只有 29 天"},
        {"2021/02/29", "2021 年 2 月只有 28 天"},
        {"2020/13/01", "沒有 13 月"},
        {"2020/10/00", "沒有 0 日"},
        {"202010311", "可用的寫法：yyyy/mm/dd、yyyy-mm-dd、yyyymmdd、yyyy.mm.dd"},
        {"202/1/1", "可用的寫法"},
        {"2020/1O/31", "可用的寫法"},
    };
    auto* memo = get<QPlainTextEdit>("bsSkinMemo1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        enter(true);
        memo->clear();
        QSignalSpy refused(end(), &dialog::DateEdit::typedDateRefused);
        type(end(), QString::fromUtf8(c.keys));
        QTest::keyClick(end(), Qt::Key_Tab);
        EXPECT_EQ(end()->date(), before);
        EXPECT_EQ(end()->text(), before.toString(end()->displayFormat()));
        ASSERT_EQ(refused.count(), 1);
        EXPECT_EQ(refused[0][0].toString(), QString::fromUtf8(c.keys));
        const QString reason = refused[0][1].toString();
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
        const QString said = reason + QString::fromUtf8("；日期仍為 2021/03/15");
        EXPECT_EQ(memo->toPlainText(), said);
        EXPECT_EQ(end()->toolTip(), said);
    }
    EXPECT_EQ(toDate(), "2021/03/15");
    // A date that is taken takes the reason off the edit.
    enter(true);
    type(end(), "2020/10/31");
    QTest::keyClick(end(), Qt::Key_Tab);
    EXPECT_EQ(end()->toolTip(), "");
}

TEST_F(TypedDates, ADayThatDoesNotExistShowsAsTypedInRed) {
    enter(true);
    auto* shown = end()->findChild<QLineEdit*>();
    const QColor normal = shown->palette().color(QPalette::Text);
    type(end(), "2020/02/3");
    EXPECT_EQ(shown->text(), "2020/02/3_");
    EXPECT_EQ(shown->palette().color(QPalette::Text), normal);
    type(end(), "0");
    EXPECT_EQ(shown->text(), "2020/02/30");
    EXPECT_EQ(shown->palette().color(QPalette::Text), QColor(Qt::red));
    type(end(), "\b\b29");
    EXPECT_EQ(shown->text(), "2020/02/29");
    EXPECT_EQ(shown->palette().color(QPalette::Text), normal);
    // The day alone, typed over a month that lacks it.
    get<QWidget>("bsSkinComboBox1")->setFocus();
    start()->setDate(QDate(2021, 2, 10));  // the start date edit is left: its date is copied
    end()->setDate(QDate(2021, 2, 10));
    QTest::keyClick(get<QWidget>("bsSkinComboBox1"), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(focused(), end());
    type(end(), "31");
    EXPECT_EQ(shown->text(), "2021/02/31");
    EXPECT_EQ(shown->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(TypedDates, ATypedStartDateIsCopiedToTheEndDate) {
    enter(true);
    get<QWidget>("bsSkinButton2")->setFocus();
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), start());
    type(start(), "2020/10/31");
    QTest::keyClick(start(), Qt::Key_Return);
    EXPECT_EQ(focused(), end());
    EXPECT_EQ(fromDate(), "2020/10/31");
    EXPECT_EQ(toDate(), "2020/10/31");
}

}  // namespace
