// A host program unlike report-host: it blocks no signal and has a thread of its own (started
// before the plug-in is loaded) that can take the signals; SIGTERM keeps its default action or
// gets a handler of the host's own. It shows the dialog of the plug-in PLUGIN as often as asked
// and prints what each call returned and how many signals its handler has seen.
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
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: foreign-host default|handler PLUGIN CALLS\n");
        return 2;
    }
    if (std::string(argv[1]) == "handler") std::signal(SIGTERM, [](int) { seen.fetch_add(1); });
    std::thread([] {
        for (;;) ::poll(nullptr, 0, 1000);
    }).detach();
    void* plugin = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "foreign-host: %s\n", dlerror());
        return 1;
    }
    auto ShowDlg = reinterpret_cast<int32_t (*)()>(dlsym(plugin, "ShowDlg"));
    for (int call = 1; call <= std::atoi(argv[3]); ++call) {
        const int32_t result = ShowDlg();
        std::printf("call %d returned %d, the host saw %d\n", call, static_cast<int>(result), seen.load());
        std::fflush(stdout);
    }
    return 0;
}
