// A picture of the dialog for documents and tests: report-host loads this library before the
// plug-in when VURIDO_SCREENSHOT names a file. Whenever a Qt application object is made (the
// plug-in makes one per ShowDlg call), it waits for the first dialog window to show, saves a
// picture of it 600 ms later, closes a message box that the dialog's start opened (printing
// its text, which would otherwise be lost), and closes the dialog.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

QDialog* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && !qobject_cast<QMessageBox*>(w) && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

void takePicture(QDialog* dialog) {
    const QString path = qEnvironmentVariable("VURIDO_SCREENSHOT");
    if (!dialog->grab().save(path)) std::fprintf(stderr, "VURIDO_SCREENSHOT: cannot write %s\n", qPrintable(path));
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        std::fprintf(stderr, "%s\n", qPrintable(box->text()));
        box->reject();
    }
    dialog->close();
}

void armScreenshot() {
    if (qEnvironmentVariableIsEmpty("VURIDO_SCREENSHOT") || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* watch = new QTimer(QCoreApplication::instance());
    watch->setInterval(50);
    QObject::connect(watch, &QTimer::timeout, [watch] {
        QDialog* dialog = shownDialog();
        if (!dialog) return;
        watch->stop();
        QTimer::singleShot(600, dialog, [dialog] { takePicture(dialog); });
    });
    watch->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(armScreenshot)
