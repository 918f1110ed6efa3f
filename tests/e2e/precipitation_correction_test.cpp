// The precipitation correction and the regional superposition seen from
// outside, on the "interp" case: one cell of 1 km at (0, 0) and stations A at
// (3000, 0) and B at (0, 4000). Precipitation 10 at A and 20 at B gives
// (10/9e6 + 20/16e6) / (1/9e6 + 1/16e6) = 13.6 in the cell; a factor f on
// both stations gives f·13.6.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One record at 1.1.2000 0h with the values of A and B.
std::string Stations(const std::string& a, const std::string& b) {
    return "two stations\nH - - - 100 200\nX - - - 3000 0\nY - - - 0 4000\nYY MM DD HH A B\n2000 1 1 0 " + a + " " + b +
           "\n";
}

std::vector<std::string> DataRows(const std::string& path) {
    std::vector<std::string> lines = ReadLines(path);
    if (lines.size() < 3) return {};
    return std::vector<std::string>(lines.begin() + 3, lines.end());
}

class Correction : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("interp", dir.path());
        control = ReadFile(dir / "run.ctl");
        // One step.
        Set("2     # end hour", "0     # end hour");
        const std::size_t at = control.find("[temperature]");
        block = control.substr(at, control.find("\n\n", at) - at + 2);
        control.erase(at, block.size());
        WriteFile(dir / "stations.dat", Stations("10", "20"));
        Set("0     # minutes from the hour stamp of the data to the end of a step",
            "0     # minutes from the hour stamp of the data to the end of a step\nWriteAsciiGrids = 1");
    }
    void Set(const std::string& from, const std::string& to) { control = Replaced(control, from, to); }
    // Interpolated variables by method 1, each from its own station file.
    void Variables(const std::vector<std::pair<std::string, std::vector<std::string>>>& variables) {
        std::string names;
        std::string blocks;
        for (const auto& v : variables) {
            names += v.first + "\n";
            std::string b = Replaced(block, "[temperature]", "[" + v.first + "]");
            b = Replaced(b, "stations.dat", v.first + ".dat");
            b = Replaced(b, "temperature.asc", v.first + ".asc");
            b = Replaced(b, "temperature.sta", v.first + ".sta");
            blocks += b;
            WriteFile(dir / (v.first + ".dat"), Stations(v.second[0], v.second[1]));
        }
        Set("[meteo_data_count]\n1", "[meteo_data_count]\n" + std::to_string(variables.size()));
        Set("[meteo_names]\ntemperature\n", "[meteo_names]\n" + names);
        Set("[landuse_table]", blocks + "[landuse_table]");
    }
    // T0, cR, sR, cS, sS.
    void Correct(const std::string& values) {
        Set("[precipitation_correction]\n0\n0.5\n1.0\n0.0\n1.0\n0.0\n", "[precipitation_correction]\n1\n" + values);
    }
    RunResult Run() {
        WriteFile(dir / "run.ctl", control);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    std::string Row(const std::string& table) {
        const std::vector<std::string> rows = DataRows(dir / table);
        return rows.empty() ? "" : rows[0];
    }

    TempDir dir;
    std::string control;
    std::string block;
};

TEST_F(Correction, StationValuesGetTheFactorOfTheirTemperatureAndWind) {
    struct Case {
        std::string precipitationA;
        std::string temperature;
        std::string wind;  // empty: no wind speed
        std::string value;
    };
    const std::vector<Case> cases = {
        {"10", "5", "", "14.960"},        // rain, 1.1 · 13.6
        {"10", "-1", "", "20.400"},       // snow, 1.5 · 13.6
        {"10", "0", "", "20.400"},        // at T0: snow
        {"10", "5", "2", "16.320"},       // (1.1 + 0.05 · 2) · 13.6
        {"10", "-1", "2", "20.400"},      // snow slope 0
        {"10", "-99999", "", "14.960"},   // no temperature at the stations: rain
        {"10", "5", "-99999", "14.960"},  // no wind at the stations: 0
        {"-99999", "5", "", "22.000"},    // A has no value and stays so: B's 1.1 · 20
    };
    for (const Case& c : cases) {
        SetUp();
        std::vector<std::pair<std::string, std::vector<std::string>>> variables = {
            {"precipitation", {c.precipitationA, "20"}}, {"temperature", {c.temperature, c.temperature}}};
        if (!c.wind.empty()) variables.push_back({"wind_speed", {c.wind, c.wind}});
        Variables(variables);
        Correct("0\n1.1\n0.05\n1.5\n0\n");
        const RunResult r = Run();
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(Row("precipitation.sta"), "2000\t 1\t 1\t 0\t" + c.value + "\t" + c.value)
            << c.precipitationA << " " << c.temperature << " " << c.wind;
        // The other variables keep their own values.
        if (c.temperature != "-99999") {
            EXPECT_EQ(Row("temperature.sta"), "2000\t 1\t 1\t 0\t" + c.temperature + ".000\t" + c.temperature + ".000");
        }
    }
}

TEST_F(Correction, AMissingStationValueStaysMissingUnderAFactorBelowOne) {
    // A's missing value is stored as -N - 1 = -10000; times 0.9 it would be
    // a valid -9000 mm. It stays missing: B's 0.9 x 20 alone.
    Variables({{"precipitation", {"-99999", "20"}}, {"temperature", {"5", "5"}}});
    Correct("0\n0.9\n0\n1.5\n0\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Row("precipitation.sta"), "2000\t 1\t 1\t 0\t18.000\t18.000");
}

TEST_F(Correction, WithoutTemperatureEveryValueIsRain) {
    // Equal station values: the one value of the step is the corrected one.
    Variables({{"precipitation", {"10", "10"}}});
    Correct("0\n1.1\n0.05\n1.5\n0\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Row("precipitation.sta"), "2000\t 1\t 1\t 0\t11.000\t11.000");
}

TEST_F(Correction, MissingValuesOfTheSectionEndTheRun) {
    Variables({{"precipitation", {"10", "20"}}});
    std::string withoutLast = control;
    Set("[precipitation_correction]\n0\n0.5\n1.0\n0.0\n1.0\n0.0\n",
        "[precipitation_correction]\n0\n0.5\n1.0\n0.0\n1.0\n");
    RunResult r = Run();
    EXPECT_EQ(r.exitCode, 17) << r.output;
    EXPECT_TRUE(Contains(r.output, "Anstieg Schnee fuer ")) << r.output;

    control = Replaced(withoutLast, "[precipitation_correction]\n0\n0.5\n1.0\n0.0\n1.0\n0.0\n", "");
    r = Run();
    EXPECT_EQ(r.exitCode, 17) << r.output;
    EXPECT_TRUE(Contains(r.output, "[precipitation_correction]")) << r.output;
}

TEST_F(Correction, WithTheSuperpositionTheGridIsCorrected) {
    // The interpolator's table shows the values before the correction, its
    // grid (written after the superposition) the corrected ones.
    Variables({{"precipitation", {"10", "20"}}, {"temperature", {"0", "0"}}});
    Correct("0\n1.1\n0.05\n1.5\n0\n");
    Set("0                    # write code", "1");
    Set("[RegionalSuperposition]\n0\n60\n", "[RegionalSuperposition]\n1\n60\nNumberOfEntities = 0;\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Row("precipitation.sta"), "2000\t 1\t 1\t 0\t13.600\t13.600");
    const std::vector<std::string> grid = ReadLines(dir / "precipitation.asc");
    ASSERT_EQ(grid.size(), 7u);
    EXPECT_EQ(grid[6], "20.4");  // the snow factor 1.5 at T0
}

// Precipitation by the elevation regression of the "regress" case: cells at
// 200, 1000 and 2000 m (Ztop 2000), the profile 10 - 0.006 z below 500,
// 12 - 0.01 z up to 1500, 2 - 0.0035 z above. No temperature, no wind: the
// factor is cR = 1.1 everywhere, so the re-fit scales the lower and upper
// lines by 1.1 and joins them by a new middle line:
//   lower 11 - 0.0066 z (7.7 at 500), upper 2.2 - 0.00385 z (-3.575 at 1500),
//   b2 = (-3.575 - 7.7) / 1000 = -0.011275, a2 = 11 + (-0.0066 - b2)·500 = 13.3375.
TEST(CorrectionOfTheRegression, IsRefittedToCorrectedPrecipitation) {
    TempDir dir;
    CopyCase("regress", dir.path());
    std::string control = ReadFile(dir / "run.ctl");
    control = Replaced(control, "[meteo_names]\ntemperature", "[meteo_names]\nprecipitation");
    control = Replaced(control, "[temperature]\n2 ", "[precipitation]\n2 ");
    control = Replaced(control, "temperature.sta 2001", "precipitation.sta 2001");
    control = Replaced(control, "[precipitation_correction]\n0\n0.5\n1.0\n0.0\n1.0\n0.0\n",
                       "[precipitation_correction]\n1\n0\n1.1\n0.05\n1.5\n0\n");
    WriteFile(dir / "run.ctl", control);
    const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> rows = DataRows(dir / "precipitation.sta");
    ASSERT_EQ(rows.size(), 2u);
    std::vector<double> values;
    std::stringstream row(rows[0]);
    for (std::string field; std::getline(row, field, '\t');) values.push_back(std::stod(field));
    ASSERT_EQ(values.size(), 8u) << rows[0];
    const double at200 = 11 - 0.0066 * 200;                          // 9.68
    const double at1000 = 13.3375 - 0.011275 * 1000;                 // 2.0625, not 1.1 · 2.0
    const double at2000 = 2.2 - 0.00385 * 2000;                      // -5.5
    EXPECT_NEAR(values[4], at200, 0.00051);                          // three decimals in the table
    EXPECT_NEAR(values[5], at1000, 0.00051);                         // three decimals in the table
    EXPECT_NEAR(values[6], at2000, 0.00051);                         // three decimals in the table
    EXPECT_NEAR(values[7], (at200 + at1000 + at2000) / 3, 0.00051);  // three decimals in the table
}

class Superposition : public Correction {
protected:
    // One entity "temp_sup" of the temperature; the case has one region.
    void Entity(const std::string& inputs) {
        Set("[RegionalSuperposition]\n0\n60\n",
            "[RegionalSuperposition]\n1\n60\nNumberOfEntities = 1;\n"
            "temp_sup {\n" +
                inputs +
                "outputgrid = temp_sup.asc; writecode = 1;\n"
                "outputtable = temp_sup.sta; statcode = 2001;\n}\n");
    }
};

TEST_F(Superposition, OneRegionCopiesTheInputIntoItsTable) {
    Variables({{"temperature", {"10", "20"}}});
    Entity("entityinputgrid = temperature;\nregions = 1;\nweights = 1.0;\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Row("temperature.sta"), "2000\t 1\t 1\t 0\t13.600\t13.600");
    EXPECT_EQ(Row("temp_sup.sta"), "2000\t 1\t 1\t 0\t13.6000\t13.6000");
    const std::vector<std::string> grid = ReadLines(dir / "temp_sup.asc");
    ASSERT_EQ(grid.size(), 7u);
    EXPECT_EQ(grid[6], "13.6");
}

TEST_F(Superposition, WeightsOfARegionMustAddUpToOne) {
    Variables({{"temperature", {"10", "20"}}});
    const std::string base = control;
    Entity(
        "entityinputgrid = temperature; regions = 1; weights = 0.3;\n"
        "entityinputgrid = temperature; regions = 1; weights = 0.70005;\n");
    RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // 13.6 · (0.3 + 0.70005)
    EXPECT_EQ(Row("temp_sup.sta"), "2000\t 1\t 1\t 0\t13.6007\t13.6007");

    control = base;
    Entity(
        "entityinputgrid = temperature; regions = 1; weights = 0.3;\n"
        "entityinputgrid = temperature; regions = 1; weights = 0.7002;\n");
    r = Run();
    EXPECT_EQ(r.exitCode, 135) << r.output;
    EXPECT_TRUE(Contains(r.output, "The sum of all weights is not 1.0 but 1.0002")) << r.output;

    control = base;
    Entity("entityinputgrid = temperature; regions = 2,1; weights = 0.5, 0.5;\n");
    r = Run();
    EXPECT_EQ(r.exitCode, 134) << r.output;
    EXPECT_TRUE(Contains(r.output, "The number of regions here (2) does not equal the number of")) << r.output;

    control = base;
    Entity("entityinputgrid = temperature; regions = 2; weights = 1;\n");
    r = Run();
    EXPECT_EQ(r.exitCode, 134) << r.output;
    EXPECT_TRUE(Contains(r.output, "region on position 1 was read as 2")) << r.output;
}

TEST_F(Superposition, HeadAloneWhenOffAndTheEntityCountIsRequired) {
    Variables({{"temperature", {"10", "20"}}});
    const std::string base = control;
    // Off: the entity lines are never read.
    Set("[RegionalSuperposition]\n0\n60\n", "[RegionalSuperposition]\n0\n60\nnot an entity {\n");
    RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(FileExists(dir / "temp_sup.sta"));

    control = Replaced(base, "[RegionalSuperposition]\n0\n60\n", "[RegionalSuperposition]\n1\n60\nEntities = 1;\n");
    r = Run();
    EXPECT_EQ(r.exitCode, 133) << r.output;
    EXPECT_TRUE(Contains(r.output, "could not read \"NumberOfEntities\" keyword in section [RegionalSuperposition]"));
}

}  // namespace
