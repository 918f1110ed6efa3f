// Rule tables: reading a section, the day columns, the lookup and the
// week-day window.
#include "ruletable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "diaglog.h"
#include "thrown_code.h"

namespace {

class RuleTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir()) / (std::string("ruletable_") + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        log = std::make_unique<DiagLog>(console, (dir / "diag.xml").string(), 4);
    }
    void TearDown() override {
        if (file) std::fclose(file);
        log.reset();
        std::filesystem::remove_all(dir);
    }
    // A control file of other sections around `text`.
    std::FILE* Control(const std::string& text) {
        const std::string path = (dir / "run.ctl").string();
        std::ofstream(path, std::ios::binary) << "[model_time]\n1\n2\n" << text;
        if (file) std::fclose(file);
        file = std::fopen(path.c_str(), "r");
        return file;
    }
    RuleTable Read(const std::string& text, const std::string& section = "[abstraction_rule_abstraction_1]") {
        RuleTable table;
        table.Read(Control(text), section, *log);
        return table;
    }
    int ReadCode(const std::string& text, const std::string& section = "[abstraction_rule_abstraction_1]") {
        return ThrownCode([&] { Read(text, section); });
    }
    bool Logged(const std::string& text) const { return console.str().find(text) != std::string::npos; }

    std::filesystem::path dir;
    std::ostringstream console;
    std::unique_ptr<DiagLog> log;
    std::FILE* file = nullptr;
};

const std::string kSeasons =
    "[abstraction_rule_abstraction_1]\n"
    "3 1 182 365\n"
    "0    2  4  6\n"
    "10   3  8  7\n"
    "100  5 20 16\n"
    "\n"
    "[other]\n";

TEST_F(RuleTableTest, HeadGivesTheDayColumns) {
    const RuleTable t = Read(kSeasons);
    EXPECT_EQ(t.Rows(), 3);
    ASSERT_EQ(t.Columns(), 3);
    EXPECT_EQ(t.DayColumn(2), 182);
    EXPECT_DOUBLE_EQ(t.Value(2, 3), 20);
    EXPECT_DOUBLE_EQ(t.Threshold(2), 10);
    // Slopes per segment; the last row has none.
    EXPECT_DOUBLE_EQ(t.Slope(2, 1), 0.4);
    EXPECT_DOUBLE_EQ(t.Slope(2, 2), 12.0 / 90);
    EXPECT_DOUBLE_EQ(t.Slope(2, 3), 0);

    // R alone: one column that holds on day 1, whatever else the line says.
    const RuleTable single = Read("[abstraction_rule_abstraction_1]\n2\n0 1\n10 3\n");
    EXPECT_EQ(single.Columns(), 1);
    EXPECT_EQ(single.DayColumn(1), 1);
    EXPECT_DOUBLE_EQ(single.Lookup(5, single.ColumnOf(7, 1), RuleTable::AboveTop::LastValue), 2);
}

TEST_F(RuleTableTest, DaysBlendNeighbouringColumns) {
    const RuleTable t = Read(kSeasons);
    struct Case {
        int month, day;
        int j;
        double w;
    } cases[] = {
        {1, 1, 1, 1},           // on the first column
        {4, 1, 2, 90.0 / 181},  // day 91
        {7, 1, 2, 1},           // day 182
        {7, 2, 3, 1.0 / 183},   // day 183
        {12, 31, 3, 1},         // day 365, leap year or not
    };
    for (const Case& c : cases) {
        const RuleTable::Column col = t.ColumnOf(c.month, c.day);
        EXPECT_EQ(col.j, c.j) << c.month << "/" << c.day;
        EXPECT_NEAR(col.w, c.w, 1e-15) << c.month << "/" << c.day;
    }
    EXPECT_EQ(RuleTable::DayOfYear(3, 1), 60);
    EXPECT_EQ(RuleTable::DayOfYear(12, 31), 365);

    // Past the last column the blend extrapolates.
    const RuleTable early = Read("[abstraction_rule_abstraction_1]\n1 1 182 300\n0 1 1 1\n");
    const RuleTable::Column col = early.ColumnOf(12, 31);
    EXPECT_EQ(col.j, 3);
    EXPECT_NEAR(col.w, (365.0 - 182) / (300 - 182), 1e-15);
}

TEST_F(RuleTableTest, LookupUsesTheSegmentBelowAndTheOwnersRuleAboveTheTop) {
    const RuleTable t = Read(kSeasons);
    const RuleTable::Column april = t.ColumnOf(4, 1);  // column 2 with w, column 1 with 1 - w
    const double w = 90.0 / 181;
    const auto lookup = [&](double u) { return t.Lookup(u, april, RuleTable::AboveTop::LastValue); };
    // At or below the first threshold nothing, although the row holds 2 and 4.
    EXPECT_DOUBLE_EQ(lookup(0), 0);
    EXPECT_DOUBLE_EQ(lookup(-3), 0);
    // Inside the first segment: column 1 gives 2 + 0.1 u, column 2 4 + 0.4 u.
    EXPECT_NEAR(lookup(5), w * (4 + 0.4 * 5) + (1 - w) * (2 + 0.1 * 5), 1e-12);
    // On the threshold 10 the segment below: 3 and 8.
    EXPECT_NEAR(lookup(10), w * 8 + (1 - w) * 3, 1e-12);
    EXPECT_NEAR(lookup(100), w * 20 + (1 - w) * 5, 1e-12);
    // Above the top an abstraction takes column 2's last value alone ...
    EXPECT_DOUBLE_EQ(lookup(150), 20);
    // ... a reservoir continues the blended last segment.
    const double s1 = 2.0 / 90, s2 = 12.0 / 90;
    EXPECT_NEAR(t.Lookup(150, april, RuleTable::AboveTop::Extrapolate), w * (20 + s2 * 50) + (1 - w) * (5 + s1 * 50),
                1e-12);
    // Day 1: column 1 alone.
    EXPECT_NEAR(t.Lookup(55, t.ColumnOf(1, 1), RuleTable::AboveTop::LastValue), 3 + 2.0 / 90 * 45, 1e-12);
}

TEST_F(RuleTableTest, FlowIndexInvertsTheTable) {
    const std::string inverted =
        "[abstraction_rule_reservoir_2]\n"
        "3 1 365\n"
        "0    1  3\n"
        "100  2  5\n"
        "400  4  9\n"
        "TableIndex = Flow\n";
    const RuleTable t = Read(inverted, "[abstraction_rule_reservoir_2]");
    ASSERT_TRUE(t.Inverted());
    EXPECT_DOUBLE_EQ(t.Slope(1, 1), 100);
    EXPECT_DOUBLE_EQ(t.Slope(1, 2), 150);
    // Day 1, column 1: the value 1.5 lies between 1 and 2, so halfway to 100.
    const RuleTable::Column day1 = t.ColumnOf(1, 1);
    EXPECT_DOUBLE_EQ(t.Lookup(1.5, day1, RuleTable::AboveTop::Extrapolate), 50);
    // Beyond the top value the last segment goes on; at or below the first nothing.
    EXPECT_DOUBLE_EQ(t.Lookup(5, day1, RuleTable::AboveTop::LastValue), 100 + 3 * 150);
    EXPECT_DOUBLE_EQ(t.Lookup(1, day1, RuleTable::AboveTop::LastValue), 0);
    // Blended values and slopes on day 183 (w = 182/364).
    const RuleTable::Column mid = t.ColumnOf(7, 2);
    const double w = 182.0 / 364;
    const double b2 = w * 5 + (1 - w) * 2, s2 = w * 300.0 / 4 + (1 - w) * 150;
    EXPECT_NEAR(t.Lookup(b2 + 1, mid, RuleTable::AboveTop::LastValue), 100 + 1 * s2, 1e-12);

    const RuleTable other = Read("[abstraction_rule_abstraction_1]\n1\n0 1\nTableIndex = Volume\n");
    EXPECT_FALSE(other.Inverted());
}

TEST_F(RuleTableTest, KeywordLinesUntilAnEmptyLineOrTheNextSection) {
    const std::string text =
        "[abstraction_rule_abstraction_1]\n"
        "1 1 200\n"
        "0 1 2\n"
        "# target capacity and window\n"
        "TargetCap = 4.5 6\n"
        "  stop_hour = 18 20\n"
        "WeekDays = 67 12345\n"
        "start_hour = 8\n"
        "\n"
        "TableIndex = Flow\n";
    const RuleTable t = Read(text);
    EXPECT_DOUBLE_EQ(t.TargetCap(1), 4.5);
    EXPECT_DOUBLE_EQ(t.TargetCap(2), 6);
    EXPECT_EQ(t.WeekDays(1), 67);
    EXPECT_EQ(t.WeekDays(2), 12345);
    EXPECT_EQ(t.StartHour(1), 8);
    EXPECT_EQ(t.StartHour(2), -1);  // not given: the default stays
    EXPECT_EQ(t.StopHour(2), 20);
    EXPECT_FALSE(t.Inverted());  // behind the empty line

    const RuleTable bare = Read("[abstraction_rule_abstraction_1]\n1 1 200\n0 1 2\n[next]\nTargetCap = 3 3\n");
    EXPECT_DOUBLE_EQ(bare.TargetCap(1), -1);
    EXPECT_EQ(bare.WeekDays(2), -1);
    EXPECT_EQ(bare.StopHour(1), -1);
}

TEST_F(RuleTableTest, WindowFollowsTheCalendar) {
    // Expected weekdays and windows from the standard library of another
    // language (tests/data/ruletable/weekday_window.py).
    const RuleTable t =
        Read("[abstraction_rule_abstraction_1]\n1\n0 1\nWeekDays = 67\nstart_hour = 8\nstop_hour = 18\n");
    std::ifstream in(std::string(KORVA_TEST_DATA) + "/ruletable/weekday_window.txt");
    ASSERT_TRUE(in) << "weekday_window.txt";
    int rows = 0, open = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int y, m, d, h, weekday, expected;
        ASSERT_TRUE(fields >> y >> m >> d >> h >> weekday >> expected) << line;
        EXPECT_EQ(RuleTable::Weekday(ModelDate{y, m, d, h}), weekday) << line;
        EXPECT_EQ(t.WindowOpen(1, ModelDate{y, m, d, h}, false), expected == 1) << line;
        ++rows;
        open += expected;
    }
    EXPECT_EQ(rows, 31 * 25);
    EXPECT_EQ(open, 9 * 11);

    // Without WeekDays a reservoir's column is always open; no date closes it.
    const RuleTable none = Read("[abstraction_rule_abstraction_1]\n1\n0 1\n");
    EXPECT_TRUE(none.WindowOpen(1, ModelDate{2024, 2, 20, 3}, true));
    EXPECT_FALSE(none.WindowOpen(1, ModelDate{0, 0, 0, 0}, true));
}

TEST_F(RuleTableTest, FaultsNameTheSection) {
    EXPECT_EQ(ReadCode(kSeasons, "[abstraction_rule_reservoir_1]"), 34);
    EXPECT_TRUE(Logged("section [abstraction_rule_reservoir_1] not found in control file"));
    // A header on the last line without a line end counts as missing.
    EXPECT_EQ(ReadCode("[abstraction_rule_abstraction_1]"), 34);

    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"3 1 182 182\n0 1 1 1\n", "the day columns must rise strictly"},
        {"2 200 100\n0 1 1\n10 1 1\n", "the day columns must rise strictly"},
        {"2 1 100\n0 1 1\n", "row 2 of 2 is missing"},
        {"2 1 100\n0 1 1\n10 1\n", "row 2 needs a threshold and 2 values"},
        {"2 1 x\n0 1 1\n", "the head line holds \"x\", which is no number"},
        {"0\n", "the head line must begin with the number of rows"},
        // Numbers that no table can hold.
        {"2 1 3e9\n0 1 1\n10 2 2\n", "the day of column 2 (3e+09) is out of range"},
        {"2 1 nan\n0 1 1\n10 2 2\n", "the head line holds \"nan\", which is no finite number"},
        {"2 1 100\n0 1 1\n10 inf 2\n", "row 2 holds inf, which is no finite number"},
        {"2 1 100\n0 1 1\n1e999 2 2\n", "row 2 holds inf, which is no finite number"},
        {"3 1 100\n0 1 1\n10 2 2\n5 3 3\n", "the thresholds must not fall from row to row (row 3: 5 after 10)"},
        {"2 1 100\n0 1 1\n10 2 -0.5\n",
         "row 2, column 2: the value -0.5 is negative; outflows and abstractions are at least 0"},
        {"1 1 100\n0 1 1\nTargetCap = 4 nan\n", "the TargetCap of column 2 (nan) is no finite number"},
        {"1 1 100\n0 1 1\nstart_hour = 8 3000000000\n",
         "the start_hour of column 2 is out of range: \"start_hour = 8 3000000000\""},
        {"1 1 100\n0 1 1\nWeekDays = 99999999999999999999 1\n",
         "the WeekDays of column 1 is out of range: \"WeekDays = 99999999999999999999 1\""},
    };
    for (const Case& c : cases) {
        console.str("");
        EXPECT_EQ(ReadCode(std::string("[abstraction_rule_abstraction_1]\n") + c.text), 17) << c.text;
        EXPECT_TRUE(Logged(std::string("rule table [abstraction_rule_abstraction_1]: ") + c.message)) << console.str();
    }
}

TEST_F(RuleTableTest, EqualThresholdsAndZeroValuesAreATable) {
    // Steps in the relation: a threshold may repeat, a value may be 0.
    const RuleTable t =
        Read("[abstraction_rule_reservoir_1]\n3\n0 0\n10 0\n10 5\n\n", "[abstraction_rule_reservoir_1]");
    EXPECT_EQ(t.Rows(), 3);
    EXPECT_EQ(t.Slope(1, 2), 0.0);
    EXPECT_EQ(t.Lookup(10.5, t.ColumnOf(1, 1), RuleTable::AboveTop::LastValue), 5.0);
}

TEST_F(RuleTableTest, HeadThatPromisesMoreRowsThanTheSectionHoldsAllocatesNothingForThem) {
    // Ten million rows of 2000 day columns would take 160 GB at once; the
    // table grows with the rows it reads and ends at the first missing one.
    std::string head = "10000000", row;
    for (int day = 1; day <= 2000; ++day) {
        head += " " + std::to_string(day);
        row += " 1";
    }
    EXPECT_EQ(ReadCode("[abstraction_rule_abstraction_1]\n" + head + "\n0" + row + "\n1" + row + "\n"), 17);
    EXPECT_TRUE(Logged("rule table [abstraction_rule_abstraction_1]: row 3 of 10000000 is missing")) << console.str();
    const RuleTable t =
        Read("[abstraction_rule_reservoir_1]\n2 1 90\n0 0 0\n1 1 1\n\n", "[abstraction_rule_reservoir_1]");
    EXPECT_EQ(t.Rows(), 2);
    EXPECT_EQ(t.Value(2, 2), 1.0);
}

}  // namespace
