// A host program unlike report-host: it blocks no signal and has a thread of its own (started
// before the plug-in is loaded) that can take the signals; SIGTERM keeps its default action or
// gets a handler of the host's own. It shows the dialog of the plug-in PLUGIN as often as asked
// and prints what each call returned and how many signals its handler has seen. Its thread
// prints "plug-in took SIGTERM N" once the action of SIGTERM is no longer the host's during
// call N (the plug-in's takeover), so that a test sends its signal when the plug-in takes it.
#include <dlfcn.h>
#include <poll.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
std::atomic<int> seen{0};
std::atomic<int> call{0};  // the ShowDlg call under way
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: foreign-host default|handler PLUGIN CALLS\n");
        return 2;
    }
    if (std::string(argv[1]) == "handler") std::signal(SIGTERM, [](int) { seen.fetch_add(1); });
    struct sigaction own {};
    ::sigaction(SIGTERM, nullptr, &own);
    std::thread([own] {
        // The call is read before the action: a call counted here has put the host's action back
        // after the call before it, so an action not the host's is this call's takeover.
        for (int told = 0;;) {
            const int now = call.load();
            struct sigaction action {};
            ::sigaction(SIGTERM, nullptr, &action);
            const bool hosts = action.sa_handler == own.sa_handler && !(action.sa_flags & SA_SIGINFO);
            if (now > told && !hosts) {
                told = now;
                std::printf("plug-in took SIGTERM %d\n", told);
                std::fflush(stdout);
            }
            ::poll(nullptr, 0, 2);
        }
    }).detach();
    void* plugin = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "foreign-host: %s\n", dlerror());
        return 1;
    }
    auto ShowDlg = reinterpret_cast<int32_t (*)()>(dlsym(plugin, "ShowDlg"));
    for (int n = 1; n <= std::atoi(argv[3]); ++n) {
        call.store(n);
        const int32_t result = ShowDlg();
        std::printf("call %d returned %d, the host saw %d\n", n, static_cast<int>(result), seen.load());
        std::fflush(stdout);
    }
    return 0;
}
