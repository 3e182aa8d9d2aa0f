// Client configuration of this process: a private configuration root for the Firebird client
// and embedded engine, so that nothing of the system's configuration is edited and a user who
// is not root can open database files in-process.
//
// The root gives the engine everything the system's root gives it:
//   firebird.conf      our own (below)
//   intl/              a real folder: a copy of each character-set module, links to the rest
//   plugins, lib, UDF, firebird.msg, databases.conf, plugins.conf, fbtrace.conf   links
// The character-set module cannot be linked: the engine compares the path it loaded the module
// from with the module's real path and, when they differ, finds none of its entry points, so
// every set outside the built-in ones (BIG_5, WIN1252, ...) reads "CHARACTER SET ... is not
// installed". For the same reason the root itself is used by its real path.
//
// The lock folder is the process's own (lock/process-PID-XXXXXX under the root). The engine
// keeps the lock table of a database, its monitoring and trace tables in files of the lock
// folder, each guarded by a process-shared mutex that is not robust: a process killed while it
// holds one leaves it locked, and a process that joins the table before the killed one is gone
// waits for it for good in its attach. Joined by no one, a folder of its own cannot be left
// locked by another process. ServerMode Super keeps this safe: the engine takes an exclusive
// flock on the database file itself, so a second process is refused whatever its lock folder
// ("Database already opened with engine instance, incompatible with current"), and the kernel
// drops that lock with its holder. The folder of a process that has ended is removed by the next
// process that makes its own: its owner file is no longer locked.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

#include "platform/file/FileIo.h"
#include "platform/sql/Sql.h"

namespace sql {
namespace {

// Where Debian's packages put the engine, its plugins and character sets.
const char* const kSystemRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

// ServerMode Super: the process opens a database file exclusively, so two processes can
// never write one file through different lock tables. A page cache of 64 MB and 32 MB of
// in-memory sort space keep a run over millions of lines under 200 MB of memory; larger ones
// (128 MB and 64 MB) made no run faster and took the process to 230 MB (bench_scale). A
// database's own setting (gfix -buffers) still wins.
const char* const kConfig =
    "# Written by the sales report programs for their own process; the system's\n"
    "# configuration is not used. Edit VURIDO_FIREBIRD_ROOT to use another.\n"
    "ServerMode = Super\n"
    "DefaultDbCachePages = 8192\n"
    "TempCacheLimit = 32M\n"
    "RemoteServiceName = gds_db\n";

// Entries of the system's root that are linked as they are.
const char* const kLinked[] = {"plugins", "lib", "UDF", "firebird.msg", "databases.conf", "plugins.conf",
                               "fbtrace.conf"};

std::string defaultRoot() {
    if (const char* own = std::getenv("VURIDO_FIREBIRD_ROOT"); own && *own) return own;
    std::string base = "/tmp";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) base = runtime;
    return base + "/vurido-firebird-" + std::to_string(getuid());
}

[[noreturn]] void fail(const std::string& root, const std::string& what) {
    throw Error("cannot prepare the Firebird configuration folder " + root + ": " + what +
                (errno ? std::string(" (") + std::strerror(errno) + ")" : ""));
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

void linkInto(const std::string& root, const std::string& name, const std::string& target) {
    const std::string path = root + "/" + name;
    if (exists(path) || !exists(target)) return;
    errno = 0;
    if (symlink(target.c_str(), path.c_str()) != 0 && errno != EEXIST) fail(root, "cannot link " + path);
}

// Writes a file whole through a temporary file beside it that is renamed into place, so that
// another process preparing the same root never sees half of it.
void writeAtomically(const std::string& root, const std::string& path, const std::string& content, mode_t mode) {
    try {
        fileio::replaceFile(path, content, "Firebird configuration file");
    } catch (const fileio::FileError& e) {
        errno = 0;
        fail(root, e.what());
    }
    chmod(path.c_str(), mode);
}

std::string readWhole(const std::string& root, const std::string& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(root, "cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of the system's module, made again when the system's file changed (a package update).
void copyModule(const std::string& root, const std::string& from, const std::string& to) {
    struct stat source {}, copy {};
    if (stat(from.c_str(), &source) != 0) return;
    if (lstat(to.c_str(), &copy) == 0 && S_ISREG(copy.st_mode) && copy.st_size == source.st_size &&
        copy.st_mtime >= source.st_mtime)
        return;
    writeAtomically(root, to, readWhole(root, from), 0755);
}

bool isModule(const std::string& name) {
    return name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
}

// intl/: copies of the modules, links to their configuration. A root made by an earlier version
// of this code holds a link to the system's folder instead: it is replaced.
void prepareIntl(const std::string& root) {
    const std::string intl = root + "/intl", system = std::string(kSystemRoot) + "/intl";
    struct stat st {};
    if (lstat(intl.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(intl.c_str());
    errno = 0;
    if (mkdir(intl.c_str(), 0700) != 0 && errno != EEXIST) fail(root, "cannot create " + intl);
    DIR* dir = opendir(system.c_str());
    if (!dir) return;  // no character sets installed: the built-in ones still work
    for (dirent* e; (e = readdir(dir)) != nullptr;) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        try {
            if (isModule(name))
                copyModule(root, system + "/" + name, intl + "/" + name);
            else
                linkInto(intl, name, system + "/" + name);
        } catch (...) {
            closedir(dir);
            throw;
        }
    }
    closedir(dir);
}

std::string realPath(const std::string& root) {
    char resolved[PATH_MAX];
    errno = 0;
    if (!realpath(root.c_str(), resolved)) fail(root, "cannot resolve its path");
    return resolved;
}

// Answers the real path of the prepared root.
std::string prepareRoot(const std::string& given) {
    errno = 0;
    if (mkdir(given.c_str(), 0700) != 0 && errno != EEXIST) fail(given, "cannot create it");
    // The folder lies in a shared place: use it only when it is ours and not a link.
    struct stat st {};
    if (lstat(given.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        errno = 0;
        fail(given, "it is not a folder of this user");
    }
    const std::string root = realPath(given);
    const std::string lock = root + "/lock";
    errno = 0;
    if (mkdir(lock.c_str(), 0700) != 0 && errno != EEXIST) fail(root, "cannot create " + lock);
    prepareIntl(root);
    for (const char* name : kLinked) linkInto(root, name, std::string(kSystemRoot) + "/" + name);
    writeAtomically(root, root + "/firebird.conf", kConfig, 0644);
    return root;
}

const char* const kProcessFolderPrefix = "process-";
const char* const kLockMadeVariable = "VURIDO_FIREBIRD_LOCK_MADE";
const char* const kOwnerFile = "owner";

// A lock folder of an ended process: its owner file is not locked, or it never got one (a
// process killed while it made its folder) and the folder is a minute old.
bool endedProcessFolder(const std::string& folder) {
    const std::string owner = folder + "/" + kOwnerFile;
    const int fd = ::open(owner.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        struct stat st {};
        return errno == ENOENT && ::lstat(folder.c_str(), &st) == 0 && std::time(nullptr) - st.st_mtime > 60;
    }
    const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unlocked;
}

void removeFoldersOfEndedProcesses(const std::string& parent) {
    DIR* dir = ::opendir(parent.c_str());
    if (!dir) return;
    for (dirent* e; (e = ::readdir(dir)) != nullptr;) {
        const std::string name = e->d_name;
        if (name.rfind(kProcessFolderPrefix, 0) != 0) continue;
        const std::string folder = parent + "/" + name;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
        if (!endedProcessFolder(folder)) continue;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ::closedir(dir);
}

// Makes this process's lock folder under parent and locks its owner file for the life of the
// process (the descriptor is never closed). The owner file is locked before it gets its name,
// so that no other process ever finds it unlocked while this one lives.
std::string makeProcessLockFolder(const std::string& root) {
    const std::string parent = root + "/lock";
    removeFoldersOfEndedProcesses(parent);
    std::string made = parent + "/" + kProcessFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
    errno = 0;
    if (!::mkdtemp(made.data())) fail(root, "cannot create a lock folder in " + parent);
    const std::string owner = made + "/" + kOwnerFile, locking = owner + ".new";
    const int fd = ::open(locking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::rename(locking.c_str(), owner.c_str()) != 0)
        fail(root, "cannot lock " + owner);
    return made;
}

std::string& lockFolderInUse() {
    static std::string folder;
    return folder;
}

}  // namespace

// The Firebird client takes its root (FIREBIRD) and its lock folder (FIREBIRD_LOCK) from the
// environment alone: IConfigManager only answers where they are, and the configuration entries
// of an attachment (isc_dpb_config) are one database's and come too late for either, which the
// engine fixes when it starts. So they are set here, once, and stay set: the engine, and each
// module it loads later (character sets, the trace), read them at their first use. setenv races
// a thread that reads the environment meanwhile, so the programs call this first thing, before
// any thread of theirs exists (their main; the plug-in at the start of its first ShowDlg call).
//
// A child process inherits both. The lock folder a program of ours made for its own process is
// named in VURIDO_FIREBIRD_LOCK_MADE as well: a child that finds FIREBIRD_LOCK still naming it (a
// test's program, a batch run started from a host) makes a folder of its own, and keeps the root.
void configureClient() {
    static std::once_flag once;
    std::call_once(once, [] {
        const auto variable = [](const char* name) -> std::string {
            const char* value = std::getenv(name);
            return value ? value : "";
        };
        const std::string givenRoot = variable("FIREBIRD"), givenLock = variable("FIREBIRD_LOCK");
        const bool inherited = !givenLock.empty() && givenLock == variable(kLockMadeVariable);
        if (!givenRoot.empty() && !inherited) {
            lockFolderInUse() = givenLock.empty() ? "/tmp/firebird" : givenLock;
            return;
        }
        const std::string root = prepareRoot(givenRoot.empty() ? defaultRoot() : givenRoot);
        const std::string folder = givenLock.empty() || inherited ? makeProcessLockFolder(root) : givenLock;
        setenv("FIREBIRD", root.c_str(), 1);
        setenv("FIREBIRD_LOCK", folder.c_str(), 1);
        if (folder != givenLock) setenv(kLockMadeVariable, folder.c_str(), 1);
        lockFolderInUse() = folder;
    });
}

const std::string& lockFolder() {
    configureClient();
    return lockFolderInUse();
}

}  // namespace sql
