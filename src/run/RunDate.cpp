#include "run/RunDate.h"

#include <cstdio>

namespace run {

RunDate RunDate::of(int year, int month, int day) {
    RunDate d;
    d.ymd_ = std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
    if (year < 1 || year > 9999 || month < 1 || day < 1 || !d.ymd_.ok()) {
        char text[48];
        std::snprintf(text, sizeof text, "%04d/%02d/%02d", year, month, day);
        throw InvalidDate("'" + std::string(text) + "' is not a valid date");
    }
    d.valid_ = true;
    return d;
}

RunDate RunDate::parse(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (text.size() != 10 || text[4] != '/' || text[7] != '/' ||
        std::sscanf(text.c_str(), "%4d/%2d/%2d%c", &y, &m, &d, &tail) != 3)
        throw InvalidDate("'" + text + "' is not a valid date");
    for (size_t i = 0; i < text.size(); ++i)
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) throw InvalidDate("'" + text + "' is not a valid date");
    return of(y, m, d);
}

RunDate RunDate::notADate(const std::string& text) {
    RunDate d;
    d.typed_ = text;
    return d;
}

const RunDate& RunDate::checked() const {
    if (!valid_) throw InvalidDate("'" + typed_ + "' is not a valid date");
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
    return sql::Date{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                     static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::string RunDate::literal() const {
    std::string iso = text();
    for (char& c : iso)
        if (c == '/') c = '-';
    return "DATE '" + iso + "'";
}

RunDate RunDate::nextDay() const {
    RunDate d;
    d.ymd_ = std::chrono::year_month_day{days() + std::chrono::days{1}};
    d.valid_ = true;
    return d;
}

}  // namespace run
