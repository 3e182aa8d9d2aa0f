/*
 * Names a private per-user folder under /tmp in XDG_RUNTIME_DIR when the variable is missing.
 */
#include "platform/host/ProcessEnv.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace processenv {

void provideRuntimeFolder() {
    if (const char* given = std::getenv("XDG_RUNTIME_DIR"); given && *given) return;
    const passwd* user = ::getpwuid(::geteuid());
    const std::string folder = "/tmp/runtime-" + (user ? std::string(user->pw_name) : std::to_string(::geteuid()));
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    // Decides even when mkdir failed because the folder exists; lstat rejects a symbolic link, and
    // mode 0755 fails as 0755 & 077 is 055.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077))
        return;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
}

}  // namespace processenv
