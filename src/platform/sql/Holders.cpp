/*
 * Walks /proc for processes other than this one whose open descriptors lead to a database file or
 * to a lock file named after its device and inode. processesHolding works out the resolved path
 * and the lock name once, then holds compares them with the link target of each descriptor of a
 * process. What cannot be read counts as no match and raises no error, so an empty answer does not
 * prove that nobody has the file open.
 */
#include "platform/sql/Holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace sql::holders {

namespace {

// Eight bytes, lowest first, two digits each: 0x1234 gives "3412000000000000".
std::string hexBytes(unsigned long long value) {
    std::string out;
    char byte[3];
    for (int i = 0; i < 8; ++i, value >>= 8) {
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(value & 0xff));
        out += byte;
    }
    return out;
}

std::string commandOf(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool allDigits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// Whether one of the process's descriptors names the file or ends in "/" + lockName.
bool holds(const std::string& pid, const std::string& file, const std::string& lockName) {
    const std::string fds = "/proc/" + pid + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (!dir) return false;  // another user's process, or gone
    bool found = false;
    for (dirent* e; !found && (e = ::readdir(dir)) != nullptr;) {
        if (!allDigits(e->d_name)) continue;
        char target[PATH_MAX];
        const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, static_cast<size_t>(n));
        // The slash makes the whole last component match, not just its tail, and the size test
        // keeps the start position from wrapping below zero.
        found = path == file || (!lockName.empty() && path.size() > lockName.size() &&
                                 path.compare(path.size() - lockName.size() - 1, std::string::npos, "/" + lockName) == 0);
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::string lockFileName(const std::string& database) {
    struct stat st {};
    if (::stat(database.c_str(), &st) != 0) return {};
    return "fb_lock_" + hexBytes(st.st_dev) + hexBytes(st.st_ino);
}

std::vector<std::string> processesHolding(const std::string& database) {
    char real[PATH_MAX];
    // The links under /proc show resolved paths, so a path given through a symlink would not match
    // as it stands.
    const std::string file = ::realpath(database.c_str(), real) ? real : database;
    const std::string lockName = lockFileName(database);
    const std::string self = std::to_string(::getpid());
    std::vector<std::string> found;
    DIR* proc = ::opendir("/proc");
    if (!proc) return found;
    for (dirent* e; (e = ::readdir(proc)) != nullptr;) {
        if (!allDigits(e->d_name) || self == e->d_name) continue;
        if (holds(e->d_name, file, lockName)) found.push_back("pid " + std::string(e->d_name) + " (" + commandOf(e->d_name) + ")");
    }
    ::closedir(proc);
    return found;
}

}  // namespace sql::holders
