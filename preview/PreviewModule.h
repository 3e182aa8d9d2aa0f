// The module's one job, called by the exported ShowForm: read "rpttemp.ini" in the host
// folder, load the template and the two data sets it names, let the run's lock on the host
// folder go, and either show the preview window or, when the batch command's request file
// (VURIDO_PREVIEW_REQUEST) asks for files (a key per export format: pdf=, csv=, xlsx=), write
// them and record the outcome there as result=ok / result=error: <message>.
#pragma once

#include <string>

#include "platform/ui/Application.h"

namespace preview {

// The module's application for the length of a call when the process has none. Batch work
// uses the offscreen platform.
class AppGuard : public ui::ApplicationScope {
public:
    explicit AppGuard(bool offscreen) : ApplicationScope("ZivAzazadu", offscreen) {}
};

// Answers the outcome: empty on success, else the message shown or recorded.
std::string showForm();

}  // namespace preview
