/*
 * Runs zonalstatistic tables on small grids and compares the text files they write, the list
 * entries they fill and the errors they raise. The usual path is Zones, the constructor,
 * WriteHeader, then for each step ResetZones, AddValue per cell and StoreStep; rows gather in a
 * buffer, and FreeMemory writes the rest, so files are read back after it. The table code is a
 * kind times 1000 plus the steps per row: 2024 means zone averages over 24 steps. Console text,
 * log and statistics list belong to the fixture and are shared by the tables of a test. The last
 * tests make files and steps fail on purpose.
 */
#include "zonalstatistic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "memory_handling.h"
#include "model_error.h"
#include "sigint_probe.h"
#include "statistics_list.h"
#include "unwritable.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so a missing table shows up as a wrong line
// count in the test.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A line end at the close of the text adds no empty line: "a\nb\n" gives two lines. The line
// counts below depend on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Formats an expected value with printf rounding. The 64 characters suffice for the values used
// here; longer text would be cut.
std::string Fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Lets a test allocate an area grid with matrix and release it with free_matrix.
class Matrices : public memory_handling {
public:
    explicit Matrices(DiagLog& l) : memory_handling(l) {}
};

// Zone records as the ranking leaves them: codes ascending, area fractions.
std::vector<ZoneRecord> Zones(const std::vector<double>& codes, const std::vector<double>& fractions) {
    // Zone positions count from 1, so there is one record more than codes and record 0 stays
    // unused. There must be at least as many fractions as codes. The tables receive a pointer to
    // these records, and the tests keep the vector alive for as long as the table.
    std::vector<ZoneRecord> zones(codes.size() + 1);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        zones[i + 1].value = codes[i];
        zones[i + 1].share = fractions[i];
    }
    return zones;
}

// Gives each test a folder, a console text, a log and a statistics list of its own. Tables are
// local to the tests and so are destroyed before the log and the list they were given.
class ZonalStatistic : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("zonalstat_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The table puts this string directly in front of the file name, so it has to end with a
        // slash.
        directory = dir.string() + "/";
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
    std::string directory;
    std::ostringstream console;
    // The log refers to console and must be declared after it. Its file lies beside the test
    // folder, not in it, because members are built before SetUp empties that folder.
    DiagLog log{
        console,
        ::testing::TempDir() + "zonalstat_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml",
        4};
    StatisticsList list;
};

// One step at an hour of 2000-01-01 (1..24) and 2000-01-02 (25..48): every
// zone position z gets the cells values(step)[z] (one value per cell).
template <class Cells>
void RunHours(zonalstatistic& table, int steps, Cells cells) {
    for (int s = 1; s <= steps; ++s) {
        // Clears the sums of the previous step; without it a zone mean would run on over all steps
        // so far.
        table.ResetZones();
        cells(table, s);
        // Subtracting 1 first keeps the hours in 1 to 24: step 24 is day 1, hour 24, and step 25
        // is day 2, hour 1.
        const int day = (s - 1) / 24 + 1;
        const int hour = (s - 1) % 24 + 1;
        table.StoreStep(ModelDate{2000, 1, day, hour});
    }
}

TEST_F(ZonalStatistic, HeaderListsZonesInRecordOrderWithTitleAndAreaLine) {
    // Codes 7, 3 and 500 ranked: 3 first.
    std::vector<ZoneRecord> zones = Zones({3, 7, 500}, {0.5, 0.25, 0.25});
    std::string name = "st.txt";
    // Starts at -1 to show that the constructor itself sets it to 0 on success.
    int error = -1;
    // A null area grid gives every cell the weight 1. Code 2001 writes all zones and the total at
    // every step, and the 5 after it is the number of decimals in the rows.
    zonalstatistic table(error, log, &list, 200, nullptr, 2, 2, zones.data(), 3, 2001, 5, name, directory, 0, nullptr);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(name, directory + "st.txt");  // the caller's name gets the directory
    EXPECT_EQ(table.WriteHeader("temperature", "(default)", &list, 200), 0);

    RunHours(table, 2, [](zonalstatistic& t, int s) {
        t.AddValue(1, 1, 1, 1.0 * s, 1);  // zone 3: two cells
        t.AddValue(1, 2, 1, 3.0 * s, 1);
        t.AddValue(2, 1, 2, -0.5, 1);     // zone 7
        t.AddValue(2, 2, 3, 1.0 / 3, 1);  // zone 500
    });
    table.FreeMemory();

    const std::vector<std::string> lines = Lines(ReadText(Path("st.txt")));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "YY\tMM\tDD\tHH\t\"3\"\t\"7\"\t\"500\"\ttot_average");
    EXPECT_EQ(lines[1], "temperature_submodel:(default)");
    // The fractions come from the zone records, not from the cells added, and their decimals do
    // not follow the constructor argument: seven for zones, four for the total.
    EXPECT_EQ(lines[2], "--\t--\t--\t--\t0.5000000\t0.2500000\t0.2500000\t1.0000");
    // total = (1 + 3 - 0.5 + 1/3) / 4 at the first step
    EXPECT_EQ(lines[3], "2000\t 1\t 1\t 1\t2.00000\t-0.50000\t0.33333\t0.95833");
    // Only zone 3 grows with the step: (2 + 6 - 0.5 + 1/3) / 4 = 1.95833.
    EXPECT_EQ(lines[4], "2000\t 1\t 1\t 2\t4.00000\t-0.50000\t0.33333\t1.95833");
}

TEST_F(ZonalStatistic, HeaderEntersTheTableInTheFirstFreeListEntry) {
    std::vector<ZoneRecord> zones = Zones({3, 7}, {0.75, 0.25});
    std::string a = "a.txt";
    std::string b = "b.txt";
    int error = 0;
    zonalstatistic first(error, log, &list, 200, nullptr, 1, 1, zones.data(), 2, 2001, 5, a, directory, 0, nullptr);
    zonalstatistic second(error, log, &list, 200, nullptr, 1, 1, zones.data(), 2, 1001, 5, b, directory, 0, nullptr);
    // WriteHeader returns the index of the list entry it took.
    EXPECT_EQ(first.WriteHeader("snow", "snow_model", &list, 200), 0);
    EXPECT_EQ(second.WriteHeader("rain", "snow_model", &list, 200), 1);

    const StatisticsEntry& e = list[0];
    ASSERT_FALSE(e.IsFree());
    EXPECT_EQ(*e.title, "snow_submodel:snow_model");
    EXPECT_EQ(*e.columns, 3);
    // The arrays of an entry count from 1 like the zones. The total follows the last zone, with
    // code 0 and area fraction 1.
    EXPECT_EQ(e.zoneCodes[1], 3);
    EXPECT_EQ(e.zoneCodes[2], 7);
    EXPECT_EQ(e.zoneCodes[3], 0);
    EXPECT_DOUBLE_EQ(e.areaFractions[1], 0.75);
    EXPECT_DOUBLE_EQ(e.areaFractions[3], 1.0);
    EXPECT_EQ(*list[1].columns, 1);  // the total only

    first.ResetZones();
    first.AddValue(1, 1, 1, 4, 1);
    first.AddValue(1, 1, 2, 8, 1);
    first.StoreStep(ModelDate{2001, 2, 3, 4});
    EXPECT_DOUBLE_EQ(e.lastValues[1], 4);
    EXPECT_DOUBLE_EQ(e.lastValues[2], 8);
    // The total weights by the cells added, (4 + 8) / 2 = 6. Weighting by the area fractions of
    // the records would give 0.75 * 4 + 0.25 * 8 = 5.
    EXPECT_DOUBLE_EQ(e.lastValues[3], 6);
    EXPECT_EQ(e.lastDate->day, 3);

    // A list with every entry taken, or too short, gives no entry.
    StatisticsList full;
    double taken = 0;
    // An entry counts as taken as soon as its lastValues is set.
    for (int i = 0; i < StatisticsList::kCapacity; ++i) full[i].lastValues = &taken;
    std::string c = "c.txt";
    zonalstatistic third(error, log, &full, 200, nullptr, 1, 1, zones.data(), 2, 1001, 5, c, directory, 0, nullptr);
    EXPECT_EQ(third.WriteHeader("x", "y", &full, 200), -1);
    // A length of 2 limits the search to entries 0 and 1, which the first two tables hold.
    EXPECT_EQ(third.WriteHeader("x", "y", &list, 2), -1);
    // Without a list entry the table still writes its file.
    EXPECT_TRUE(fs::exists(Path("c.txt")));

    // Released tables free their entries.
    first.FreeMemory();
    EXPECT_TRUE(list[0].IsFree());
    EXPECT_FALSE(list[1].IsFree());
}

TEST_F(ZonalStatistic, DailyMeansAndDailySumsOfHourlySteps) {
    // Zone 1: two cells (s and s + 2, mean s + 1); zone 2: one cell 10.
    const auto cells = [](zonalstatistic& t, int s) {
        t.AddValue(1, 1, 1, s, 1);
        t.AddValue(1, 2, 1, s + 2, 1);
        t.AddValue(1, 3, 2, 10, 1);
    };
    struct Case {
        int code;
        std::vector<double> day1;  // zone 1, zone 2, total
        std::vector<double> day2;
    };
    // Means: zone 1 averages s + 1 over the day; the total weights by area.
    // Sums: the hourly means added up.
    const std::vector<Case> cases = {
        {2024, {13.5, 10, (2 * 13.5 + 10) / 3.0}, {37.5, 10, (2 * 37.5 + 10) / 3.0}},
        {4024, {324, 240, (2 * 324 + 240) / 3.0}, {900, 240, (2 * 900 + 240) / 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<ZoneRecord> zones = Zones({1, 2}, {2.0 / 3, 1.0 / 3});
        std::string name = "daily" + std::to_string(c.code) + ".txt";
        int error = 0;
        zonalstatistic table(error, log, &list, 200, nullptr, 1, 3, zones.data(), 2, c.code, 5, name, directory, 0,
                             nullptr);
        table.WriteHeader("t", "m", &list, 200);
        RunHours(table, 48, cells);
        table.FreeMemory();
        const std::vector<std::string> lines = Lines(ReadText(name));
        // Three header lines and one row per day. A row carries the date of the step that
        // completed it, hence hour 24.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[3],
                  "2000\t 1\t 1\t24\t" + Fixed(c.day1[0], 5) + "\t" + Fixed(c.day1[1], 5) + "\t" + Fixed(c.day1[2], 5));
        EXPECT_EQ(lines[4],
                  "2000\t 1\t 2\t24\t" + Fixed(c.day2[0], 5) + "\t" + Fixed(c.day2[1], 5) + "\t" + Fixed(c.day2[2], 5));
    }
}

TEST_F(ZonalStatistic, TotalOnlyKindsAndZeroStepsPerRow) {
    std::vector<ZoneRecord> zones = Zones({1, 2}, {0.5, 0.5});
    // The total of a step is (s + 3s) / 2 = 2s, so the three steps give 2, 4 and 6, and their sum
    // is 12.
    const auto cells = [](zonalstatistic& t, int s) {
        t.AddValue(1, 1, 1, s, 1);
        t.AddValue(1, 2, 2, 3 * s, 1);
    };
    struct Case {
        int code;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {1001, {"2000\t 1\t 1\t 1\t2.00000", "2000\t 1\t 1\t 2\t4.00000", "2000\t 1\t 1\t 3\t6.00000"}},
        {3003, {"2000\t 1\t 1\t 3\t12.00000"}},
        {7003, {"2000\t 1\t 1\t 3\t12.00000"}},  // above 6: as kind 3
        {2000, {}},                              // never completes a row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::string name = "total" + std::to_string(c.code) + ".txt";
        int error = 0;
        zonalstatistic table(error, log, &list, 200, nullptr, 1, 2, zones.data(), 2, c.code, 5, name, directory, 0,
                             nullptr);
        // Leaves out code 2000, which has zone columns and therefore another capacity than the
        // tables with the total only.
        if (c.code % 1000 != 0) {
            EXPECT_EQ(table.Capacity(), zonalstatistic::kTotalOnlyCapacity);
        }
        table.WriteHeader("t", "m", &list, 200);
        RunHours(table, 3, cells);
        table.FreeMemory();
        std::vector<std::string> lines = Lines(ReadText(name));
        // With zero steps per row the file ends after its three header lines.
        ASSERT_EQ(lines.size(), 3 + c.rows.size());
        if (c.code / 1000 != 2) {
            EXPECT_EQ(lines[0], "YY\tMM\tDD\tHH\ttot_average");
            EXPECT_EQ(lines[2], "--\t--\t--\t--\t1.0000");
        }
        for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(lines[3 + i], c.rows[i]);
    }
}

TEST_F(ZonalStatistic, CodeUpTo1000IsOff) {
    std::vector<ZoneRecord> zones = Zones({1}, {1});
    zones[1].weightedSum = 5;  // an off table leaves the records alone
    std::string name = "off.txt";
    int error = -1;
    zonalstatistic table(error, log, &list, 200, nullptr, 1, 1, zones.data(), 1, 1000, 5, name, directory, 0, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(table.IsOn());
    EXPECT_EQ(name, "off.txt");
    // The calls of a normal run follow in full. None of them may create the file, take a list
    // entry or touch the zone records.
    EXPECT_EQ(table.WriteHeader("t", "m", &list, 200), -1);
    RunHours(table, 3, [](zonalstatistic& t, int) { t.AddValue(1, 1, 1, 1, 1); });
    table.WriteBuffer();
    table.FreeMemory();
    EXPECT_FALSE(fs::exists(Path("off.txt")));
    EXPECT_TRUE(list[0].IsFree());
    EXPECT_EQ(zones[1].weightedSum, 5);
}

TEST_F(ZonalStatistic, FullBufferIsAppendedAndTheFileEqualsOneWrittenInOnePiece) {
    // 16000 zones: a row counts 16001 x 8 + 32 bytes, so 16 rows fit.
    const int n = 16000;
    std::vector<double> codes(n);
    std::vector<double> fractions(n, 1.0 / n);
    for (int i = 0; i < n; ++i) codes[static_cast<std::size_t>(i)] = i;
    std::vector<ZoneRecord> zones = Zones(codes, fractions);
    std::string name = "big.txt";
    int error = 0;
    zonalstatistic table(error, log, &list, 200, nullptr, 1, n, zones.data(), n, 2001, 2, name, directory, 0, nullptr);
    ASSERT_EQ(error, 0);
    // A row takes 16001 * 8 + 32 = 128040 bytes, and 2097152 / 128040 = 16.4, rounded down to 16.
    ASSERT_EQ(table.Capacity(), 16);
    table.WriteHeader("t", "m", &list, 200);
    const int steps = 40;
    RunHours(table, steps, [](zonalstatistic& t, int s) {
        // Neighbouring columns differ, so a shifted or lost column shows. The offsets average 0.25
        // * 1.5 = 0.375, which makes the total s + 0.375. Multiples of 0.25 add up exactly in a
        // double, so rounding that total to two decimals gives the same text on both sides.
        for (int z = 1; z <= n; ++z) t.AddValue(1, z, z, s + 0.25 * (z % 4), 1);
    });
    // 40 rows are two full buffers of 16 and 8 left over.
    EXPECT_EQ(table.RowsUsed(), 8);  // two buffers appended on the way
    table.FreeMemory();

    std::string expected = "YY\tMM\tDD\tHH";
    for (int z = 0; z < n; ++z) expected += "\t\"" + std::to_string(z) + "\"";
    expected += "\ttot_average\nt_submodel:m\n--\t--\t--\t--";
    for (int z = 0; z < n; ++z) expected += "\t" + Fixed(1.0 / n, 7);
    expected += "\t1.0000\n";
    for (int s = 1; s <= steps; ++s) {
        char date[64];
        std::snprintf(date, sizeof date, "2000\t 1\t%2d\t%2d", (s - 1) / 24 + 1, (s - 1) % 24 + 1);
        expected += date;
        for (int z = 1; z <= n; ++z) expected += "\t" + Fixed(s + 0.25 * (z % 4), 2);
        expected += "\t" + Fixed(s + 0.375, 2) + "\n";
    }
    // A plain truth check keeps a mismatch from printing both texts, which are megabytes long.
    EXPECT_TRUE(ReadText(name) == expected);

    // Each append is logged with its byte count.
    const std::string entry =
        "write " + name + "(" + std::to_string(16L * (16001 * 8 + 32)) + " of 2097152 buffer-bytes)";
    std::size_t count = 0;
    // Counts the log entries of full buffers by searching on from one character behind each hit.
    for (std::size_t p = console.str().find(entry); p != std::string::npos; p = console.str().find(entry, p + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    // The remaining 8 rows are written by FreeMemory and logged with their own size.
    EXPECT_NE(console.str().find("write " + name + "(" + std::to_string(8L * (16001 * 8 + 32))), std::string::npos);
}

TEST_F(ZonalStatistic, CapacityCountsEightBytesPerColumnAnd32PerRow) {
    std::vector<double> codes(100);
    for (int i = 0; i < 100; ++i) codes[static_cast<std::size_t>(i)] = i + 1;
    std::vector<ZoneRecord> zones = Zones(codes, std::vector<double>(100, 0.01));
    std::string name = "cap.txt";
    int error = 0;
    zonalstatistic table(error, log, &list, 200, nullptr, 1, 1, zones.data(), 100, 2001, 5, name, directory, 0,
                         nullptr);
    // 100 zones and the total make 101 * 8 + 32 = 840 bytes a row, and 2097152 / 840 = 2496.6. The
    // size of the grid plays no part.
    EXPECT_EQ(table.Capacity(), 2496);
}

TEST_F(ZonalStatistic, ZoneWithoutAreaOrCellsIsZero) {
    Matrices arrays(log);
    // Rows 1 to 1 and columns 1 to 3, matching the 1 by 3 grid given to the table.
    Matrix areas = arrays.matrix(1, 1, 1, 3, 1);
    areas[1][1] = 0.0;    // zone 1: its only cell has no area
    areas[1][2] = 2.0;    // zone 2: weighted twice
    areas[1][3] = -9999;  // no weight: counts 1
    std::vector<ZoneRecord> zones = Zones({1, 2, 3}, {0.3, 0.3, 0.4});
    std::string name = "area.txt";
    int error = 0;
    zonalstatistic table(error, log, &list, 200, areas, 1, 3, zones.data(), 3, 2001, 5, name, directory, 0, nullptr);
    table.WriteHeader("t", "m", &list, 200);
    table.ResetZones();
    table.AddValue(1, 1, 1, 7, 1);
    table.AddValue(1, 2, 2, 3, 1);
    table.AddValue(1, 2, 2, 6, 1);
    // Row 5 has no entry in the area grid, so the weight must be chosen without reading the grid
    // there.
    table.AddValue(5, 1, 2, 9, 1);  // outside the grid: counts 1
    table.AddValue(1, 3, 3, 4, 1);
    table.StoreStep(ModelDate{2000, 1, 1, 1});
    table.ResetZones();  // zone 3 gets no cell at all
    table.AddValue(1, 2, 2, 1, 1);
    table.StoreStep(ModelDate{2000, 1, 1, 2});
    table.FreeMemory();
    // The table was given this grid for its weights, so it is released after the last AddValue,
    // with the bounds it was allocated with.
    arrays.free_matrix(areas, 1, 1, 1, 3);
    const std::vector<std::string> lines = Lines(ReadText(name));
    ASSERT_EQ(lines.size(), 5u);
    // zone 2: (3*2 + 6*2 + 9) / 5; total (0 + 27 + 4) / (0 + 5 + 1)
    EXPECT_EQ(lines[3], "2000\t 1\t 1\t 1\t0.00000\t5.40000\t4.00000\t5.16667");
    // Zones 1 and 3 have a weight sum of 0 and are written as 0 instead of being divided by it.
    // They do not pull the total down either: it is 2 / 2 = 1.
    EXPECT_EQ(lines[4], "2000\t 1\t 1\t 2\t0.00000\t1.00000\t0.00000\t1.00000");
}

TEST_F(ZonalStatistic, OutputListColumnsFollowTheListInShortForm) {
    std::vector<ZoneRecord> zones = Zones({3, 7, 500}, {0.5, 0.25, 0.25});
    // The codes start at index 1; entry 0 holds their number, which the constructor also receives
    // as a separate argument.
    const int outputList[] = {2, 500, 3};
    std::string name = "list.txt";
    int error = 0;
    // Kind 5 writes six significant digits, so the 99 passed for the decimals has no effect on the
    // rows.
    zonalstatistic table(error, log, &list, 200, nullptr, 1, 1, zones.data(), 3, 5001, 99, name, directory, 2,
                         outputList);
    ASSERT_EQ(error, 0);
    table.WriteHeader("t", "m", &list, 200);
    table.ResetZones();
    table.AddValue(0, 0, 1, 1.0 / 3, 1);
    table.AddValue(0, 0, 2, 2, 1);
    // Zone 500 is third in the records but first in the list, so its value has to move to the
    // first column.
    table.AddValue(0, 0, 3, 1234567, 1);
    table.StoreStep(ModelDate{2000, 12, 31, 24});
    table.FreeMemory();
    const std::vector<std::string> lines = Lines(ReadText(name));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "YY\tMM\tDD\tHH\t\"500\"\t\"3\"\ttot_average");
    EXPECT_EQ(lines[2], "--\t--\t--\t--\t0.2500000\t0.5000000\t1.0000");
    // Zone 7 has no column but still counts in the total: (1/3 + 2 + 1234567) / 3 = 411523.1.
    EXPECT_EQ(lines[3], "2000\t12\t31\t24\t1.23457e+06\t0.333333\t411523");
}

TEST_F(ZonalStatistic, OutputListCodeWithoutZoneFailsConstruction) {
    std::vector<ZoneRecord> zones = Zones({3, 7}, {0.5, 0.5});
    const int outputList[] = {2, 3, 8};
    std::string name = "bad.txt";
    // Every kind checks the list, not only those with list columns.
    for (int code : {6001, 5001, 1001, 2001, 3001, 4001, 7001}) {
        // Empties the console text, so that the message found below comes from the table of this
        // code and not from the one before.
        console.str("");
        int error = 0;
        zonalstatistic table(error, log, &list, 200, nullptr, 1, 1, zones.data(), 2, code, 5, name, directory, 2,
                             outputList);
        // The constructor reports a bad list through error and the log, without throwing, and
        // leaves the table off.
        EXPECT_EQ(error, 1) << code;
        EXPECT_FALSE(table.IsOn()) << code;
        EXPECT_NE(console.str().find("\n\n ------ error ------\n\n there is a code in the output list which no zone "
                                     "exists for (8)\n"),
                  std::string::npos)
            << code;
    }
    // A code up to 1000 switches the table off before the list is looked at.
    int error = -1;
    zonalstatistic off(error, log, &list, 200, nullptr, 1, 1, zones.data(), 2, 1000, 5, name, directory, 2, outputList);
    EXPECT_EQ(error, 0);
}

TEST_F(ZonalStatistic, FileThatCannotBeCreatedIsFatal15) {
    std::vector<ZoneRecord> zones = Zones({1}, {1});
    std::string name = "missing_dir/x.txt";
    int error = 0;
    // The constructor does not open the file; the missing folder is noticed only when WriteHeader
    // creates it.
    zonalstatistic table(error, log, &list, 200, nullptr, 1, 1, zones.data(), 1, 1001, 5, name, directory, 0, nullptr);
    int code = 0;
    try {
        table.WriteHeader("t", "m", &list, 200);
    } catch (const ModelError& e) {
        code = e.code();
    }
    // 15 stands for a file that cannot be opened. If nothing were thrown, the code would still be
    // 0 and the test would fail.
    EXPECT_EQ(code, 15);
    EXPECT_NE(console.str().find("error opening \n" + name), std::string::npos);
}

}  // namespace

namespace {

// The code a body throws, 0 when it returns.
template <class Body>
int Thrown(Body&& body) {
    // Only ModelError is turned into a code; another exception passes through and fails the test.
    try {
        body();
    } catch (const ModelError& e) {
        return e.code();
    }
    return 0;
}

}  // namespace

TEST_F(ZonalStatistic, ARowWithAValueNoStepMayGiveEndsTheRunAndNamesTableZoneDateAndSubModel) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Case {
        const char* what;
        int code;
        double zone1, zone2;  // the one cell of each zone, weight 1
        int thrown;
        const char* entry;
    };
    // One hourly step per row: zone means are the cells, the total their
    // area-weighted mean (both zones one cell of area 1).
    const Case cases[] = {
        {"nan in zone 7", 2001, 1, nan, 68, " holds nan for zone 7 at 3.1.2000, hour 5 in the sub-model sm"},
        {"inf in zone 3", 2001, inf, 1, 68, " holds inf for zone 3 at 3.1.2000, hour 5 in the sub-model sm"},
        {"1e15 and -1e15 pass", 2001, 1e15, -1e15, 0, ""},
        {"2e15 in zone 3", 2001, 2e15, 0, 68, " holds 2e+15 for zone 3 "},
        {"a total beyond the bound", 1001, 2e15, 2e15, 68, " holds 2e+15 for the total of all zones "},
        {"-2e15 in the total only", 1001, -4e15, 0, 68, " holds -2e+15 for the total of all zones "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ZoneRecord> zones = Zones({3, 7}, {0.5, 0.5});
        std::string name = "net.txt";
        int error = 0;
        zonalstatistic table(error, log, &list, 200, nullptr, 1, 2, zones.data(), 2, c.code, 5, name, directory, 0,
                             nullptr);
        table.WriteHeader("t", "sm", &list, 200);
        // Drops what the header logged, so that the checks below see only the messages of the
        // step.
        console.str("");
        table.ResetZones();
        table.AddValue(1, 1, 1, c.zone1, 1);
        table.AddValue(1, 2, 2, c.zone2, 1);
        EXPECT_EQ(Thrown([&] { table.StoreStep(ModelDate{2000, 1, 3, 5}); }), c.thrown);
        if (c.thrown) {
            EXPECT_NE(console.str().find("the statistics table " + name + c.entry), std::string::npos) << console.str();
            EXPECT_NE(console.str().find(": a step must give a finite number of at most 1e15 in magnitude"),
                      std::string::npos)
                << console.str();
        }
        table.FreeMemory();
    }
}

namespace {

// One row of one zone at hour `hour` of 2000-01-01.
void StoreHour(zonalstatistic& table, int hour) {
    // With a single cell of weight 1, both zone 1 and the total equal the hour, so a row shows
    // which step it came from. In a table with more zones the others get no cell and are written
    // as 0.
    table.ResetZones();
    table.AddValue(1, 1, 1, hour, 1);
    table.StoreStep(ModelDate{2000, 1, 1, hour});
}

}  // namespace

// Rows that reached the file stay written when its close fails: a later
// flush (the one after the failure) does not write them again.
TEST_F(ZonalStatistic, RowsWrittenBeforeACloseThatFailsAreNotWrittenAgain) {
    std::vector<ZoneRecord> zones = Zones({1}, {1});
    std::string name = "t.txt";
    int error = 0;
    zonalstatistic table(error, log, &list, 200, nullptr, 1, 1, zones.data(), 1, 1001, 1, name, directory, 0, nullptr);
    table.WriteHeader("t", "m", &list, 200);
    // One row a step is far below the capacity, so both rows wait in the buffer until WriteBuffer.
    StoreHour(table, 1);
    StoreHour(table, 2);
    // The disk is full by now.
    fs::rename(name, Path("header.txt"));
    // Every write to this device fails for lack of space. Two short rows fit into the stream's own
    // buffer, so the failure appears at the close.
    fs::create_symlink("/dev/full", name);
    EXPECT_EQ(Thrown([&] { table.WriteBuffer(); }), 16);
    EXPECT_NE(console.str().find("cannot close " + name), std::string::npos);
    // The rows count as written although the close failed; if they stayed in the buffer, the next
    // flush would write them a second time.
    EXPECT_EQ(table.RowsUsed(), 0);
    // Removes the link only. The file with the header then takes its name back, so the next flush
    // appends to it.
    fs::remove(name);
    fs::rename(Path("header.txt"), name);
    StoreHour(table, 3);
    table.FreeMemory();
    const std::vector<std::string> lines = Lines(ReadText(name));
    // Three header lines and the row of hour 3; hours 1 and 2 must not turn up again.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "2000\t 1\t 1\t 3\t3.0");
}

// A table whose file fails leaves SIGINT as a table written in full does:
// the run's handler answers again after its rows, so the rest of the run can
// be interrupted; after its header a Ctrl-C ends the process.
TEST_F(ZonalStatistic, AFileThatFailsLeavesCtrlCAsAFinishedOne) {
    // Covers both moments of writing, header and rows, with both failures: a folder in the file's
    // place cannot be opened and gives 15, a full device gives 16.
    const struct {
        bool header;
        bool folder;
        int code;
        platform::SignalHandler after;
    } cases[] = {{false, false, 16, &sigintprobe::RunHandler},
                 {false, true, 15, &sigintprobe::RunHandler},
                 {true, false, 16, SIG_DFL},
                 {true, true, 15, SIG_DFL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header ? "header" : "rows") + (c.folder ? ", a folder in its place" : ", full"));
        std::vector<ZoneRecord> zones = Zones({1}, {1});
        std::string name = "t.txt";
        int error = 0;
        zonalstatistic table(error, log, &list, 200, nullptr, 1, 1, zones.data(), 1, 1001, 1, name, directory, 0,
                             nullptr);
        // For the row cases the header has to be written before the handler is armed, because a
        // finished header leaves the default action in place and would hide what WriteBuffer does.
        if (!c.header) {
            table.WriteHeader("t", "m", &list, 200);
            StoreHour(table, 1);
        }
        unwritable::Put(name, c.folder);
        const sigintprobe::Armed armed;
        EXPECT_EQ(Thrown([&] {
                      if (c.header)
                          table.WriteHeader("t", "m", &list, 200);
                      else
                          table.WriteBuffer();
                  }),
                  c.code);
        EXPECT_EQ(sigintprobe::Now(), c.after);
        // All cases use the same file name, so the obstacle has to go before the next one writes
        // its header.
        fs::remove(name);
    }
}

// A step that fails after some sub-models finished it: the rows they
// stored in it are left out and never written, so every table ends at the
// step before. A table that stored nothing in that step keeps all its rows;
// one whose buffer the failed step filled has written none of it yet.
TEST_F(ZonalStatistic, RowsOfAStepThatFailedAreLeftOut) {
    struct Case {
        const char* what;
        int zones;  // 16000: 16 rows fill the buffer
        int finished;
        bool storesInFailedStep;
    };
    const Case cases[] = {{"a row of the failed step", 1, 2, true},
                          {"no row of the failed step", 1, 2, false},
                          {"the failed step fills the buffer", 16000, 15, true}};
    for (const Case& c : cases) {
        std::vector<double> codes(static_cast<std::size_t>(c.zones));
        for (int z = 0; z < c.zones; ++z) codes[static_cast<std::size_t>(z)] = z + 1;
        std::vector<ZoneRecord> zones = Zones(codes, std::vector<double>(codes.size(), 1.0 / c.zones));
        std::string name = std::string(c.what) + ".txt";
        int error = 0;
        // Every zone and the total, a row a step.
        zonalstatistic table(error, log, &list, 200, nullptr, 1, c.zones, zones.data(), c.zones, 2001, 1, name,
                             directory, 0, nullptr);
        // One zone and the total take 2 * 8 + 32 = 48 bytes a row, and 2097152 / 48 = 43690.7.
        // With 16000 zones 16 rows fit, so 15 finished steps and the failed one fill the buffer
        // exactly.
        ASSERT_EQ(table.Capacity(), c.zones == 1 ? 43690 : 16) << c.what;
        table.WriteHeader("t", "m", &list, 200);
        // The step state belongs to no table: it is set through free functions, and the tables
        // take it into account when they write.
        steprows::StartLoop();
        for (int hour = 1; hour <= c.finished; ++hour) {
            steprows::BeginStep();
            StoreHour(table, hour);
            steprows::FinishStep();
        }
        steprows::BeginStep();
        if (c.storesInFailedStep) StoreHour(table, c.finished + 1);
        // The failure has to be declared before the flush, since that is how WriteBuffer knows
        // which rows to leave out.
        steprows::FailStep();
        table.WriteBuffer();
        // The rows of finished steps are written and the one of the failed step is dropped, so
        // FreeMemory finds nothing left to write.
        EXPECT_EQ(table.RowsUsed(), 0) << c.what;
        table.FreeMemory();
        // Resets the shared step state, so that the failed step does not carry over into the next
        // case or test.
        steprows::StartLoop();
        const std::vector<std::string> lines = Lines(ReadText(name));
        ASSERT_EQ(lines.size(), 3u + static_cast<std::size_t>(c.finished)) << c.what;
        char date[32];
        std::snprintf(date, sizeof date, "2000\t 1\t 1\t%2d\t", c.finished);
        // Searching backwards from position 0 tests whether the line begins with the date of the
        // last finished step. The message shows only 20 characters because a row can have 16001
        // columns.
        EXPECT_EQ(lines.back().rfind(date, 0), 0u) << c.what << ": " << lines.back().substr(0, 20);
    }
}
