// The run's date type and the warehouse values of a request.
#include <gtest/gtest.h>

#include "run/ReportRequest.h"

namespace {

TEST(RunDate, ParsesOnlyCalendarDaysInTheRunForm) {
    EXPECT_EQ(run::RunDate::parse("2020/10/05").sqlDate(), (sql::Date{2020, 10, 5}));
    EXPECT_EQ(run::RunDate::parse("2024/02/29").text(), "2024/02/29");
    for (const char* bad : {"2020-10-05", "2020/10/5", "2020/13/01", "2021/02/29", "2020/10/05 ", "２０２０/10/05", ""})
        EXPECT_THROW(run::RunDate::parse(bad), run::InvalidDate) << bad;
    EXPECT_THROW(run::RunDate::of(2020, 4, 31), run::InvalidDate);
}

TEST(RunDate, NotADateIsRefusedWhereItIsUsed) {
    const run::RunDate typed = run::RunDate::notADate("2020/1x/01");
    EXPECT_FALSE(typed.valid());
    try {
        typed.checked();
        FAIL() << "no error";
    } catch (const run::InvalidDate& e) {
        EXPECT_STREQ(e.what(), "'2020/1x/01' is not a valid date");
    }
    EXPECT_THROW(typed.sqlDate(), run::InvalidDate);
    EXPECT_THROW(run::RunDate().text(), run::InvalidDate);
}

TEST(RunDate, DaysFollowTheCalendarAndTheLiteralIsTyped) {
    const run::RunDate d = run::RunDate::of(2020, 2, 28);
    EXPECT_EQ(d.nextDay().text(), "2020/02/29");
    EXPECT_EQ(d.nextDay().nextDay().text(), "2020/03/01");
    EXPECT_EQ(run::RunDate::of(2020, 12, 31).nextDay().text(), "2021/01/01");
    EXPECT_LT(d, d.nextDay());
    EXPECT_EQ(d, run::RunDate::parse("2020/02/28"));
    EXPECT_EQ(d.literal(), "DATE '2020-02-28'");
}

// The id is the text before the first ","; the filter needs two ids that are not blank.
TEST(ReportRequest, WarehouseIdsAndFilter) {
    struct Case { const char* from; const char* to; const char* fromId; const char* toId; bool filter; };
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

}  // namespace
