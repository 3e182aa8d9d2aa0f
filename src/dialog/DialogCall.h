// The window side of one ShowDlg call: an application for a host that is not a Qt program,
// Qt's own texts in Traditional Chinese, the dialog and the connection module of the call, the
// dialog run modally, and everything freed again.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "run/RunSettings.h"

namespace dialog {

// No window can be shown: the process has no display, or the host's Qt application cannot
// show widgets.
class NoDisplay : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shows the dialog on `settings` (the loaded library's, which outlive the call) until it is
// closed; answers -1 when it was accepted, else 0. A stop signal while it shows closes it.
int32_t showDialog(run::RunSettings& settings);

}  // namespace dialog
