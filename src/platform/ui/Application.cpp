#include "platform/ui/Application.h"

#include <QApplication>

#include <cstdlib>

#include "platform/host/Display.h"

namespace ui {

namespace {

char kPlatformFlag[] = "-platform";
char kOffscreen[] = "offscreen";

}  // namespace

bool displayAvailable() { return display::whyNoWindow().empty(); }

ApplicationScope::ApplicationScope(const char* name, bool offscreen) : name_(name) {
    if (QCoreApplication::instance()) return;
    if (!offscreen && !displayAvailable()) return;  // no window can open: ready() answers false
    argv_[argc_++] = name_.data();
    if (offscreen) {
        argv_[argc_++] = kPlatformFlag;
        argv_[argc_++] = kOffscreen;
    }
    // Qt's runtime folder (XDG_RUNTIME_DIR) is the caller's to provide, before its threads start
    // (processenv::provideRuntimeFolder): the environment is not changed here.
    own_ = std::make_unique<QApplication>(argc_, argv_);
}

ApplicationScope::~ApplicationScope() = default;

bool ApplicationScope::ready() const { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace ui
