// Qt's own texts in Traditional Chinese: the calendar pop-up of the date edits and the boxes
// over the dialog, for the length of a language scope and only for our windows; and ShowDlg,
// which holds the scope for the length of the call inside the host's application.
//
// With VURIDO_SHOT_DIR set, the pictures of what was checked are saved there (docs/).
#include <dlfcn.h>

#include <QCalendarWidget>
#include <QDateEdit>
#include <QMessageBox>
#include <QPainter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "dialog/FormUnderTest.h"
#include "platform/ui/Language.h"

namespace {

QString cancelText() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

// The dialog with a window opened over it, as one picture (offscreen there is no frame).
void saveShot(QWidget* dialog, QWidget* over, const char* name) {
    const QString dir = qEnvironmentVariable("VURIDO_SHOT_DIR");
    if (dir.isEmpty()) return;
    const QRect all = dialog->geometry().united(over->geometry());
    QPixmap picture(all.size());
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.drawPixmap(dialog->geometry().topLeft() - all.topLeft(), dialog->grab());
    p.drawPixmap(over->geometry().topLeft() - all.topLeft(), over->grab());
    p.end();
    EXPECT_TRUE(picture.save(dir + "/" + name)) << name;
}

using Chinese = dialogtest::ShownForm;

TEST_F(Chinese, TheCalendarPopupSpeaksChinese) {
    ui::ChineseScope language;
    ASSERT_TRUE(language.translated()) << "qt6-translations-l10n is not installed";
    auto* end = get<QDateEdit>("bsSkinDateEdit3");
    end->setDate(QDate(2020, 10, 31));
    QTest::mouseClick(end, Qt::LeftButton, {}, QPoint(end->width() - 6, end->height() / 2));  // the arrow
    QCalendarWidget* calendar = end->calendarWidget();
    ASSERT_TRUE(calendar && calendar->isVisible());
    EXPECT_EQ(calendar->locale().name(), "zh_TW");
    EXPECT_EQ(calendar->findChild<QToolButton*>("qt_calendar_monthbutton")->text(), QString::fromUtf8("10月"));
    auto* days = calendar->findChild<QTableView*>("qt_calendar_calendarview");
    ASSERT_NE(days, nullptr);
    QStringList weekdays;  // the heading row
    for (int c = 0; c < days->model()->columnCount(); ++c) weekdays << days->model()->data(days->model()->index(0, c)).toString();
    EXPECT_TRUE(weekdays.contains(QString::fromUtf8("週一")) && weekdays.contains(QString::fromUtf8("週日")))
        << weekdays.join(",").toStdString();
    saveShot(form.get(), calendar->window(), "calendar-zh.png");
    QTest::keyClick(calendar, Qt::Key_Escape);
}

TEST_F(Chinese, BoxesOverTheDialogSpeakChineseWithTheWholeTitle) {
    ui::ChineseScope language;
    QMessageBox box(QMessageBox::Information, form->windowTitle(), QString::fromUtf8("查無資料....."), QMessageBox::Ok,
                    form.get());
    box.show();
    EXPECT_EQ(box.locale().name(), "zh_TW");
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("確定"));
    // Room for the title beside the window manager's icon and buttons.
    EXPECT_GE(box.width(), box.fontMetrics().horizontalAdvance(form->windowTitle()) + 150);
}

TEST_F(Chinese, TheScopeLeavesTheApplicationAsItWas) {
    const QString defaultLocale = QLocale().name();
    const QString before = cancelText();
    QWidget foreign;  // a window of the host
    {
        ui::ChineseScope language;
        EXPECT_EQ(cancelText(), QString::fromUtf8("取消"));
        QMessageBox hostBox(QMessageBox::Information, "host", "text", QMessageBox::Ok, &foreign);
        hostBox.show();
        EXPECT_EQ(hostBox.locale().name(), defaultLocale);
    }
    EXPECT_EQ(cancelText(), before);
    EXPECT_EQ(QLocale().name(), defaultLocale);
}

struct Plugin {
    void* handle = dlopen(VURIDO_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ~Plugin() {
        if (handle) dlclose(handle);
    }
};

TEST(ShowDlgLanguage, ChineseForTheLengthOfTheCallOnly) {
    dialogtest::qtApp();
    testsupport::HostDb host;
    setenv("VURIDO_HOST_DIR", host.db.dir().c_str(), 1);
    host.db.closeConn();
    Plugin plugin;
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    auto ShowDlg = reinterpret_cast<int32_t (*)()>(dlsym(plugin.handle, "ShowDlg"));
    ASSERT_NE(ShowDlg, nullptr);
    const QString defaultLocale = QLocale().name();
    QString during, dialogLocale;
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "FormRaduvo02" && w->isVisible()) {
                during = cancelText();
                dialogLocale = w->locale().name();
                w->close();
            }
    });
    closer.start();
    EXPECT_EQ(ShowDlg(), 0);
    unsetenv("VURIDO_HOST_DIR");
    EXPECT_EQ(during, QString::fromUtf8("取消"));
    EXPECT_EQ(dialogLocale, "zh_TW");
    EXPECT_EQ(cancelText(), "Cancel");
    EXPECT_EQ(QLocale().name(), defaultLocale);
}

}  // namespace
