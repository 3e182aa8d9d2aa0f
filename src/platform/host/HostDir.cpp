/*
 * Finds the host folder, does small file jobs and wraps dlopen. The folder is worked out afresh at
 * each call, from VURIDO_HOST_DIR first and then from /proc/self/exe, so a change made by
 * setHostFolder shows at the next hostFolder. A Library owns one dlopen handle, which a move hands
 * over and release closes.
 */
#include "platform/host/HostDir.h"

#include "platform/file/FileIo.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace hostdir {

std::string localNow(const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // strftime answers 0 when the text and its end mark do not fit in 64 bytes, so an overlong
    // result comes back as an empty string.
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

namespace {

std::string withTrailingSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Full path of this process's main program, "" when the system does not say.
std::string executablePath() {
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink cuts a long path without an error, so a full buffer counts as failure.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
    buf.resize(static_cast<size_t>(n));
    return buf;
}

}  // namespace

std::string hostFolder() {
    if (const char* env = std::getenv("VURIDO_HOST_DIR"); env && *env) return withTrailingSlash(env);
    const std::string exe = executablePath();
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return "./";
    // For "/opt/app/host" the last slash is at 8, so the first 9 characters, "/opt/app/", are
    // kept.
    return exe.substr(0, slash + 1);
}

std::string hostExecutableName() {
    const std::string exe = executablePath();
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? exe : exe.substr(slash + 1);
}

// The override is kept in the environment, so that libraries loaded into the process with a copy
// of this layer of their own (the preview module) see the same host folder.
void setHostFolder(const std::string& folder) {
    if (folder.empty()) ::unsetenv("VURIDO_HOST_DIR");  // back to the program's folder
    else ::setenv("VURIDO_HOST_DIR", withTrailingSlash(folder).c_str(), 1);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links: a dangling one counts as missing, while a device or a pipe
    // counts as a file.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool deleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

void replaceFile(const std::string& path, const std::string& content, const std::string& kind) {
    fileio::replaceFile(path, content, kind);
}

}  // namespace hostdir

namespace dynlib {

Library::Library(const std::string& path) {
    ::dlerror();
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        error_ = why ? why : ("cannot load " + path);
    }
}

Library::~Library() { release(); }

Library::Library(Library&& o) noexcept : handle_(o.handle_), error_(std::move(o.error_)) {
    // Otherwise both destructors would close the same handle.
    o.handle_ = nullptr;
}

Library& Library::operator=(Library&& o) noexcept {
    // A self-move would otherwise close the very handle it should keep.
    if (this != &o) {
        release();
        handle_ = o.handle_;
        error_ = std::move(o.error_);
        o.handle_ = nullptr;
    }
    return *this;
}

void* Library::symbol(const char* name) const {
    if (!handle_) return nullptr;
    return ::dlsym(handle_, name);
}

void Library::release() {
    if (handle_) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace dynlib
