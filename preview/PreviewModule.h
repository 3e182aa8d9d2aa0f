// The module's one job, called by the exported ShowForm: read "rpttemp.ini" in the host
// folder, load the template and the two data sets it names, let the run's lock on the host
// folder go, and either show the preview window or, when the batch command's request file
// (VURIDO_PREVIEW_REQUEST) asks for files (a key per export format: pdf=, csv=, xlsx=), write
// them and record the outcome there as result=ok / result=error: <message>.
#pragma once

#include <memory>
#include <string>

class QApplication;

namespace preview {

// A QApplication for the length of a call when the process has none (the host may be a
// program without Qt). Batch work uses the offscreen platform.
class AppGuard {
public:
    explicit AppGuard(bool offscreen);
    ~AppGuard();
    AppGuard(const AppGuard&) = delete;
    AppGuard& operator=(const AppGuard&) = delete;
    bool ready() const;  // false when no window can be shown (no display)
private:
    std::unique_ptr<QApplication> app_;
    int argc_ = 0;
    char* argv_[4] = {};
};

// Answers the outcome: empty on success, else the message shown or recorded.
std::string showForm();

}  // namespace preview
