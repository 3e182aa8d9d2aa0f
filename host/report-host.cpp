// A host program for the report plug-in: loads it by file name, calls ShowDlg as often as
// asked and prints what each call returned. The host folder (login.ini, connections.ini,
// rpttemp.ini, the data-set files) is --host-dir, else VURIDO_HOST_DIR, else its own folder.
// With --sample the dialog opens on the sales days of the tiny sample database that the build
// puts in sample/tiny.fdb. With VURIDO_SCREENSHOT=FILE it first loads the screenshot hook beside
// the plug-in, which saves a picture of each dialog and closes it.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/CommandLine.h"
#include "platform/host/Display.h"
#include "platform/host/HostDir.h"
#include "platform/host/Layout.h"
#include "platform/signals/StopSignals.h"
#include "sampledb/SampleDb.h"

namespace {

const char* const kProgram = "report-host";

int help() {
    std::printf("Usage: report-host [--host-dir DIR] [--sample] [--times N] [-v] [PLUGIN_PATH]\n"
                "Shows the report dialog of the plug-in (its export ShowDlg) as the host program does,\n"
                "as often as asked. Before each call it prints \"ShowDlg call N begins\", after it\n"
                "\"ShowDlg call N returned R\" (R is 0 once the dialog was closed, or when it could not\n"
                "be shown: the reason is on standard error).\n"
                "\n"
                "Options:\n"
                "  --host-dir DIR  the host folder: connections.ini, login.ini, rpttemp.ini and the\n"
                "                  data-set files (default: VURIDO_HOST_DIR, else report-host's folder);\n"
                "                  its preview module and rtm/ are used when it holds them\n"
                "  --sample        the dialog opens on the sales days of the sample database\n"
                "                  (%s to %s) instead of today\n"
                "  --times N       show the dialog N times in one load of the plug-in\n"
                "  -v, --verbose   say which plug-in, preview module and report templates are used\n"
                "  -h, --help      this text\n"
                "  --version       the version\n"
                "  PLUGIN_PATH     the plug-in (default: libVurido_02.so beside report-host, or the\n"
                "                  installed one)\n"
                "\n"
                "Example:\n"
                "  report-host --host-dir /srv/shop\n"
                "\n"
                "Exit status:\n"
                "  0  the dialog was shown as often as asked\n"
                "  1  no window can open (no display), or the plug-in cannot be loaded\n"
                "  2  usage error (an unknown option, a count that is not one)\n"
                "  129, 130, 141, 143  stopped by SIGHUP, SIGINT (Ctrl-C), SIGPIPE or SIGTERM\n",
                sampledb::kTinySalesDates.first, sampledb::kTinySalesDates.last);
    return 0;
}

struct Options {
    long times = 1;
    bool sample = false, verbose = false, help = false, version = false;
    std::string hostDir, plugin;  // "" for their defaults
};

// "" when the arguments are understood; else the usage error's message.
std::string parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--sample") {
            o.sample = true;
        } else if (arg == "--times" || arg == "--host-dir") {
            if (!hasValue) return arg + " needs a value";
            const std::string value = argv[++i];
            if (arg == "--host-dir") {
                if (value.empty()) return "--host-dir needs a folder";
                o.hostDir = value;
                continue;
            }
            char* end = nullptr;
            o.times = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || o.times < 1)
                return "--times takes a whole number of at least 1, not '" + value + "'";
        } else if (arg == "-v" || arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + arg + "'";
        } else if (!o.plugin.empty()) {
            return "one PLUGIN_PATH only, not also '" + arg + "'";
        } else {
            o.plugin = arg;
        }
    }
    return "";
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

// What the plug-in of the default path takes: the host folder's preview module and templates,
// else those installed with it (a given PLUGIN_PATH decides for itself).
void tellLayout(const std::string& plugin) {
    const std::string host = hostdir::hostFolder();
    std::fprintf(stderr, "report-host: plug-in %s\n", plugin.c_str());
    std::fprintf(stderr, "report-host: preview module %s\n", layout::previewModule(host).c_str());
    std::fprintf(stderr, "report-host: report templates %srtm/\n", layout::templateFolder(host).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The stop signals end the program once the dialog has closed: blocked here before any
    // thread starts, they are the plug-in's for the length of a call (a run stops, the dialog
    // closes), which passes them on; between calls they wait until the loop looks.
    stopsignal::install();
    Options o;
    if (const std::string error = parse(argc, argv, o); !error.empty()) return cli::usageError(kProgram, error);
    if (o.help) return help();
    if (o.version) {
        std::fputs(cli::versionText(kProgram).c_str(), stdout);
        return 0;
    }
    if (!o.hostDir.empty()) hostdir::setHostFolder(o.hostDir);
    const bool defaultPlugin = o.plugin.empty();
    const std::string plugin = defaultPlugin ? layout::moduleFolder() + "libVurido_02.so" : o.plugin;
    if (o.verbose) {
        if (defaultPlugin) tellLayout(plugin);
        else std::fprintf(stderr, "report-host: plug-in %s\n", plugin.c_str());
    }
    // The plug-in's ShowDlg answers 0 without a window too, as it must; the host says why and fails.
    if (const std::string why = display::whyNoWindow(); !why.empty()) {
        std::fprintf(stderr, "report-host: no window can open (%s): the dialog is not shown\n", why.c_str());
        return 1;
    }
    if (o.sample) prepareSample(hostdir::hostFolder());

    const char* screenshot = std::getenv("VURIDO_SCREENSHOT");
    if (screenshot && *screenshot) {
        const std::string hook = layout::moduleFolder() + "libreport-host-screenshot.so";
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
    for (long call = 1; call <= o.times && !stopsignal::takePending(); ++call) {
        // From here a stop signal is the call's: it closes the dialog, once it is up.
        std::printf("ShowDlg call %ld begins\n", call);
        std::fflush(stdout);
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
