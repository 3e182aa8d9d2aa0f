#include "dialog/DialogCall.h"

#include <QApplication>
#include <QDateEdit>
#include <cstdio>
#include <memory>
#include <mutex>

#include "connection/DataModPub.h"
#include "dialog/widgets/TFormRaduvo02.h"
#include "platform/host/Display.h"
#include "platform/host/HostDir.h"
#include "platform/host/ProcessEnv.h"
#include "platform/sql/Sql.h"
#include "platform/signals/StopSignals.h"
#include "platform/ui/Application.h"
#include "platform/ui/Language.h"

namespace dialog {

namespace {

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

int32_t showDialogOnce(run::RunSettings& settings) {
    std::unique_ptr<TFormRaduvo02> FormRaduvo02;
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
        FormRaduvo02 = std::make_unique<TFormRaduvo02>(settings);
        applyStartDates(*FormRaduvo02);
        module = std::make_unique<connection::TDataModPub>(hostdir::hostFolder());
        FormRaduvo02->bindModule(*module);
        // A stop signal cancels the statement that runs and tells the dialog, on its own thread.
        TFormRaduvo02* form = FormRaduvo02.get();
        connection::TDataModPub* connectionModule = module.get();
        stopWatcher = std::make_unique<stopsignal::Watcher>([form, connectionModule](int) {
            connectionModule->SQLConnection1().cancelOperation();
            QMetaObject::invokeMethod(form, &TFormRaduvo02::stopBySignal, Qt::QueuedConnection);
        });
        const int result = FormRaduvo02->exec();
        release();
        return result == QDialog::Accepted ? -1 : 0;
    } catch (...) {
        release();
        throw;
    }
}

// What the plug-in puts into the host's environment: set once, at the start of the first call,
// before any thread of the plug-in exists (the database engine's, the stop watcher, Qt's), since
// setenv races a thread that reads the environment. The database client takes its root and its
// lock folder from the environment alone (sql::configureClient); Qt, when the plug-in makes the
// application itself, its runtime folder. A client that cannot be configured here is tried again
// at the first attachment, whose error the dialog shows.
void prepareProcessOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            sql::configureClient();
        } catch (const std::exception&) {
        }
        if (!QCoreApplication::instance()) processenv::provideRuntimeFolder();
    });
}

}  // namespace

int32_t showDialog(run::RunSettings& settings) {
    prepareProcessOnce();
    const ui::ApplicationScope app("Vurido_02", false);
    if (!app.ready()) {
        if (QCoreApplication::instance()) throw NoDisplay("the host's Qt application object cannot show widgets");
        throw NoDisplay("沒有可用的顯示器，無法顯示對話框 (no display for the dialog: " + display::whyNoWindow() + ")");
    }
    // Qt's own texts in Traditional Chinese for the length of the call only: the host's
    // application keeps its translators and its default locale.
    ui::ChineseScope language;
    return showDialogOnce(settings);
}

}  // namespace dialog
