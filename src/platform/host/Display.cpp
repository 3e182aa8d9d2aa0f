#include "platform/host/Display.h"

#include <dlfcn.h>

#include <cstdlib>

namespace display {

namespace {

// Whether the X server named by DISPLAY takes a connection. libxcb is what Qt's X platform
// uses; where it cannot be loaded, Qt cannot start on X either, and Qt's own message says so.
bool xServerAnswers() {
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return true;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    bool answers = true;
    if (connect && hasError && disconnect) {
        void* connection = connect(nullptr, nullptr);
        answers = connection && hasError(connection) == 0;
        if (connection) disconnect(connection);  // an xcb connection in error is freed the same way
    }
    ::dlclose(xcb);
    return answers;
}

const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

std::string whyNoWindow() {
    if (variable("QT_QPA_PLATFORM") || variable("WAYLAND_DISPLAY")) return "";
    const char* x = variable("DISPLAY");
    if (!x) return "DISPLAY is not set";
    if (!xServerAnswers()) return "the X server of DISPLAY=" + std::string(x) + " cannot be reached";
    return "";
}

}  // namespace display
