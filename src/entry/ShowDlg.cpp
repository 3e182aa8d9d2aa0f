// The plug-in's one export. Loading the library creates nothing; each call creates the dialog
// and the connection module, runs the dialog modally and frees both again.
#include <QApplication>
#include <QDateEdit>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

#include "connection/DataModPub.h"
#include "dialog/widgets/TFormRaduvo02.h"
#include "platform/host/HostDir.h"
#include "platform/signals/StopSignals.h"
#include "platform/ui/Language.h"
#include "run/RunSettings.h"

namespace {

// A host that is not a Qt program gets an application object for the length of the call.
class ApplicationScope {
public:
    ApplicationScope() {
        if (QCoreApplication::instance()) {
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
                throw std::runtime_error("the host's Qt application object cannot show widgets");
            return;
        }
        static int argc = 1;
        static char name[] = "Vurido_02";
        static char* argv[] = {name, nullptr};
        own_ = std::make_unique<QApplication>(argc, argv);
    }

private:
    std::unique_ptr<QApplication> own_;
};

// VURIDO_DIALOG_DATES="yyyy/mm/dd,yyyy/mm/dd": the date range the dialog opens with instead of
// today, for a host that shows a sample database (report-host --sample). A value that is not
// two dates is reported and the dialog keeps today.
void applyStartDates(QWidget& form) {
    const QString given = qEnvironmentVariable("VURIDO_DIALOG_DATES");
    if (given.isEmpty()) return;
    const QStringList parts = given.split(',');
    const QDate first = QDate::fromString(parts.value(0).trimmed(), "yyyy/MM/dd");
    const QDate last = QDate::fromString(parts.value(1).trimmed(), "yyyy/MM/dd");
    auto* from = form.findChild<QDateEdit*>("bsSkinDateEdit1");
    auto* to = form.findChild<QDateEdit*>("bsSkinDateEdit3");
    if (parts.size() != 2 || !first.isValid() || !last.isValid() || !from || !to) {
        std::fprintf(stderr, "Vurido_02: VURIDO_DIALOG_DATES=%s is not two dates yyyy/mm/dd,yyyy/mm/dd\n",
                     qPrintable(given));
        return;
    }
    from->setDate(first);
    to->setDate(last);
}

// The run settings live as long as the loaded library: each call's dialog starts with the
// scratch names and the template path that the calls before it left.
run::RunSettings& librarySettings() {
    static run::RunSettings settings;
    return settings;
}

int32_t showDialogOnce() {
    std::unique_ptr<dialog::TFormRaduvo02> FormRaduvo02;
    std::unique_ptr<connection::TDataModPub> module;
    std::unique_ptr<stopsignal::Watcher> stopWatcher;
    // The watcher goes first (it reaches both), then the dialog, then the module, whose destroy
    // handler closes the connection.
    auto release = [&] {
        stopWatcher.reset();
        FormRaduvo02.reset();
        module.reset();
    };
    try {
        FormRaduvo02 = std::make_unique<dialog::TFormRaduvo02>(librarySettings());
        applyStartDates(*FormRaduvo02);
        module = std::make_unique<connection::TDataModPub>(hostdir::hostFolder());
        FormRaduvo02->bindModule(*module);
        // A stop signal cancels the statement that runs and tells the dialog, on its own thread.
        dialog::TFormRaduvo02* form = FormRaduvo02.get();
        connection::TDataModPub* connectionModule = module.get();
        stopWatcher = std::make_unique<stopsignal::Watcher>([form, connectionModule](int) {
            connectionModule->SQLConnection1().cancelOperation();
            QMetaObject::invokeMethod(form, &dialog::TFormRaduvo02::stopBySignal, Qt::QueuedConnection);
        });
        const int result = FormRaduvo02->exec();
        release();
        return result == QDialog::Accepted ? -1 : 0;
    } catch (...) {
        release();
        throw;
    }
}

int32_t showDialog() {
    try {
        ApplicationScope app;
        // Qt's own texts in Traditional Chinese for the length of the call only: the host's
        // application keeps its translators and its default locale.
        ui::ChineseScope language;
        return showDialogOnce();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Vurido_02: ShowDlg: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Vurido_02: ShowDlg: unknown error\n");
    }
    return 0;
}

}  // namespace

// C has no exceptions: an error that escapes the dialog is reported on standard error after
// the dialog and the module are freed, and the call answers 0 (not OK).
//
// For the length of the call SIGINT and SIGTERM are the plug-in's (made its own before the
// connection attaches, so that the database client's handlers never run): a signal stops a
// run at its next statement and closes the dialog. When the call ends, the host's handlers are
// put back and the signal is passed on to them, so the host stops as it would have: its own
// handler runs, or the default action ends it.
extern "C" __attribute__((visibility("default"))) int32_t ShowDlg() {
    stopsignal::install();
    const int32_t result = showDialog();
    stopsignal::restore();
    stopsignal::passOn();
    return result;
}
