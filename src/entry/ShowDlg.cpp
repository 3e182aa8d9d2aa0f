// The plug-in's one export. Loading the library creates nothing; each call creates the dialog
// and the connection module, runs the dialog modally and frees both again.
#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

#include "connection/DataModPub.h"
#include "dialog/widgets/TFormRaduvo02.h"
#include "platform/host/HostDir.h"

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

int32_t showDialogOnce() {
    std::unique_ptr<dialog::TFormRaduvo02> FormRaduvo02;
    std::unique_ptr<connection::TDataModPub> module;
    // The dialog goes first, then the module, whose destroy handler closes the connection.
    auto release = [&] {
        FormRaduvo02.reset();
        module.reset();
        connection::DataModPub() = nullptr;
    };
    try {
        FormRaduvo02 = std::make_unique<dialog::TFormRaduvo02>();
        module = std::make_unique<connection::TDataModPub>(hostdir::hostFolder());
        connection::DataModPub() = module.get();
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
        return showDialogOnce();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Vurido_02: ShowDlg: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Vurido_02: ShowDlg: unknown error\n");
    }
    return 0;
}
