#include "platform/file/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <mutex>

namespace fileio {

namespace {

std::string describe(const std::string& kind, const std::string& path) { return "the " + kind + " \"" + path + "\""; }

[[noreturn]] void readFailure(const std::string& kind, const std::string& path, const std::string& why) {
    throw FileError("Cannot read " + describe(kind, path) + ": " + why);
}

// Closes a descriptor when it goes.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string sizeText(uint64_t bytes) {
    if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

InputFile::InputFile(const std::string& path, uint64_t limit, const std::string& kind)
    : path_(path), kind_(kind), limit_(limit) {
    // Looked at before it is opened: opening a device or a pipe can block or have effects.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail(errno == ENOENT ? "it does not exist" : std::strerror(errno));
    if (!S_ISREG(st.st_mode)) fail("it is not a regular file (a folder, a device or a pipe)");
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) fail(std::strerror(errno));
    if (::fstat(fd_, &st) != 0) fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) fail("it is not a regular file (a folder, a device or a pipe)");
    size_ = static_cast<uint64_t>(st.st_size);
    if (size_ > limit_) fail("it is larger than " + sizeText(limit_) + ", the most this program reads");
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

void InputFile::fail(const std::string& why) const { readFailure(kind_, path_, why); }

size_t InputFile::readInto(std::string& out, size_t n) {
    n = static_cast<size_t>(std::min<uint64_t>(n, limit_ - done_));
    const size_t start = out.size();
    out.resize(start + n);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd_, out.data() + start + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            out.resize(start + got);
            fail(std::strerror(errno));
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    out.resize(start + got);
    done_ += got;
    return got;
}

std::string InputFile::readRest() {
    std::string content;
    readRestInto(content);
    return content;
}

void InputFile::readRestInto(std::string& content) {
    // The size said is a hint: the file may grow or shrink while it is read, never past the limit.
    if (size_ > done_) {
        content.reserve(content.size() + static_cast<size_t>(size_ - done_));
        readInto(content, static_cast<size_t>(size_ - done_));
    }
    std::string more;
    while (readInto(more, 64 * 1024) > 0) {
        content += more;
        more.clear();
    }
    if (done_ >= limit_) {
        char probe;
        ssize_t extra;
        do extra = ::read(fd_, &probe, 1);
        while (extra < 0 && errno == EINTR);
        if (extra > 0) fail("it is larger than " + sizeText(limit_) + ", the most this program reads");
    }
}

std::optional<std::string> readIfPresent(const std::string& path, uint64_t limit, const std::string& kind) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
    return InputFile(path, limit, kind).readRest();
}

std::string read(const std::string& path, uint64_t limit, const std::string& kind) {
    return InputFile(path, limit, kind).readRest();
}

mode_t newFileMode() {
    // /proc tells the umask without changing it; umask() can only be read by setting it,
    // which another thread creating a file at that moment would notice.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(0666 & ~mask);
    }
    static std::mutex serial;
    std::lock_guard<std::mutex> lock(serial);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr const char* kPartMark = ".part-";
constexpr size_t kPartSuffix = 6;  // the XXXXXX of mkstemp

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

int removeAbandonedParts(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string prefix = baseOf(target) + kPartMark;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kPartSuffix || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = folder + "/" + name;
        Fd part{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)};
        struct stat opened {}, named {};
        if (part.fd < 0 || ::fstat(part.fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid())
            continue;
        // A writer that is alive holds the lock; a killed one released it with its descriptors.
        if (::flock(part.fd, LOCK_EX | LOCK_NB) != 0) continue;
        if (::lstat(path.c_str(), &named) == 0 && sameFile(opened, named) && ::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

OutputFile::OutputFile(const std::string& target, const std::string& kind) : target_(target), kind_(kind) {
    if (target.empty()) throw FileError("Cannot write the " + kind + ": no file name was given");
    removeAbandonedParts(target);
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string temp = target + kPartMark + std::string(kPartSuffix, 'X');
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) fail(std::strerror(errno));
        // Locked before anyone can take it for abandoned; a cleaner that came first has
        // removed the name, which the check of the name shows.
        struct stat opened {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(temp.c_str(), &named) == 0 &&
            sameFile(opened, named)) {
            fd_ = fd;
            temp_ = temp;
            return;
        }
        ::close(fd);
    }
    fail("its temporary file was taken away repeatedly");
}

OutputFile::~OutputFile() {
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::fail(const std::string& why) const {
    throw FileError("Cannot write " + describe(kind_, target_) + ": " + why);
}

void OutputFile::write(const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd_, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? std::strerror(errno) : "nothing could be written");
        done += static_cast<size_t>(n);
    }
}

void OutputFile::commit() {
    if (committed_) return;
    // The mode is the replaced file's, taken now: the target may have come or gone meanwhile.
    struct stat old {};
    const mode_t mode = ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : newFileMode();
    if (::fsync(fd_) != 0) fail(std::strerror(errno));
    if (::fchmod(fd_, mode) != 0) fail(std::strerror(errno));
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(std::strerror(errno));
    committed_ = true;
    ::close(fd_);
    fd_ = -1;
}

void replaceFile(const std::string& path, const std::string& content, const std::string& kind) {
    OutputFile out(path, kind);
    out.write(content);
    out.commit();
}

}  // namespace fileio
