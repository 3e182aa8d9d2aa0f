// A Qt application for the length of a call, when the process has none: the plug-in and the
// preview module are loaded by hosts that need not be Qt programs (report-host, the batch
// command, a foreign host). Nothing of it outlives the call.
#pragma once

#include <memory>
#include <string>

class QApplication;

namespace ui {

class ApplicationScope {
public:
    // offscreen: Qt's offscreen platform (batch exports, which show nothing). Otherwise the
    // display's, and no application is made when the process has no display: Qt would end the
    // process, the host's with it.
    ApplicationScope(const char* name, bool offscreen);
    ~ApplicationScope();
    ApplicationScope(const ApplicationScope&) = delete;
    ApplicationScope& operator=(const ApplicationScope&) = delete;

    // An application that can show widgets exists, the host's or this one.
    bool ready() const;

private:
    std::string name_;
    int argc_ = 0;
    char* argv_[4] = {};
    std::unique_ptr<QApplication> own_;
};

// Whether windows can be shown: Qt is told its platform, or a display is named that answers
// (display::whyNoWindow says why not).
bool displayAvailable();

}  // namespace ui
