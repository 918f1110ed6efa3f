// Output control, output list and model time as the set-up reads them.
#include "setup/setup_fixture.h"

namespace setup_test {
namespace {

using OutputControl = SetupTest;
using ModelTime = SetupTest;

// The two switches are corrected differently: 5 and -1 both turn the warning switch to 1, while a
// third value of 7 falls to 0. An offset may be negative or broken, and words after the number do
// no harm, as in "90.5  minutes".
TEST_F(OutputControl, PositionalValuesAreCorrected) {
    struct Case {
        const char* body;
        int interval, warning, third;
        double offset;
    };
    const Case cases[] = {
        {"1\n5\n0\n60\n", 1, 1, 0, 60},
        {"3\n0\n1\n-30\n", 3, 0, 1, 0},
        {"1\n-1\n7\n90.5  minutes\n", 1, 1, 0, 90.5},
    };
    for (const Case& c : cases) {
        // GoogleTest calls SetUp once before the body and TearDown once after it, so each round
        // ends the running fixture and starts another; the last one started is left for the
        // framework to end.
        TearDown();
        SetUp();
        Section("[output_interval]", c.body);
        ASSERT_EQ(BuildAndRun(0), 0) << c.body;
        ModelContext context;
        DefaultSettings settings;
        EXPECT_EQ(setup_->InitStepCounter(), 1);
        setup_->GetSettings(context, settings);
        EXPECT_EQ(context.messageInterval, c.interval) << c.body;
        EXPECT_EQ(settings.warningSwitch, c.warning) << c.body;
        EXPECT_EQ(settings.thirdOutputSwitch, c.third) << c.body;
        EXPECT_EQ(context.timeOffsetMinutes, c.offset) << c.body;
        EXPECT_EQ(setup_->OffsetHours(), c.offset / 60) << c.body;
    }
}

TEST_F(OutputControl, MessageIntervalMustBeAtLeastOneHour) {
    for (const char* body : {"0\n0\n0\n0\n", "-2\n0\n0\n0\n"}) {
        TearDown();
        SetUp();
        Section("[output_interval]", body);
        EXPECT_EQ(BuildAndRun(0), 17) << body;
        EXPECT_NE(Console().find("message interval must be at least 1 hour"), std::string::npos);
    }
    TearDown();
    SetUp();
    // Text in place of the number gives the same code 17 as a number that is too small, so only
    // the message tells the two faults apart.
    Section("[output_interval]", "\nx\n");
    EXPECT_EQ(BuildAndRun(0), 17);
    EXPECT_NE(Console().find("error in control file, output control; not found!"), std::string::npos);
}

// Key lines follow the four positional values, may be indented by blanks or a tab, and give only
// the first word after the equals sign. The second InitialStateDirectory line decides, and
// WriteDoubleGrids is passed over because the empty line before it ends the reading.
TEST_F(OutputControl, KeyLinesEndAtTheFirstEmptyLine) {
    Section("[output_interval]",
            "1\n0\n0\n0\n  WriteAsciiGrids = 1\n\tDefaultOutputDirectory = /data/out/ more words\n"
            "InitialStateDirectory=/in/\nInitialStateDirectory = /in2/\n\nWriteDoubleGrids = 1\n");
    ASSERT_EQ(BuildAndRun(0), 0);
    EXPECT_TRUE(setup_->AsciiGrids());
    EXPECT_FALSE(setup_->DoubleGrids());
    EXPECT_EQ(setup_->OutputDirectory(), "/data/out/");
    EXPECT_EQ(setup_->InputDirectory(), "/in2/");
}

TEST_F(OutputControl, KeyOnALastLineWithoutLineEndIsNotRead) {
    // The section is put together by hand at the very end of the control text, so that its last
    // key has no line end behind it.
    DropSection("[output_interval]");
    const std::string text = ControlText() + "[output_interval]\n1\n0\n0\n0\nWriteDoubleGrids = 1\nWriteAsciiGrids = 1";
    Build(text);
    ASSERT_EQ(StepThrough(0), 0);
    EXPECT_TRUE(setup_->DoubleGrids());
    EXPECT_FALSE(setup_->AsciiGrids());
}

TEST_F(OutputControl, OutputListCodesMustAscend) {
    struct Case {
        const char* body;
        int code;
    };
    // The first number is the count of codes that follow. Equal neighbours (7, 7) break the order
    // just as a falling pair does, and a count of 0 or below stands for an empty list.
    const Case cases[] = {
        {"3\n3\n7\n12\n", 0}, {"1\n7\n", 0},     {"0\n", 0},     {"-4\n", 0},
        {"3\n3\n7\n7\n", 97}, {"2\n7\n3\n", 97}, {"2\n3\n", 17},  // a code is missing
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Section("[output_list]", c.body);
        EXPECT_EQ(BuildAndRun(0), c.code) << c.body;
        if (c.code == 97) {
            EXPECT_NE(Console().find("Error in control file: order of subbasin codes in output_list!\nif output "
                                     "should be written for a specified set of subbasins,\n(specified by a "
                                     "statcode of 5 for averaging in time or 6 for summing in time)\nthan the "
                                     "codes has to be arranged in ascendend order\n.look in [output_list]\n"),
                      std::string::npos);
        }
        if (c.code == 17) {
            EXPECT_NE(Console().find("codes in output-list; not found!"), std::string::npos);
        }
        if (c.code != 0) continue;
        ModelContext context;
        DefaultSettings settings;
        setup_->GetSettings(context, settings);
        ASSERT_NE(context.outputList, nullptr);
        // Element 0 holds the number of codes, so an empty list still has one element. The
        // expected size is read from the first character of the body, which works for counts of
        // one digit only.
        EXPECT_EQ(context.outputList[0], context.outputListSize);
        EXPECT_EQ(context.outputListSize, c.body[0] == '-' ? 0 : c.body[0] - '0');
    }
}

TEST_F(OutputControl, OverlongMeteorologicalNameEndsTheRun) {
    Section("[meteo_names]", "temperature\n" + std::string(201, 'p') + "\n");
    EXPECT_EQ(BuildAndRun(0), 17);
    EXPECT_NE(Console().find("longer than 200"), std::string::npos);
}

TEST_F(ModelTime, DatesAreBroughtIntoTheCalendar) {
    struct Case {
        const char* body;  // hour, day, month, year of the start, then of the end
        ModelDate start, end;
    };
    // The year 95 becomes 1995, but 1000 stays. Days are cut to the month's length, leap years
    // included (29 in February 2000 and 2004, 28 in 2100), day 0 and month 0 rise to 1, and month
    // 13 falls to 12. The hour 25 is left as it is.
    const Case cases[] = {
        {"0\n1\n1\n1000\n23\n31\n12\n95\n", {1000, 1, 1, 0}, {1995, 12, 31, 23}},
        {"0\n31\n2\n2004\n0\n31\n2\n2100\n", {2004, 2, 29, 0}, {2100, 2, 28, 0}},
        {"25\n31\n2\n2000\n0\n0\n13\n2001\n", {2000, 2, 29, 25}, {2001, 12, 1, 0}},
        {"0\n5\n0\n2003\n0\n40\n4\n2003\n", {2003, 1, 5, 0}, {2003, 4, 30, 0}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Section("[model_time]", c.body);
        ASSERT_EQ(BuildAndRun(2), 0) << c.body;
        const ModelDate& s = setup_->StartDate();
        const ModelDate& e = setup_->EndDate();
        EXPECT_EQ(s.year, c.start.year) << c.body;
        EXPECT_EQ(s.month, c.start.month) << c.body;
        EXPECT_EQ(s.day, c.start.day) << c.body;
        EXPECT_EQ(s.hour, c.start.hour) << c.body;
        EXPECT_EQ(e.year, c.end.year) << c.body;
        EXPECT_EQ(e.month, c.end.month) << c.body;
        EXPECT_EQ(e.day, c.end.day) << c.body;
        EXPECT_EQ(e.hour, c.end.hour) << c.body;
        EXPECT_EQ(setup_->EndKey(), DateKey(e));
    }
}

TEST_F(ModelTime, EndBeforeStartEndsTheRun) {
    // Compared after the calendar correction: 31 February 2004 is the 29th.
    Section("[model_time]", "5\n31\n2\n2004\n5\n29\n2\n2004\n");
    // Both dates become 29 February, hour 5: an end equal to the start is accepted, and one hour
    // less is not.
    EXPECT_EQ(BuildAndRun(2), 0);
    TearDown();
    SetUp();
    Section("[model_time]", "5\n31\n2\n2004\n4\n29\n2\n2004\n");
    EXPECT_EQ(BuildAndRun(2), 17);
    EXPECT_NE(Console().find("error in control file, [model_time]: the end (29.2.2004, hour 4) lies before "
                             "the start (29.2.2004, hour 5)"),
              std::string::npos)
        << Console();
}

TEST_F(ModelTime, MissingValueIsNamed) {
    // Seven of the eight values are given, so the end year is the one reported.
    Section("[model_time]", "0\n1\n1\n2004\n23\n2\n1\n");
    EXPECT_EQ(BuildAndRun(2), 17);
    EXPECT_NE(Console().find("error in control file, end year in ; defaultsnot found!"), std::string::npos);
}

}  // namespace
}  // namespace setup_test
