// Whether a window can open: Qt ends the whole process when its platform cannot start, so the
// plug-in, the preview module and the host program ask first.
#pragma once

#include <string>

namespace display {

// "" when a window can open (or Qt is told which platform to use: QT_QPA_PLATFORM); else why
// not: "DISPLAY is not set", or "the X server of DISPLAY=:5 cannot be reached".
std::string whyNoWindow();

}  // namespace display
