// Interpolated variables seen from outside: station files, the data time
// line that the run follows, and the grids and statistics of the steps.
// The "interp" case is one cell of 1 km with its lower-left corner at
// (0, 0) and a variable "temperature" from two stations, A at (3000, 0) and
// B at (0, 4000).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Hits are counted without overlap, since the search resumes behind each one: "aa" occurs once in
// "aaa". The part must not be empty, because an empty one would not move the search forward.
int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Replaces the first occurrence; fails the test when there is none.
struct Record {
    // These four are written as the first columns of a record line, in the order year, month, day,
    // hour.
    int year, month, day, hour;
    // One entry per station, A before B. They are kept as text so that a record can carry markers
    // such as "NA" or "-99999" exactly as they should stand in the file.
    std::vector<std::string> values;
};

// A station file of the two stations A and B with `extra` additional
// columns on every header and record line.
std::string StationFile(const std::vector<Record>& records, int extra = 0) {
    // The additional columns go between the four date columns and the station columns, on the
    // header lines as well as on the records. That way column positions agree throughout the file:
    // with extra = 1, A moves from the fifth to the sixth column everywhere.
    std::string more;
    for (int i = 0; i < extra; ++i) more += " x";
    std::string text = "temperature at two stations\n";
    text += "H - - -" + more + " 100 200\n";
    // Coordinates are read down the columns: A takes 3000 from this line and 0 from the Y line, B
    // takes 0 and 4000. The distances of 3 km and 4 km in the hand computations come from here.
    text += "X - - -" + more + " 3000 0\n";
    text += "Y - - -" + more + " 0 4000\n";
    text += "YY MM DD HH" + more + " A B\n";
    for (const Record& r : records) {
        text += std::to_string(r.year) + " " + std::to_string(r.month) + " " + std::to_string(r.day) + " " +
                std::to_string(r.hour) + more;
        for (const std::string& v : r.values) text += " " + v;
        text += "\n";
    }
    return text;
}

// The data rows of a statistics table (its three header lines dropped).
std::vector<std::string> DataRows(const std::string& path) {
    std::vector<std::string> lines = ReadLines(path);
    // With fewer than three lines, begin() + 3 would point past the end. A table with nothing but
    // its header passes this check and gives an empty range.
    if (lines.size() < 3) return {};
    return std::vector<std::string>(lines.begin() + 3, lines.end());
}

// Each test gets its own copy of the case and edits the control file in memory through SetControl.
// Edits reach the disk only in Run, so all of them have to come before it; station files, by
// contrast, are written at once. Run may be called repeatedly, and each call starts the program on
// the current text in the same directory.
class Interpolation : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("interp", dir.path());
        control = ReadFile(dir / "run.ctl");
    }
    // Callers pass the value together with its trailing remark, blanks included, because a bare
    // "1" or "2" would also match other lines. A change to the remarks or their spacing in the
    // control file of the case therefore has to be followed in the tests.
    void SetControl(const std::string& from, const std::string& to) { control = Replaced(control, from, to); }
    void SetStations(const std::string& text, const std::string& name = "stations.dat") { WriteFile(dir / name, text); }
    RunResult Run() {
        WriteFile(dir / "run.ctl", control);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    // Reads the table anew on each call, so it shows the result of the latest run. A test that
    // compares two runs must store the rows of the first before starting the second.
    std::vector<std::string> Rows() { return DataRows(dir / "temperature.sta"); }

    TempDir dir;
    std::string control;
};

TEST_F(Interpolation, ThreeRecordsMakeThreePasses) {
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "reading station description for temperature from stations.dat ...\n"));
    EXPECT_TRUE(Contains(r.output, "\n (2) Stationen \n"));
    EXPECT_TRUE(Contains(r.output, "looking for starting date 1.1.2000 for temperature in stations.dat\n"));
    // One step message per pass, at the date of each record.
    EXPECT_EQ(Occurrences(r.output, "         temperature 1.1.2000 "), 3) << r.output;
    // (10/9e6 + 20/16e6) / (1/9e6 + 1/16e6) = 13.6, and 1 more for each
    // later record, whose values are 1 higher at both stations.
    const std::vector<std::string> expected = {"2000\t 1\t 1\t 0\t13.600\t13.600", "2000\t 1\t 1\t 1\t14.600\t14.600",
                                               "2000\t 1\t 1\t 2\t15.600\t15.600"};
    // The value stands twice in each row because the case has a single cell: the mean of its zone
    // and the total are the same number.
    EXPECT_EQ(Rows(), expected);
}

TEST_F(Interpolation, FaultsOfTheBlockAndTheStationFileEndTheRun) {
    struct Case {
        // The text `from` is replaced by `to` in an otherwise valid control file, so each case
        // holds just one fault.
        std::string what, from, to;
        int code;
        // Compared literally, including odd spelling and missing blanks. Rewording a message in
        // the program means changing it here too.
        std::string entry;
    };
    // The two empty replacements work differently. For the scaling factor the line break goes too,
    // so the whole line disappears; for the station file the break stays and leaves an empty line
    // to be read. The missing start hour is 12 because the records of the file end at 2h.
    const std::vector<Case> cases = {
        {"start hour missing in the file",
         "0     # start hour\n1     # start day\n1     # start month\n2000  # start year\n2     # end hour",
         "12\n1\n1\n2000\n23", 51, "file stations.dat dosnt contain date 1.1.2000, hour 12(feof)!"},
        {"station file missing", "stations.dat         # station file", "absent.dat", 49, "error opening absent.dat"},
        {"method out of range", "1                    # method", "13", 53,
         "interpolation method has to range from 1..12 (here: 13)"},
        {"scaling factor missing", "1                    # scaling factor\n", "", 17,
         "error in control file, scaling factor for ; temperaturenot found!"},
        {"station line empty", "stations.dat         # station file", "", 49,
         "error reading station data file name nr. 0 for interpolation of temperature"},
        {"section missing", "[temperature]", "[temperatures]", 17,
         "error in control file, [temperature]; (EOF)not found!"},
    };
    const std::string original = control;
    for (const Case& c : cases) {
        // Starts from the untouched text each time; otherwise the faults of earlier cases would
        // pile up and the first of them would end every later run.
        control = Replaced(original, c.from, c.to);
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, c.code) << c.what << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, c.entry)) << c.what << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, "Program aborted with exit code " + std::to_string(c.code))) << c.what;
    }
}

TEST_F(Interpolation, VariableNameLongerThanAGridNameIsFatal) {
    // One character above the limit of 100, the shortest name that has to be refused.
    const std::string name(101, 't');
    SetControl("[meteo_names]\ntemperature", "[meteo_names]\n" + name);
    // The section is renamed along with the entry in the name list. Without this the run could
    // also end with code 17 for a missing section, which is why the message is checked besides the
    // code.
    SetControl("[temperature]", "[" + name + "]");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 17) << r.output;
    EXPECT_TRUE(Contains(r.output, "is longer than 100 characters")) << r.output;
}

TEST_F(Interpolation, SecondStationFileMustHoldTheSameStations) {
    // Method 6 takes two station files, named on consecutive lines, which is why the next change
    // adds a second file name.
    SetControl("1                    # method", "6");
    SetControl("stations.dat         # station file", "stations.dat\ngradients.dat");
    std::string three = ReadFile(dir / "stations.dat");
    // Only the H, X and Y lines gain a third column. The column names and the records keep two, so
    // the 3 in the expected message is a count taken from these header lines.
    three = Replaced(three, "100   200", "100 200 300");
    three = Replaced(three, "3000  0", "3000 0 1");
    three = Replaced(three, "0     4000", "0 4000 1");
    SetStations(three, "gradients.dat");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 73) << r.output;
    EXPECT_TRUE(Contains(r.output,
                         "meteorological station files gradients.dat \nand stations.dat contain a different "
                         "number of stations \n(3 and 2, resp.)"))
        << r.output;
}

TEST_F(Interpolation, AdditionalColumnsAreSkipped) {
    const std::vector<Record> records = {
        {2000, 1, 1, 0, {"10", "20"}}, {2000, 1, 1, 1, {"11", "-5"}}, {2000, 1, 1, 2, {"12", "22"}}};
    SetStations(StationFile(records));
    ASSERT_EQ(Run().exitCode, 0);
    // Kept as the reference before the second run writes the same table again.
    const std::vector<std::string> plain = Rows();

    SetStations(StationFile(records, 1));
    SetControl("stations.dat         # station file", "stations.dat AdditionalColumns=1");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Equality alone would also hold for two empty tables, or for two equally wrong ones. The row
    // count and the hand-computed value below rule that out.
    EXPECT_EQ(Rows(), plain);
    ASSERT_EQ(plain.size(), 3u);
    // (11/9e6 - 5/16e6) / (1/9e6 + 1/16e6) = 5.240
    EXPECT_EQ(plain[1], "2000\t 1\t 1\t 1\t5.240\t5.240");
}

TEST_F(Interpolation, DataEndingBeforeTheModelEndEndTheRunAfterTheLastRecord) {
    // The model end moves to 23h while the records stop at 2h. Running out of data after a valid
    // start is a normal end with exit code 0, unlike a start date that the file does not contain.
    SetControl("2     # end hour", "23    # end hour");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.back().substr(0, 13), "2000\t 1\t 1\t 2");
}

TEST_F(Interpolation, ModelEndBeforeTheEndOfTheFileEndsTheData) {
    SetControl("2     # end hour", "1     # end hour");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The end hour is inclusive: the steps at 0h and 1h remain and the record of 2h is left
    // unused.
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(Interpolation, LongFileIsReadInBlocksThroughItsLastRecord) {
    // 40,000 hourly records from 1.1.2000 0h; record k holds A = k and
    // B = k + 0.5, so the cell gets k + 0.5 x (1/16) / (1/9 + 1/16) = k + 0.18.
    // Two stations make blocks of 2097152 / (3 x 8 + 32) = 37449 records.
    const int count = 40000;
    std::vector<Record> records;
    records.reserve(count);
    // Entry 0 is a filler so that the month number can be used as the index directly.
    const int monthDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};  // 2000 and 2004 are leap years
    int year = 2000, month = 1, day = 1, hour = 0;
    for (int k = 0; k < count; ++k) {
        records.push_back({year, month, day, hour, {std::to_string(k), std::to_string(k) + ".5"}});
        // The date moves on like a counter: each `continue` stops at the first unit that does not
        // overflow, and only an overflow carries into the next one.
        if (++hour < 24) continue;
        hour = 0;
        // The table holds 29 days for February, so only other years need the correction to 28.
        // Division by 4 is enough for the years reached here, 2000 to 2004.
        const int days = (month == 2 && year % 4 != 0) ? 28 : monthDays[month];
        if (++day <= days) continue;
        day = 1;
        if (++month > 12) month = 1, ++year;
    }
    SetStations(StationFile(records));
    // The end is set years beyond the data, so that the last record and not the model time ends
    // the run.
    SetControl("2     # end hour", "0     # end hour");
    SetControl("2000  # end year", "2010  # end year");
    SetControl("1     # hours between the step messages", "24    # hours between the step messages");
    // The cell exceeds the old limit of 1000 from record 1000 on (1000.18), and from there the
    // rows would show the replacement value instead of k + 0.18.
    SetControl("1000                 # upper limit", "1e9");
    // Station values climb to 39999.5, so the bound of 9999 has to be lifted above them for the
    // later records to count as data.
    SetControl("9999                 # nodata bound", "1e6");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> rows = Rows();
    // One row per record shows that none is lost or read twice where one block ends and the next
    // begins.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
    // The first block holds records 0 to 37448 and the second starts with 37449. The indices cover
    // two records on each side of this border, besides the first and the last of the file.
    for (int k : {0, 37447, 37448, 37449, 37450, count - 1}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "\t%.3f\t%.3f", k + 0.18, k + 0.18);
        EXPECT_TRUE(Contains(rows[static_cast<std::size_t>(k)], expected)) << k << ": " << rows[k];
    }
    // 40,000 hours are 1666 days and 16 hours, so the last record is that of 24.7.2004, 15h. Its
    // date is checked apart from the value, since a shifted time line could still carry the right
    // numbers.
    const Record& last = records.back();
    char date[32];
    std::snprintf(date, sizeof date, "%d\t%2d\t%2d\t%2d\t", last.year, last.month, last.day, last.hour);
    EXPECT_EQ(rows.back().substr(0, std::string(date).size()), date);
}

}  // namespace

namespace {

TEST_F(Interpolation, EveryVariableMustStandOnTheStepDate) {
    // The second variable's file skips hour 1: at the second step its data
    // date is 2h while the step (the first variable's date) is 1h.
    SetControl("[meteo_data_count]\n1", "[meteo_data_count]\n2");
    SetControl("[meteo_names]\ntemperature", "[meteo_names]\ntemperature\nhumidity");
    const std::size_t at = control.find("[temperature]");
    const std::size_t end = control.find("\n\n", at);
    // The block is copied with its closing blank line and inserted right behind the original, so
    // the section that follows still starts on a line of its own. This relies on a blank line
    // ending the temperature section.
    std::string block = control.substr(at, end - at + 2);
    block = Replaced(block, "[temperature]", "[humidity]");
    block = Replaced(block, "stations.dat", "humidity.dat");
    // The copy needs its own output names; otherwise both variables would write to the same files.
    block = Replaced(block, "temperature.sta", "humidity.sta");
    block = Replaced(block, "temperature.asc", "humidity.asc");
    control.insert(end + 2, block);
    SetStations(StationFile({{2000, 1, 1, 0, {"50", "60"}}, {2000, 1, 1, 2, {"51", "61"}}}), "humidity.dat");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 52) << r.output;
    EXPECT_TRUE(Contains(r.output,
                         "-----------------------------------------------------------------------------\n"
                         "error in date columns of humidity\n\nfirst Meteo data set (this is the set from "
                         "which data is get:\n1.1.2000 1. h\n\nbut in humidity:\n1.1.2000 2. h\n\n"))
        << r.output;
    // The first step was complete for both variables.
    EXPECT_EQ(Occurrences(r.output, "            humidity 1.1.2000 0. h"), 1);
}

// The example catchment over its first three days, with the grids of the
// two variables written at the end of the run.
class ExampleThreads : public ::testing::Test {
protected:
    RunResult RunWith(const std::string& threads, const std::string& folder) {
        // Each run works in its own folder, so the files of the first are still there to be
        // compared after the second.
        std::filesystem::create_directories(dir / folder);
        std::filesystem::copy(KORVA_EXAMPLES, dir / folder, std::filesystem::copy_options::recursive);
        std::string text = ReadFile(dir / folder + "/jacksboro.ctl");
        text = Replaced(text, "31    # end day\n3     # end month", "3     # end day\n1     # end month");
        text = Replaced(text, "30                       # write code", "13");
        text = Replaced(text, "70                       # write code", "53");
        WriteFile(dir / folder + "/jacksboro.ctl", text);
        const char* before = std::getenv("OMP_NUM_THREADS");
        // The value is copied because setenv may invalidate the pointer returned by getenv. From
        // here on `before` only tells whether the variable was set at all.
        const std::string saved = before ? before : "";
        // The program inherits the environment of the test process, so the thread count has to be
        // set before the start. It is put back afterwards, or removed if it was not set, so that
        // later tests are not affected.
        setenv("OMP_NUM_THREADS", threads.c_str(), 1);
        RunResult r = RunKorva(dir / folder, {"jacksboro.ctl", "-diagfile:diag.xml"});
        if (before)
            setenv("OMP_NUM_THREADS", saved.c_str(), 1);
        else
            unsetenv("OMP_NUM_THREADS");
        return r;
    }
    TempDir dir;
};

TEST_F(ExampleThreads, OneAndSixteenThreadsGiveTheSameFiles) {
    const RunResult one = RunWith("1", "one");
    ASSERT_EQ(one.exitCode, 0) << one.output;
    const RunResult sixteen = RunWith("16", "sixteen");
    ASSERT_EQ(sixteen.exitCode, 0) << sixteen.output;
    for (const std::string name : {"precipitation.sta", "temperature.sta", "precipitation.asc", "temperature.asc",
                                   "precipitation.sum", "temperature.mit"}) {
        ASSERT_TRUE(FileExists(dir / "one/" + name)) << name;
        // The comparison covers the whole text, so even the last printed digit has to agree. Sums
        // formed in an order that depends on the number of threads could differ there through
        // rounding.
        EXPECT_EQ(ReadFile(dir / "one/" + name), ReadFile(dir / "sixteen/" + name)) << name;
    }
    // 72 hourly steps in rows of 24: three days.
    EXPECT_EQ(DataRows(dir / "one/precipitation.sta").size(), 3u);
}

}  // namespace

namespace {

// Hand computations of inverse distance weighting for the one cell at
// (0, 0): A (10) at 3 km, B (20) at 4 km.
TEST_F(Interpolation, CellValuesFollowTheWeightsAndTheSettings) {
    struct Case {
        std::string what;
        // Pairs of old and new text, applied in order to a fresh copy of the control file.
        std::vector<std::pair<std::string, std::string>> changes;
        // Only the first step is compared, whose station values are 10 and 20; for the others the
        // test just checks that their rows exist.
        std::string firstRow;
    };
    // The two cases without a station in reach belong together. The raw value -10000 is below the
    // limit of -1000 and becomes the replacement, also -1000, which cannot show which of the two
    // was used. With the limit at -5000 and the replacement at -77, the result -77 can.
    const std::vector<Case> cases = {
        // (10/3 + 20/4) / (1/3 + 1/4) = 14.2857
        {"weight 1", {{"2                    # idw weight", "1"}}, "2000\t 1\t 1\t 0\t14.286\t14.286"},
        // 3^-1.5 = 0.19245, 4^-1.5 = 0.125: (1.9245 + 2.5) / 0.31745 = 13.9376
        {"weight 1.5", {{"2                    # idw weight", "1.5"}}, "2000\t 1\t 1\t 0\t13.938\t13.938"},
        // b/a = 0.5 along x: A counts as 1.5 km away, B stays at 4 km:
        // (10/2.25 + 20/16) / (1/2.25 + 1/16) = 11.2329
        {"anisotropy along x", {{"1                    # anisotropy b/a", "0.5"}}, "2000\t 1\t 1\t 0\t11.233\t11.233"},
        // Main axis turned by 90 degrees: now B counts as 2 km away, A at 3 km:
        // (10/9 + 20/4) / (1/9 + 1/4) = 16.9231
        {"anisotropy along y",
         {{"1                    # anisotropy b/a", "0.5"}, {"0                    # slope", "90"}},
         "2000\t 1\t 1\t 0\t16.923\t16.923"},
        // Only A within 3.5 km.
        {"maximum distance", {{"10000                # maximum distance", "3500"}}, "2000\t 1\t 1\t 0\t10.000\t10.000"},
        // No station within 2 km: -N - 1 = -10000, then below the lower limit.
        {"no station in reach",
         {{"10000                # maximum distance", "2000"}},
         "2000\t 1\t 1\t 0\t-1000.000\t-1000.000"},
        {"no station in reach, replaced",
         {{"10000                # maximum distance", "2000"},
          {"-1000                # lower limit\n-1000                # lower replacement", "-5000\n-77"}},
         "2000\t 1\t 1\t 0\t-77.000\t-77.000"},
        // 13.6 above the upper limit 12: the upper replacement, not the limit.
        {"above the upper limit, replaced",
         {{"1000                 # upper limit\n1000                 # upper replacement", "12\n99"}},
         "2000\t 1\t 1\t 0\t99.000\t99.000"},
    };
    const std::string original = control;
    for (const Case& c : cases) {
        control = original;
        for (const auto& change : c.changes) SetControl(change.first, change.second);
        const RunResult r = Run();
        ASSERT_EQ(r.exitCode, 0) << c.what << "\n" << r.output;
        const std::vector<std::string> rows = Rows();
        ASSERT_EQ(rows.size(), 3u) << c.what;
        EXPECT_EQ(rows[0], c.firstRow) << c.what;
    }
}

TEST_F(Interpolation, MissingStationValueHasNoWeight) {
    // Both ways of marking a missing value are used, the text NA and a number beyond the nodata
    // bound. A station left alone passes its value on unchanged whatever its distance, as its
    // weight cancels out: (10/9e6) / (1/9e6) = 10.
    SetStations(StationFile(
        {{2000, 1, 1, 0, {"10", "-99999"}}, {2000, 1, 1, 1, {"NA", "20"}}, {2000, 1, 1, 2, {"-99999", "-99999"}}}));
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // A alone, B alone, then no value at all: the cell keeps its value.
    const std::vector<std::string> expected = {"2000\t 1\t 1\t 0\t10.000\t10.000", "2000\t 1\t 1\t 1\t20.000\t20.000",
                                               "2000\t 1\t 1\t 2\t20.000\t20.000"};
    EXPECT_EQ(Rows(), expected);
}

TEST_F(Interpolation, PostProcessingScalesLimitsThenAddsTheScenario) {
    // 13.6 x 2 = 27.2, above the upper limit 25: 25. The scenario row adds
    // 6 x 16/31 + 2 x 15/31 = 4.0645 on January 1st (January 6, December
    // 2), after the limits: 29.065. Before them the limit would give 25.
    SetControl("1                    # scaling factor", "2");
    SetControl("1000                 # upper limit\n1000                 # upper replacement", "25\n25");
    // The last twelve numbers of the row are the monthly values, January (6) to December (2). On
    // January 1st the result lies between those two, weighted 16/31 and 15/31.
    SetControl("0                    # scenarios off",
               "1    # scenarios on\n1    # added\n1    # one row\n0 0 6 1 1 1 1 1 1 1 1 1 1 2");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Indexing an empty vector is undefined, so a run without rows has to stop the test here.
    ASSERT_FALSE(Rows().empty());
    EXPECT_EQ(Rows()[0], "2000\t 1\t 1\t 0\t29.065\t29.065");
    EXPECT_TRUE(Contains(r.output, "         temperature 1.1.2000 0. h using scenarios!")) << r.output;
}

TEST_F(Interpolation, WarningForEveryCellWithoutAStationInReach) {
    // Both stations, at 3 km and 4 km, now lie outside the radius. That is not fatal: the run
    // completes and warns once per step for its single cell, three times in all.
    SetControl("10000                # maximum distance", "2000");
    SetControl("0     # warnings of the interpolators", "1     # warnings of the interpolators");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Occurrences(r.output, " at x=0, y=0 no station within the specified search radius!\n"), 3) << r.output;
}

TEST_F(Interpolation, AnisotropyRatioAboveOneIsFatal) {
    // The ratio has to be above 0 and at most 1. The default of 1 stands for equal distances in
    // all directions, so 1.2 is out of range.
    SetControl("1                    # anisotropy b/a", "1.2");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 54) << r.output;
    EXPECT_TRUE(Contains(r.output, "ratio of anisotropy has to range from +1 to >0 liegen")) << r.output;
}

TEST_F(Interpolation, ResultGridIsWrittenByItsWriteCode) {
    // Write code 2 gives a grid for each step. Its name consists of the variable, the date as
    // year, month and day, and the hour as a three-digit extension.
    SetControl("0                    # write code", "2");
    // The option is added on a line of its own and makes the grids plain text, which the line
    // checks below depend on.
    SetControl("0     # minutes from the hour stamp of the data to the end of a step",
               "0     # minutes from the hour stamp of the data to the end of a step\nWriteAsciiGrids = 1");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // One dated grid per step with the cell's value of that step.
    const std::vector<std::pair<std::string, std::string>> expected = {{"temperature_20000101.000", "13.6"},
                                                                       {"temperature_20000101.001", "14.6"},
                                                                       {"temperature_20000101.002", "15.6"}};
    for (const auto& grid : expected) {
        const std::vector<std::string> lines = ReadLines(dir / grid.first);
        // Six header lines and one row for the single cell; the value is therefore the whole of
        // the seventh line.
        ASSERT_EQ(lines.size(), 7u) << grid.first;
        EXPECT_EQ(lines[6], grid.second) << grid.first;
    }
    // The last step is 2h, so a grid for 3h would mean a step beyond the model end.
    EXPECT_FALSE(FileExists(dir / "temperature_20000101.003"));
}

}  // namespace
