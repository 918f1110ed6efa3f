// The irrigation table: calendars written as sentences, the reading of
// "[irrigation]" and "[irrigation_table]" and the hand-over of the table.
#include <tuple>

#include "setup/setup_fixture.h"

namespace setup_test {
namespace {

// Checks irrigation calendars on two levels. Sentences are first given straight to the parser and
// the resulting events compared; then whole control files are run through the set-up, and the
// table is fetched from the settings it hands over. The table exists only when the switch is on
// and the soil variant is 2, and grid codes are replaced by positions in it. Month lengths are
// indexed from 1, so entry 0 is a filler, and February has 28 days.
const int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

using Event = std::tuple<long, long, double>;  // month, day, amount

// The arrays of a record are filled from index 1 up to and including tabcnt, and index 0 is left
// out. A record with tabcnt 0 gives an empty list.
std::vector<Event> Events(const IrrigationRecord& r) {
    std::vector<Event> events;
    for (int i = 1; i <= r.tabcnt; ++i)
        events.emplace_back(r.month[static_cast<std::size_t>(i)], r.day[static_cast<std::size_t>(i)],
                            r.amount[static_cast<std::size_t>(i)]);
    return events;
}

struct CalendarCase {
    const char* text;
    std::vector<Event> events;
};

TEST(IrrigationCalendar, SentencesGiveTheirEvents) {
    // With "times" the amount stays the same for a fixed number of events; with "to" the events
    // run up to the end date and the amount is blended by event number, not by date. From May 25
    // to June 3 in steps of 7 days there are two events, and the second, on June 1, already has
    // the full 20 mm. Dates out of range are moved to the nearest valid one: February 30 becomes
    // 28, month 14 becomes 12, and 0 0 becomes January 1.
    const CalendarCase cases[] = {
        {"starting from 5 1 with 10 mm 3 times every 7 days", {{5, 1, 10}, {5, 8, 10}, {5, 15, 10}}},
        // amounts blend linearly from 10 to 30 over the five events: +5 each
        {"starting from 5 1 with 10 mm to 5 29 with 30 mm every 7 day",
         {{5, 1, 10}, {5, 8, 15}, {5, 15, 20}, {5, 22, 25}, {5, 29, 30}}},
        // June 8 lies behind June 3
        {"starting from 5 25 with 10 mm to 6 3 with 20 mm every 7 day", {{5, 25, 10}, {6, 1, 20}}},
        {"starting from 2 30 with 4 mm 1 times every 7 days", {{2, 28, 4}}},
        {"starting from 14 3 with 4 mm 1 times every 7 days", {{12, 3, 4}}},
        {"starting from 0 0 with 4 mm 1 times every 7 days", {{1, 1, 4}}},
        {"starting from 4 1 with 5 mm 2 times every 10 days; starting from 6 1 with 8 mm 2 times every 10 days",
         {{4, 1, 5}, {4, 11, 5}, {6, 1, 8}, {6, 11, 8}}},
        // Jan 1 + 60 = Mar 2 (31 + 28 + 1), + 60 = May 1 (31 of March + 30 of April - 1)
        {"starting from 1 1 with 2 mm 3 times every 60 days", {{1, 1, 2}, {3, 2, 2}, {5, 1, 2}}},
        // over the year end: Dec 20 to Jan 10 is 21 days, so four events 6, 8, 10, 12 mm
        {"starting from 12 20 with 6 mm to 1 10 with 12 mm every 7 day",
         {{12, 20, 6}, {12, 27, 8}, {1, 3, 10}, {1, 10, 12}}},
        // a start behind the end in the end month: the first event only, with the last amount
        {"starting from 5 20 with 10 mm to 5 10 with 30 mm every 7 day", {{5, 20, 30}}},
        // every scheme is read on its own, so a later "to" does not belong to an earlier scheme
        {"starting from 6 1 with 8 mm 2 times every 10 days; starting from 4 1 with 5 mm to 4 11 with 7 mm every 10 "
         "day",
         {{6, 1, 8}, {6, 11, 8}, {4, 1, 5}, {4, 11, 7}}},
    };
    for (const CalendarCase& c : cases) {
        std::ostringstream console;
        DiagLog log(console, (fs::path(::testing::TempDir()) / "calendar_diag.xml").string(), 4);
        // A new record for each sentence keeps the events of one case out of the next.
        IrrigationRecord record;
        ASSERT_TRUE(ParseIrrigationCalendar(c.text, kDays, record, log)) << c.text;
        EXPECT_EQ(Events(record), c.events) << c.text;
    }
}

TEST(IrrigationCalendar, WrongSentencesAreRefused) {
    // Each sentence breaks one rule of the grammar. A step of 0 days is refused with "times" as
    // well as with "to", and so is a count of 0. In the last one the first scheme is complete, yet
    // the unfinished second scheme makes the whole text fail.
    const char* wrong[] = {
        "",
        "from 5 1 with 10 mm 3 times every 7 days",
        "starting from 5 1 with 10 mm every 7 days",        // neither "to" nor "times"
        "starting from 5 1 10 mm 3 times every 7 days",     // no "with"
        "starting from 5 1 with mm 3 times every 7 days",   // no amount
        "starting from 5 with 10 mm 3 times every 7 days",  // no day
        "starting from 5 1 with 10 mm 3 times",             // no step
        "starting from 5 1 with 10 mm 0 times every 7 days",
        "starting from 5 1 with 10 mm 3 times every 0 days",
        "starting from 5 1 with 10 mm to 5 29 with 30 mm every 0 day",
        "starting from 5 1 with 10 mm to 5 29 every 7 day",  // no last amount
        "starting from 5 1 with 10 mm 3 times every 7 days; starting from 6 1 with 5 mm",
    };
    for (const char* text : wrong) {
        std::ostringstream console;
        DiagLog log(console, (fs::path(::testing::TempDir()) / "calendar_diag.xml").string(), 4);
        IrrigationRecord record;
        // The return value alone is checked; nothing is said about what a refused sentence leaves
        // in the record.
        EXPECT_FALSE(ParseIrrigationCalendar(text, kDays, record, log)) << text;
    }
}

TEST(IrrigationCalendar, AKeywordOnlyBeforeTheAmountIsReported) {
    std::ostringstream console;
    DiagLog log(console, (fs::path(::testing::TempDir()) / "calendar_diag.xml").string(), 4);
    IrrigationRecord record;
    // The "to" stands in front of "with". The keyword counts only behind the amount, so the
    // sentence is treated as having neither of the two.
    EXPECT_FALSE(ParseIrrigationCalendar("starting from 5 1 to with 10 mm every 7 days", kDays, record, log));
    EXPECT_NE(console.str().find("none of the keywords \"to\" or \"times\" could be found!"), std::string::npos);
}

// The set-up reads the irrigation sections for the soil variant 2.
class IrrigationReading : public SetupTest {
protected:
    // Builds the set-up by hand because the soil variant is an argument of the constructor. The
    // sections must be written before this call, as the control file is put together here. The
    // result is the code of the stepping, 0 for success.
    int RunVariant(int variant) {
        WriteFile("basin.ctl", ControlText());
        int error = -1;
        // The grids go into the pool of the fixture, where the tests look at them after the run.
        setup_ = std::make_unique<TestSetup>(error, *log_, Path("basin.ctl"), nullptr, 200, variant, &pool_);
        EXPECT_EQ(error, 0);
        return StepThrough();
    }

    // The context is a local that ends with this call, so the returned pointer refers to a table
    // held elsewhere. Use it while setup_ is still alive; null means that there is no table.
    const IrrigationTable* HandedOver() {
        ModelContext context;
        DefaultSettings settings;
        setup_->GetSettings(context, settings);
        return context.irrigationTable;
    }
};

TEST_F(IrrigationReading, FourMethodsAreReadAndTheTableIsHandedOver) {
    Section("[irrigation]", "1\n");
    // The first line is the number of entries. An entry starts with code, name, method and origin,
    // and the method decides what follows: method 1 has two suction values, an event count and the
    // events, method 2 has a sentence in their place, method 3 has the suction values alone, and
    // method 4 has just a ratio.
    Section("[irrigation_table]",
            "4\n"
            "10 orchard 1 2 600 300 2\n5 1 12.5\n6 15 20\n"
            "30 maize 2 1 700 350 starting from 5 1 with 10 mm 3 times every 7 days\n"
            "20 wheat 3 0 500 250\n"
            "40 rice 4 3 0.8\n");
    WriteGrid("irrigation_codes.asc", 5, 4,
              "-9999 30 -9999 40 -9999\n10 20 -9999 -9999 30\n-9999 -9999 -9999 -9999 -9999\n-9999 -9999 0 10 -9999\n");
    Section("[standard_grids]", "1\n" + Dir() + "/irrigation_codes.asc irrigation_codes fillcode = 0\n");
    ASSERT_EQ(RunVariant(2), 0) << Console();

    const IrrigationTable* table = HandedOver();
    ASSERT_NE(table, nullptr);
    // Count leaves out entry 0 of the records; the types are found at 1 to 4.
    ASSERT_EQ(table->Count(), 4);
    const std::vector<IrrigationRecord>& r = table->records;
    // Records keep the order of the table and are not sorted by code: 30 is at position 2 and 20
    // at position 3.
    EXPECT_EQ(r[1].code, 10);
    EXPECT_EQ(r[1].name, "orchard");
    EXPECT_EQ(r[1].origin, 2);
    EXPECT_DOUBLE_EQ(r[1].psiDry, 600);
    EXPECT_DOUBLE_EQ(r[1].psiWet, 300);
    EXPECT_EQ(Events(r[1]), (std::vector<Event>{{5, 1, 12.5}, {6, 15, 20}}));
    EXPECT_EQ(r[2].method, 2);
    EXPECT_EQ(Events(r[2]), (std::vector<Event>{{5, 1, 10}, {5, 8, 10}, {5, 15, 10}}));
    // Method 3 has no calendar, so the event count must be 0.
    EXPECT_EQ(r[3].tabcnt, 0);
    EXPECT_DOUBLE_EQ(r[3].psiWet, 250);
    EXPECT_DOUBLE_EQ(r[4].minRatio, 0.8);
    // The entry of method 4 names no suction values; these two are set by the reader.
    EXPECT_DOUBLE_EQ(r[4].psiDry, 20.0);
    EXPECT_DOUBLE_EQ(r[4].psiWet, 3.45);

    // codes became table positions; 0 is no irrigation type and stays
    Matrix grid = pool_[setup_->GetGridIndex("irrigation_codes", false)].matrix;
    EXPECT_DOUBLE_EQ(grid[1][2], 2);
    EXPECT_DOUBLE_EQ(grid[1][4], 4);
    EXPECT_DOUBLE_EQ(grid[2][1], 1);
    EXPECT_DOUBLE_EQ(grid[2][2], 3);
    EXPECT_DOUBLE_EQ(grid[4][3], 0);
}

TEST_F(IrrigationReading, SwitchZeroOrTheFirstSoilVariantGivesNoTable) {
    Section("[irrigation]", "0\n");
    // This text is no valid table, so a run that returns 0 shows that the section was not parsed.
    Section("[irrigation_table]", "not read\n");
    ASSERT_EQ(RunVariant(2), 0) << Console();
    EXPECT_EQ(HandedOver(), nullptr);
    // The check of the grid codes must be skipped as well when there is no table.
    EXPECT_EQ(Console().find("check_irrig_Codes"), std::string::npos);
    setup_->DeleteModule();
    setup_.reset();

    Section("[irrigation]", "1\n");
    // The switch is now on and the unreadable table is still in place; variant 1 has to pass over
    // it.
    ASSERT_EQ(RunVariant(1), 0) << Console();
    EXPECT_EQ(HandedOver(), nullptr);
}

TEST_F(IrrigationReading, UnreadableEntriesEndTheRunWithTheirEntry) {
    struct Case {
        const char* table;
        std::string entry;  // as the console shows it, without its level
    };
    // The number in a message is the position in the table and not the code: the entry with code
    // 10 is reported as 1. Events are numbered from 1 too, so the short second line gives
    // month[2]. A month of 13 is an error in a list of events, whereas a sentence would move it to
    // 12.
    const Case cases[] = {
        {"1\n10 orchard one 2 600 300\n",
         "for irrigation code 1: code, name, method, or origin could not be read correctly"},
        {"2\n10 orchard 3 2 600 300\n20 rice 4 3 much\n",
         "for irrigation code 2: min(ETR/ETP) could not be read correctly"},
        {"1\n10 orchard 3 2 600\n", "for irrigation code 1: psi_dry or psi_wet could not be read correctly"},
        {"1\n10 orchard 1 2 600 300 some\n", "for irrigation code 1: tabcnt could not be read correctly"},
        {"1\n10 orchard 1 2 600 300 2\n5 1 12.5\n6 15\n",
         "for irrigation code 1 month[2] or day[2] or amount[2] could not be read"},
        {"1\n10 orchard 1 2 600 300 1\n13 1 12.5\n",
         "for irrigation code 1 month[1] or day[1] or amount[1] could not be read"},
        {"2\n10 orchard 3 2 600 300\n20 maize 2 1 700 350 every day a bit\n",
         "irrigation description for irrigation type 2 is wrong there are 4 possible ways to define irrigation "
         "rules:"},
    };
    for (const Case& c : cases) {
        // The console is emptied at the start of a case, so an entry found below comes from this
        // case.
        console_.str("");
        Section("[irrigation]", "1\n");
        Section("[irrigation_table]", c.table);
        EXPECT_EQ(RunVariant(2), 29) << c.table;
        EXPECT_NE(Console().find(c.entry), std::string::npos) << Console();
        setup_->DeleteModule();
        setup_.reset();
    }
    // The console still holds the output of the last case, the sentence that could not be
    // understood. The list of the possible rules must have been written out to its fourth point.
    EXPECT_NE(Console().find(" 4.: irrigation control by demand (2): ratio between ETR and ETP for irrigation start "
                             "must be provided\n"),
              std::string::npos);
}

}  // namespace
}  // namespace setup_test
