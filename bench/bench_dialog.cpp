// The time from the dialog's 確定 to the preview window, beside the batch run of the same report.
//
//   bench_dialog FILE      (FILE made by: vurido-sampledb --size large FILE; run under a display,
//                           e.g. xvfb-run -a bench_dialog FILE)
//
// Works like a host: a host folder of its own (connections.ini naming a copy of FILE, login.ini,
// rtm/ and the preview module of the build), the plug-in loaded by file name and ShowDlg called.
// An event filter plays the user: it sets 2020/10/01 .. 2020/10/31, the minor level and the
// do-not-reset-cost box, presses 確定, notes when the preview window shows and when it has
// painted its page, closes it and leaves the dialog with 離開. The batch run is vurido-report
// with the same options (no preview). Best of two each.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QMessageBox>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "BenchHost.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Plays one dialog session: options, 確定, the preview, 離開.
class User : public QObject {
public:
    double toShown = -1, toPainted = -1, toRunEnd = -1;
    std::string problem;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        if (e->type() == QEvent::Show && w->objectName() == "FormRaduvo02" && !dialog_) {
            dialog_ = w;
            QTimer::singleShot(100, this, [this] { confirm(); });
        } else if (e->type() == QEvent::Show && std::string(w->metaObject()->className()) == "preview::PreviewWindow") {
            preview_ = w;
            toShown = since(start_);
        } else if (e->type() == QEvent::Show && qobject_cast<QMessageBox*>(w)) {
            auto* box = qobject_cast<QMessageBox*>(w);
            problem = box->text().toStdString();
            QTimer::singleShot(0, box, [box] { box->reject(); });
        } else if (e->type() == QEvent::Paint && preview_ && toPainted < 0 && w->window() == preview_ &&
                   pageView(w)) {
            // Noted once the page view's paint is done: the timer fires after this event.
            QTimer::singleShot(0, this, [this] {
                if (toPainted >= 0) return;
                toPainted = since(start_);
                if (auto* d = qobject_cast<QDialog*>(preview_)) d->reject();
            });
        }
        return false;
    }

private:
    static bool pageView(QWidget* w) {
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<QPrintPreviewWidget*>(p)) return true;
        return false;
    }
    template <class W> W* child(const char* name) {
        W* c = dialog_->findChild<W*>(name);
        if (!c) problem = std::string("no widget ") + name;
        return c;
    }
    void confirm() {
        auto* from = child<QDateEdit>("bsSkinDateEdit1");
        auto* to = child<QDateEdit>("bsSkinDateEdit3");
        auto* noReset = child<QCheckBox>("bsSkinCheckRadioBox_COST_YN");
        auto* ok = child<QPushButton>("bsSkinButton1");
        auto* leave = child<QPushButton>("bsSkinButton2");
        QRadioButton* minor = nullptr;
        for (auto* r : dialog_->findChildren<QRadioButton*>())
            if (r->text() == QString::fromUtf8("小類")) minor = r;
        if (!from || !to || !noReset || !ok || !leave || !minor) {
            if (problem.empty()) problem = "the level 小類 is missing";
            if (leave) leave->click();
            return;
        }
        from->setDate(QDate(2020, 10, 1));
        to->setDate(QDate(2020, 10, 31));
        minor->setChecked(true);
        noReset->setChecked(true);
        start_ = Clock::now();
        ok->click();  // the whole run, the preview's modal loop included
        toRunEnd = since(start_);
        leave->click();
    }

    QWidget* dialog_ = nullptr;
    QWidget* preview_ = nullptr;
    Clock::time_point start_;
};

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_dialog FILE.fdb   (under a display: xvfb-run -a bench_dialog FILE)\n");
        return 2;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::printf("no display: run it under xvfb-run -a\n");
        return 0;
    }
    const fs::path bin = bench::programFolder();
    const bench::TempFolder work("dialog");
    const fs::path host = work.path();
    bench::fillHostFolder(host, argv[1]);
    setenv("VURIDO_HOST_DIR", work.dir().c_str(), 1);

    // The batch run: the same report without a window (the first run also does the dialog
    // start's journal upgrade on the copy).
    const std::string batch = (bin / "vurido-report").string() + " --host-dir " + host.string() +
                              " --from 2020/10/01 --to 2020/10/31 --level minor --no-cost-reset >/dev/null 2>&1";
    double batchBest = 1e30;
    for (int i = 0; i < 2; ++i) {
        const auto t = Clock::now();
        if (std::system(batch.c_str()) != 0) throw std::runtime_error("the batch run failed: " + batch);
        batchBest = std::min(batchBest, since(t));
    }

    int qtArgc = 1;
    char name[] = "bench_dialog";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    void* plugin = dlopen((bin / "libVurido_02.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin) throw std::runtime_error(std::string("cannot load the plug-in: ") + dlerror());
    auto showDlg = reinterpret_cast<int32_t (*)()>(dlsym(plugin, "ShowDlg"));
    if (!showDlg) throw std::runtime_error("the plug-in has no ShowDlg");

    double shownBest = 1e30, paintedBest = 1e30, runBest = 1e30;
    for (int i = 0; i < 2; ++i) {
        User user;
        app.installEventFilter(&user);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            std::fprintf(stderr, "bench_dialog: no preview within 300 s\n");
            std::_Exit(1);
        });
        watchdog.start(300000);
        showDlg();
        app.removeEventFilter(&user);
        if (!user.problem.empty()) throw std::runtime_error("the dialog said: " + user.problem);
        if (user.toShown < 0 || user.toPainted < 0) throw std::runtime_error("the preview window never showed");
        shownBest = std::min(shownBest, user.toShown);
        paintedBest = std::min(paintedBest, user.toPainted);
        runBest = std::min(runBest, user.toRunEnd);
    }
    dlclose(plugin);

    std::printf("supermarket, minor level, 2020/10/01 .. 2020/10/31, no cost reset; best of two\n");
    std::printf("batch run (vurido-report, no preview, process start included): %.2f s\n", batchBest);
    std::printf("dialog: 確定 to the preview window shown: %.2f s, to its first page painted: %.2f s (%.2f x the batch run)\n",
                shownBest, paintedBest, paintedBest / batchBest);
    std::printf("dialog: 確定 to the end of the run, the preview closed at once: %.2f s\n", runBest);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_dialog: %s\n", e.what());
    return 1;
}
