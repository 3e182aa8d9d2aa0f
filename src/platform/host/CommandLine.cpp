/*
 * Builds the version line and prints usage errors; usageError does not end the program itself, so
 * its caller has to return the status it answers.
 */
#include "platform/host/CommandLine.h"

#include <cstdio>

#ifndef VURIDO_VERSION
#error "VURIDO_VERSION comes from the build"
#endif

namespace cli {

std::string versionText(const std::string& program) {
    return program + " (Vurido) " VURIDO_VERSION "\n";
}

int usageError(const std::string& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.c_str(), message.c_str(), program.c_str());
    std::fflush(stderr);
    return kUsageStatus;
}

}  // namespace cli
