// Regression files: the text and binary forms, the start record and the
// records after it, read in blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "diaglog.h"
#include "regressionfile.h"
#include "thrown_code.h"

namespace {

// Writes small regression files in text and binary form, reads them back through RegressionFile
// and checks dates, values, block counts and fault codes. A test writes the file first, then calls
// FindStartDate, which makes the start record current, and steps on with NextRecord. The fixture
// supplies a directory for the files and a console stream in which the wording of the faults is
// looked up. Values are indexed from 1.
class Regressions : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name becomes part of the directory name, so tests running side by side do not
        // share regress.txt. Leftovers of an aborted run are removed before the directory is made.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir()) / (std::string("regress_") + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        log = std::make_unique<DiagLog>(console, (dir / "diag.xml").string(), 4);
        path = (dir / "regress.txt").string();
    }
    void TearDown() override {
        // The log goes first, since its diag.xml lies in the directory that is removed next.
        log.reset();
        std::filesystem::remove_all(dir);
    }
    // The temporary stream is closed at the end of the statement, so a reader built afterwards
    // finds the whole content. Binary mode keeps the bytes unchanged, which the binary records
    // need.
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    std::filesystem::path dir;
    std::ostringstream console;
    std::unique_ptr<DiagLog> log;
    std::string path;
};

// A text record of hour h whose a1 is 100 + h.
std::string TextRecord(int year, int h) {
    // Four date fields and eleven values make the 15 fields of a record. Only a1 depends on the
    // hour: hour 2 gives 102, followed by 2 to 11.
    return std::to_string(year) + " 1 1 " + std::to_string(h) + " " + std::to_string(100 + h) +
           " 2 3 4 5 6 7 8 9 10 11\n";
}

TEST_F(Regressions, TextFileIsReadInBlocksToItsLastRecord) {
    // Three records after the start in blocks of three: the second block
    // finds nothing and ends the data on the last record.
    Write("jr mo\n" + TextRecord(2000, 0) + TextRecord(2000, 1) + TextRecord(2000, 2) + TextRecord(2000, 3));
    RegressionFile file(*log, path, 3);
    file.FindStartDate("temperature", ModelDate{2000, 1, 1, 1});
    EXPECT_TRUE(file.IsText());
    EXPECT_EQ(file.Values()[1], 101);
    EXPECT_EQ(file.Values()[11], 11);
    for (int h = 2; h <= 3; ++h) {
        ASSERT_TRUE(file.NextRecord());
        EXPECT_EQ(file.Date().hour, h);
        EXPECT_EQ(file.Values()[1], 100 + h);
    }
    // With hour 4 added, the hours 2, 3 and 4 fill one block of three exactly, so the end shows
    // only when another block is asked for.
    Write("jr mo\n" + TextRecord(2000, 0) + TextRecord(2000, 1) + TextRecord(2000, 2) + TextRecord(2000, 3) +
          TextRecord(2000, 4));
    RegressionFile exact(*log, path, 3);
    exact.FindStartDate("temperature", ModelDate{2000, 1, 1, 1});
    for (int h = 2; h <= 4; ++h) ASSERT_TRUE(exact.NextRecord());
    EXPECT_FALSE(exact.NextRecord());
    EXPECT_EQ(exact.Date().hour, 4);  // the last record stays current
    EXPECT_EQ(exact.Values()[1], 104);
    // Asking again at the end stays false and reads no third block: the count of 2 is the block
    // with hours 2 to 4 and the empty one.
    EXPECT_FALSE(exact.NextRecord());
    EXPECT_EQ(exact.BlocksRead(), 2);
}

TEST_F(Regressions, YearsUpTo999AreOfThe1900s) {
    Write("jr mo\n" + TextRecord(999, 0) + TextRecord(999, 1) + TextRecord(1000, 0));
    RegressionFile file(*log, path);
    // 999 + 1900 = 2899 is the year to search for, while 1000 is the first year taken as written.
    file.FindStartDate("temperature", ModelDate{2899, 1, 1, 0});
    EXPECT_EQ(file.Date().year, 2899);
    ASSERT_TRUE(file.NextRecord());
    EXPECT_EQ(file.Date().year, 2899);
    RegressionFile later(*log, path);
    later.FindStartDate("temperature", ModelDate{1000, 1, 1, 0});
    EXPECT_EQ(later.Date().year, 1000);
}

TEST_F(Regressions, OtherFirstBytesMeanBinaryRecords) {
    std::string bytes;
    for (std::int64_t h = 0; h < 3; ++h) {
        // A binary record has 120 bytes: four 8-byte integers for the date (32) and eleven doubles
        // (88), without separators or a header line.
        std::string record(120, '\0');
        const std::int64_t date[4] = {2000, 1, 1, h};
        std::memcpy(&record[0], date, sizeof date);
        for (int i = 0; i < 11; ++i) {
            // Hour and position can both be read off the value: hour 1 holds 10.5 to 20.5, and the
            // third value of hour 2 is 20 + 2 + 0.5 = 22.5.
            const double v = 10.0 * static_cast<double>(h) + i + 0.5;
            std::memcpy(&record[32 + 8 * static_cast<std::size_t>(i)], &v, 8);
        }
        bytes += record;
    }
    Write(bytes + std::string(60, '\1'));  // a cut-off record at the end
    RegressionFile file(*log, path, 1);
    file.FindStartDate("temperature", ModelDate{2000, 1, 1, 1});
    EXPECT_FALSE(file.IsText());
    EXPECT_EQ(file.Values()[1], 10.5);
    EXPECT_EQ(file.Values()[11], 20.5);
    ASSERT_TRUE(file.NextRecord());
    EXPECT_EQ(file.Date().hour, 2);
    EXPECT_EQ(file.Values()[3], 22.5);
    EXPECT_FALSE(file.NextRecord());
    EXPECT_EQ(file.Date().hour, 2);
}

TEST_F(Regressions, RecordFaultsEndTheRunWhenTheRecordIsReached) {
    struct Case {
        const char* what;
        std::string record;
        int code;
        std::string entry;
    };
    const std::vector<Case> cases = {
        {"skipped step", TextRecord(2000, 3), 52,
         ", line 4: the record of 1.1.2000 3 h follows 1.1.2000 1 h by 120 minutes, but the records follow one "
         "another by 60 minutes"},
        {"month 13", "2000 13 1 2 1 2 3 4 5 6 7 8 9 10 11\n", 52,
         ", line 4: the date 2000 13 1 2 (year month day hour) is no date of the calendar"},
        {"nan", "2000 1 1 2 1 2 nan 4 5 6 7 8 9 10 11\n", 49, ", line 4: field 7 \"nan\" is no finite number"},
        {"short", "2000 1 1 2 1 2 3\n", 49, ", line 4: the record holds 7 of its 15 fields"},
    };
    for (const Case& c : cases) {
        Write("jr mo\n" + TextRecord(2000, 0) + TextRecord(2000, 1) + c.record);
        RegressionFile file(*log, path);
        file.FindStartDate("t", ModelDate{2000, 1, 1, 0});
        // Hour 1 must still be delivered; the fault may end the run only on the advance that
        // reaches it.
        ASSERT_TRUE(file.NextRecord()) << c.what;
        EXPECT_EQ(ThrownCode([&] { file.NextRecord(); }), c.code) << c.what;
        const std::string head = c.code == 52 ? "error in the dates of " : "error reading ";
        EXPECT_NE(console.str().find(head + path + c.entry), std::string::npos) << c.what << "\n" << console.str();
    }
    // Binary records: a value that is not finite, a date out of the calendar.
    for (const bool badValue : {true, false}) {
        std::string bytes;
        for (std::int64_t h = 0; h < 3; ++h) {
            std::string record(120, '\0');
            // In the date case the third record carries hour 1 again and so repeats the second; in
            // the value case its date is right and only the value is at fault.
            const std::int64_t date[4] = {2000, 1, 1, h == 2 && !badValue ? 1 : h};
            std::memcpy(&record[0], date, sizeof date);
            const double v = h == 2 && badValue ? std::numeric_limits<double>::infinity() : 1.0;
            // Byte 40 is the second value, 32 + 8; the others stay zero.
            std::memcpy(&record[40], &v, 8);
            bytes += record;
        }
        Write(bytes);
        RegressionFile file(*log, path, 1);
        file.FindStartDate("t", ModelDate{2000, 1, 1, 0});
        ASSERT_TRUE(file.NextRecord());
        // Clearing the console leaves only the output of the failing advance to search.
        console.str("");
        EXPECT_EQ(ThrownCode([&] { file.NextRecord(); }), badValue ? 49 : 52);
        EXPECT_NE(console.str().find(badValue ? ", record 3: a value is not finite"
                                              : ", record 3: the record of 1.1.2000 1 h repeats the date"),
                  std::string::npos)
            << console.str();
    }
}

}  // namespace
