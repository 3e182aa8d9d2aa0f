// How the host's date columns hold a day, and the conditions of the statements that compare
// them with the days of a run.
//
// A host keeps a day as a DATE, as a text "yyyy/mm/dd" (CHAR or VARCHAR) or as a TIMESTAMP.
// Each comparison is composed in the column's own form, so that the server compares like with
// like and can use the column's indexes: a DATE column with a bound DATE, a text column with a
// bound text "yyyy/mm/dd" (which sorts as the days do), a TIMESTAMP column with the bounds of
// the day (midnight of the day up to, not including, midnight of the next). A DATE bound against
// a text column would be converted to the text "2021-03-01", which sorts before every
// "yyyy/mm/dd"; a DATE against a TIMESTAMP matches midnight only.
//
// The forms are learnt from the catalogue by the check of the host tables (HostTables.h), once
// per run; a column nobody told about is a DATE.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/sql/Sql.h"
#include "run/RunDate.h"

namespace run {

enum class DayForm { Date, Text, Timestamp };

// A condition of a statement and the values its markers take, in their order.
struct Condition {
    std::string text;
    std::vector<sql::Value> params;
};
// The texts one after the other, the values in their order: the parts of a statement.
Condition operator+(Condition a, const Condition& b);
// A part of a statement without markers.
inline Condition sqlText(std::string text) { return {std::move(text), {}}; }

// A date column of a host table, and how the statement names it ("A.SAL_DATE"; empty: the
// column's own name).
struct DayColumn {
    std::string table, column, expr;
    DayColumn(std::string t, std::string c, std::string e = "")
        : table(std::move(t)), column(std::move(c)), expr(std::move(e)) {}
    const std::string& named() const { return expr.empty() ? column : expr; }
};

class DayColumns {
public:
    void setForm(const std::string& table, const std::string& column, DayForm form);
    DayForm form(const DayColumn& c) const;
    // True when every column told about is a DATE.
    bool allDates() const;

    // The day as the column holds it: a DATE, the text "yyyy/mm/dd", or midnight of the day.
    sql::Value value(const DayColumn& c, const RunDate& day) const;
    static sql::Value valueIn(DayForm form, const RunDate& day);

    Condition on(const DayColumn& c, const RunDate& day) const;       // the column's day is the day
    Condition through(const DayColumn& c, const RunDate& day) const;  // on or before the day
    Condition after(const DayColumn& c, const RunDate& day) const;    // after the day
    Condition within(const DayColumn& c, const RunDate& from, const RunDate& to) const;  // both days in
    // The day lies between the columns' days, both ends in ("? BETWEEN first AND last").
    Condition covers(const DayColumn& first, const DayColumn& last, const RunDate& day) const;
    // within() for a statement that takes no parameters (a view): the days as literals.
    std::string withinLiterally(const DayColumn& c, const RunDate& from, const RunDate& to) const;
    // on() against a variable of an EXECUTE BLOCK typed as the column (TYPE OF COLUMN) and
    // holding value(): `:D`.
    std::string onVariable(const DayColumn& c, const std::string& variable) const;

    // The days of several columns (the branches of a union, the two sides of a join) as
    // expressions of one form that compare and sort as the days do: DATE where no column is a
    // text (a TIMESTAMP cast to its day), else texts "yyyy/mm/dd" (a DATE or a TIMESTAMP
    // written as one). `form` is Date or Text: the form of a value compared with them.
    struct Together {
        DayForm form = DayForm::Date;
        std::vector<std::string> exprs;
    };
    Together together(std::initializer_list<DayColumn> columns) const;
    // together({c}) for one column: its day in a select list or an ORDER BY.
    std::string dayOf(const DayColumn& c) const;

private:
    std::map<std::string, DayForm> forms_;  // by "TABLE.COLUMN"
};

}  // namespace run
