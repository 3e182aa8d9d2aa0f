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
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// Writes a file whole under a temporary name and renames it into place, so that another process
// preparing the same root never sees half of it.
void writeAtomically(const std::string& root, const std::string& path, const std::string& content, mode_t mode) {
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    errno = 0;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) fail(root, "cannot write " + path);
    }
    chmod(temp.c_str(), mode);
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        fail(root, "cannot write " + path);
    }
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

}  // namespace

void configureClient() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const char* given = std::getenv("FIREBIRD"); given && *given) return;
        const std::string root = prepareRoot(defaultRoot());
        setenv("FIREBIRD", root.c_str(), 1);
        if (!std::getenv("FIREBIRD_LOCK")) setenv("FIREBIRD_LOCK", (root + "/lock").c_str(), 1);
    });
}

}  // namespace sql
