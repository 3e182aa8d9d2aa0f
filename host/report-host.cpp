// A host program for the report plug-in: loads it by file name, calls ShowDlg as often as
// asked and prints what each call returned. Its own folder is the host folder (login.ini,
// connections.ini, rpttemp.ini, the data-set files, rtm/).
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string ownFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

int usage() {
    std::fprintf(stderr, "usage: report-host [--times N] [PLUGIN_PATH]\n"
                         "  PLUGIN_PATH defaults to libVurido_02.so beside report-host\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long times = 1;
    std::string plugin;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--times") == 0 && i + 1 < argc) {
            char* end = nullptr;
            times = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || times < 1) return usage();
        } else if (std::strcmp(argv[i], "--help") == 0 || argv[i][0] == '-' || !plugin.empty()) {
            return usage();
        } else {
            plugin = argv[i];
        }
    }
    if (plugin.empty()) plugin = ownFolder() + "libVurido_02.so";

    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "report-host: cannot load %s: %s\n", plugin.c_str(), dlerror());
        return 1;
    }
    using ShowDlgFn = int32_t (*)();
    auto showDlg = reinterpret_cast<ShowDlgFn>(dlsym(library, "ShowDlg"));
    if (!showDlg) {
        std::fprintf(stderr, "report-host: %s has no ShowDlg\n", plugin.c_str());
        dlclose(library);
        return 1;
    }
    for (long call = 1; call <= times; ++call) {
        int32_t result = showDlg();
        std::printf("ShowDlg call %ld returned %d\n", call, static_cast<int>(result));
        std::fflush(stdout);
    }
    dlclose(library);
    return 0;
}
