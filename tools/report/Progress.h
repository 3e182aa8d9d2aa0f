// What the batch command shows while a run works, on standard error. On a terminal it is one
// line redrawn in place: the percentage, the stage, the day of the cost reset and the time so
// far. Elsewhere (a log, a pipe, cron's mail) it is one line per stage. The run's memo lines,
// which a month's cost reset writes by the ten thousand, show only when asked for.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "Options.h"
#include "run/WorkShare.h"

namespace batch {

class Progress {
public:
    // `terminal`: `out` is a terminal (the line is redrawn in place). The dates are the run's
    // range, for the day count of the cost reset; the line weighs the stages after it.
    Progress(std::FILE* out, bool terminal, Verbosity verbosity, const run::RunDate& fromDate,
             const run::RunDate& toDate, run::Line line = run::Supermarket);
    ~Progress();  // takes the line off the terminal
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void memo(const std::string& line);
    void gauge(int value, int max);
    void costReset(const run::CostResetProgress& progress);
    // A message box of the run ("查無資料....."): shown whatever the verbosity.
    void message(const std::string& text);
    // A remark of the command itself: not with --quiet.
    void note(const std::string& text);
    // Takes the line off the terminal, before the lines that end a run.
    void clear();
    double seconds() const;

private:
    void enterStage(const std::string& stage);
    void costDay(const std::string& day);
    int percent() const;
    void draw(bool force);
    void printLine(const std::string& text);

    std::FILE* out_;
    bool terminal_;
    Verbosity verbosity_;
    run::RunDate firstDay_;
    long dayCount_ = 0;                 // days of the range; 0 when it holds none
    std::string stage_;
    run::WorkShare share_;
    long day_ = 0;                      // the cost reset's current day, 1-based; 0 outside it
    std::string dayText_;
    bool shown_ = false;                // a progress line stands on the terminal
    std::chrono::steady_clock::time_point start_, lastDraw_;
};

// "1,234,567", or "1,234,567.50" when the amount has cents.
std::string groupedAmount(double v);
// "0.8 秒", "12.3 秒", "2 分 05 秒".
std::string durationText(double seconds);

}  // namespace batch
