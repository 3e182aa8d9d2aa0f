/*
 * Keeps one settings object, built on first call and shared by reference.
 */
#include "run/RunSettings.h"

namespace run {

RunSettings& runSettings() {
    static RunSettings settings;
    return settings;
}

}  // namespace run
