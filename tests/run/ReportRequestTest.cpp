// The run's date type and the warehouse values of a request.
#include <gtest/gtest.h>

#include "run/ReportRequest.h"

namespace {

// The tests cover the path of a typed date and of a warehouse choice up to the point where a run
// accepts or refuses them. RunDate has a strict entry, parse, for the one fixed form and a lenient
// one, fromText, for what users type; notADate carries a bad text along and throws only when the
// date is used. ReportRequest cuts warehouse ids out of the chosen texts, and rangeDays,
// isLongRange and refusalOf judge the request as a whole. A refusal comes back as text, where an
// empty string means nothing to object to, while a bad date throws InvalidDate.
TEST(RunDate, ParsesOnlyCalendarDaysInTheRunForm) {
    EXPECT_EQ(run::RunDate::parse("2020/10/05").sqlDate(), (sql::Date{2020, 10, 5}));
    EXPECT_EQ(run::RunDate::parse("2024/02/29").text(), "2024/02/29");
    // Each text breaks the form in its own way: separator, missing zero, month 13, no leap year,
    // trailing blank, full-width digits. The last two are ten characters long and would pass a
    // number reader that skips blanks or takes signs.
    for (const char* bad : {"2020-10-05", "2020/10/5", "2020/13/01", "2021/02/29", "2020/10/05 ", "２０２０/10/05", "",
                            "2020/ 1/+2", "+020/10/05"})
        EXPECT_THROW(run::RunDate::parse(bad), run::InvalidDate) << bad;
    // Building from numbers checks the calendar too, as April has 30 days.
    EXPECT_THROW(run::RunDate::of(2020, 4, 31), run::InvalidDate);
}

// The forms users type, shared by the batch command's options and the dialog's date edits; a
// refusal says why in Chinese (what the dialog shows) and in both languages.
TEST(RunDate, TypedFormsAndWhyATextIsNoDate) {
    using run::DateOrder;
    struct Taken { const char* text; DateOrder order; const char* date; };
    // The order decides how bare digits are split: 31102020 is day, month, year only under
    // DayMonthYear. Whatever was typed, text() returns yyyy/mm/dd with zeros filled in.
    const Taken taken[] = {
        {"2020/10/31", DateOrder::YearMonthDay, "2020/10/31"}, {"2020-10-31", DateOrder::YearMonthDay, "2020/10/31"},
        {"20201031", DateOrder::YearMonthDay, "2020/10/31"},   {"2020.1.5", DateOrder::YearMonthDay, "2020/01/05"},
        {" 2024/02/29 ", DateOrder::YearMonthDay, "2024/02/29"}, {"31/10/2020", DateOrder::DayMonthYear, "2020/10/31"},
        {"31102020", DateOrder::DayMonthYear, "2020/10/31"},   {"10-31-2020", DateOrder::MonthDayYear, "2020/10/31"},
    };
    for (const Taken& t : taken) EXPECT_EQ(run::RunDate::fromText(t.text, t.order).text(), t.date) << t.text;

    const std::string forms = "yyyy/mm/dd、yyyy-mm-dd、yyyymmdd、yyyy.mm.dd";
    struct Refused { const char* text; std::string reason; };
    // Two kinds of reason appear. A text in a known form gets the exact fault, such as the length
    // of that February. One in no known form, like mixed separators or a two-digit year, gets the
    // list of forms.
    const Refused refused[] = {
        {"2020/02/30", "「2020/02/30」不是日期：2020 年 2 月只有 29 天"},
        {"2021-02-29", "「2021-02-29」不是日期：2021 年 2 月只有 28 天"},
        {"20201301", "「20201301」不是日期：沒有 13 月"},
        {"2020/10/00", "「2020/10/00」不是日期：沒有 0 日"},
        {"2020/10-31", "「2020/10-31」不是日期，可用的寫法：" + forms},
        {"202011", "「202011」不是日期，可用的寫法：" + forms},
        {"20/10/31", "「20/10/31」不是日期，可用的寫法：" + forms},
        {"2020/100/1", "「2020/100/1」不是日期，可用的寫法：" + forms},
        {"yesterday", "「yesterday」不是日期，可用的寫法：" + forms},
        {"", "「」不是日期，可用的寫法：" + forms},
    };
    for (const Refused& r : refused) {
        try {
            run::RunDate::fromText(r.text);
            // ADD_FAILURE records the error and lets the loop go on to the other texts, where FAIL
            // would leave the test.
            ADD_FAILURE() << r.text << " was taken";
        } catch (const run::InvalidDate& e) {
            EXPECT_EQ(e.reason(), r.reason);
            // rfind with position 0 is a prefix test: what() has to begin with the same reason and
            // go on with a bracketed second part.
            EXPECT_EQ(std::string(e.what()).rfind(r.reason + " ('", 0), 0u) << e.what();
        }
    }
    EXPECT_EQ(run::RunDate::formsOf(DateOrder::DayMonthYear), "dd/mm/yyyy, dd-mm-yyyy, ddmmyyyy, dd.mm.yyyy");
}

TEST(RunDate, NotADateIsRefusedWhereItIsUsed) {
    // Creating the value does not throw, so a dialog can hold an unfinished text. The error comes
    // with checked() or sqlDate() and quotes what was typed.
    const run::RunDate typed = run::RunDate::notADate("2020/1x/01");
    EXPECT_FALSE(typed.valid());
    try {
        typed.checked();
        FAIL() << "no error";
    } catch (const run::InvalidDate& e) {
        EXPECT_STREQ(e.what(), "'2020/1x/01' is not a valid date");
    }
    EXPECT_THROW(typed.sqlDate(), run::InvalidDate);
    // A default-constructed date counts as no date and throws in the same way.
    EXPECT_THROW(run::RunDate().text(), run::InvalidDate);
}

TEST(RunDate, DaysFollowTheCalendarAndTheLiteralIsTyped) {
    const run::RunDate d = run::RunDate::of(2020, 2, 28);
    EXPECT_EQ(d.nextDay().text(), "2020/02/29");
    EXPECT_EQ(d.nextDay().nextDay().text(), "2020/03/01");
    EXPECT_EQ(run::RunDate::of(2020, 12, 31).nextDay().text(), "2021/01/01");
    EXPECT_LT(d, d.nextDay());
    EXPECT_EQ(d, run::RunDate::parse("2020/02/28"));
    // The literal uses dashes and the DATE keyword, unlike the slashes of text(), so the server
    // gets a typed date.
    EXPECT_EQ(d.literal(), "DATE '2020-02-28'");
}

// The id is the text before the first ","; the filter needs two ids that are not blank.
TEST(ReportRequest, WarehouseIdsAndFilter) {
    struct Case { const char* from; const char* to; const char* fromId; const char* toId; bool filter; };
    // The blank test looks past spaces, but the id itself keeps them: " " is returned as an id and
    // still switches the filter off, while " S1 " switches it on and stays untrimmed.
    const Case cases[] = {
        {"", "", "", "", false},
        {"S1,Main", "", "S1", "", false},
        {" ,Blank", "S3,Far", " ", "S3", false},
        {"S1", "S3", "", "", false},  // texts without ","
        {"S1,Main,x", "S2,", "S1", "S2", true},
        {" S1 ,a", "S2,b", " S1 ", "S2", true},  // used untrimmed
    };
    for (const auto& c : cases) {
        run::ReportRequest r;
        r.FromStockText = c.from;
        r.ToStockText = c.to;
        EXPECT_EQ(r.FromStockId(), c.fromId) << c.from;
        EXPECT_EQ(r.ToStockId(), c.toId) << c.to;
        EXPECT_EQ(r.warehouseFilter(), c.filter) << c.from << " / " << c.to;
    }
}

// Days are counted with both ends; a year of 366 days is not long, one more day is.
TEST(ReportRequest, RangesInDaysAndTheLongOnes) {
    struct Case { const char* from; const char* to; int days; bool longRange; bool refused; };
    // Both ends count, so one day against itself is 1 and a reversed range is -30 + 1 = -29. Only
    // the reversed range is refused; a long one is merely reported as long.
    const Case cases[] = {
        {"2020/10/01", "2020/10/01", 1, false, false},
        {"2020/01/01", "2020/12/31", 366, false, false},  // a leap year whole
        {"2019/10/01", "2020/09/30", 366, false, false},
        {"2019/10/01", "2020/10/01", 367, true, false},
        {"0001/01/01", "9999/12/31", 3652059, true, false},
        {"2020/10/31", "2020/10/01", -29, false, true},
    };
    for (const Case& c : cases) {
        run::ReportRequest r;
        r.FromDate = run::RunDate::parse(c.from);
        r.ToDate = run::RunDate::parse(c.to);
        EXPECT_EQ(run::rangeDays(r), c.days) << c.from << " " << c.to;
        EXPECT_EQ(run::isLongRange(r), c.longRange) << c.from << " " << c.to;
        EXPECT_EQ(!run::refusalOf(r, 10).empty(), c.refused) << c.from << " " << c.to;
    }
    run::ReportRequest noDate;  // the run itself refuses a date edit without a date
    noDate.ToDate = run::RunDate::notADate("2020/13/01");
    // FromDate was never set either, so refusalOf must return before it counts days on dates that
    // would throw.
    EXPECT_EQ(run::refusalOf(noDate, 10), "");
}

// An id fits a column of so many characters, not bytes; blanks at its end do not count.
TEST(ReportRequest, WarehouseIdsThatCannotBeWarehouses) {
    struct Case { const char* id; bool refused; };
    // Ten Chinese characters take 30 bytes in UTF-8 and still fit a column of 10. "0,1" is refused
    // at any length because the comma would end the id early.
    const Case cases[] = {{"S1", false},          {"0,1", true},           {"1234567890", false},
                          {"12345678901", true},  {"一二三四五六七八九十", false}, {"一二三四五六七八九十一", true},
                          {"1234567890   ", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(!run::warehouseIdRefusal(c.id, 10).empty(), c.refused) << c.id;
        run::ReportRequest r;
        r.FromStockText = std::string(c.id) + ",Name";
        // Inside a request "0,1,Name" is cut at the first comma and becomes the id "0", which is
        // fine. So only the overlong ids are still refused here.
        const bool tooLong = c.refused && std::string(c.id).find(',') == std::string::npos;
        EXPECT_EQ(!run::refusalOf(r, 10).empty(), tooLong) << c.id;
    }
    EXPECT_EQ(run::warehouseIdRefusal("12345678901", 0), "") << "an unknown column takes any length";
}

}  // namespace
