#include "BatchContext.h"

#include "platform/signals/StopSignals.h"
#include "run/Stop.h"

namespace batch {

// A write of the command's own to a closed pipe (its output or its progress) leaves SIGPIPE
// pending for this thread: taken here, it stops the run as the other signals do.
bool stopSignalCame() { return stopsignal::received() != 0 || stopsignal::takePending() != 0; }

void endAttachWaitsAtAStop(sql::Connection& c) {
    c.setWaitCallback([] {
        if (stopSignalCame()) throw run::Interrupted();
    });
}

void BatchContext::appendMemo(const std::string& line) { progress_.memo(line); }
void BatchContext::setGauge(int value) { progress_.gauge(value, gaugeMax_); }
void BatchContext::showMessage(const std::string& text) { progress_.message(text); }
bool BatchContext::stopRequested() { return stopSignalCame(); }

// The note is no memo line of a stage, so it goes out as a remark of the command.
bool BatchContext::waitForHostFolder(const std::string& note) {
    if (noWait_) return false;
    progress_.note(note);
    return true;
}

}  // namespace batch
