// vurido-report --check: what the host database lacks of the tables, columns and indexes the
// runs read and write, one line each, without writing anything.
#pragma once

#include "Options.h"

namespace batch {

// Prints the lines on standard output; answers kProduced when nothing is missing (warnings
// aside) and kFailed otherwise. A connection that cannot be made is thrown.
int runCheck(const Options& o);

}  // namespace batch
