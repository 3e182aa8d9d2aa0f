/*
 * Writes SQL comparisons of day columns whose days may be stored as a date, a text or a timestamp.
 * DayColumns keeps the form of each column by table and column name, and the public comparisons
 * pass that form to compare, which returns the condition's text with the values for its markers.
 * Markers are matched by position, so text and values have to grow in the same order. together and
 * dayOf instead turn columns into expressions that can be compared with one another.
 */
#include "run/DayColumns.h"

#include <algorithm>

namespace run {

namespace {

std::string key(const std::string& table, const std::string& column) { return table + "." + column; }

sql::Timestamp midnight(const RunDate& day) { return sql::Timestamp{day.sqlDate(), 0, 0, 0, 0}; }

std::string timestampLiteral(const RunDate& day) {
    std::string iso = day.text();
    std::replace(iso.begin(), iso.end(), '/', '-');
    return "TIMESTAMP '" + iso + " 00:00:00'";
}

std::string literalOf(DayForm form, const RunDate& day) {
    switch (form) {
        case DayForm::Date: return day.literal();
        case DayForm::Text: return "'" + day.text() + "'";
        case DayForm::Timestamp: return timestampLiteral(day);
    }
    return day.literal();
}

// A comparison of a column with one or two days, in the column's form: the markers bound, or
// the days written as literals.
enum class Compare { On, Through, After, From, Within };

// Date and text columns compare with the day itself; a timestamp needs half-open ranges that end
// at the next midnight. With literally set, the days stand in the text and params stays empty.
// Only Within reads last.
Condition compare(DayForm form, const std::string& expr, Compare how, const RunDate& first,
                  const RunDate& last, bool literally) {
    Condition c;
    // Each call that binds adds one value, so a call must be made once per marker, in the order
    // the markers stand in the text.
    auto day = [&](DayForm f, const RunDate& d) {
        if (literally) return literalOf(f, d);
        c.params.push_back(DayColumns::valueIn(f, d));
        return std::string("?");
    };
    if (form != DayForm::Timestamp) {
        switch (how) {
            case Compare::On: c.text = expr + " = " + day(form, first); break;
            case Compare::Through: c.text = expr + " <= " + day(form, first); break;
            case Compare::After: c.text = expr + " > " + day(form, first); break;
            case Compare::From: c.text = expr + " >= " + day(form, first); break;
            case Compare::Within: {
                // Taken in a statement of its own because C++ does not fix the order in which the
                // operands of + are evaluated: the last day could otherwise be bound first.
                const std::string from = day(form, first);
                c.text = expr + " BETWEEN " + from + " AND " + day(form, last);
                break;
            }
        }
        return c;
    }
    // A timestamp is on a day from that day's midnight up to the next one's.
    switch (how) {
        // For 31 January: from 31 January 00:00 up to, but not including, 1 February 00:00, so
        // 23:59:59.9 still counts.
        case Compare::On: {
            const std::string from = day(form, first);
            c.text = "(" + expr + " >= " + from + " AND " + expr + " < " + day(form, first.nextDay()) + ")";
            break;
        }
        case Compare::Through: c.text = expr + " < " + day(form, first.nextDay()); break;
        // Later than 5 March means from 6 March 00:00; a plain > with the midnight of 5 March
        // would let 14:30 of that same day in.
        case Compare::After: c.text = expr + " >= " + day(form, first.nextDay()); break;
        case Compare::From: c.text = expr + " >= " + day(form, first); break;
        case Compare::Within: {
            const std::string from = day(form, first);
            c.text = "(" + expr + " >= " + from + " AND " + expr + " < " + day(form, last.nextDay()) + ")";
            break;
        }
    }
    return c;
}

// A DATE or a TIMESTAMP as the text "yyyy/mm/dd".
std::string asDayText(DayForm form, const std::string& expr) {
    const std::string date = form == DayForm::Timestamp ? "CAST(" + expr + " AS DATE)" : expr;
    return "REPLACE(CAST(" + date + " AS VARCHAR(10)), '-', '/')";
}

}  // namespace

// The values of b go after those of a, as its text does, which keeps markers and values in step.
Condition operator+(Condition a, const Condition& b) {
    a.text += b.text;
    a.params.insert(a.params.end(), b.params.begin(), b.params.end());
    return a;
}

void DayColumns::setForm(const std::string& table, const std::string& column, DayForm form) {
    forms_[key(table, column)] = form;
}

// A column whose form was never set counts as a date; allDates is therefore true while nothing is
// set.
DayForm DayColumns::form(const DayColumn& c) const {
    const auto it = forms_.find(key(c.table, c.column));
    return it == forms_.end() ? DayForm::Date : it->second;
}

bool DayColumns::allDates() const {
    return std::all_of(forms_.begin(), forms_.end(), [](const auto& f) { return f.second == DayForm::Date; });
}

sql::Value DayColumns::valueIn(DayForm form, const RunDate& day) {
    switch (form) {
        case DayForm::Date: return day.sqlDate();
        case DayForm::Text: return day.text();
        case DayForm::Timestamp: return midnight(day);
    }
    return day.sqlDate();
}

sql::Value DayColumns::value(const DayColumn& c, const RunDate& day) const { return valueIn(form(c), day); }

Condition DayColumns::on(const DayColumn& c, const RunDate& day) const {
    return compare(form(c), c.named(), Compare::On, day, day, false);
}

Condition DayColumns::through(const DayColumn& c, const RunDate& day) const {
    return compare(form(c), c.named(), Compare::Through, day, day, false);
}

Condition DayColumns::after(const DayColumn& c, const RunDate& day) const {
    return compare(form(c), c.named(), Compare::After, day, day, false);
}

Condition DayColumns::within(const DayColumn& c, const RunDate& from, const RunDate& to) const {
    return compare(form(c), c.named(), Compare::Within, from, to, false);
}

std::string DayColumns::withinLiterally(const DayColumn& c, const RunDate& from, const RunDate& to) const {
    return compare(form(c), c.named(), Compare::Within, from, to, true).text;
}

Condition DayColumns::covers(const DayColumn& first, const DayColumn& last, const RunDate& day) const {
    // Two columns of one form, date or text, share a single marker and value. Otherwise the day is
    // bound twice, each time in the form of the column it meets: a text first column gets the day
    // as text, a timestamp last column gets its midnight.
    const DayForm f = form(first);
    if (f == form(last) && f != DayForm::Timestamp)
        return {"? BETWEEN " + first.named() + " AND " + last.named(), {valueIn(f, day)}};
    // The first day on or before the day, the last one on or after it.
    return through(first, day) + sqlText(" AND ") + compare(form(last), last.named(), Compare::From, day, day, false);
}

// The variable is named in the text, so nothing is bound, and the timestamp form can use it twice.
std::string DayColumns::onVariable(const DayColumn& c, const std::string& variable) const {
    const std::string& e = c.named();
    if (form(c) != DayForm::Timestamp) return e + " = " + variable;
    return "(" + e + " >= " + variable + " AND " + e + " < DATEADD(1 DAY TO " + variable + "))";
}

// One text column turns the whole group to text; otherwise all become dates, with timestamps
// losing their time.
DayColumns::Together DayColumns::together(std::initializer_list<DayColumn> columns) const {
    Together t;
    // Has to finish before expressions are built: with a date column listed first and a text
    // column second, the first must already be written as text.
    for (const DayColumn& c : columns)
        if (form(c) == DayForm::Text) t.form = DayForm::Text;
    for (const DayColumn& c : columns) {
        const DayForm f = form(c);
        if (t.form == DayForm::Text)
            t.exprs.push_back(f == DayForm::Text ? c.named() : asDayText(f, c.named()));
        else
            t.exprs.push_back(f == DayForm::Timestamp ? "CAST(" + c.named() + " AS DATE)" : c.named());
    }
    return t;
}

std::string DayColumns::dayOf(const DayColumn& c) const { return together({c}).exprs.front(); }

}  // namespace run
