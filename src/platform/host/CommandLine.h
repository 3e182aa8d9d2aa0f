// What the four programs share on their command lines, as Debian's tools do: --version prints
// one line on standard output, and a usage error names the option on standard error, points to
// --help and ends the program with status 2.
#pragma once

#include <string>

namespace cli {

inline constexpr int kUsageStatus = 2;

// "vurido-report (Vurido) 1.0.0" and a line end, for --version.
std::string versionText(const std::string& program);

// Prints "PROGRAM: MESSAGE" and "Try 'PROGRAM --help'." on standard error; answers kUsageStatus.
int usageError(const std::string& program, const std::string& message);

}  // namespace cli
