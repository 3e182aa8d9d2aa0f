// Client configuration of this process: a private configuration root for the Firebird client
// and embedded engine, so that nothing of the system's configuration is edited and a user who
// is not root can open database files in-process.
#include <cerrno>
#include <cstdlib>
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
// never write one file through different lock tables. The page cache is raised for the
// report's grouped reads; a database's own setting (gfix -buffers) still wins.
const char* const kConfig =
    "# Written by the sales report programs for their own process; the system's\n"
    "# configuration is not used. Edit VURIDO_FIREBIRD_ROOT to use another.\n"
    "ServerMode = Super\n"
    "DefaultDbCachePages = 16384\n"
    "TempCacheLimit = 64M\n"
    "RemoteServiceName = gds_db\n";

std::string defaultRoot() {
    if (const char* own = std::getenv("VURIDO_FIREBIRD_ROOT"); own && *own) return own;
    std::string base = "/tmp";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) base = runtime;
    return base + "/vurido-firebird-" + std::to_string(getuid());
}

void linkInto(const std::string& root, const std::string& name, const std::string& target) {
    std::string path = root + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) return;
    if (symlink(target.c_str(), path.c_str()) != 0 && errno != EEXIST)
        throw Error("cannot prepare the Firebird configuration folder " + root + ": " + path);
}

void writeConfig(const std::string& root) {
    std::string conf = root + "/firebird.conf";
    std::string temp = conf + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        out << kConfig;
        if (!out) throw Error("cannot write " + conf);
    }
    if (std::rename(temp.c_str(), conf.c_str()) != 0) throw Error("cannot write " + conf);
}

void prepareRoot(const std::string& root) {
    if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error("cannot create the Firebird configuration folder " + root);
    // The folder lies in a shared place: use it only when it is ours and not a link.
    struct stat st {};
    if (lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        throw Error("the Firebird configuration folder " + root + " is not a folder of this user");
    std::string lock = root + "/lock";
    if (mkdir(lock.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error("cannot create the Firebird lock folder " + lock);
    for (const char* sub : {"intl", "plugins", "lib", "UDF", "firebird.msg"})
        linkInto(root, sub, std::string(kSystemRoot) + "/" + sub);
    writeConfig(root);
}

}  // namespace

void configureClient() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (const char* given = std::getenv("FIREBIRD"); given && *given) return;
        std::string root = defaultRoot();
        prepareRoot(root);
        setenv("FIREBIRD", root.c_str(), 1);
        if (!std::getenv("FIREBIRD_LOCK")) setenv("FIREBIRD_LOCK", (root + "/lock").c_str(), 1);
    });
}

}  // namespace sql
