// The one date type of a run: every date a run uses, bound to statements as a DATE and printed
// as "yyyy/mm/dd", is one of these.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/sql/Sql.h"

namespace run {

// A date text that is not a date (the dialog's invalid-date error). Made from a reason, it
// says why in Chinese (reason(), what the dialog shows) and in both languages (what()).
class InvalidDate : public std::runtime_error {
public:
    explicit InvalidDate(const std::string& message) : std::runtime_error(message), reason_(message) {}
    InvalidDate(const std::string& reasonZh, const std::string& reasonEn)
        : std::runtime_error(reasonZh + " (" + reasonEn + ")"), reason_(reasonZh) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// The order of a date's year, month and day as typed: the batch command's options are year
// first; the dialog's edits follow the system's short date form.
enum class DateOrder { YearMonthDay, DayMonthYear, MonthDayYear };

class RunDate {
public:
    // A calendar day; InvalidDate when there is no such day.
    static RunDate of(int year, int month, int day);
    // "yyyy/mm/dd" exactly; InvalidDate on anything else.
    static RunDate parse(const std::string& text);
    // A date as users type it, in one of the forms of formsOf(order): "2020/10/31",
    // "2020-10-31", "2020.10.31" (a month or day may have one digit) or "20201031", blanks
    // around it ignored. InvalidDate says why: a month or day that does not exist (naming the
    // days of that month), or a text of no such form (naming the forms).
    static RunDate fromText(const std::string& text, DateOrder order = DateOrder::YearMonthDay);
    // "yyyy/mm/dd, yyyy-mm-dd, yyyymmdd, yyyy.mm.dd", in the order's arrangement; `joint`
    // goes between the forms.
    static std::string formsOf(DateOrder order = DateOrder::YearMonthDay, const std::string& joint = ", ");
    // The refusal of a text of none of those forms: it names them.
    static InvalidDate noSuchForm(const std::string& typed, DateOrder order = DateOrder::YearMonthDay);
    // What a date edit showed when it held no date: kept as typed, refused by checked().
    static RunDate notADate(const std::string& text);

    bool valid() const { return valid_; }
    // This date, or InvalidDate naming the text it was made from.
    const RunDate& checked() const;

    std::string text() const;  // "yyyy/mm/dd"
    sql::Date sqlDate() const;
    // The typed literal DATE 'yyyy-mm-dd', for the statements that take no parameters (DDL).
    std::string literal() const;

    RunDate nextDay() const;
    // Days from this date to other (negative when other comes first).
    int daysTo(const RunDate& other) const { return static_cast<int>((other.days() - days()).count()); }
    auto operator<=>(const RunDate& other) const { return days() <=> other.days(); }
    bool operator==(const RunDate& other) const { return days() == other.days(); }

private:
    std::chrono::sys_days days() const { return std::chrono::sys_days{checked().ymd_}; }
    std::chrono::year_month_day ymd_{};
    bool valid_ = false;
    std::string typed_;
};

}  // namespace run
