// The calendar of the input records: minutes since the start of year 1 and
// back.
#include "recorddate.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordDate, DateOfMinutesInvertsMinutesOfDate) {
    struct Case {
        const char* row;
        ModelDate date;
    };
    const Case cases[] = {
        {"the first hour of year 1", {1, 1, 1, 0}},
        {"the last hour of a year", {2004, 12, 31, 23}},
        {"29 February of a leap year", {2004, 2, 29, 5}},
        {"1 March after it", {2004, 3, 1, 0}},
        {"1900 is no leap year", {1900, 3, 1, 12}},
        {"2000 is one", {2000, 2, 29, 23}},
        {"a late year", {9999, 12, 31, 23}},
    };
    for (const Case& c : cases) {
        const ModelDate d = DateOfMinutes(MinutesOfDate(c.date));
        EXPECT_EQ(d.year, c.date.year) << c.row;
        EXPECT_EQ(d.month, c.date.month) << c.row;
        EXPECT_EQ(d.day, c.date.day) << c.row;
        EXPECT_EQ(d.hour, c.date.hour) << c.row;
    }
    // Hour 24 is 0 h of the next day; minutes within the hour are dropped.
    const ModelDate next = DateOfMinutes(MinutesOfDate(ModelDate{2005, 2, 28, 24}));
    EXPECT_EQ(next.month, 3);
    EXPECT_EQ(next.day, 1);
    EXPECT_EQ(next.hour, 0);
    EXPECT_EQ(DateOfMinutes(MinutesOfDate(ModelDate{2005, 1, 1, 6}) + 59).hour, 6);
    // Day 366 of year 1 is 1 January of year 2: 365 days after its start.
    const ModelDate year2 = DateOfMinutes(365 * 24 * 60);
    EXPECT_EQ(year2.year, 2);
    EXPECT_EQ(year2.month, 1);
    EXPECT_EQ(year2.day, 1);
}

}  // namespace
