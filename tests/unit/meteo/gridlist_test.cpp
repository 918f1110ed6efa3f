// Grid lists of method 9: the record of the model start and the records
// after it, which must follow one another by one interval and name a grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "gridlist.h"
#include "thrown_code.h"

namespace {

// Writes small grid lists to a temporary directory and reads them back through GridListFile. A
// test first places the reader on the record of the model start with FindStartDate and then moves
// on with NextRecord, looking at the date and grid name after each move. Faulty records must throw
// a code and log the line at fault.
class GridLists : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Named after the running test, so that tests running side by side do not delete each
        // other's files.
        dir = std::filesystem::path(::testing::TempDir()) / (std::string("gridlist_") + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        log = std::make_unique<DiagLog>(console, (dir / "diag.xml").string(), 4);
        path = (dir / "list.txt").string();
    }
    void TearDown() override {
        // The log goes first, since its diagnostics file lies in the directory removed next.
        log.reset();
        std::filesystem::remove_all(dir);
    }
    void Write(const std::string& records) {
        std::ofstream(path, std::ios::binary) << "grids\nH - - - 1000\nX - - - 0\nY - - - 0\nYY MM DD HH name\n"
                                              << records;
    }
    bool Logged(const std::string& text) const { return console.str().find(text) != std::string::npos; }

    std::filesystem::path dir;
    std::ostringstream console;
    std::unique_ptr<DiagLog> log;
    std::string path;
};

constexpr std::int64_t kNoEnd = 99999999999;

TEST_F(GridLists, RecordsFollowTheStartRecord) {
    // Blank lines are no records; text behind the name is ignored.
    Write("1999 12 31 22 old.asc\n99 12 31 23 a.asc\n\n99 12 31 24 b.asc rest\n2000 1 1 1 -9999\n");
    GridListFile list(*log, path, 0);
    // Passes over the record of 22 h and matches the two-digit year 99 with 1999.
    list.FindStartDate("t", ModelDate{1999, 12, 31, 23});
    EXPECT_EQ(list.GridName(), "a.asc");
    ASSERT_TRUE(list.NextRecord(kNoEnd));
    EXPECT_EQ(list.Date().hour, 24);
    EXPECT_EQ(list.GridName(), "b.asc");
    ASSERT_TRUE(list.NextRecord(kNoEnd));
    EXPECT_EQ(list.Date().year, 2000);
    // The name -9999 is handed on like any other grid name.
    EXPECT_EQ(list.GridName(), "-9999");
    // The end of the list is no fault: the call returns false and throws nothing.
    EXPECT_FALSE(list.NextRecord(kNoEnd));
}

TEST_F(GridLists, RecordFaultsEndTheRunWhenTheRecordIsReached) {
    struct Case {
        const char* what;
        std::string record;
        int code;
        std::string entry;
    };
    // The two records before the faulty one are an hour apart, so a jump from 1 h to 3 h, 120
    // minutes, breaks the interval.
    const std::vector<Case> cases = {
        {"skipped step", "2000 1 1 3 c.asc", 52,
         "error in the dates of " + std::string("LIST") +
             ", line 8: the record of 1.1.2000 3 h follows 1.1.2000 1 h by 120 minutes"},
        {"huge year", "99999999999999999 1 1 2 c.asc", 52,
         ", line 8: the date 99999999999999999 1 1 2 (year month day hour) is no date of the calendar"},
        {"repeated step", "2000 1 1 1 c.asc", 52,
         ", line 8: the record of 1.1.2000 1 h repeats the date of the record before it"},
        {"date no number", "2000 1 1.5 2 c.asc", 52, ", line 8: the day \"1.5\" is no whole number"},
        {"no grid", "2000 1 1 2", 49, ", line 8: the record names no grid file"},
    };
    for (const Case& c : cases) {
        Write("2000 1 1 0 a.asc\n2000 1 1 1 b.asc\n" + c.record + "\n");
        GridListFile list(*log, path, 0);
        list.FindStartDate("t", ModelDate{2000, 1, 1, 0});
        // Reading up to the record before the fault succeeds; the fault is raised only by the next
        // call.
        ASSERT_TRUE(list.NextRecord(kNoEnd)) << c.what;
        EXPECT_EQ(ThrownCode([&] { list.NextRecord(kNoEnd); }), c.code) << c.what;
        std::string entry = c.entry;
        // LIST stands in for the path of the list, which is known only at run time.
        const std::size_t at = entry.find("LIST");
        if (at != std::string::npos) entry.replace(at, 4, path);
        EXPECT_TRUE(Logged(entry)) << c.what << "\n" << console.str();
        // After the fault the reader still holds the name of the last good record.
        EXPECT_EQ(list.GridName(), "b.asc") << c.what;
    }
}

}  // namespace
