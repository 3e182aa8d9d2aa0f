#include "platform/ui/Application.h"

#include <QApplication>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host/Display.h"

namespace ui {

namespace {

char kPlatformFlag[] = "-platform";
char kOffscreen[] = "offscreen";

}  // namespace

bool displayAvailable() { return display::whyNoWindow().empty(); }

void provideRuntimeFolder() {
    if (const char* given = std::getenv("XDG_RUNTIME_DIR"); given && *given) return;
    const passwd* user = ::getpwuid(::geteuid());
    const std::string folder = "/tmp/runtime-" + (user ? std::string(user->pw_name) : std::to_string(::geteuid()));
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077))
        return;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
}

ApplicationScope::ApplicationScope(const char* name, bool offscreen) : name_(name) {
    if (QCoreApplication::instance()) return;
    if (!offscreen && !displayAvailable()) return;  // no window can open: ready() answers false
    argv_[argc_++] = name_.data();
    if (offscreen) {
        argv_[argc_++] = kPlatformFlag;
        argv_[argc_++] = kOffscreen;
    }
    provideRuntimeFolder();
    own_ = std::make_unique<QApplication>(argc_, argv_);
}

ApplicationScope::~ApplicationScope() = default;

bool ApplicationScope::ready() const { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace ui
