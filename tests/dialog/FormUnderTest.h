// The report dialog shown and active over a fresh host database, with its message and error
// boxes counted in place of shown. On the empty database a run ends with the no-data
// message, so the messages count the runs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>

#include "dialog/QtApp.h"
#include "dialog/widgets/TFormRaduvo02.h"
#include "run/RunSettings.h"
#include "support/HostDb.h"

namespace dialogtest {

class CountingForm : public dialog::TFormRaduvo02 {
public:
    using TFormRaduvo02::TFormRaduvo02;
    QStringList errors;
    int runsEnded = 0;
    std::function<void()> duringRun;  // called from the no-data message, inside the run
    void showErrorBox(const QString& m) override { errors << m; }
    void showMessage(const std::string&) override {
        ++runsEnded;
        if (duringRun) duringRun();
    }
};

struct ShownForm : ::testing::Test, testsupport::HostDb {
    run::RunSettings settings;  // the library's settings, as ShowDlg hands them to the dialog
    connection::TDataModPub module{db.dir()};
    std::unique_ptr<CountingForm> form;

    ShownForm() {
        qtApp();
        form = std::make_unique<CountingForm>(settings);
        form->bindModule(module);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    ~ShownForm() override {
        form.reset();  // the dialog goes before the module
    }
    // The dates of a run started now, as the run prints them ("yyyy/mm/dd").
    std::string fromDate() const { return form->runRequest(run::Supermarket).FromDate.text(); }
    std::string toDate() const { return form->runRequest(run::Supermarket).ToDate.text(); }
    template <class W> W* get(const char* name) {
        W* w = form->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QWidget* focused() { return QApplication::focusWidget(); }
};

}  // namespace dialogtest
