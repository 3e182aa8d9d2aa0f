// The report dialog "銷售日報表": the options of a run, its progress, and the handlers that
// start runs, react to keys and clean up at close. It is the dialog's implementation of the
// run interface; each handler builds a request from the controls and calls the engine.
#pragma once

#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "run/RunContext.h"
#include "run/ReportRequest.h"
#include "run/RunSettings.h"
#include "run/Session.h"
#include "run/WorkShare.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace connection { class TDataModPub; }

namespace dialog {

class DateEdit;
class RadioGroup;

// The names of the controls and handlers are the form designer's (bsSkinButton1,
// SpeedButton1Click, ...), hidden controls included: kept as the host's users know them.
class TFormRaduvo02 : public QDialog, public run::RunContext {
    Q_OBJECT
public:
    // settings: the run settings of the loaded library, which outlive the dialog.
    explicit TFormRaduvo02(run::RunSettings& settings, QWidget* parent = nullptr);
    ~TFormRaduvo02() override;

    // The connection module of this ShowDlg call, made after the dialog; the engine works on
    // its connection.
    void bindModule(connection::TDataModPub& module);

    // The options as the controls hold them now, for a run of the line. A date edit whose text
    // is no date gives a request that the run refuses.
    run::ReportRequest runRequest(run::Line line) const;
    int businessLine() const;

    // run::RunContext
    void setNoCostReset(bool ticked) override;
    void clearMemo() override;
    void appendMemo(const std::string& line) override;
    void setGaugeMax(int max) override;
    void setGauge(int value) override;
    void costResetProgress(const run::CostResetProgress& progress) override;
    void showMessage(const std::string& text) override;
    std::string hostDir() override;
    bool stopRequested() override;  // a stop signal came
    void stillWaiting() override;

    // The error box of the handlers; the dialog stays open behind it.
    virtual void showErrorBox(const QString& message);
    // Asks whether a run over a range of that many days (more than a year) with its cost reset
    // should start; No is the default.
    virtual bool confirmLongRange(int days);
    // True while a handler's engine work runs (input is refused meanwhile).
    bool busy() const { return busy_; }

public slots:
    void FormShow();
    void bsSkinButton1Click();
    void bsSkinButton2Click();
    bool FormClose();  // false when the cleanup failed and the dialog stays open
    void bsSkinDateEdit1Exit();
    void bsSkinDateEdit1KeyDown(QDateEdit* sender, int key);
    void FormKeyDown(int key);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButtonTMPClick();
    void bsSkinButton3Click();
    // A stop signal came: a run in progress stops at its next statement (the windows opened
    // over the dialog, such as the preview, are closed so that it can get there) and the dialog
    // then closes; an idle dialog closes at once. No error box shows while it stops.
    void stopBySignal();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void done(int result) override;

private:
    void buildControls();
    QFrame* buildTopBand();
    QFrame* buildMiddleBand();
    QFrame* buildBottomBand();
    void setTabOrderOfBands();
    DateEdit* newDateEdit(const QString& name);
    // A typed date was refused: the reason by the edit and as a memo line.
    void dateRefused(DateEdit* edit, const QString& reason);
    QComboBox* newWarehouseList(const QString& name);
    void flushProgress(QWidget* changed, bool always = true);
    // The gauge shows the share of the run's work done (share_), in kGaugeSteps.
    void showWorkShare(bool always = true);
    // 確定 pressed: the run starts with the button disabled, so that neither a held key nor a
    // second click can start another one; the focus comes back to it afterwards.
    void confirmPressed();
    bool buttonKey(QPushButton* button, QKeyEvent* e);

    // Runs engine work on the module's connection with input refused; an error shows the error
    // box. Answers false when the work threw.
    bool runEngine(const std::function<void(run::Session&)>& work);
    run::Session session();
    // After a stop signal: closes the windows over the dialog, then the dialog itself, once.
    void closeForStop();
    // A report run of the line: refused with a message before anything is touched when its
    // options cannot run, asked about when its range is long.
    void startRun(run::Line line);
    // The checks before a run or a cost reset of the request: its refusal in the error box, or,
    // when the work includes the cost reset and the range is long, the user's No.
    bool mayStart(const run::ReportRequest& request, bool costReset);

    class InputBlocker;

    bool shown_ = false;
    bool busy_ = false;
    bool closingForStop_ = false;
    int warehouseIdChars_ = 0;  // the sales tables' STOCK_ID, learnt at the dialog's start
    // Memo lines that come in bursts (the cost reset writes one per product) are painted at most
    // every few tens of milliseconds: a paint costs about half a millisecond.
    QElapsedTimer lastPaint_;
    int burst_ = 0;
    run::WorkShare share_;  // of the run or cost reset that works
    int gaugeMax_ = 0;
    run::RunSettings& settings_;
    connection::TDataModPub* module_ = nullptr;

    RadioGroup* bsSkinRadioGroup1 = nullptr;
    RadioGroup* bsSkinRadioGroup2 = nullptr;
    RadioGroup* bsSkinRadioGroup3 = nullptr;
    QCheckBox* bsSkinCheckRadioBox3 = nullptr;
    QCheckBox* bsSkinCheckRadioBox_COST_YN = nullptr;
    DateEdit* bsSkinDateEdit1 = nullptr;
    DateEdit* bsSkinDateEdit3 = nullptr;
    QComboBox* bsSkinComboBox1 = nullptr;
    QComboBox* bsSkinComboBox2 = nullptr;
    QPlainTextEdit* bsSkinMemo1 = nullptr;
    QProgressBar* bsSkinGauge1 = nullptr;
    QPushButton* bsSkinButton1 = nullptr;
    QPushButton* bsSkinButton2 = nullptr;
    QPushButton* bsSkinButton3 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButtonTMP = nullptr;
};

// The date form of the edits: the system's short date form with four-digit years and
// two-digit months and days.
QString shortDateFormat();

}  // namespace dialog
