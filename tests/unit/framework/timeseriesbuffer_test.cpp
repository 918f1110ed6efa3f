/*
 * Reads small text series through TimeSeriesBuffer and compares the status, dates, values and
 * error texts it gives. A test writes its series with Write, opens it with a byte budget and then
 * moves through the records with Next, Refill, SetPosition or MovePosition. The budget decides the
 * path: 1000000 bytes hold a whole test series in one block, while BytesFor allows just the given
 * number of records, so that stepping on has to load further blocks. Status carries the outcome:
 * kMoreData after a full block, kLastBlock once the end of the file was met, kPastEnd after
 * stepping beyond it, or one of the two failures.
 */
#include "timeseriesbuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every test writes its series into a folder of its own.
class TimeSeriesBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("tsbuffer_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was broken off before TearDown leaves its files behind, and these must not
        // reach this run.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& content, const std::string& name = "series.txt") {
        const std::string path = (dir_ / name).string();
        // Binary mode keeps every \n a single byte. The temporary stream is closed at the end of
        // the statement, so the content is on disk before the path is returned. A second call with
        // the same name replaces the file, which the loops over cases rely on.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Puts the date into one vector, so that a single comparison covers year, month, day and hour
    // and a failure prints all four.
    static std::vector<int> Date(const TimeSeriesBuffer& b) {
        const ModelDate date = b.GetDate();
        return {static_cast<int>(date.year), static_cast<int>(date.month), static_cast<int>(date.day),
                static_cast<int>(date.hour)};
    }

    fs::path dir_;
};

// Room for exactly `records` records of n values.
std::int64_t BytesFor(std::int64_t records, std::int64_t n) { return records * (8 * n + 16); }

TEST_F(TimeSeriesBufferTest, HeaderLinesAreCountedUpToTheFirstLineBeginningWithADigit) {
    struct Case {
        const char* content;
        int headerLines;
    };
    const Case cases[] = {
        {"2001 1 1 0 1.5\n", 0},
        {"name\n-9999 marks gaps\n station\n\n2001 1 1 0 1.5\n", 4},
        {" 2001 1 1 0 9.0\n2001 1 1 1 1.5\n", 1},  // a data line with a leading blank is a header
    };
    for (const Case& c : cases) {
        TimeSeriesBuffer b;
        // The value 1.5 proves where the data began: in the third case, taking the line with the
        // leading blank as data would give 9.0. A line starting with a minus sign, as in the
        // second case, is still a header.
        EXPECT_EQ(b.Open(Write(c.content), 0, 1000000), c.headerLines) << c.content;
        EXPECT_EQ(b.status, TimeSeriesBuffer::kLastBlock) << c.content;
        EXPECT_EQ(b.GetValue(0), 1.5) << c.content;
    }
}

TEST_F(TimeSeriesBufferTest, ValuesByColumnAndMissingColumns) {
    TimeSeriesBuffer b(Write("inflow\ncolumns: q c\n2001 1 1 0 3.5 7.0\n99 12 31 23 -1 2e3\n"), 0, 1000000);
    ASSERT_EQ(b.status, TimeSeriesBuffer::kLastBlock);
    EXPECT_EQ(b.ValueCount(), 2);
    EXPECT_EQ(b.RecordCount(), 2);
    EXPECT_EQ(Date(b), (std::vector<int>{2001, 1, 1, 0}));
    EXPECT_EQ(b.GetValue(0), 3.5);
    EXPECT_EQ(b.GetValue(1), 7.0);
    // Columns count from 0, so with two values per record both 2 and -1 lie outside and give the
    // missing value -9999.
    EXPECT_EQ(b.GetValue(2), -9999.0);
    EXPECT_EQ(b.GetValue(-1), -9999.0);
    b.Next();
    EXPECT_EQ(Date(b), (std::vector<int>{99, 12, 31, 23}));  // the year as written
    EXPECT_EQ(b.GetValue(0), -1.0);
    EXPECT_EQ(b.GetValue(1), 2000.0);
    EXPECT_EQ(b.status, TimeSeriesBuffer::kLastBlock);
}

TEST_F(TimeSeriesBufferTest, FailedOpenings) {
    // A failed opening throws nothing; the object can still be asked and answers with no records
    // and missing values.
    TimeSeriesBuffer missing((dir_ / "absent.txt").string(), 0, 1000000);
    EXPECT_EQ(missing.status, TimeSeriesBuffer::kCannotOpen);
    EXPECT_EQ(missing.RecordCount(), 0);
    EXPECT_EQ(missing.GetValue(0), -9999.0);

    struct Case {
        const char* content;
        int result;  // of Open: 5 without any record, else the header lines
        std::int64_t recordsRead;
    };
    const Case formatErrors[] = {
        {"", 5, 0},
        {"only a header\nand another line\n", 5, 0},
        {"h\n2001 1 1 0 1.0\n2001 1 1 x 2.0\n", 1, 1},  // a date field that is no number
        {"2001 1 1 0 1.0\n2001 1 1 1 two\n", 0, 1},
        {"2001 1 1 0 1.0 2.0\n2001 1 1 1 3.0\n", 0, 1},  // a record one value short
    };
    for (const Case& c : formatErrors) {
        TimeSeriesBuffer b;
        // Once a record was read, Open returns the number of header lines even if a later line is
        // bad, so the result alone does not show the error: the third case returns 1 with
        // kFormatError. The records before the bad line stay in the buffer.
        EXPECT_EQ(b.Open(Write(c.content), 0, 1000000), c.result) << c.content;
        EXPECT_EQ(b.status, TimeSeriesBuffer::kFormatError) << c.content;
        EXPECT_EQ(b.RecordCount(), c.recordsRead) << c.content;
    }
}

TEST_F(TimeSeriesBufferTest, EveryRecordIsOneLineOfTheFirstRecordsValueCount) {
    struct Case {
        const char* content;
        std::int64_t recordsRead;
        const char* error;  // behind the file name
    };
    const Case cases[] = {
        // A value too many must not shift the later records.
        {"h\n2001 1 1 1 1 2\n2001 1 1 2 3 4 5\n2001 1 1 3 6 7\n", 1,
         " in line 3: 3 values where the first record has 2"},
        {"h\n2001 1 1 1 1 2\n2001 1 1 2 3\n2001 1 1 3 6 7\n", 1, " in line 3: 1 values where the first record has 2"},
        {"2001 1 1 1 1 2\n2001 1 1 2 3 4\n2001 1 1    \n", 2, " in line 3: the date is incomplete"},
        {"2001 1 1 1 1\n2001 13 1 2 3\n", 1, " in line 2: month 13 is out of range"},
        {"2001 1 1 1 1\n2001 0 1 2 3\n", 1, " in line 2: month 0 is out of range"},
        {"2001 1 0 1 1\n", 0, " in line 1: day 0 is out of range"},
        {"2001 1 32 1 1\n", 0, " in line 1: day 32 is out of range"},
        {"a\nb\n2001 1 1 25 1\n", 0, " in line 3: hour 25 is out of range"},
        {"2001 1 1 -1 1\n", 0, " in line 1: hour -1 is out of range"},
        {"2001 1 1 1 1\n2001 1 1 x 2.0\n", 1, " in line 2: the hour \"x\" is no whole number"},
        {"2001 1 1 1 1\n2001 1 1 2 two\n", 1, " in line 2: the value \"two\" is no number"},
        {"2001 1 1 1 1\n2001 1 1 2 nan\n", 1, " in line 2: the value \"nan\" is not finite"},
        {"2001 1 1 1 1\n2001 1 1 2 -inf\n", 1, " in line 2: the value \"-inf\" is not finite"},
        {"2001 1 1 1 1\n2001 1 1 2 1e999\n", 1, " in line 2: the value \"1e999\" is not finite"},
        {"2001 2 29 1 1\n", 0, " in line 1: day 29 is out of range"},
        {"2001 1 1 1 1\n4294969297 1 1 2 3\n", 1, " in line 2: year 4294969297 is out of range"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.content);
        TimeSeriesBuffer b(path, 0, 1000000);
        EXPECT_EQ(b.status, TimeSeriesBuffer::kFormatError) << c.content;
        EXPECT_EQ(b.RecordCount(), c.recordsRead) << c.content;
        EXPECT_EQ(b.ErrorText(), "error reading " + path + c.error) << c.content;
    }
    // The bounds themselves are dates, and the line count goes on across
    // blocks.
    // A year below 1000 is of the 1900s for the length of February.
    TimeSeriesBuffer leap(Write("96 2 29 1 1\n"), 0, 1000000);
    EXPECT_EQ(leap.status, TimeSeriesBuffer::kLastBlock);
    const std::string path = Write("2001 12 31 24 1\n2001 1 1 0 2\n2001 1 1 1 3 4\n");
    // One record of one value takes 8 + 16 = 24 bytes, so each block holds one record and each
    // Next has to load a new block.
    TimeSeriesBuffer b(path, 0, BytesFor(1, 1));
    EXPECT_EQ(b.status, TimeSeriesBuffer::kMoreData);
    EXPECT_EQ(Date(b), (std::vector<int>{2001, 12, 31, 24}));
    b.Next();
    EXPECT_EQ(Date(b), (std::vector<int>{2001, 1, 1, 0}));
    b.Next();
    // The third line is read only when its block is loaded, so the error shows up here and not at
    // opening. The last good record stays current, and one more Next turns the status into
    // kPastEnd.
    EXPECT_EQ(b.status, TimeSeriesBuffer::kFormatError);
    EXPECT_EQ(b.ErrorText(), "error reading " + path + " in line 3: 2 values where the first record has 1");
    EXPECT_EQ(Date(b), (std::vector<int>{2001, 1, 1, 0}));
    b.Next();
    EXPECT_EQ(b.status, TimeSeriesBuffer::kPastEnd);
}

TEST_F(TimeSeriesBufferTest, EndOfSeriesAndSecondOpen) {
    // Trailing white space is no record, whether short or long.
    for (const char* tail : {"\n", "\n\n  \n", "\n\n\n\n\n\n\n\n\n\n\n\n\n\n"}) {
        TimeSeriesBuffer b;
        // The last record has no line end of its own; the tail supplies it.
        ASSERT_EQ(b.Open(Write(std::string("h\n2001 1 1 0 1\n2001 1 1 1 2") + tail), 0, 1000000), 1);
        EXPECT_EQ(b.status, TimeSeriesBuffer::kLastBlock);
        EXPECT_EQ(b.RecordCount(), 2);
        b.Next();
        EXPECT_EQ(b.GetValue(0), 2.0);
        b.Next();
        EXPECT_EQ(b.status, TimeSeriesBuffer::kPastEnd);
        EXPECT_EQ(Date(b), (std::vector<int>{2001, 1, 1, 1}));  // still on the last record

        // A buffer serves one file: a second Open changes nothing. The other file has no header,
        // so the result 0 does not settle this; the unchanged status and value do.
        EXPECT_EQ(b.Open(Write("2002 1 1 0 5\n", "other.txt"), 0, 1000000), 0);
        EXPECT_EQ(b.status, TimeSeriesBuffer::kPastEnd);
        EXPECT_EQ(b.GetValue(0), 2.0);
    }
}

TEST_F(TimeSeriesBufferTest, LongSeriesIsReadBlockByBlock) {
    // Blank lines between the records are skipped.
    const std::string path = Write("h\n2001 1 1 0 10\n2001 1 1 1 11\n\n2001 1 1 2 12\n2001 1 1 3  13\n2001 1 1 4 14\n");
    // The budget is 2 * 24 = 48 bytes, so the five records arrive in blocks of 2, 2 and 1.
    TimeSeriesBuffer b(path, 0, BytesFor(2, 1));
    ASSERT_EQ(b.RecordCount(), 2);
    EXPECT_EQ(b.status, TimeSeriesBuffer::kMoreData);
    std::vector<double> seen{b.GetValue(0)};
    std::vector<int> hours{Date(b)[3]};
    // The second and the fourth Next cross into a new block; a record lost or repeated there would
    // show in the two lists.
    for (int i = 0; i < 4; ++i) {
        b.Next();
        seen.push_back(b.GetValue(0));
        hours.push_back(Date(b)[3]);
    }
    EXPECT_EQ(seen, (std::vector<double>{10, 11, 12, 13, 14}));
    EXPECT_EQ(hours, (std::vector<int>{0, 1, 2, 3, 4}));
    // The third block could not be filled, which tells the buffer that the file has ended.
    EXPECT_EQ(b.status, TimeSeriesBuffer::kLastBlock);
    EXPECT_EQ(b.RecordCount(), 1);
    b.Next();
    EXPECT_EQ(b.status, TimeSeriesBuffer::kPastEnd);
    EXPECT_EQ(b.GetValue(0), 14.0);
}

TEST_F(TimeSeriesBufferTest, SeriesEndingAtABlockBoundaryKeepsTheLastRecord) {
    const std::string path = Write("2001 1 1 0 10\n2001 1 1 1 11\n2001 1 1 2 12\n2001 1 1 3 13\n");

    TimeSeriesBuffer stepping(path, 0, BytesFor(2, 1));
    for (int i = 0; i < 3; ++i) stepping.Next();
    ASSERT_EQ(stepping.GetValue(0), 13.0);
    EXPECT_EQ(stepping.status, TimeSeriesBuffer::kMoreData);  // full block: more may follow
    // Next looks for a third block and finds none. The second block must survive that attempt, so
    // index 1 and both records remain.
    stepping.Next();
    EXPECT_EQ(stepping.status, TimeSeriesBuffer::kPastEnd);
    EXPECT_EQ(stepping.GetValue(0), 13.0);
    EXPECT_EQ(Date(stepping), (std::vector<int>{2001, 1, 1, 3}));
    EXPECT_EQ(stepping.CurrentIndex(), 1);
    EXPECT_EQ(stepping.RecordCount(), 2);

    TimeSeriesBuffer refilled(path, 0, BytesFor(2, 1));
    // Refill replaces the block and stands on its first record, value 12, so one Next reaches 13.
    refilled.Refill();
    refilled.Next();
    ASSERT_EQ(refilled.GetValue(0), 13.0);
    // With no further block the position stays as it is, and the status changes from kMoreData to
    // kLastBlock.
    refilled.Refill();  // nothing more in the file
    EXPECT_EQ(refilled.status, TimeSeriesBuffer::kLastBlock);
    EXPECT_EQ(refilled.GetValue(0), 13.0);
    refilled.Next();
    EXPECT_EQ(refilled.status, TimeSeriesBuffer::kPastEnd);
    EXPECT_EQ(refilled.GetValue(0), 13.0);
}

TEST_F(TimeSeriesBufferTest, PositionStaysWithinTheBlock) {
    TimeSeriesBuffer b(Write("2001 1 1 0 10\n2001 1 1 1 11\n2001 1 1 2 12\n"), 0, 1000000);
    b.MovePosition(-1);  // before the first record: Next stands on it again
    EXPECT_EQ(b.CurrentIndex(), -1);
    EXPECT_EQ(b.GetValue(0), -9999.0);
    b.Next();
    EXPECT_EQ(b.GetValue(0), 10.0);

    b.SetPosition(3);  // behind the last is a position, not a record
    EXPECT_EQ(b.CurrentIndex(), 3);
    EXPECT_EQ(Date(b), (std::vector<int>{-9999, -9999, -9999, -9999}));
    // With three records the allowed positions are -1 to 3. A target outside is ignored, not moved
    // to the nearest bound: if -2 were turned into -1, the following step of 1 would end at 0
    // instead of 3.
    b.SetPosition(4);
    b.SetPosition(-2);
    b.MovePosition(1);
    EXPECT_EQ(b.CurrentIndex(), 3);
    b.MovePosition(-4);
    EXPECT_EQ(b.CurrentIndex(), -1);
    b.MovePosition(INT64_MAX);
    // The sum -1 + INT64_MIN does not fit into 64 bits, so the target has to be checked without
    // forming it.
    b.MovePosition(INT64_MIN);
    EXPECT_EQ(b.CurrentIndex(), -1);
    b.MovePosition(3);
    EXPECT_EQ(b.GetValue(0), 12.0);
    b.MovePosition(-1);
    EXPECT_EQ(b.GetValue(0), 11.0);
}

}  // namespace
