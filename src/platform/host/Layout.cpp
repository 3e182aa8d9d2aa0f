/*
 * Finds the folder of the binary that holds this code and compares it with the installed folders
 * to choose where modules and data are looked up. Every query asks the dynamic linker and the file
 * system again, as nothing is cached. The folders worked out here end in '/', so file names can be
 * appended directly.
 */
#include "platform/host/Layout.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/handoff/HandOff.h"

// The build gives the installed folders (GNUInstallDirs of the configured prefix).
#ifndef VURIDO_INSTALL_BINDIR
#error "VURIDO_INSTALL_BINDIR, VURIDO_INSTALL_MODULEDIR and VURIDO_INSTALL_DATADIR come from the build"
#endif

namespace layout {

namespace {

// Resolves symbolic links so that two spellings of one folder compare equal in runsInstalled(); a
// path that cannot be resolved is kept as given.
std::string realFolder(const std::string& path) {
    char resolved[PATH_MAX];
    std::string folder = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string folderOf(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "./" : file.substr(0, slash + 1);
}

// The file that holds this code: the main program, or the plug-in or module it is linked into.
std::string ownFile() {
    Dl_info info{};
    link_map* map = nullptr;
    // Its address lies inside the binary this code is linked into, which lets dladdr1 tell a
    // plug-in from its host program.
    static const int marker = 0;
    if (::dladdr1(&marker, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 && map && map->l_name &&
        *map->l_name)
        return map->l_name;
    char exe[PATH_MAX];  // the main program has no name in its link map
    // readlink writes no terminating zero, so the string takes its length from n.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ownFolder() { return realFolder(folderOf(ownFile())); }

}  // namespace

bool runsInstalled() {
    const std::string own = ownFolder();
    return own == realFolder(VURIDO_INSTALL_BINDIR) || own == realFolder(VURIDO_INSTALL_MODULEDIR);
}

std::string moduleFolder() { return runsInstalled() ? realFolder(VURIDO_INSTALL_MODULEDIR) : ownFolder(); }

std::string dataFolder() { return runsInstalled() ? realFolder(VURIDO_INSTALL_DATADIR) : ownFolder(); }

std::string previewModule(const std::string& hostDir) {
    // Folder and file name are joined without a separator, so hostDir must end in '/'.
    for (const std::string& folder : {hostDir, moduleFolder()})
        if (isFile(folder + handoff::kModuleFile)) return folder + handoff::kModuleFile;
    return handoff::kModuleFile;
}

std::string templateFolder(const std::string& hostDir) {
    if (isDirectory(hostDir + "rtm")) return hostDir;
    const std::string data = dataFolder();
    return isDirectory(data + "rtm") ? data : hostDir;
}

}  // namespace layout
