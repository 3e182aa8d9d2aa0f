// The one date type of a run: every date a run uses, bound to statements as a DATE and printed
// as "yyyy/mm/dd", is one of these.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/sql/Sql.h"

namespace run {

// A date text that is not a date (the dialog's invalid-date error).
class InvalidDate : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RunDate {
public:
    // A calendar day; InvalidDate when there is no such day.
    static RunDate of(int year, int month, int day);
    // "yyyy/mm/dd" exactly; InvalidDate on anything else.
    static RunDate parse(const std::string& text);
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
