/*
 * Turns typed text into calendar days, and days back into the text and SQL forms that a run uses.
 * fromText trims, splits and range-checks a date in one of three part orders, while parse first
 * insists on the yyyy/mm/dd shape and then relies on fromText. A RunDate may also hold no date,
 * only the text that was typed; text, sqlDate and literal all go through checked, which throws
 * InvalidDate for such a value.
 */
#include "run/RunDate.h"

#include <array>
#include <cstdio>

namespace run {

namespace {

std::string ymdText(int year, int month, int day) {
    // Room for any three ints of up to 11 characters each, since RunDate::of formats its arguments
    // before they are checked.
    char text[48];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", year, month, day);
    return text;
}

// InvalidDate saying why, when year/month/day (typed as `typed`) is no calendar day.
void requireCalendarDay(int year, int month, int day, const std::string& typed) {
    const std::string zh = "「" + typed + "」不是日期：", en = "'" + typed + "' is not a date: ";
    // Year and month are settled before the day, because the month's last day is only defined for
    // a valid year and month.
    if (year < 1 || year > 9999) throw InvalidDate(zh + "年份須在 0001 到 9999 之間", en + "the year runs from 0001 to 9999");
    if (month < 1 || month > 12)
        throw InvalidDate(zh + "沒有 " + std::to_string(month) + " 月", en + "there is no month " + std::to_string(month));
    const std::chrono::year_month_day_last monthEnd{std::chrono::year{year},
                                                    std::chrono::month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
    // The length follows the leap year: 2024/02 ends on 29, 2023/02 on 28.
    const unsigned last = static_cast<unsigned>(monthEnd.day());
    if (day < 1) throw InvalidDate(zh + "沒有 " + std::to_string(day) + " 日", en + "there is no day " + std::to_string(day));
    if (static_cast<unsigned>(day) > last) {
        const std::string days = std::to_string(last);
        // The first seven characters of "2023/02/01" leave "2023/02" for the English message.
        throw InvalidDate(zh + std::to_string(year) + " 年 " + std::to_string(month) + " 月只有 " + days + " 天",
                          en + ymdText(year, month, 1).substr(0, 7) + " has " + days + " days");
    }
}

bool allDigits(const std::string& s) {
    // An empty part is refused here, so "2024//05" never reaches std::stoi.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The three parts of a typed date in the order typed: split at one kind of separator used
// twice, or, for eight digits without one, cut 4-2-2 (year first) or 2-2-4.
bool splitDate(const std::string& text, DateOrder order, std::array<std::string, 3>& parts) {
    const auto sep = text.find_first_of("/-.");
    if (sep == std::string::npos) {
        if (text.size() != 8 || !allDigits(text)) return false;
        // 20240305 becomes 2024, 03, 05 with the year first; 05032024 becomes 05, 03, 2024
        // otherwise.
        parts = order == DateOrder::YearMonthDay ? std::array<std::string, 3>{text.substr(0, 4), text.substr(4, 2), text.substr(6, 2)}
                                                 : std::array<std::string, 3>{text.substr(0, 2), text.substr(2, 2), text.substr(4, 4)};
        return true;
    }
    // The second separator must be the same character as the first: "2024/03-05" is refused.
    const auto second = text.find(text[sep], sep + 1);
    if (second == std::string::npos) return false;
    // A third separator stays inside the last part, where the digit test rejects it.
    parts = {text.substr(0, sep), text.substr(sep + 1, second - sep - 1), text.substr(second + 1)};
    // The year needs exactly four digits and the others one or two, so "24/3/5" is refused rather
    // than given a century.
    const size_t yearAt = order == DateOrder::YearMonthDay ? 0 : 2;
    for (size_t i = 0; i < 3; ++i)
        if (!allDigits(parts[i]) || (i == yearAt ? parts[i].size() != 4 : parts[i].size() > 2)) return false;
    return true;
}

}  // namespace

RunDate RunDate::of(int year, int month, int day) {
    // Numbers have no typed form, so the message quotes them formatted as yyyy/mm/dd.
    requireCalendarDay(year, month, day, ymdText(year, month, day));
    RunDate d;
    d.ymd_ = std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
    d.valid_ = true;
    return d;
}

std::string RunDate::formsOf(DateOrder order, const std::string& joint) {
    // Indexed by the numeric value of DateOrder, so the entries must keep the enum's order.
    const char* const pattern[] = {"yyyy%cmm%cdd", "dd%cmm%cyyyy", "mm%cdd%cyyyy"};
    std::string forms;
    // '\0' stands for no separator and yields the eight-digit form, such as yyyymmdd.
    for (char sep : {'/', '-', '\0', '.'}) {
        std::string form = pattern[static_cast<int>(order)];
        for (size_t at; (at = form.find("%c")) != std::string::npos;) form.replace(at, 2, sep ? std::string(1, sep) : "");
        forms += (forms.empty() ? "" : joint) + form;
    }
    return forms;
}

InvalidDate RunDate::noSuchForm(const std::string& typed, DateOrder order) {
    return InvalidDate("「" + typed + "」不是日期，可用的寫法：" + formsOf(order, "、"),
                       "'" + typed + "' is not a date; the forms taken: " + formsOf(order));
}

RunDate RunDate::fromText(const std::string& text, DateOrder order) {
    const auto first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    // Only spaces are trimmed. A blank text becomes "", which splitDate refuses, so it ends in the
    // message that lists the forms.
    const std::string typed = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    std::array<std::string, 3> parts;
    if (!splitDate(typed, order, parts)) throw noSuchForm(typed, order);
    // std::stoi cannot throw here: splitDate lets through only parts of one to four digits.
    const int a = std::stoi(parts[0]), b = std::stoi(parts[1]), c = std::stoi(parts[2]);
    const int year = order == DateOrder::YearMonthDay ? a : c;
    // 05/03/2024 is 5 March with the day first and 3 May with the month first.
    const int month = order == DateOrder::YearMonthDay ? b : order == DateOrder::DayMonthYear ? b : a;
    const int day = order == DateOrder::YearMonthDay ? c : order == DateOrder::DayMonthYear ? a : b;
    // Checked here although of() checks again, so that the message quotes what was typed:
    // 2024/2/30, not 2024/02/30.
    requireCalendarDay(year, month, day, typed);
    return of(year, month, day);
}

RunDate RunDate::parse(const std::string& text) {
    // The typed forms' parser, held to the one form that the program itself writes.
    const auto refused = [&] { return InvalidDate("'" + text + "' is not a valid date"); };
    // Single-digit parts and other separators, which fromText would take, stop here: "2024/3/5"
    // has 8 characters.
    if (text.size() != 10 || text[4] != '/' || text[7] != '/') throw refused();
    try {
        return fromText(text);
    } catch (const InvalidDate&) {
        // Replaces fromText's detailed reason, so a caller gets one message whatever was wrong.
        throw refused();
    }
}

RunDate RunDate::notADate(const std::string& text) {
    RunDate d;
    // Kept so that checked() can quote the text when the date is finally needed.
    d.typed_ = text;
    return d;
}

const RunDate& RunDate::checked() const {
    if (!valid_) throw InvalidDate("'" + typed_ + "' is not a valid date");
    // Returning the object lets callers check and read in one expression, as sqlDate does.
    return *this;
}

std::string RunDate::text() const {
    const sql::Date d = sqlDate();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year, d.month, d.day);
    return buf;
}

sql::Date RunDate::sqlDate() const {
    const auto& ymd = checked().ymd_;
    // chrono's month and day convert only to unsigned, hence the double casts.
    return sql::Date{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                     static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::string RunDate::literal() const {
    std::string iso = text();
    for (char& c : iso)
        if (c == '/') c = '-';
    // 2024/03/05 becomes DATE '2024-03-05'; the text holds only digits and dashes, so nothing in
    // it needs escaping.
    return "DATE '" + iso + "'";
}

RunDate RunDate::nextDay() const {
    RunDate d;
    // Adding to a day count carries over month and year ends: 2024/02/29 is followed by
    // 2024/03/01.
    d.ymd_ = std::chrono::year_month_day{days() + std::chrono::days{1}};
    d.valid_ = true;
    return d;
}

}  // namespace run
