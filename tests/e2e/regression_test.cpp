// The elevation regression of a regression file seen from outside: three
// cells of 1 km at 200, 1000 and 2000 m in zones 1, 2 and 3 (case
// "regress"), a record per hour in regress.txt.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One binary record: the date as four 64-bit integers, eleven doubles.
std::string BinaryRecord(const std::vector<std::int64_t>& date, const std::vector<double>& values) {
    std::string bytes(120, '\0');
    for (std::size_t i = 0; i < 4; ++i) std::memcpy(&bytes[8 * i], &date[i], 8);
    for (std::size_t i = 0; i < 11; ++i) std::memcpy(&bytes[32 + 8 * i], &values[i], 8);
    return bytes;
}

class Regression : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("regress", dir.path());
        control = ReadFile(dir / "run.ctl");
    }
    RunResult Run() {
        WriteFile(dir / "run.ctl", control);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> lines = ReadLines(dir / "temperature.sta");
        if (lines.size() < 3) return {};
        return std::vector<std::string>(lines.begin() + 3, lines.end());
    }

    TempDir dir;
    std::string control;
};

// h1 = 500, h2 = 1500: 200 m on the lower segment 10 - 0.006 z = 8.8,
// 1000 m on the middle 12 - 0.01 z = 2, 2000 m on the upper
// 2 - 0.0035 z = -5 (zones 1 to 3, then the mean). The second record has
// no regression: the grid stays.
const std::vector<std::string> kProfileRows = {"2000\t 1\t 1\t 0\t8.800\t2.000\t-5.000\t1.933",
                                               "2000\t 1\t 1\t 1\t8.800\t2.000\t-5.000\t1.933"};

TEST_F(Regression, ProfileOfATextFileAndTheStepWithoutRegression) {
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "looking for starting date 1.1.2000 for temperature in regress.txt"));
    EXPECT_EQ(Rows(), kProfileRows);
}

TEST_F(Regression, BinaryRecordsGiveTheSameProfile) {
    WriteFile(dir / "regress.txt",
              BinaryRecord({2000, 1, 1, 0}, {10, -0.006, 500, 12, -0.01, 1500, 2, -0.0035, -99999, 0, 0}) +
                  BinaryRecord({2000, 1, 1, 1}, {-99999, 0, 0, 0, 0, 0, 0, 0, -99999, 0, 0}));
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Rows(), kProfileRows);
}

TEST_F(Regression, TrendPlaneShiftsEverySegment) {
    // c0 = 5, cx = 0.001: + 5 + 0.001 x - a1 with x = 0, 1000, 2000.
    WriteFile(dir / "regress.txt",
              "jrxmo\n2000 1 1 0 10 -0.006 500 12 -0.01 1500 2 -0.0035 5 0.001 0\n"
              "2000 1 1 1 10 -0.006 500 12 -0.01 1500 2 -0.0035 5 0.001 0\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_TRUE(Contains(Rows()[0], "\t3.800\t-2.000\t-8.000\t")) << Rows()[0];
}

TEST_F(Regression, FaultsOfTheRegressionFileEndTheRun) {
    struct Case {
        std::string what, file;
        bool withIdw;
        int code;
        std::string entry;
    };
    const std::vector<Case> cases = {
        {"start date missing", "jr mo\n1999 12 31 23 1 0 0 1 0 0 1 0 -99999 0 0\n", false, 51,
         "EOF reached: regress.txt, date 1.1.2000, 0. h not found!"},
        {"one hour ahead of the stations with IDW",
         "jr mo\n2000 1 1 0 1 0 0 1 0 0 1 0 -99999 0 0\n2000 1 1 2 1 0 0 1 0 0 1 0 -99999 0 0\n", true, 52,
         "error in date column of temperature for IDW*Regress \n\nDate from station/regress file stations.dat:\n"
         "1.1.2000 1 h\n\nbut date from regres file regress.txt:\n1.1.2000 2 h\n\n"},
    };
    const std::string original = control;
    for (const Case& c : cases) {
        control = original;
        if (c.withIdw) {
            control = Replaced(control, "2                    # method", "3");
            control = Replaced(control, "0                    # IDW fraction (used by methods 3 and 11 only)", "0.5");
        }
        WriteFile(dir / "regress.txt", c.file);
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, c.code) << c.what << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, c.entry)) << c.what << "\n" << r.output;
    }
    WriteFile(dir / "regress.txt", "jr mo\n");
    control = Replaced(original, "regress.txt          # regression file", "absent.txt");
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 49) << r.output;
    EXPECT_TRUE(Contains(r.output, "error opening file absent.txt"));
}

// With IDW the station files give the time line: a regression record whose
// date is not the station record's ends the run with the entry of the
// comparison, whatever the regression file's own sequence (0, 1, 2 h in the
// station file; the end hour is 2).
TEST_F(Regression, WithIdwEveryRecordCarriesTheStationDate) {
    const std::string a = "2000 1 1 0 1 0 0 1 0 0 1 0 -99999 0 0\n";
    const std::string b = "2000 1 1 1 1 0 0 1 0 0 1 0 -99999 0 0\n";
    const struct {
        const char* what;
        std::string third;  // the record of the second advance
        std::string date;   // as the entry shows it
    } cases[] = {
        {"skipped hour", "2000 1 1 3 1 0 0 1 0 0 1 0 -99999 0 0\n", "1.1.2000 3"},
        {"repeated hour", b, "1.1.2000 1"},
        {"month 13", "2000 13 1 2 1 0 0 1 0 0 1 0 -99999 0 0\n", "1.13.2000 2"},
    };
    const std::string original =
        Replaced(Replaced(Replaced(control, "2                    # method", "3"),
                          "0                    # IDW fraction (used by methods 3 and 11 only)", "0.5"),
                 "1     # end hour", "2     # end hour");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        control = original;
        WriteFile(dir / "regress.txt", "jr mo\n" + a + b + c.third);
        const RunResult r = Run();
        EXPECT_EQ(r.exitCode, 52) << r.output;
        const std::string dashes(77, '-');
        EXPECT_TRUE(Contains(r.output, dashes +
                                           "\nerror in date column of temperature for IDW*Regress \n\nDate from "
                                           "station/regress file stations.dat:\n1.1.2000 2 h\n\nbut date from "
                                           "regres file regress.txt:\n" +
                                           c.date + " h\n\n" + dashes + "\n"))
            << r.output;
        EXPECT_FALSE(Contains(r.output, "error in the dates of")) << r.output;
    }
}

TEST_F(Regression, RegressionWithIdwWeighsBoth) {
    // Stations A at (3000, 0) with 10 and B at (0, 4000) with 20; f = 0.5.
    control = Replaced(control, "2                    # method", "3");
    control = Replaced(control, "0                    # IDW fraction (used by methods 3 and 11 only)", "0.5");
    WriteFile(dir / "regress.txt",
              "jr mo\n2000 1 1 0 10 -0.006 500 12 -0.01 1500 2 -0.0035 -99999 0 0\n"
              "2000 1 1 1 10 -0.006 500 12 -0.01 1500 2 -0.0035 -99999 0 0\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(Rows().size(), 2u);
    // Cell 1 at (0, 0): weights 1/9e6 and 1/16e6 give 13.6.
    const double i1 = (10 / 9e6 + 20 / 16e6) / (1 / 9e6 + 1 / 16e6);
    char expected[32];
    std::snprintf(expected, sizeof expected, "\t%.3f\t", 0.5 * 8.8 + 0.5 * i1);
    EXPECT_TRUE(Contains(Rows()[0], expected)) << Rows()[0] << " / " << expected;
}

}  // namespace
