// Station files: the header, the start record and the records after it,
// read in blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "stationfile.h"
#include "thrown_code.h"

namespace {

// Feeds small station files to StationFile and checks the header, the start record, the records
// behind it and the codes and log entries of faults. The order of calls matters: ReadDescription
// takes the stations from the header, FindStartDate makes the start record current, and NextRecord
// then advances one record at a time until the file or the given end key is reached. The fixture
// holds the directory, the log and the console stream that Logged searches. Stations are indexed
// from 1 in the coordinates and the values.
class Stations : public ::testing::Test {
protected:
    void SetUp() override {
        // A directory named after the test keeps stations.dat apart from that of other tests, and
        // removing it first clears what an aborted run left.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir()) / (std::string("stations_") + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        log = std::make_unique<DiagLog>(console, (dir / "diag.xml").string(), 4);
    }
    void TearDown() override {
        // The log is released before the directory with its diag.xml is deleted.
        log.reset();
        std::filesystem::remove_all(dir);
    }
    // The name is the same on each call, so a second call replaces the first file. The stream is a
    // temporary and is closed before the path is returned, so the reader sees the full text.
    std::string Write(const std::string& text) {
        const std::string path = (dir / "stations.dat").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Searches the output since SetUp, including that of earlier passes of a loop.
    bool Logged(const std::string& text) const { return console.str().find(text) != std::string::npos; }

    // Two stations; the four skipped fields of the header are titles.
    static std::string TwoStations(const std::string& records) {
        return "title\nH - - - 512 1040\nX - - - 10 20\nY - - - 30 40\nYY MM DD HH A B\n" + records;
    }

    std::filesystem::path dir;
    std::ostringstream console;
    std::unique_ptr<DiagLog> log;
};

constexpr ModelDate kStart{2000, 1, 1, 0};
// An end key behind the dates used here, so that only the end of the file ends the data.
constexpr std::int64_t kNoEnd = 99999999999;

TEST_F(Stations, HeaderGivesAStationForEveryFieldBehindTheSkippedOnes) {
    // The first four fields of the altitude line are skipped whatever they say: here they are the
    // date titles instead of H and dashes.
    StationFile file(*log, Write("t\nYY MM DD HH 512 1040\nX - - - 10 20\nY - - - 30 40\n"), 0, 9999);
    file.ReadDescription("temperature");
    ASSERT_EQ(file.StationCount(), 2);
    EXPECT_EQ(file.Altitude()[1], 512);
    EXPECT_EQ(file.Altitude()[2], 1040);
    EXPECT_EQ(file.X()[2], 20);
    EXPECT_EQ(file.Y()[1], 30);
    EXPECT_TRUE(Logged("reading station description for temperature from "));
    EXPECT_TRUE(Logged("\n (2) Stationen \n"));
}

TEST_F(Stations, AdditionalColumnsAreSkippedInTheHeaderAndTheRecords) {
    StationFile file(*log,
                     Write("t\nH - - - extra 512 1040\nX - - - extra 10 20\nY - - - extra 30 40\nnames\n"
                           "2000 1 1 0 777 5 6\n2000 1 1 1 777 7 8\n"),
                     1, 9999);
    // One additional column makes five fields to skip in the header lines; in the records the 777
    // behind the date is dropped, so station 1 gets 5 and not 777.
    file.ReadDescription("t");
    ASSERT_EQ(file.StationCount(), 2);
    EXPECT_EQ(file.X()[1], 10);
    file.FindStartDate("t", kStart);
    EXPECT_EQ(file.Values()[1], 5);
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    EXPECT_EQ(file.Values()[1], 7);
    EXPECT_EQ(file.Values()[2], 8);
}

TEST_F(Stations, HeaderFaults) {
    struct Case {
        std::string text, entry;
    };
    // One character above the limit of 49. The digits form a finite number, so only the length can
    // reject the field.
    const std::string longField(50, '9');
    const std::vector<Case> cases = {
        {"t\nH - - - 512 " + longField + "\nX - - - 10 20\nY - - - 30 40\n", "longer than 49 characters"},
        {"t\nH - - - 512 1040\nX - - - 10\nY - - - 30 40\n", "line 3 holds no number for station 2"},
        {"t\nH - - - 512 1040\nX - - - 10 20\n", "the lines of the station coordinates are missing"},
        {"t\n", "the line of the station altitudes is missing"},
        // A field that is no number used to end the count of the stations.
        {"t\nH - - - 330m 345\nX - - - 10 20\nY - - - 30 40\n",
         "line 2 holds \"330m\" where the altitude of station 1 should stand (field 5; every field behind the 4 "
         "fields to skip must be a finite number)"},
        {"t\nYY MM DD HH 512 1040 name 7\nX - - - 10 20 0 0\nY - - - 30 40 0 0\n",
         "line 2 holds \"name\" where the altitude of station 3 should stand"},
        {"t\nH - - - 512 1040\nX - - - 10 nan\nY - - - 30 40\n",
         "line 3 holds \"nan\" where the x of station 2 should stand"},
        {"t\nH - - - 512 1040\nX - - - 10 20\nY - - - 30 40 50\n",
         "line 4 holds 3 fields behind the 4 fields to skip, but line 2 gives 2 stations"},
        {"t\nH - - -\nX - - -\nY - - -\n", "line 2 gives no station: it holds no field behind the 4 fields to skip"},
    };
    for (const Case& c : cases) {
        StationFile file(*log, Write(c.text), 0, 9999);
        // The constructor stands outside the lambda: header faults must come from ReadDescription,
        // and each of them gives code 49.
        EXPECT_EQ(ThrownCode([&] { file.ReadDescription("t"); }), 49) << c.text;
        EXPECT_TRUE(Logged(c.entry)) << c.entry;
    }
    StationFile missing(*log, (dir / "absent.dat").string(), 0, 9999);
    // A file that does not exist is likewise reported by ReadDescription and not by the
    // constructor.
    EXPECT_EQ(ThrownCode([&] { missing.ReadDescription("t"); }), 49);
    EXPECT_TRUE(Logged("\nerror opening " + (dir / "absent.dat").string()));
}

TEST_F(Stations, StartRecordIsFoundWhateverComesBefore) {
    // Records of other dates before the start are skipped in any order.
    StationFile file(*log, Write(TwoStations("2000 3 1 0 1 1\n1999 12 31 0 2 2\n2000 1 1 0 3 4\n2000 1 1 1 5 6\n")), 0,
                     9999);
    file.ReadDescription("t");
    // The search compares for the start date itself and does not stop at the first later one: the
    // record of 1 March 2000 stands first and is passed over, as is that of 1999.
    file.FindStartDate("temperature", kStart);
    EXPECT_EQ(file.Date().year, 2000);
    EXPECT_EQ(file.Date().hour, 0);
    EXPECT_EQ(file.Values()[1], 3);
    EXPECT_EQ(file.Values()[2], 4);
    EXPECT_FALSE(file.AllValuesEqual());
    EXPECT_TRUE(Logged("looking for starting date 1.1.2000 for temperature in "));
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    EXPECT_EQ(file.Date().hour, 1);
    EXPECT_EQ(file.Values()[2], 6);
    EXPECT_FALSE(file.NextRecord(kNoEnd));
}

TEST_F(Stations, StartRecordMustHoldTheStartHour) {
    StationFile file(*log, Write(TwoStations("2000 1 1 0 1 2\n2000 1 2 0 1 2\n")), 0, 9999);
    file.ReadDescription("t");
    // The right day is not enough: hour 0 of 1 January is there, but hour 12 is not, so the search
    // runs to the end of the file and gives code 51.
    EXPECT_EQ(ThrownCode([&] { file.FindStartDate("t", ModelDate{2000, 1, 1, 12}); }), 51);
    EXPECT_TRUE(Logged("dosnt contain date 1.1.2000, hour 12(feof)!"));
}

TEST_F(Stations, AllValuesEqualIsSetForTheStartRecordToo) {
    StationFile file(
        *log, Write(TwoStations("2000 1 1 0 0 0\n2000 1 1 1 0 2\n2000 1 1 2 -99999 3\n2000 1 1 3 -99999 -99999\n")), 0,
        9999);
    file.ReadDescription("t");
    file.FindStartDate("t", kStart);
    // Right after FindStartDate the flag must already belong to the start record, whose values are
    // 0 and 0.
    EXPECT_TRUE(file.AllValuesEqual());
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    EXPECT_FALSE(file.AllValuesEqual());
    // One valid value, and none at all, count as equal.
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    EXPECT_TRUE(file.AllValuesEqual());
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    EXPECT_TRUE(file.AllValuesEqual());
}

TEST_F(Stations, ValuesBeyondTheBoundOrNoNumberAreNoValue) {
    // Block of three records: the "NA" of record 5 must not take the value
    // of record 2, whose place in the block it takes.
    const std::string records =
        "2000 1 1 0 1 1\n"
        "2000 1 1 1 12000 -9999\n"
        "2000 1 1 2 -12000 2.5 trailing text that is ignored\n"
        "2000 1 1 3 3 -\n"
        "2000 1 1 4 4 4\n"
        "2000 1 1 5 NA 5\n";
    // A record of two stations takes 3 * 8 + 32 = 56 bytes, so 168 bytes hold three. Hours 1 to 3
    // form the first block, hours 4 and 5 the second; the start record is in neither.
    StationFile file(*log, Write(TwoStations(records)), 0, 9999, 3 * (3 * 8 + 32));
    file.ReadDescription("t");
    ASSERT_EQ(file.RowsPerBlock(), 3);
    file.FindStartDate("t", kStart);
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    // 12000 exceeds the bound N = 9999 and becomes -(N + 1) = -10000, the mark for no value. A
    // value of exactly -N is kept.
    EXPECT_EQ(file.Values()[1], -10000);
    EXPECT_EQ(file.Values()[2], -9999);  // valid with N = 9999
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    EXPECT_EQ(file.Values()[1], -10000);
    // Words behind the last station are ignored, whereas a number there ends the run, as the
    // record faults below show.
    EXPECT_EQ(file.Values()[2], 2.5);
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    EXPECT_EQ(file.Date().hour, 3);
    EXPECT_EQ(file.Values()[1], 3);
    // A lone dash is read as no value, like the NA of hour 5; a malformed number such as 1,5 is a
    // fault instead.
    EXPECT_EQ(file.Values()[2], -10000);
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    EXPECT_EQ(file.Date().hour, 4);
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    EXPECT_EQ(file.Date().hour, 5);
    EXPECT_EQ(file.Values()[1], -10000);
    EXPECT_EQ(file.Values()[2], 5);
}

TEST_F(Stations, TwoDigitYearsAreOfThe1900s) {
    StationFile file(*log, Write(TwoStations("98 12 31 23 1 1\n98 12 31 24 2 2\n99 1 1 1 3 3\n")), 0, 9999);
    file.ReadDescription("t");
    file.FindStartDate("t", ModelDate{1998, 12, 31, 23});
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    EXPECT_EQ(file.Date().year, 1998);
    // Hour 24 is kept as written and not turned into hour 0 of the next day; only the distance
    // between records treats the two as equal.
    EXPECT_EQ(file.Date().hour, 24);
    // Hour 24 of the last day of 1998 is hour 0 of 1999, one hour before.
    ASSERT_TRUE(file.NextRecord(kNoEnd));
    EXPECT_EQ(file.Date().year, 1999);
    EXPECT_EQ(file.Values()[1], 3);
}

// Records after the start record that the run must not take: the record
// of hour 0 is the start, hour 1 fixes the interval of one hour.
TEST_F(Stations, RecordFaultsEndTheRunWhenTheRecordIsReached) {
    // The code tells the kinds of fault apart: 52 for the date of a record, 49 for its values.
    struct Case {
        const char* what;
        std::string record;
        int code;
        std::string entry;
    };
    const std::string head = "error in the dates of ";
    const std::vector<Case> cases = {
        {"skipped step", "2000 1 1 3 1 1", 52,
         ", line 8: the record of 1.1.2000 3 h follows 1.1.2000 1 h by 120 minutes, but the records follow one "
         "another by 60 minutes (the interval of the first two, 1.1.2000 0 h and 1.1.2000 1 h)"},
        {"repeated step", "2000 1 1 1 1 1", 52,
         ", line 8: the record of 1.1.2000 1 h repeats the date of the record before it"},
        {"month 13", "2000 13 1 2 1 1", 52,
         ", line 8: the date 2000 13 1 2 (year month day hour) is no date of the calendar"},
        {"huge year", "99999999999999999 1 1 2 1 1", 52,
         ", line 8: the date 99999999999999999 1 1 2 (year month day hour) is no date of the calendar"},
        {"30 February", "2000 2 30 2 1 1", 52, "(year month day hour) is no date of the calendar"},
        {"back in time", "1999 1 1 2 1 1", 52, ", line 8: the record of 1.1.1999 2 h goes back behind 1.1.2000 1 h"},
        {"date no number", "2000 1 1 2h 1 1", 52, ", line 8: the hour \"2h\" is no whole number"},
        {"decimal comma", "2000 1 1 2 1,5 1", 49, ", line 8: the value \"1,5\" of station 1 is no number"},
        {"nan", "2000 1 1 2 1 nan", 49, ", line 8: the value \"nan\" of station 2 is not finite"},
        {"inf", "2000 1 1 2 -inf 1", 49, ", line 8: the value \"-inf\" of station 1 is not finite"},
        {"short record", "2000 1 1 2 1", 49, ", line 8: the record holds 1 values for the 2 stations of the header"},
        {"value column too many", "2000 1 1 2 1 1 7", 49,
         ", line 8: the record holds more values than the 2 stations of the header (\"7\" behind the last)"},
    };
    for (const Case& c : cases) {
        // A good record follows the faulty one, so the fault is not mixed up with the end of the
        // file, and a short record has a next line from which it must not take its missing value.
        StationFile file(*log, Write(TwoStations("2000 1 1 0 1 1\n2000 1 1 1 1 1\n" + c.record + "\n2000 1 1 3 1 1\n")),
                         0, 9999);
        file.ReadDescription("t");
        file.FindStartDate("t", kStart);
        ASSERT_TRUE(file.NextRecord(kNoEnd)) << c.what;
        EXPECT_EQ(ThrownCode([&] { file.NextRecord(kNoEnd); }), c.code) << c.what;
        const std::string entry = (c.code == 52 ? head : std::string("error reading ")) + file.FileName();
        // The leading line break checks that the entry starts on a line of its own.
        EXPECT_TRUE(Logged("\n" + entry + ", line ")) << c.what << "\n" << console.str();
        EXPECT_TRUE(Logged(c.entry)) << c.what << "\n" << console.str();
        // The current record stays the last good one.
        EXPECT_EQ(file.Date().hour, 1) << c.what;
    }
    // A faulty record behind the end of the model time is never read.
    StationFile file(*log, Write(TwoStations("2000 1 1 0 1 1\n2000 1 1 1 1 1\n2000 13 1 2 1 1\n")), 0, 9999);
    file.ReadDescription("t");
    file.FindStartDate("t", kStart);
    ASSERT_TRUE(file.NextRecord(DateKey(ModelDate{2000, 1, 1, 1})));
    EXPECT_FALSE(file.NextRecord(DateKey(ModelDate{2000, 1, 1, 1})));
}

TEST_F(Stations, StartRecordValuesAreCheckedToo) {
    StationFile file(*log, Write(TwoStations("2000 1 1 0 1 1e999\n")), 0, 9999);
    file.ReadDescription("t");
    // 1e999 is beyond the range of a double, about 1.8e308, and so counts as not finite. The fault
    // comes from FindStartDate, before any advance.
    EXPECT_EQ(ThrownCode([&] { file.FindStartDate("t", kStart); }), 49);
    EXPECT_TRUE(Logged(", line 6: the value \"1e999\" of station 2 is not finite")) << console.str();
}

TEST_F(Stations, RecordsAreReadInBlocksUpToTheEndOfTheFile) {
    std::string records = "2000 1 1 0 0 0\n";
    for (int h = 1; h <= 7; ++h) records += "2000 1 1 " + std::to_string(h) + " " + std::to_string(h) + " 1\n";
    // The last line has only two of the four date fields. Blocks hold three records of 56 bytes
    // each.
    StationFile file(*log, Write(TwoStations(records + "2000 1\n")), 0, 9999, 3 * (3 * 8 + 32));
    file.ReadDescription("t");
    file.FindStartDate("t", kStart);
    std::vector<long> blockSizes;
    for (int h = 1; h <= 7; ++h) {
        ASSERT_TRUE(file.NextRecord(kNoEnd)) << h;
        EXPECT_EQ(file.Date().hour, h);
        EXPECT_EQ(file.Values()[1], h);
        // A size is noted only when a new block has been read, which happens at hours 1, 4 and 7.
        if (blockSizes.size() < static_cast<std::size_t>(file.BlocksRead()))
            blockSizes.push_back(file.RecordsInBlock());
    }
    // Hours 1 to 3, 4 to 6 and 7 alone: neither the start record nor the incomplete last line is
    // counted.
    EXPECT_EQ(blockSizes, (std::vector<long>{3, 3, 1}));
    // The eighth advance ends the data: a record without its date fields is none.
    EXPECT_FALSE(file.NextRecord(kNoEnd));
    // A failed advance leaves the last record current.
    EXPECT_EQ(file.Date().hour, 7);
}

TEST_F(Stations, EndKeyEndsTheDataAfterTheRecordThatReachesIt) {
    StationFile file(*log, Write(TwoStations("2000 1 1 0 0 0\n2000 1 1 1 1 1\n2000 1 1 2 2 2\n")), 0, 9999);
    file.ReadDescription("t");
    file.FindStartDate("t", kStart);
    const std::int64_t end = DateKey(ModelDate{2000, 1, 1, 1});
    ASSERT_TRUE(file.NextRecord(end));
    EXPECT_EQ(file.Date().hour, 1);
    // Hour 2 is in the file, but the current record has already reached the end key.
    EXPECT_FALSE(file.NextRecord(end));
}

TEST_F(Stations, FilesReadInStepMustKeepTheSameDates) {
    const std::string second = (dir / "second.dat").string();
    // A name of its own is needed here, since Write would put both files in stations.dat. Its step
    // of two hours is valid by itself, because the first two records fix the interval; only the
    // comparison with the other file shows the difference.
    std::ofstream(second, std::ios::binary) << TwoStations("2000 1 1 0 0 0\n2000 1 1 2 1 1\n");
    StationFile a(*log, Write(TwoStations("2000 1 1 0 0 0\n2000 1 1 1 1 1\n")), 0, 9999);
    StationFile b(*log, second, 0, 9999);
    for (StationFile* f : {&a, &b}) {
        f->ReadDescription("t");
        f->FindStartDate("t", kStart);
    }
    // Both files stand on hour 0, so nothing is thrown.
    EXPECT_EQ(ThrownCode([&] { CheckSameDates(*log, {&a, &b}); }), 0);
    a.NextRecord(kNoEnd);
    b.NextRecord(kNoEnd);
    // Now the first file stands on hour 1 and the second on hour 2, which gives code 73; the log
    // names the file together with its date.
    EXPECT_EQ(ThrownCode([&] { CheckSameDates(*log, {&a, &b}); }), 73);
    EXPECT_TRUE(Logged("error reading date from stationfiles:\n"));
    EXPECT_TRUE(Logged("second.dat: YYYY=2000, MM=1, DD=1, HH=2\n"));
}

}  // namespace
