#include "Progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/text/CodePage.h"

namespace batch {

namespace {

using Clock = std::chrono::steady_clock;

// The dialog's fixed memo lines that begin a stage, without their trailing dots and step
// numbers ("成本重置中...3" is still the cost reset). Other lines (a product of a cost stage, a
// day of the reset, a scratch table's name) are details of the stage.
const char* const kStages[] = {
    "資料建置中", "成本重置中", "Reset", "銷售資料彙集中", "門市資料彙集中", "銷售資料彙集完成",
    "分類彙總中", "Reset中", "暫存資料建置中", "報表模組載入中",
};
const char* const kCostReset = "成本重置中";

std::string withoutStepMarks(std::string line) {
    while (!line.empty() && (line.back() == '.' || line.back() == ' ' || (line.back() >= '0' && line.back() <= '9')))
        line.pop_back();
    return line;
}

bool isStage(const std::string& name) {
    for (const char* s : kStages)
        if (name == s) return true;
    return false;
}

// Columns of the terminal; 80 when it does not say.
size_t terminalColumns(std::FILE* out) {
    winsize ws{};
    if (::ioctl(::fileno(out), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

}  // namespace

Progress::Progress(std::FILE* out, bool terminal, Verbosity verbosity, const run::RunDate& fromDate,
                   const run::RunDate& toDate, run::Line line)
    : out_(out), terminal_(terminal), verbosity_(verbosity), firstDay_(fromDate), share_(line), start_(Clock::now()),
      lastDraw_(start_) {
    if (fromDate.valid() && toDate.valid() && fromDate <= toDate) dayCount_ = fromDate.daysTo(toDate) + 1;
}

Progress::~Progress() { clear(); }

double Progress::seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

void Progress::memo(const std::string& line) {
    if (verbosity_ == Verbosity::Verbose) printLine(line);
    // "2020/10/05__促銷成本重置 .....": the cost reset starts on a day.
    if (line.size() > 12 && line[4] == '/' && line[7] == '/' && line.compare(10, 2, "__") == 0) {
        costDay(line.substr(0, 10));
        return;
    }
    const std::string name = withoutStepMarks(line);
    if (name != stage_ && isStage(name)) enterStage(name);
}

void Progress::gauge(int value, int max) {
    share_.gauge(value, max);
    draw(false);
}

void Progress::costReset(const run::CostResetProgress& progress) {
    share_.costReset(progress);
    draw(false);
}

void Progress::message(const std::string& text) { printLine(text); }

void Progress::note(const std::string& text) {
    if (verbosity_ != Verbosity::Quiet) printLine(text);
}

void Progress::enterStage(const std::string& stage) {
    stage_ = stage;
    if (stage != kCostReset) {
        day_ = 0;
        dayText_.clear();
    }
    if (verbosity_ == Verbosity::Normal && !terminal_) {
        std::fprintf(out_, "[%3d%%] %s\n", percent(), stage.c_str());
        std::fflush(out_);
    }
    draw(true);
}

void Progress::costDay(const std::string& day) {
    if (!dayCount_) return;
    run::RunDate date;
    try {
        date = run::RunDate::parse(day);
    } catch (const run::InvalidDate&) {
        return;
    }
    const bool first = day_ == 0;
    day_ = firstDay_.daysTo(date) + 1;
    dayText_ = day;
    draw(first);
}

// The share of the run's work done: the gauge's stages, the cost reset's days as long as they take.
int Progress::percent() const { return static_cast<int>(std::lround(share_.done() * 100)); }

// Redraws the terminal line; at most ten times a second unless the stage changed.
void Progress::draw(bool force) {
    if (!terminal_ || verbosity_ == Verbosity::Quiet || stage_.empty()) return;
    const auto now = Clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    char head[16];
    std::snprintf(head, sizeof head, "[%3d%%] ", percent());
    std::string text = head + stage_;
    if (day_ > 0) text += "  第 " + std::to_string(day_) + "/" + std::to_string(dayCount_) + " 天 " + dayText_;
    text += "  " + durationText(seconds());
    // A text's CP950 bytes are the columns it takes (CJK characters two): cut to the width.
    std::fprintf(out_, "\r%s\033[K", codepage::cutToCp950Bytes(text, terminalColumns(out_) - 1).c_str());
    std::fflush(out_);
    shown_ = true;
}

void Progress::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    shown_ = false;
}

// A line of its own; on a terminal above the progress line, which is drawn again below it.
void Progress::printLine(const std::string& text) {
    const bool redraw = shown_;
    clear();
    std::fprintf(out_, "%s\n", text.c_str());
    std::fflush(out_);
    if (redraw) draw(true);
}

std::string groupedAmount(double v) {
    char digits[64];
    const bool cents = std::abs(v - std::round(v)) >= 0.005;
    std::snprintf(digits, sizeof digits, cents ? "%.2f" : "%.0f", std::abs(v));
    std::string whole = digits, fraction;
    if (const auto dot = whole.find('.'); dot != std::string::npos) {
        fraction = whole.substr(dot);
        whole.resize(dot);
    }
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    return (v < 0 && grouped != "0" ? "-" : "") + grouped + fraction;
}

std::string durationText(double seconds) {
    char buf[32];
    if (seconds < 60) {
        std::snprintf(buf, sizeof buf, "%.1f 秒", seconds);
    } else {
        const long whole = std::lround(seconds);
        std::snprintf(buf, sizeof buf, "%ld 分 %02ld 秒", whole / 60, whole % 60);
    }
    return buf;
}

}  // namespace batch
