// One run at a time in a host folder: a run holds the folder's lock from its start until the
// preview has read the hand-off files, so that two runs (two instances of the host program
// in one installation, a scheduled batch run beside the dialog) never mix their files.
#pragma once

#include <stdexcept>

#include "platform/host/FolderLock.h"
#include "run/RunContext.h"

namespace run {

// Another run holds the host folder and the run was told not to wait.
class HostFolderBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Takes the lock of ctx.hostDir(). While another run holds it, waits for it when the context
// says so (ctx.waitForHostFolder), else throws HostFolderBusy.
hostdir::FolderLock takeHostFolder(RunContext& ctx);

// Throws, naming the file, when a file of the host folder that a run reads or replaces could
// not be: rpttemp.ini (read for its other sections, then replaced) and the two data-set files
// (removed at the start, saved at the hand-off, read by the preview module) must each be
// missing or a regular file within its bound, with a temporary file possible beside it. Asked
// before a run's first write, so that a folder that cannot be written stops the run before
// the cost reset, not after it.
void checkHandOffFiles(const std::string& hostDir);

}  // namespace run
