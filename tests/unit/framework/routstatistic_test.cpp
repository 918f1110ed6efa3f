/*
 * Takes one table of routed values per sub-basin through its life and reads the text file back.
 * Make constructs the table, WriteHeader writes three lines and takes entries of the statistics
 * list, Step stores one routing step, WriteEfficiency adds the fit measures for 21 time shifts,
 * and FreeMemory writes the rows still held and gives the entries back. Rows wait in a buffer, so
 * most tests call FreeMemory before Lines. The zone and header arrays count from 1 and reach the
 * table as pointers, so a test that needs others replaces them before Make.
 */
#include "routstatistic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "sigint_probe.h"
#include "statistics_list.h"
#include "thrown_code.h"
#include "unwritable.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, since the first getline fails. The newline
// that ends the last line adds no empty entry, so the expected line counts are those of the
// written lines.
std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Record 0 stays at its default and the codes start at index 1: {4, 9, 12} gives four records with
// code 12 in record 3. Make therefore passes the size less one as the number of sub-basins.
std::vector<ZoneRecord> Zones(const std::vector<double>& codes) {
    std::vector<ZoneRecord> zones(codes.size() + 1);
    for (std::size_t i = 0; i < codes.size(); ++i) zones[i + 1].value = codes[i];
    return zones;
}

class RoutStatistic : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the test's name, so two tests do not share a q.txt; removing it first
        // clears what an aborted run left behind.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::path(::testing::TempDir()) / ("routstat_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        log = std::make_unique<DiagLog>(console, (dir / "diag.xml").string(), 4);
    }
    void TearDown() override {
        // The log goes before the folder because its diag.xml lies in there.
        log.reset();
        fs::remove_all(dir);
    }

    // The error starts at -1, so the check for 0 also fails if the constructor does not set it. It
    // is an EXPECT because an ASSERT cannot leave a function that returns a value. Folder and name
    // join to the path that Lines reads, hence the slash at the folder's end.
    std::unique_ptr<routstatistic> Make(int code, int precision, int listLength = 0, const int* list = nullptr) {
        std::string name = "q.txt";
        int error = -1;
        auto table = std::make_unique<routstatistic>(error, *log, &statistics, 200, nullptr, 1, 1, zones.data(),
                                                     header.data(), static_cast<int>(zones.size()) - 1, code, precision,
                                                     name, dir.string() + "/", listLength, list);
        EXPECT_EQ(error, 0);
        return table;
    }
    // One routing step: sub-basin z (1..3) carries values[z - 1].
    static void Step(routstatistic& t, int hour, const std::vector<double>& values) {
        // Reset, add, store is the order of one step. Nothing of the step before may remain: after
        // 1.5, 2, 0.125 the second row of the first test reads 3, 0, 1 and no running sum.
        t.ResetZones();
        for (std::size_t z = 0; z < values.size(); ++z) t.AddValue(1, 1, static_cast<int>(z) + 1, values[z], 1);
        t.StoreRoutingStep(ModelDate{2005, 1, 1, hour});
    }
    // Shows what has reached the file, not what the table still holds in its buffer; the test of
    // the full buffer relies on this difference.
    std::vector<std::string> Lines() const { return FileLines((dir / "q.txt").string()); }

    fs::path dir;
    std::ostringstream console;
    std::unique_ptr<DiagLog> log;
    StatisticsList statistics;
    std::vector<ZoneRecord> zones = Zones({4, 9, 12});
    // Parallel to zones: header[i] belongs to zones[i], and entry 0 is a filler that does not
    // appear in the third line of the file.
    std::vector<double> header = {0, 0.25, 0.5, 1.0};
};

// Sums of one sub-basin as the routing gathers them: row s compares the
// simulated value of step t with the observation of step t + s - 10.
FitTable Sums(const std::vector<double>& simulated, const std::vector<double>& observed, bool logarithms) {
    FitTable table;
    // Two entries per row, because sub-basins count from 1 and the sums go to index 1.
    for (auto& row : table) row.assign(2, FitSums{});
    const int steps = static_cast<int>(simulated.size());
    for (int t = 0; t < steps; ++t)
        for (int s = 0; s < 21; ++s) {
            // Shifts that point outside the series take its first or last observation, so each row
            // compares the same number of steps. With 15 steps, t = 0 and s = 0 give -10 and hence
            // observation 0; t = 14 and s = 20 give 24 and hence observation 14.
            const int o = std::min(std::max(t + s - 10, 0), steps - 1);
            double sim = simulated[static_cast<std::size_t>(t)];
            double obs = observed[static_cast<std::size_t>(o)];
            // The logarithm needs values above 0; the series passed in here are 1 or more.
            if (logarithms) {
                sim = std::log(sim);
                obs = std::log(obs);
            }
            table[static_cast<std::size_t>(s)][1].Add(sim, obs);
        }
    return table;
}

TEST_F(RoutStatistic, EveryZoneTableHasNoTotalAndTheOwnersHeaderValues) {
    auto table = Make(2001, 5);
    // The result is the list index of the entry for the observed runoff: the routed table takes
    // entry 0 of the empty list and the observation entry 1.
    EXPECT_EQ(table->WriteHeader("routed discharge [ m3 per sec ] ", "routing_model", &statistics, 200), 1);
    Step(*table, 1, {1.5, 2, 0.125});
    Step(*table, 2, {3, 0, 1});
    table->FreeMemory();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "YY\tMM\tDD\tHH\t\"4\"\t\"9\"\t\"12\"");
    EXPECT_EQ(lines[1], "routed discharge [ m3 per sec ] _submodel:routing_model");
    // Header values have seven decimals whatever the precision of the table; the rows below follow
    // the precision 5 given to Make.
    EXPECT_EQ(lines[2], "--\t--\t--\t--\t0.2500000\t0.5000000\t1.0000000");
    EXPECT_EQ(lines[3], "2005\t 1\t 1\t 1\t1.50000\t2.00000\t0.12500");
    EXPECT_EQ(lines[4], "2005\t 1\t 1\t 2\t3.00000\t0.00000\t1.00000");
}

TEST_F(RoutStatistic, HeaderTakesTwoListEntriesAndReleasesThem) {
    statistics[0].lastValues = &header[0];  // entry 0 taken by another table
    auto table = Make(2001, 5);
    // A set lastValues is enough for entry 0 to count as taken, so the table moves on to entries 1
    // and 2 and returns 2.
    EXPECT_EQ(table->WriteHeader("routed", "routing_model", &statistics, 200), 2);
    EXPECT_EQ(*statistics[1].title, "routed_submodel:routing_model");
    EXPECT_EQ(*statistics[2].title, "observed Runoff");
    EXPECT_EQ(*statistics[2].columns, 3);
    EXPECT_EQ(statistics[2].zoneCodes[3], 12);
    EXPECT_DOUBLE_EQ(statistics[2].areaFractions[2], 0.5);
    Step(*table, 6, {1, 1, 1});
    // The entry shows the date of the step just stored. This has to be read before FreeMemory,
    // which releases the entry.
    EXPECT_EQ(statistics[2].lastDate->hour, 6);
    table->FreeMemory();
    EXPECT_TRUE(statistics[1].IsFree());
    EXPECT_TRUE(statistics[2].IsFree());

    // No free entry behind the routed one: no observed entry.
    StatisticsList full;
    // Entry 0 alone stays free and goes to the routed table. The result 0 can then mean "no
    // observed entry", since that entry lies behind the routed one and so cannot have index 0. The
    // list is declared before the table and thus outlives it.
    for (int i = 1; i < StatisticsList::kCapacity; ++i) full[i].lastValues = &header[0];
    auto second = Make(2001, 5);
    EXPECT_EQ(second->WriteHeader("routed", "routing_model", &full, 200), 0);
    EXPECT_FALSE(full[0].IsFree());
}

TEST_F(RoutStatistic, TotalKindsWriteDatesOnlyAndFitLabelsOnly) {
    auto table = Make(1001, 5);
    table->WriteHeader("routed", "routing_model", &statistics, 200);
    Step(*table, 1, {1, 2, 3});
    // The rows of an empty FitTable hold no sums at all. A total kind has no sub-basin columns, so
    // its fit lines end after the shift.
    table->WriteEfficiency(FitTable{}, FitTable{});
    table->FreeMemory();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 4u + 4 * 22 + 1);
    EXPECT_EQ(lines[0], "YY\tMM\tDD\tHH");
    EXPECT_EQ(lines[2], "--\t--\t--\t--");
    EXPECT_EQ(lines[3], "2005\t 1\t 1\t 1");
    EXPECT_EQ(lines[4], "----------------------");
    EXPECT_EQ(lines[5], "lin. R-square\t-10");
    EXPECT_EQ(lines[15], "LIN. R-SQUARE\t0");
    EXPECT_EQ(lines[25], "lin. R-square\t10");
    EXPECT_EQ(lines[26], "----------------------");
    EXPECT_EQ(lines[27], "log. R-square\t-10");
    EXPECT_EQ(lines[37], "LOG. R-SQUARE\t0");
    EXPECT_EQ(lines[59], "COEFF.VAR.LIN\t0");
    EXPECT_EQ(lines[81], "COEFF.VAR.LOG\t0");
    EXPECT_EQ(lines.back(), "----------------------");
}

// A table of many sub-basins holds few rows: a full buffer is written
// before the next row, and every row reaches the file once, in order.
TEST_F(RoutStatistic, FullBufferIsWrittenBeforeTheNextRow) {
    std::vector<double> codes(16000);
    for (std::size_t z = 0; z < codes.size(); ++z) codes[z] = static_cast<double>(z + 1);
    zones = Zones(codes);
    // Replaced together with zones and at the same length, before Make takes the pointers.
    header.assign(codes.size() + 1, 1.0);
    auto table = Make(2001, 1);
    // 2097152 bytes / (16000 * 8 + 8 + 32) per row.
    ASSERT_EQ(table->Capacity(), 16);
    table->WriteHeader("routed", "routing_model", &statistics, 200);
    const std::vector<double> values(codes.size(), 0.5);
    for (int hour = 1; hour <= 16; ++hour) Step(*table, hour, values);
    EXPECT_EQ(Lines().size(), 3u) << "nothing written while the rows fit";
    // Step 17 finds 16 rows in a buffer for 16, so those go to the file first and the new row
    // becomes the first of the emptied buffer.
    Step(*table, 17, values);
    EXPECT_EQ(Lines().size(), 3u + 16);
    EXPECT_EQ(table->RowsUsed(), 1);
    table->FreeMemory();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u + 17);
    for (int hour = 1; hour <= 17; ++hour) {
        char date[32];
        std::snprintf(date, sizeof date, "2005\t 1\t 1\t%2d\t0.5\t", hour);
        // rfind with position 0 tests for a prefix only, which spares comparing 16000 columns. The
        // tab at its end makes sure that the first value is exactly 0.5.
        EXPECT_EQ(lines[static_cast<std::size_t>(2 + hour)].rfind(date, 0), 0u) << hour;
    }
}

// The thousands digit of the code picks the kind, the rest gives the steps per row. Sub-basin 1
// gets 1 and 3: the mean is 2, the sum 4. The row carries the date of its last step, hour 2. Step
// 3 opens a second row that is not completed, and FreeMemory leaves it out, hence four lines.
TEST_F(RoutStatistic, StepsOfARowAreCombinedByTheKind) {
    // Kind 2 means, kind 4 sums over two steps.
    for (int code : {2002, 4002}) {
        auto table = Make(code, 3);
        table->WriteHeader("routed", "routing_model", &statistics, 200);
        Step(*table, 1, {1, 2, 4});
        Step(*table, 2, {3, 2, 0});
        Step(*table, 3, {5, 5, 5});
        table->FreeMemory();
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), 4u) << code;
        EXPECT_EQ(lines[3],
                  code == 2002 ? "2005\t 1\t 1\t 2\t2.000\t2.000\t2.000" : "2005\t 1\t 1\t 2\t4.000\t4.000\t4.000");
    }
}

TEST_F(RoutStatistic, MeasuresFollowTheSums) {
    struct Case {
        const char* what;
        FitSums sums;
        double rSquare;
        double coeffVar;
    };
    // The six numbers are the count, the sum of the differences, the sum of their squares, the
    // count again, and the sum and the sum of squares of the observation. With two steps the
    // formula would give 1 - 1/0.5 = -1, but fewer than three steps read 1. The constant
    // observation 2, 2, 2, 2 has the spread 16 - 64/4 = 0, which cannot be divided by, and reads 1
    // as well.
    const Case cases[] = {
        // obs 1, 2, 3, 4 and sim 1, 2, 3, 5: V = (30 - 100/4)/3 = 5/3;
        // R-square = 1 - (1/3)/(5/3); W = (1 - 1/4)/3, 1 - W/V = 0.85.
        {"one step off", {4, 1, 1, 4, 10, 30}, 0.8, 0.85},
        // sim = obs + 1: R-square = 1 - (4/3)/(5/3); W = (4 - 16/4)/3 = 0.
        {"constant bias", {4, 4, 4, 4, 10, 30}, 0.2, 1},
        {"series equal to its observation", {4, 0, 0, 4, 10, 30}, 1, 1},
        {"two compared steps only", {2, 1, 1, 2, 3, 5}, 1, 1},
        {"constant observation", {4, 1, 1, 4, 8, 16}, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(routstatistic::RSquare(c.sums), c.rSquare) << c.what;
        EXPECT_DOUBLE_EQ(routstatistic::CoefficientOfVariation(c.sums), c.coeffVar) << c.what;
    }
}

// Observed values that do not vary have no spread to measure the fit
// against: both measures read 1, also where the sums of equal values (and of
// their logarithms) leave a difference of rounding.
TEST_F(RoutStatistic, ConstantObservationReadsOneAtEveryMagnitude) {
    for (const double value : {1.5, 0.1, 1e-3, 1e6, 2718281.8, std::log(1.5), std::log(0.3), std::log(7e4)})
        for (const int steps : {3, 5, 24, 1000, 8760}) {
            // simulated 1, 2, 3, ... against the constant, summed as the routing does
            FitSums s;
            // The simulated series keeps growing, so its differences are large. Divided by a
            // spread that is mere rounding they would give a huge number, not something close to
            // 1.
            for (int t = 1; t <= steps; ++t) s.Add(t, value);
            EXPECT_EQ(routstatistic::RSquare(s), 1.0) << value << " x " << steps;
            EXPECT_EQ(routstatistic::CoefficientOfVariation(s), 1.0) << value << " x " << steps;
        }

    // 1.5, 1.5 and 1.5 + d do vary, by a few parts in ten million: V = d^2/3
    // (deviations -d/3, -d/3, 2d/3). With Q = d^2/3 and D = 0: R-square =
    // 1 - (Q/2)/V = 0.5, and W = Q/2 likewise. d = 2^-21 keeps the sums
    // exact, so only O*O/3 rounds.
    const double d = std::ldexp(1.0, -21);
    FitSums nearly{3, 0, d * d / 3, 3, 0, 0};
    for (const double x : {1.5, 1.5, 1.5 + d}) {
        nearly.O += x;
        nearly.P += x * x;
    }
    // Checks the other side: a limit for "constant" that is too wide would read 1 here. The
    // rounded term is near 6.75 and off by up to 4.4e-16, against a spread of about 1.5e-13. That
    // is 0.3 percent, which the tolerance of 0.005 covers.
    EXPECT_NEAR(routstatistic::RSquare(nearly), 0.5, 0.005);
    EXPECT_NEAR(routstatistic::CoefficientOfVariation(nearly), 0.5, 0.005);
}

TEST_F(RoutStatistic, FitBlockWritesPrecisionMinusOneDecimalsPerZone) {
    auto table = Make(2001, 5);
    table->WriteHeader("routed", "routing_model", &statistics, 200);
    FitTable lin;
    for (auto& row : lin) row.assign(4, FitSums{});
    // Row 10 is shift 0. The shifts left at zero sums have no compared steps and read 1.0000, like
    // the two-step sums in row 0.
    lin[10][1] = {4, 1, 1, 4, 10, 30};  // 0.8 and 0.85
    lin[10][2] = {4, 0, 0, 4, 10, 30};  // equal series
    lin[0][3] = {2, 1, 1, 2, 3, 5};     // too few steps
    // The table takes no logarithms itself: the same sums passed as the second argument print the
    // same numbers under the log labels.
    FitTable logarithmic = lin;
    Step(*table, 1, {1, 1, 1});
    table->WriteEfficiency(lin, logarithmic);
    table->FreeMemory();
    const auto lines = Lines();
    EXPECT_EQ(lines[4], "----------------------");
    EXPECT_EQ(lines[5], "lin. R-square\t-10\t1.0000\t1.0000\t1.0000");
    EXPECT_EQ(lines[15], "LIN. R-SQUARE\t0\t0.8000\t1.0000\t1.0000");
    EXPECT_EQ(lines[37], "LOG. R-SQUARE\t0\t0.8000\t1.0000\t1.0000");
    EXPECT_EQ(lines[59], "COEFF.VAR.LIN\t0\t0.8500\t1.0000\t1.0000");
    EXPECT_EQ(lines[81], "COEFF.VAR.LOG\t0\t0.8500\t1.0000\t1.0000");
}

// The routed table's header and its fit block leave SIGINT at its default
// action when their file fails, as when it is written in full.
TEST_F(RoutStatistic, AFileThatFailsLeavesCtrlCAtItsDefault) {
    const struct {
        bool header;
        bool folder;
        int code;
    } cases[] = {{true, false, 16}, {true, true, 15}, {false, false, 16}, {false, true, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.header ? "header" : "fit block") +
                     (c.folder ? ", a folder in its place" : ", full"));
        auto table = Make(2001, 5);
        // For the fit block the header has to succeed on a good file first; only then is the file
        // swapped for one that fails.
        if (!c.header) table->WriteHeader("routed", "routing_model", &statistics, 200);
        unwritable::Put((dir / "q.txt").string(), c.folder);
        const sigintprobe::Armed armed;
        const FitTable sums{};
        EXPECT_EQ(ThrownCode([&] {
                      if (c.header)
                          table->WriteHeader("routed", "routing_model", &statistics, 200);
                      else
                          table->WriteEfficiency(sums, sums);
                  }),
                  c.code);
        EXPECT_EQ(sigintprobe::Now(), SIG_DFL);
        // The table goes before its file, and remove_all takes a folder as well as a file, so the
        // next case starts without a q.txt.
        table.reset();
        fs::remove_all(dir / "q.txt");
    }
}

TEST_F(RoutStatistic, BestShiftOfADelayedObservationIsItsDelay) {
    // The observation follows the simulation two steps late.
    const std::vector<double> sim = {1, 2, 8, 3, 1, 1, 6, 2, 1, 4, 9, 3, 1, 1, 2};
    std::vector<double> obs(sim.size());
    // obs[4] is sim[2] = 8. At shift 2, simulated step t meets obs[t + 2], its own value. Steps 13
    // and 14 both fall on the last observation, 1, which leaves a single difference of 2 - 1 = 1
    // in that row.
    for (std::size_t t = 0; t < sim.size(); ++t) obs[t] = t < 2 ? 1 : sim[t - 2];
    zones = Zones({4});
    header = {0, 1};
    auto table = Make(2001, 5);
    table->WriteHeader("routed", "routing_model", &statistics, 200);
    Step(*table, 1, {1});
    table->WriteEfficiency(Sums(sim, obs, false), Sums(sim, obs, true));
    table->FreeMemory();
    const auto lines = Lines();
    int best = 0;
    double bestValue = -1e300;
    for (int s = 0; s < 21; ++s) {
        const std::string& l = lines[5 + static_cast<std::size_t>(s)];
        const double v = std::stod(l.substr(l.rfind('\t') + 1));
        if (v > bestValue) {
            bestValue = v;
            best = std::stoi(l.substr(l.find('\t') + 1));
        }
    }
    EXPECT_EQ(best, 2);
}

TEST_F(RoutStatistic, OutputListKindsWriteTheListedZones) {
    // The list counts from 1 and holds codes, not sub-basin numbers. Its order sets the columns:
    // 12 is sub-basin 3 with value 3, 4 is sub-basin 1 with value 1.
    const int list[] = {0, 12, 4};
    auto table = Make(5001, 5, 2, list);
    table->WriteHeader("routed", "routing_model", &statistics, 200);
    Step(*table, 1, {1, 2, 3});
    FitTable lin;
    for (auto& row : lin) row.assign(4, FitSums{});
    // Sums stay indexed by sub-basin number: those of sub-basin 1 appear in the second column,
    // because its code 4 is second in the list.
    lin[10][1] = {4, 1, 1, 4, 10, 30};
    table->WriteEfficiency(lin, lin);
    table->FreeMemory();
    const auto lines = Lines();
    EXPECT_EQ(lines[0], "YY\tMM\tDD\tHH\t\"12\"\t\"4\"");
    EXPECT_EQ(lines[2], "--\t--\t--\t--\t1.0000000\t0.2500000");
    EXPECT_EQ(lines[3], "2005\t 1\t 1\t 1\t3.00000\t1.00000");
    EXPECT_EQ(lines[15], "LIN. R-SQUARE\t0\t1.0000\t0.8000");
}

// With code 1000 in place of 1001 the usual calls in their usual order leave no file and no list
// entry, so a caller need not ask whether the table is on.
TEST_F(RoutStatistic, TableOffDoesNothing) {
    auto table = Make(1000, 5);
    EXPECT_EQ(table->WriteHeader("routed", "routing_model", &statistics, 200), 0);
    Step(*table, 1, {1, 2, 3});
    table->WriteEfficiency(FitTable{}, FitTable{});
    table->FreeMemory();
    EXPECT_FALSE(fs::exists(dir / "q.txt"));
    EXPECT_TRUE(statistics[0].IsFree());
}

}  // namespace
