#include "PreviewModule.h"

#include "Export.h"
#include "PreviewWindow.h"
#include "platform/host/FolderLock.h"
#include "platform/host/HostDir.h"
#include "platform/ini/Ini.h"
#include "platform/ui/Language.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace preview {

namespace {

std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// The answer to a batch request, in the request file, which belongs to the requesting process
// alone: result=ok or result=error: <message>, and the pages the report takes on the
// template's paper (pages=N, when the report was read).
void recordResult(const HandOff& h, const std::string& error, int pages = 0) {
    if (h.requestPath.empty()) return;
    try {
        ini::writeString(h.requestPath, kOwnSection, handoff::kPages, pages > 0 ? std::to_string(pages) : "");
        ini::writeString(h.requestPath, kOwnSection, handoff::kResult, error.empty() ? "ok" : "error: " + oneLine(error));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ZivAzazadu: %s\n", e.what());
    }
}

// Once the template and the data sets are read, the next run in the host folder may have it.
ReportModel loadAndLetGo(const HandOff& h) {
    ReportModel model = loadReport(h);
    hostdir::releaseFolderLockOfThisProcess(hostdir::hostFolder());
    return model;
}

// Answers the pages of the report.
int runBatch(const HandOff& h) {
    const ReportModel model = loadAndLetGo(h);
    for (const ExportRequest& r : h.exports) findExporter(r.format)->write(model, localPath(r.path));
    const Renderer renderer(model);
    return renderer.pageCount(renderer.pageLayout());
}

void showError(const std::string& message, bool window) {
    std::fprintf(stderr, "ZivAzazadu: %s\n", message.c_str());
    if (!window || !qApp) return;
    ui::ChineseScope language;
    ui::showMessageBox(nullptr, QMessageBox::Critical, "報表預覽", QString::fromStdString(message));
}

}  // namespace

std::string showForm() {
    const std::string iniPath = hostdir::hostFolder() + kHandOffFile;
    HandOff h;
    try {
        h = readHandOff(iniPath);
    } catch (const std::exception& e) {
        if (!requestFromEnvironment().empty()) {  // a batch run: no window, ever
            showError(e.what(), false);
            return e.what();
        }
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
    int pages = 0;
    try {
        if (batch) {
            pages = runBatch(h);
        } else {
            // Qt's own texts (print, page set-up and file dialogs) in Traditional Chinese for
            // the length of the preview; the host's application is left as it was.
            ui::ChineseScope language;
            const ReportModel model = loadAndLetGo(h);
            PreviewWindow window(model);
            ui::adopt(&window);
            window.exec();
        }
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "報表預覽發生未知的錯誤 (unknown error in the preview)";
    }
    if (!error.empty()) showError(error, !batch);
    if (batch) recordResult(h, error, pages);
    return error;
}

}  // namespace preview

