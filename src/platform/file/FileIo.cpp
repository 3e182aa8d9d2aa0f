#include "platform/file/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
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

namespace {

bool missing(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::optional<std::string> readIfPresent(const std::string& path, uint64_t limit, const std::string& kind) {
    if (missing(path)) return std::nullopt;
    return InputFile(path, limit, kind).readRest();
}

std::string read(const std::string& path, uint64_t limit, const std::string& kind) {
    return InputFile(path, limit, kind).readRest();
}

void checkReadableIfPresent(const std::string& path, uint64_t limit, const std::string& kind) {
    if (missing(path)) return;
    const InputFile opened(path, limit, kind);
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

namespace {

// Locks fd without waiting and answers whether path still names the file locked: a cleaner
// that came first has removed the name.
bool lockedAsNamed(int fd, const std::string& path) {
    struct stat opened {}, named {};
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           sameFile(opened, named);
}

// Removes the entries of folder named prefix and kPartSuffix characters more, files or folders
// of this user, whose lock no process holds: their maker holds it while it lives, and the
// kernel lets it go with the maker's descriptors when it is killed.
int removeUnlocked(const std::string& folder, const std::string& prefix, bool folders) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kPartSuffix || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = folder + "/" + name;
        const int kindFlag = folders ? O_DIRECTORY : 0;
        Fd held{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | kindFlag)};
        struct stat opened {};
        if (held.fd < 0 || ::fstat(held.fd, &opened) != 0 || opened.st_uid != ::geteuid() ||
            (folders ? !S_ISDIR(opened.st_mode) : !S_ISREG(opened.st_mode)) || !lockedAsNamed(held.fd, path))
            continue;
        std::error_code failed;
        if (folders ? std::filesystem::remove_all(path, failed) > 0 && !failed : ::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::string temporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

int removeAbandonedParts(const std::string& target) {
    return removeUnlocked(folderOf(target), baseOf(target) + kPartMark, false);
}

PrivateFolder::PrivateFolder(const std::string& prefix, const std::string& kind) {
    const std::string folder = temporaryFolder();
    removeUnlocked(folder, prefix, true);
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string path = folder + "/" + prefix + std::string(kPartSuffix, 'X');
        if (!::mkdtemp(path.data()))
            throw FileError("Cannot make " + describe(kind, path) + ": " + std::strerror(errno));
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 && lockedAsNamed(fd, path)) {
            fd_ = fd;
            path_ = path;
            return;
        }
        if (fd >= 0) ::close(fd);
    }
    throw FileError("Cannot make the " + kind + " in " + folder + ": it was taken away repeatedly");
}

PrivateFolder::~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    ::close(fd_);
}

namespace {

std::string readLink(const std::string& path) {
    std::string text(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0 || static_cast<size_t>(n) >= text.size()) return "";
    text.resize(static_cast<size_t>(n));
    return text;
}

// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N names; -1 for
// any other path. Written through the descriptor, a file the shell opened for the program
// (">out.csv", ">>log") gets the content where the program's other output goes, and is
// neither replaced nor written over from its start.
int descriptorNamed(const std::string& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.size() <= prefix.size() || path.size() > prefix.size() + 6 || path.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string number = path.substr(prefix.size());
        if (number.find_first_not_of("0123456789") == std::string::npos) return std::stoi(number);
    }
    return -1;
}

bool writableInPlace(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

std::string refusal(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    return "it is not a regular file, a character device or a pipe";
}

}  // namespace

WriteTarget writeTargetOf(const std::string& path, const std::string& kind) {
    const auto fail = [&](const std::string& why) -> WriteTarget {
        throw FileError("Cannot write " + describe(kind, path) + ": " + why);
    };
    if (path.empty()) throw FileError("Cannot write the " + kind + ": no file name was given");
    struct stat st {};
    if (const int fd = descriptorNamed(path); fd >= 0) {
        if (::fstat(fd, &st) != 0) return fail("the program has no open file " + std::to_string(fd));
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return fail("it is not open for writing");
        if (!S_ISREG(st.st_mode) && !writableInPlace(st.st_mode)) return fail(refusal(st.st_mode));
        return {true, path, fd};
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (writableInPlace(st.st_mode)) return {true, path, -1};
        if (!S_ISREG(st.st_mode)) return fail(refusal(st.st_mode));
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || !S_ISLNK(named.st_mode)) return {false, path, -1};
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) return fail(std::strerror(errno));
        const std::string file = real;
        std::free(real);
        return {false, file, -1};
    }
    if (errno != ENOENT) return fail(std::strerror(errno));
    // Nothing there, or a link to nothing: the file is made where the last link points.
    std::string file = path;
    for (int links = 0; links < 40; ++links) {
        struct stat named {};
        if (::lstat(file.c_str(), &named) != 0 || !S_ISLNK(named.st_mode)) return {false, file, -1};
        const std::string to = readLink(file);
        if (to.empty()) return fail(std::strerror(errno));
        file = to[0] == '/' ? to : folderOf(file) + "/" + to;
    }
    return fail(std::strerror(ELOOP));
}

OutputFile::OutputFile(const std::string& target, const std::string& kind)
    : target_(target), kind_(kind), to_(writeTargetOf(target, kind)) {
    if (to_.inPlace) createUnnamed();
    else createBeside();
}

void OutputFile::createBeside() {
    removeAbandonedParts(to_.path);
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string temp = to_.path + kPartMark + std::string(kPartSuffix, 'X');
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) fail(std::strerror(errno));
        // Locked before anyone can take it for abandoned.
        if (lockedAsNamed(fd, temp)) {
            fd_ = fd;
            temp_ = temp;
            return;
        }
        ::close(fd);
    }
    fail("its temporary file was taken away repeatedly");
}

// Removed from its folder as soon as it is made, so that a process killed half way leaves
// nothing; its writers open it by the descriptor's name.
void OutputFile::createUnnamed() {
    if (to_.descriptor < 0 && ::access(to_.path.c_str(), W_OK) != 0) fail(std::strerror(errno));
    const std::string folder = temporaryFolder();
    std::string temp = folder + "/vurido-out-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) fail("no temporary file can be made in " + folder + ": " + std::strerror(errno));
    ::unlink(temp.c_str());
    fd_ = fd;
    temp_ = "/proc/self/fd/" + std::to_string(fd);
}

OutputFile::~OutputFile() {
    if (!committed_ && !to_.inPlace && !temp_.empty()) ::unlink(temp_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

void OutputFile::fail(const std::string& why) const {
    throw FileError("Cannot write " + describe(kind_, target_) + ": " + why);
}

namespace {

// Writes all of n bytes; false with errno set when the file takes no more.
bool writeAll(int fd, const char* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

void OutputFile::write(const std::string& content) {
    if (!writeAll(fd_, content.data(), content.size())) fail(std::strerror(errno));
}

// A device or a pipe is opened only now, when there is something to give it: a FIFO's
// open waits for its reader.
void OutputFile::writeInPlace() {
    Fd opened;
    const int out = to_.descriptor >= 0 ? to_.descriptor
                                        : (opened.fd = ::open(to_.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (out < 0) fail(std::strerror(errno));
    char chunk[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd_, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(std::strerror(errno));
        if (n == 0) break;
        if (!writeAll(out, chunk, static_cast<size_t>(n))) fail(std::strerror(errno));
        at += n;
    }
}

void OutputFile::commit() {
    if (committed_) return;
    if (to_.inPlace) {
        writeInPlace();
    } else {
        // The mode is the replaced file's, taken now: the file may have come or gone meanwhile.
        struct stat old {};
        const mode_t mode =
            ::stat(to_.path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : newFileMode();
        if (::fsync(fd_) != 0) fail(std::strerror(errno));
        if (::fchmod(fd_, mode) != 0) fail(std::strerror(errno));
        if (::rename(temp_.c_str(), to_.path.c_str()) != 0) fail(std::strerror(errno));
    }
    committed_ = true;
    ::close(fd_);
    fd_ = -1;
}

void replaceFile(const std::string& path, const std::string& content, const std::string& kind) {
    OutputFile out(path, kind);
    out.write(content);
    out.commit();
}

void checkWritable(const std::string& path, const std::string& kind) { OutputFile probe(path, kind); }

bool removeRegularFile(const std::string& path, const std::string& kind) {
    const WriteTarget file = writeTargetOf(path, kind);
    struct stat st {};
    if (file.inPlace) throw FileError("Cannot remove " + describe(kind, path) + ": it is not a regular file");
    if (::lstat(file.path.c_str(), &st) != 0 && errno == ENOENT) return false;
    if (::unlink(file.path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    throw FileError("Cannot remove " + describe(kind, path) + ": " + std::strerror(errno));
}

}  // namespace fileio
