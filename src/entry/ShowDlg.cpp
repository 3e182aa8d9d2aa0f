// The plug-in's one export. Loading the library creates nothing; each call creates the dialog
// and the connection module, runs the dialog modally and frees both again.
#include <cstdint>
#include <cstdio>
#include <exception>

#include "dialog/DialogCall.h"
#include "platform/signals/StopSignals.h"
#include "run/RunSettings.h"

namespace {

// The run settings live as long as the loaded library: each call's dialog starts with the
// scratch names and the template path that the calls before it left.
run::RunSettings& librarySettings() {
    static run::RunSettings settings;
    return settings;
}

int32_t showDialog() {
    try {
        return dialog::showDialog(librarySettings());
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
// For the length of the call the stop signals (SIGINT, SIGTERM, SIGHUP, SIGPIPE; those the host
// ignores stay ignored) are the plug-in's (made its own before the connection attaches, so that
// the database client's handlers never run): a signal stops a run at its next statement and
// closes the dialog. When the call ends, the host's handlers are put back and the signal is
// passed on to them, so the host stops as it would have: its own handler runs, or the default
// action ends it.
extern "C" __attribute__((visibility("default"))) int32_t ShowDlg() {
    stopsignal::install();
    const int32_t result = showDialog();
    stopsignal::restore();
    stopsignal::passOn();
    return result;
}
