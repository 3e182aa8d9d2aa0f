// One run of the batch command: the dialog's start, the chosen business line, and the
// request to the preview module in a file of this process's own.
#pragma once

#include "Options.h"

namespace batch {

// Runs the report as the options say; answers the exit status (kProduced, kFailed, kNoData).
// Errors of the run are thrown.
int runBatch(const Options& o);

}  // namespace batch
