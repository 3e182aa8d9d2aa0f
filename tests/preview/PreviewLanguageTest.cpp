// The preview window speaks Traditional Chinese for the length of ShowForm: its file dialog
// (opened by the PDF export, as a user opens it) has Qt's zh_TW texts and locale, its file
// list the types and dates in Chinese, and the application is left as it was afterwards.
//
// With VURIDO_SHOT_DIR set, the picture of the save dialog is saved there (docs/).
#include "Fixture.h"
#include "PreviewModule.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <map>

using namespace previewtest;

namespace {

QString cancelText() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

// The type and date columns of the file list, by file name, under each of the dialog's types.
std::map<QString, QStringList> listedFiles(QFileDialog* dialog) {
    std::map<QString, QStringList> files;
    auto* view = dialog->findChild<QTreeView*>("treeView");
    if (!view) return files;
    const QString offered = dialog->selectedNameFilter();
    for (const QString& filter : dialog->nameFilters()) {
        dialog->selectNameFilter(filter);
        const QAbstractItemModel* model = view->model();
        const size_t before = files.size();
        auto read = [&] {
            for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
                auto cell = [&](int column) { return model->index(r, column, view->rootIndex()).data().toString(); };
                files[cell(0)] = {cell(2), cell(3)};
            }
            return files.size() > before;
        };
        if (!QTest::qWaitFor(read, 5000)) ADD_FAILURE() << "no file listed under " << filter.toStdString();
    }
    dialog->selectNameFilter(offered);
    // The list as it was offered again before its picture is taken (it follows the filter later).
    (void)QTest::qWaitFor(
        [&] {
            const QAbstractItemModel* model = view->model();
            const int rows = model->rowCount(view->rootIndex());
            return rows > 0 && model->index(rows - 1, 0, view->rootIndex()).data().toString().endsWith(".pdf");
        },
        2000);
    return files;
}

QAction* pdfExport(QWidget* window) {
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text().contains("PDF")) return a;
    return nullptr;
}

TEST(PreviewLanguage, TheSaveDialogOfTheExportSpeaksChinese) {
    HandOffFolder h;
    h.write(marketDetail({{"01", "飲料", "", "", 2, 150, 120}, {"02", "零食", "", "", 1, 60, 48}}, false, 210),
            marketSummary(), "Raduvo_03.rtm");
    preview::AppGuard app(true);
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", h.dir().string().c_str());  // the dialog opens in the home folder
    for (const char* earlier : {"九月.pdf", "九月.xlsx", "九月.csv"}) testsupport::writeFile(h.path(earlier), "x");
    const QString before = cancelText();

    QString windowLocale, dialogLocale, lookIn, save, cancel, during;
    std::map<QString, QStringList> listed;
    QTimer::singleShot(200, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window) return;
        windowLocale = window->locale().name();
        during = cancelText();
        QTimer::singleShot(300, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog) {
                dialogLocale = dialog->locale().name();
                if (auto* label = dialog->findChild<QLabel*>("lookInLabel")) lookIn = label->text();
                auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
                if (buttons && buttons->button(QDialogButtonBox::Save)) save = buttons->button(QDialogButtonBox::Save)->text();
                if (buttons && buttons->button(QDialogButtonBox::Cancel)) cancel = buttons->button(QDialogButtonBox::Cancel)->text();
                listed = listedFiles(dialog);
                const QString shots = qEnvironmentVariable("VURIDO_SHOT_DIR");
                if (!shots.isEmpty()) {
                    EXPECT_TRUE(dialog->grab().save(shots + "/save-dialog-zh.png"));
                }
                dialog->reject();
            }
            QTimer::singleShot(100, [window] { window->close(); });
        });
        if (QAction* action = pdfExport(window)) action->trigger();
        else window->close();
    });
    EXPECT_EQ(preview::showForm(), "");
    qputenv("HOME", home);

    EXPECT_EQ(windowLocale, "zh_TW");
    EXPECT_EQ(during, QString::fromUtf8("取消"));
    EXPECT_EQ(dialogLocale, "zh_TW");
    EXPECT_EQ(lookIn, QString::fromUtf8("尋找於："));
    EXPECT_EQ(save, QString::fromUtf8("儲存(&S)"));
    EXPECT_EQ(cancel, QString::fromUtf8("取消"));
    EXPECT_EQ(cancelText(), before);  // the translations went with the call
    // The earlier exports' types as the MIME database names them in Traditional Chinese, their
    // dates as the report writes dates.
    ASSERT_EQ(listed.count(QString::fromUtf8("九月.xlsx")), 1u) << listed.size();
    EXPECT_EQ(listed[QString::fromUtf8("九月.pdf")].front(), QString::fromUtf8("PDF 文件"));
    EXPECT_EQ(listed[QString::fromUtf8("九月.csv")].front(), QString::fromUtf8("CSV 文件"));
    EXPECT_TRUE(listed[QString::fromUtf8("九月.xlsx")].front().contains(QString::fromUtf8("試算表")))
        << listed[QString::fromUtf8("九月.xlsx")].front().toStdString();
    const QRegularExpression listDate("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d$");
    for (const auto& [name, columns] : listed)
        EXPECT_TRUE(listDate.match(columns.back()).hasMatch()) << name.toStdString() << ": " << columns.back().toStdString();
}

}  // namespace
