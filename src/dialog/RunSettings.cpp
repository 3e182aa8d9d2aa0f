/*
 * Gives each caller the same settings object, constructed at the first call.
 */
#include "dialog/RunSettings.h"

namespace dialog {

RunSettings& runSettings() {
    static RunSettings settings;
    return settings;
}

}  // namespace dialog
