// The run interface: the only way the engine reaches the world while a run works. The dialog
// implements it with its widgets, the batch command with standard error, tests with fields.
// The options are not here: they travel in the ReportRequest, read once when the run starts.
#pragma once

#include <cstdio>
#include <string>

namespace run {

// How far a cost reset has come: days of the range done, how many of them were worked (the
// others were closed or journaled already, and take next to no time), of the range's days.
struct CostResetProgress {
    int done = 0, worked = 0, days = 0;
};

class RunContext {
public:
    virtual ~RunContext() = default;

    // Progress: the memo lines and the gauge.
    virtual void clearMemo() = 0;
    virtual void appendMemo(const std::string& line) = 0;
    virtual void setGaugeMax(int max) = 0;
    virtual void setGauge(int value) = 0;
    // After each day of a cost reset, which the gauge's stage values do not divide (WorkShare
    // turns both into a share of the run's work).
    virtual void costResetProgress(const CostResetProgress&) {}

    // A modal message box with an OK button; returns when the user has closed it.
    virtual void showMessage(const std::string& text) = 0;

    // What went wrong on a run's way out, after the error that ended it (a cleanup that
    // failed): no box, since the run is ending. Standard error unless a context shows it
    // elsewhere.
    virtual void warn(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

    // The do-not-reset-cost switch, ticked by a run when the settings forbid cost resets; the
    // dialog shows it as its box, which stays ticked.
    virtual void setNoCostReset(bool ticked) = 0;

    // The host folder, with a trailing '/'.
    virtual std::string hostDir() = 0;

    // Another run holds the host folder. Answers true to wait for it (the default, which shows
    // the note, naming whom it waits for, as a memo line), false to end this run at once.
    virtual bool waitForHostFolder(const std::string& note) {
        appendMemo(note);
        return true;
    }

    // Whether the run should stop (a stop signal came); asked before every statement of a run.
    virtual bool stopRequested() { return false; }

    // Called every tenth of a second while the run waits for the host folder: a window keeps
    // painting meanwhile.
    virtual void stillWaiting() {}
};

}  // namespace run
