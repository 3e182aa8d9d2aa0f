// What the tests need from the machine: the private server that scripts/test.sh starts and the
// programs that scripts/setup.sh installs. A test without one fails and says what is missing,
// rather than skipping: a skip reads as a pass, and would hide a server that never started or a
// package that did not install.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>

namespace testsupport {

// The private server's address ("127.0.0.1/PORT"), "" when none is named.
inline std::string privateServer() {
    const char* server = std::getenv("VURIDO_FB_SERVER");
    return server ? server : "";
}

inline const char* const kNoPrivateServer =
    "VURIDO_FB_SERVER is not set: run the tests through scripts/test.sh, which starts a private server "
    "(or export what scripts/fbserver.sh start prints)";

// The full path of an installed program: the first of PATH's folders that holds it, else the
// first of `installedAt` that exists; "" when none does. The places the package installs to
// count too, so that a test run under a short PATH still finds it.
inline std::string installedProgram(const std::string& name, std::initializer_list<const char*> installedAt) {
    namespace fs = std::filesystem;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return (fs::path(dir) / name).string();
    for (const char* file : installedAt)
        if (::access(file, X_OK) == 0) return file;
    return "";
}

}  // namespace testsupport
