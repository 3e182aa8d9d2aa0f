// vurido-report: the sales daily report without a window, for scheduled reports and tests.
// It starts like the dialog (registration, signature lines, run settings, warehouse lists,
// journal upgrade), runs the chosen business line and, with --pdf/--xlsx/--csv, has the preview
// module write the files instead of opening its window.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "BatchRun.h"
#include "Check.h"
#include "Options.h"
#include "platform/host/CommandLine.h"
#include "platform/host/ProcessEnv.h"
#include "platform/signals/StopSignals.h"
#include "platform/sql/Sql.h"
#include "run/HostFolder.h"

namespace {

// The one line of a run that a signal stopped, and the status a signal's default would give.
int interrupted(int signal) {
    std::cerr << "vurido-report: interrupted by " << stopsignal::name(signal) << std::endl;
    return stopsignal::exitStatus(signal);
}

// A bad option or value, found before or after the start: the same two lines and status.
int usageFailure(const batch::UsageError& e) { return cli::usageError("vurido-report", e.what()); }

// The status the command ends with. An attach given up on may still hold locks of the database
// engine, which its exit handlers would wait for: then the command ends without them.
int ending(int status) {
    if (!sql::attachStillHung()) return status;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts and before the first attachment: every thread of the program
    // then blocks the stop signals, and the run's watcher takes them.
    stopsignal::install();
    batch::Options o;
    try {
        o = batch::parseOptions(argc, argv);
    } catch (const batch::UsageError& e) {
        return usageFailure(e);
    }
    if (o.help || o.version) {
        std::cout << (o.help ? batch::helpText() : cli::versionText("vurido-report"));
        return batch::kProduced;
    }
    try {
        // What the command sets in its environment, before any thread of it starts (the engine's,
        // the watcher): the database client's root and lock folder, Qt's runtime folder.
        sql::configureClient();
        processenv::provideRuntimeFolder();
        const int status = o.check ? batch::runCheck(o) : batch::runBatch(o);
        if (const int signal = stopsignal::received() ? stopsignal::received() : stopsignal::takePending())
            return ending(interrupted(signal));
        return ending(status);
    } catch (const batch::UsageError& e) {
        return usageFailure(e);
    } catch (const run::HostFolderBusy& e) {
        std::cerr << "vurido-report: " << e.what() << std::endl;
        return ending(batch::kBusy);
    } catch (const std::exception& e) {
        // A statement cancelled by the stop fails with the server's message: the signal says more.
        if (const int signal = stopsignal::received()) return ending(interrupted(signal));
        std::cerr << "vurido-report: " << e.what() << std::endl;
        return ending(batch::kFailed);
    }
}
