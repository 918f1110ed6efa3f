// The per-step land-use update over a run of three days of hourly station
// data: one "actual parameters" entry at each end of a day and the daily and
// weekly mean temperature of the dynamic phenology.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

void ReplaceSection(std::string& text, const std::string& header, const std::string& body) {
    const std::size_t at = text.find(header + "\n");
    ASSERT_NE(at, std::string::npos) << header;
    const std::size_t next = text.find("\n[", at + 1);
    text.replace(at, next - at, header + "\n" + body);
}

TEST(LanduseDays, ThreeHourlyDaysEndThreeTimes) {
    TempDir dir;
    CopyCase("minimal", dir.path());
    WriteFile(dir / "lu.asc",
              "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value -9999\n"
              "-9999 1 1 1\n1 1 1 1\n-9999 1 1 -9999\n");
    // Two stations with the same temperature: 10, 13 and 16 degrees on the
    // three days.
    std::string stations =
        "temperature at two stations\nH  -  -  -  500   500\nX  -  -  -  1000  1400\n"
        "Y  -  -  -  2000  2300\nYY MM DD HH A     B\n";
    for (int day = 1; day <= 3; ++day)
        for (int hour = 0; hour <= 23; ++hour) {
            char line[64];
            const int t = 7 + 3 * day;
            std::snprintf(line, sizeof line, "2004 3 %d %d %d %d\n", day, hour, t, t);
            stations += line;
        }
    WriteFile(dir / "stations.dat", stations);

    std::string text = ReadFile(dir / "run.ctl");
    // The data stand at the start of each hour: with an offset of 60 minutes
    // hour 23 ends a day.
    Replace(text, "0     # minutes from the hour stamp of the data to the end of a step\n",
            "60    # minutes from the hour stamp of the data to the end of a step\nWriteAsciiGrids = 1\n");
    ReplaceSection(text, "[meteo_data_count]", "1\n");
    ReplaceSection(text, "[meteo_names]", "temperature\n");
    ReplaceSection(text, "[standard_grids]",
                   "3\nlu.asc landuse fillcode = 0\nalbedo.asc albedo fillcode = 0 readcode = 0\n"
                   "tavg.asc TemperatureAVG fillcode = 0 readcode = 0 writecode = 4\n");
    ReplaceSection(text, "[model_time]", "0\n1\n3\n2004\n23\n3\n3\n2004\n");
    ReplaceSection(text, "[landuse_table]",
                   "1\n1 beech { method = DynamicPhenology_1; RootDist = 1; TReduWet = 0.9; HReduDry = 3; "
                   "F* = 200; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 120; "
                   "JulDays = 1 -1 30 366; Albedo = 0.2 0.2 0.3 0.2; rsc = 80 80 50 80; LAI = 1 1 3 1; "
                   "Z0 = 0.02 0.02 0.05 0.02; VCF = 0.5 0.5 0.9 0.5; RootDepth = 0.2 0.2 0.4 0.2; "
                   "AltDep = 0 0 0 0; }\n");
    text +=
        "\n[temperature]\n1\nstations.dat\nnone\ntemperature.asc\n0\n1\ntemperature.sta 0\n9999\n2\n0\n100000\n"
        "0\n1\n-1000\n-1000\n1000\n1000\n0\n";
    WriteFile(dir / "run.ctl", text);

    const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(Count(r.output, "actual parameters"), 3u) << r.output;
    for (const char* date :
         {"actual parameters 1.3.2004 23. h", "actual parameters 2.3.2004 23. h", "actual parameters 3.3.2004 23. h"})
        EXPECT_EQ(Count(r.output, date), 1u) << date;
    // Each hour adds 60/1440 of its temperature, so the days' means are 10,
    // 13 and 16 (with a whole day per step they would be 24 times that), and
    // the weekly mean after three days is their mean.
    ASSERT_TRUE(FileExists(dir / "TemperatureMOVAVG7"));
    const std::vector<double> zone = GridValues(dir / "zones.asc");
    const std::vector<double> weekly = GridValues(dir / "TemperatureMOVAVG7");
    ASSERT_EQ(weekly.size(), zone.size());
    for (std::size_t i = 0; i < zone.size(); ++i) {
        if (zone[i] == -9999) continue;
        EXPECT_NEAR(weekly[i], 13.0, 1e-9) << i;
    }
}

}  // namespace
