// The dialog when a stop signal comes (the plug-in's watcher records it; here the test does):
// a run stops at its next statement and the dialog closes with no error box, its cleanup done;
// a cleanup that fails then does not hold the dialog open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <csignal>

#include "dialog/QtApp.h"
#include "dialog/widgets/TFormRaduvo02.h"
#include "platform/signals/StopSignals.h"
#include "support/HostDb.h"

namespace {

// The signal as the watcher would record it, when the run shows the given memo line.
class SignalledForm : public dialog::TFormRaduvo02 {
public:
    using TFormRaduvo02::TFormRaduvo02;
    QStringList errors;
    std::string signalAt;
    void showErrorBox(const QString& m) override { errors << m; }
    void showMessage(const std::string&) override {}
    void appendMemo(const std::string& line) override {
        TFormRaduvo02::appendMemo(line);
        if (line == signalAt) sendSignal();
    }
    static void sendSignal() {
        std::raise(SIGTERM);  // blocked in this thread since install(): it waits for the taker
        stopsignal::takePending();
    }
};

struct DialogStop : ::testing::Test, testsupport::HostDb {
    run::RunSettings settings;
    connection::TDataModPub module{db.dir()};
    std::unique_ptr<SignalledForm> form;
    DialogStop() {
        dialogtest::qtApp();
        stopsignal::install();
        form = std::make_unique<SignalledForm>(settings);
        form->bindModule(module);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    ~DialogStop() override {
        form.reset();
        stopsignal::restore();
        stopsignal::forget();
    }
    int scratchRelations() {
        module.SQLConnection1().releasePrepared();
        return std::stoi(db.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'TMP_'"));
    }
};

}  // namespace

TEST_F(DialogStop, ARunStopsAndTheDialogClosesWithoutAnErrorBox) {
    form->signalAt = "分類彙總中....";  // the scratch tables exist by then
    form->bsSkinButton1Click();
    QTest::qWait(50);  // the close comes through the event loop
    EXPECT_TRUE(form->errors.isEmpty()) << form->errors.join("\n").toStdString();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(scratchRelations(), 0);
}

TEST_F(DialogStop, AFailingCleanupDoesNotHoldTheDialogOpen) {
    settings.DetailTableName = "TMP_20201023141530";
    module.SQLConnection1().releasePrepared();
    db.exec("CREATE TABLE TMP_20201023141530 (PD_ITEMID VARCHAR(20))");
    db.exec("CREATE VIEW V_FOREIGN AS SELECT PD_ITEMID FROM TMP_20201023141530");
    SignalledForm::sendSignal();
    form->stopBySignal();
    QTest::qWait(50);
    EXPECT_TRUE(form->errors.isEmpty()) << "the failure goes to standard error";
    EXPECT_FALSE(form->isVisible());
    db.exec("DROP VIEW V_FOREIGN");
    db.exec("DROP TABLE TMP_20201023141530");
}
