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
    // The dialog goes first, then the module, whose destroy handler closes the connection.
    auto release = [&] {
        FormRaduvo02.reset();
        module.reset();
    };
    try {
        FormRaduvo02 = std::make_unique<dialog::TFormRaduvo02>(librarySettings());
        applyStartDates(*FormRaduvo02);
        module = std::make_unique<connection::TDataModPub>(hostdir::hostFolder());
        FormRaduvo02->bindModule(*module);
        const int result = FormRaduvo02->exec();
        release();
        return result == QDialog::Accepted ? -1 : 0;
    } catch (...) {
        release();
        throw;
    }
}

}  // namespace

// C has no exceptions: an error that escapes the dialog is reported on standard error after
// the dialog and the module are freed, and the call answers 0 (not OK).
extern "C" __attribute__((visibility("default"))) int32_t ShowDlg() {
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
