#include "PreviewModule.h"

#include "Export.h"
#include "PreviewWindow.h"
#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace preview {

namespace {

char kName[] = "ZivAzazadu";
char kPlatformFlag[] = "-platform";
char kOffscreen[] = "offscreen";

bool displayAvailable() {
    return std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

void recordResult(const HandOff& h, const std::string& error) {
    try {
        ini::writeString(h.iniPath, kOwnSection, "result", error.empty() ? "ok" : "error: " + oneLine(error));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ZivAzazadu: %s\n", e.what());
    }
}

void runBatch(const HandOff& h) {
    const ReportModel model = loadReport(h);
    for (const ExportRequest& r : h.exports) findExporter(r.format)->write(model, localPath(r.path));
}

void showError(const std::string& message, bool window) {
    std::fprintf(stderr, "ZivAzazadu: %s\n", message.c_str());
    if (window && qApp) QMessageBox::critical(nullptr, "報表預覽", QString::fromStdString(message));
}

}  // namespace

AppGuard::AppGuard(bool offscreen) {
    if (qApp) return;
    argv_[argc_++] = kName;
    if (!offscreen && !displayAvailable()) return;  // no window can open: ready() answers false
    if (offscreen) {
        argv_[argc_++] = kPlatformFlag;
        argv_[argc_++] = kOffscreen;
    }
    app_ = std::make_unique<QApplication>(argc_, argv_);
}

AppGuard::~AppGuard() = default;

bool AppGuard::ready() const { return qApp != nullptr; }

std::string showForm() {
    const std::string iniPath = hostdir::hostFolder() + kHandOffFile;
    HandOff h;
    try {
        h = readHandOff(iniPath);
    } catch (const std::exception& e) {
        AppGuard app(false);
        showError(e.what(), app.ready());
        return e.what();
    }
    if (h.noPreview && !h.batch()) {
        recordResult(h, "");
        return {};
    }
    const bool batch = h.batch();
    AppGuard app(batch);
    if (!app.ready()) {
        const std::string msg = "沒有可用的顯示器，無法顯示預覽 (no display for the preview)";
        showError(msg, false);
        return msg;
    }
    std::string error;
    try {
        if (batch) {
            runBatch(h);
        } else {
            const ReportModel model = loadReport(h);
            PreviewWindow window(model);
            window.exec();
        }
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "報表預覽發生未知的錯誤 (unknown error in the preview)";
    }
    if (!error.empty()) showError(error, !batch);
    if (batch) recordResult(h, error);
    return error;
}

}  // namespace preview

