// A host program for the report plug-in: loads it by file name, calls ShowDlg as often as
// asked and prints what each call returned. Its own folder is the host folder (login.ini,
// connections.ini, rpttemp.ini, the data-set files, rtm/). With --sample the dialog opens on
// the sales days of the tiny sample database that the build puts in sample/tiny.fdb.
// With VURIDO_SCREENSHOT=FILE it first loads the screenshot hook beside it, which saves a picture
// of each dialog and closes it.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/HostDir.h"
#include "platform/signals/StopSignals.h"
#include "sampledb/SampleDb.h"

namespace {

std::string ownFolder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

// On standard output for --help (exit 0), on standard error for a wrong command line (exit 2).
int usage(FILE* to, int status) {
    std::fprintf(to, "usage: report-host [--sample] [--times N] [PLUGIN_PATH]\n"
                     "  --sample     the dialog opens on the sales days of the sample database\n"
                     "               (%s to %s) instead of today\n"
                     "  --times N    show the dialog N times in one load of the plug-in\n"
                     "  PLUGIN_PATH  defaults to libVurido_02.so beside report-host\n"
                     "The host folder is report-host's own folder, or VURIDO_HOST_DIR. After each call it\n"
                     "prints \"ShowDlg call N returned R\" (R is 0 once the dialog was closed, or when it\n"
                     "could not be shown: the reason is on standard error).\n"
                     "Exit status: 0 after the calls; 1 when the plug-in cannot be loaded; 2 for a wrong\n"
                     "command line; 130 or 143 after SIGINT or SIGTERM.\n",
                 sampledb::kTinySalesDates.first, sampledb::kTinySalesDates.last);
    return status;
}

// The sample's dates reach the plug-in through the environment. The build's host folder names
// the sample database in connections.ini; a folder that names another one is pointed out.
void prepareSample(const std::string& folder) {
    const std::string dates = std::string(sampledb::kTinySalesDates.first) + "," + sampledb::kTinySalesDates.last;
    setenv("VURIDO_DIALOG_DATES", dates.c_str(), 1);
    std::fprintf(stderr, "report-host: the dialog opens on the sales days of the sample, %s to %s\n",
                 sampledb::kTinySalesDates.first, sampledb::kTinySalesDates.last);
    std::ostringstream ini;
    ini << std::ifstream(folder + "connections.ini").rdbuf();
    if (ini.str().find("sample/tiny.fdb") == std::string::npos)
        std::fprintf(stderr, "report-host: %sconnections.ini does not name the sample database sample/tiny.fdb "
                             "(scripts/sample-host.sh writes one that does)\n", folder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // SIGINT and SIGTERM end the program once the dialog has closed: blocked here before any
    // thread starts, they are the plug-in's for the length of a call (a run stops, the dialog
    // closes), which passes them on; between calls they wait until the loop looks.
    stopsignal::install();
    long times = 1;
    bool sample = false;
    std::string plugin;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sample") == 0) {
            sample = true;
        } else if (std::strcmp(argv[i], "--times") == 0 && i + 1 < argc) {
            char* end = nullptr;
            times = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || times < 1) return usage(stderr, 2);
        } else if (std::strcmp(argv[i], "--help") == 0) {
            return usage(stdout, 0);
        } else if (argv[i][0] == '-' || !plugin.empty()) {
            return usage(stderr, 2);
        } else {
            plugin = argv[i];
        }
    }
    if (plugin.empty()) plugin = ownFolder() + "libVurido_02.so";
    if (sample) prepareSample(hostdir::hostFolder());

    const char* screenshot = std::getenv("VURIDO_SCREENSHOT");
    if (screenshot && *screenshot) {
        const std::string hook = ownFolder() + "libreport-host-screenshot.so";
        if (!dlopen(hook.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
            std::fprintf(stderr, "report-host: cannot load %s: %s\n", hook.c_str(), dlerror());
            return 1;
        }
    }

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
    for (long call = 1; call <= times && !stopsignal::takePending(); ++call) {
        int32_t result = showDlg();
        std::printf("ShowDlg call %ld returned %d\n", call, static_cast<int>(result));
        std::fflush(stdout);
    }
    dlclose(library);
    if (const int signal = stopsignal::received() ? stopsignal::received() : stopsignal::takePending()) {
        std::fprintf(stderr, "report-host: interrupted by %s\n", stopsignal::name(signal));
        return stopsignal::exitStatus(signal);
    }
    return 0;
}
