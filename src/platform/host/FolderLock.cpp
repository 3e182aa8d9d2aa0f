#include "platform/host/FolderLock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/host/HostDir.h"

namespace hostdir {

namespace {

std::string lockPath(const std::string& folder) {
    if (folder.empty()) return std::string("./") + kFolderLockFile;
    return folder + (folder.back() == '/' ? "" : "/") + kFolderLockFile;
}

std::runtime_error lockError(const std::string& path, const char* what) {
    return std::runtime_error(std::string("Cannot ") + what + " the lock file of the host folder \"" + path +
                              "\": " + std::strerror(errno));
}

bool denied(int err) { return err == EACCES || err == EPERM || err == EROFS; }

std::string holderDescription() {
    return "pid " + std::to_string(::getpid()) + " (" + hostExecutableName() + ") since " +
           localNow("%Y/%m/%d %H:%M:%S");
}

void describeHolder(int fd) {
    const std::string text = holderDescription() + "\n";
    // Best effort: the description only helps those who wait to say whom they wait for.
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
        (void)n;
    }
}

}  // namespace

FolderLock FolderLock::tryTake(const std::string& folder) {
    const std::string path = lockPath(folder);
    FolderLock lock;
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 && denied(errno)) {
        // A lock file of another user, or a folder that cannot be written: flock needs no
        // write access to the file.
        writable = false;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            lock.held_ = true;  // nobody can make the lock file, so nobody can write the hand-off files
            return lock;
        }
    }
    if (fd < 0) throw lockError(path, "open");
    lock.fd_ = fd;
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno != EWOULDBLOCK) throw lockError(path, "lock");
        lock.release();  // held by another run
        return lock;
    }
    lock.held_ = true;
    if (writable) describeHolder(fd);
    return lock;
}

FolderLock::~FolderLock() { release(); }

FolderLock::FolderLock(FolderLock&& o) noexcept : fd_(o.fd_), held_(o.held_) {
    o.fd_ = -1;
    o.held_ = false;
}

FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
    if (this != &o) {
        release();
        fd_ = o.fd_;
        held_ = o.held_;
        o.fd_ = -1;
        o.held_ = false;
    }
    return *this;
}

void FolderLock::release() {
    if (fd_ >= 0) {
        // Unlocked explicitly too: a child forked meanwhile would keep the lock open with its copy.
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
    held_ = false;
}

std::string folderLockHolder(const std::string& folder) {
    std::ifstream in(lockPath(folder));
    std::string line;
    std::getline(in, line);
    return line;
}

bool releaseFolderLockOfThisProcess(const std::string& folder) {
    struct stat lockFile {};
    if (::stat(lockPath(folder).c_str(), &lockFile) != 0) return false;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return false;
    bool released = false;
    while (const dirent* e = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
        struct stat st {};
        if (::fstat(static_cast<int>(fd), &st) != 0) continue;
        if (st.st_dev == lockFile.st_dev && st.st_ino == lockFile.st_ino)
            released = ::flock(static_cast<int>(fd), LOCK_UN) == 0 || released;
    }
    ::closedir(fds);
    return released;
}

}  // namespace hostdir
