// The shortcuts of the snow step (the temperature index cover by the
// kernels themselves, the land-use albedo of groups of cells, the zone sums
// taken in the cell loop) against the general path: a table of cells, each
// a case of its own, hourly and daily, every grid value and every
// statistics file the same to the bit; the cases by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "glacier_fixture.h"
#include "landuse_albedo_groups.h"
#include "landuse_record.h"
#include "snow_fixture.h"

using snowtest::SnowLines;
using snowtest::SnowSection;

namespace {

std::uint64_t Bits(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One cell of the table: its store and age before the step, its weather.
struct Case {
    const char* what;
    int r, c;
    double S, L, age, T, night, P;
};

// The ten active cells of the fixture, one case each. T0 0, T0R 0.5 and a
// transition zone of 1 K: all snow up to -0.5 degrees C, all rain above 1.5.
const Case kCases[] = {
    {"no snow, nothing falls, warm", 1, 2, 0, 0, 2, 8, 3, 0},
    {"no snow, nothing falls, cold", 1, 3, 0, 0, 0.5, -5, -9, 0},
    {"no snow, rain", 1, 4, 0, 0, 1, 6, 4, 3},
    {"snow starts on bare ground", 2, 1, 0, 0, 4, -4, -8, 6},
    {"cold pack below the threshold", 2, 2, 20, 1, 3, -3, -6, 0},
    {"the pack melts out", 2, 3, 0.3, 0, 5, 10, 7, 0},
    {"melt beyond the liquid the pack holds", 2, 4, 30, 2.9, 6, 4, 1, 0},
    {"rain and snow mixed on a pack", 3, 1, 8, 0.2, 2, 0.5, 0.2, 2},
    {"a pack of 5 mm at T0, a cold step", 3, 2, 5, 0, 1, 0, -1, 0},
    {"a thin pack in warm rain", 3, 3, 2.4, 0, 1, 2, -2, 0.5},
};

class SnowShortcut : public snowtest::SnowTest {
protected:
    // Two land uses: 1 follows its days shifted by the altitude, 2 starts
    // its season on a day of its own per cell (no group).
    void SetUpLanduse() {
        landuse.assign(3, landuseclass());
        landuse[0].SetCode(2);
        const std::string rows =
            "RootDist = 1; TReduWet = 0.9; HReduDry = 3; rsc = 80 80 80 80; LAI = 2 2 2 2; Z0 = 0.1 0.1 0.1 0.1; "
            "VCF = 1 1 1 1; RootDepth = 1 1 1 1; ";
        landuse[1].ParseTableEntry(*log,
                                   "1 a { method = VariableDayCount; " + rows +
                                       "JulDays = 1 120 240 366; Albedo = 0.1 0.2 0.3 0.1; "
                                       "AltDep = 0 0.05 0.05 0; }",
                                   "VariableDayCount");
        landuse[2].ParseTableEntry(*log,
                                   "2 b { method = DynamicPhenology_1; " + rows +
                                       "JulDays = 1 -1 30 366; Albedo = 0.15 0.25 0.35 0.15; AltDep = 0 0 0 0; "
                                       "F* = 200; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
                                       "maxStartJDforDP1 = 120; }",
                                   "DynamicPhenology_1");
        StartDays(landuse[2], 3, 3);
        context.landuseTable = landuse.data();
    }

    // The record's cells start their season on day 100, cell (r, c) on day 110.
    void StartDays(landuseclass& record, int r, int c) {
        startDays = grids.Make(kRows, kColumns, 100);
        startDays[r][c] = 110;
        startLayers = {nullptr, startDays};
        record.SetCellStartDayGrid(startLayers.data());
    }

    // Every zone table on, one row per step, in files of the test's folder.
    std::vector<std::string> Lines() {
        std::vector<std::string> l = SnowLines(1);
        l[2] = "1";
        l[3] = "0.5";
        for (int line : {17, 20, 23, 26, 27, 30, 33, 38})
            l[line] = (dir / ("t" + std::to_string(line))).string() + " 2001";
        return l;
    }

    // The grids and files of three steps of the table, shortcuts on or off.
    // With `glacier`, the cells (2, 2) and (3, 2) are ice (a static glacier).
    std::map<std::string, std::vector<std::uint64_t>> Run(bool shortcuts, int interval,
                                                          std::map<std::string, std::string>& files,
                                                          bool glacier = false) {
        pool = GridPool{};
        SetUp();
        SetUpLanduse();
        Matrix night = AddGrid("temperature_night", 0.0);
        Matrix landuseGrid = Grid("landuse1");
        std::string text = SnowSection(Lines(), 1, interval);
        if (glacier) {
            Matrix ice = AddGrid("ice_firn", -9999.0);
            ice[2][2] = ice[3][2] = 1;
            text += snowtest::Block("[ice_firn]", snowtest::IceFirnLines(1));
        }
        auto snow = Linked(text);
        snow->SetShortcuts(shortcuts);
        for (const Case& k : kCases) {
            Grid("snowstorage_solid")[k.r][k.c] = k.S;
            Grid("snowstorage_liquid")[k.r][k.c] = k.L;
            Grid("snow_storage_total")[k.r][k.c] = k.S + k.L;
            Grid("snow_age")[k.r][k.c] = k.age;
            temperature[k.r][k.c] = k.T;
            night[k.r][k.c] = k.night;
            precipitation[k.r][k.c] = k.P;
            landuseGrid[k.r][k.c] = k.c == 3 ? 2 : 1;
            elevation[k.r][k.c] = 400 + 15 * (k.r + k.c);  // days shifted by 0 to 1 in pairs of cells
        }
        std::map<std::string, std::vector<std::uint64_t>> out;
        const char* names[] = {"snowstorage_solid", "snowstorage_liquid", "snow_storage_total",
                               "days_snow",         "snow_age",           "snow_fraction",
                               "rain_fraction",     "snowcover_outflow",  "melt_from_snowcover"};
        for (int step = 1; step <= 3; ++step) {
            snow->RunTimeStep(interval == 60 ? ModelDate{2005, 5, 10, step} : ModelDate{2005, 5, 9 + step, 24});
            auto keep = [&](const std::string& name, Matrix m) {
                for (const Case& k : kCases) out[name].push_back(Bits(m[k.r][k.c]));
            };
            for (const char* name : names) keep(name, Grid(name));
            keep("albedo", albedo);
            keep("precipitation", precipitation);
            // The next step: a little warmer and wetter.
            for (const Case& k : kCases) {
                temperature[k.r][k.c] += 0.7;
                precipitation[k.r][k.c] += 0.3 * (k.r - 1);
            }
        }
        snow->DeleteModule();
        for (int line : {17, 20, 23, 26, 27, 30, 33, 38}) {
            const std::string name = (dir / ("t" + std::to_string(line))).string();
            files[name] = ReadText(name);
        }
        return out;
    }

    std::vector<landuseclass> landuse;
    Matrix startDays = nullptr;
    std::vector<Matrix> startLayers;
};

TEST_F(SnowShortcut, GivesTheGeneralPathsGridsAndStatisticsToTheBit) {
    struct Variant {
        int interval;
        bool glacier;
    };
    for (const Variant v : {Variant{60, false}, Variant{1440, false}, Variant{60, true}, Variant{1440, true}}) {
        SCOPED_TRACE(std::to_string(v.interval) + (v.glacier ? " minutes, with a glacier" : " minutes"));
        std::map<std::string, std::string> generalFiles, shortcutFiles;
        const auto general = Run(false, v.interval, generalFiles, v.glacier);
        const auto shortcut = Run(true, v.interval, shortcutFiles, v.glacier);
        ASSERT_EQ(general.size(), shortcut.size());
        for (const auto& [name, values] : general) {
            SCOPED_TRACE(name);
            const std::vector<std::uint64_t>& other = shortcut.at(name);
            for (std::size_t i = 0; i < values.size(); ++i)
                EXPECT_EQ(values[i], other[i]) << kCases[i % 10].what << ", step " << i / 10 + 1;
        }
        for (const auto& [name, text] : generalFiles) {
            EXPECT_NE(text.find("2005"), std::string::npos) << name;
            EXPECT_EQ(text, shortcutFiles.at(name)) << name;
        }
    }
}

TEST_F(SnowShortcut, TheCasesByHand) {
    std::map<std::string, std::string> files;
    const auto out = Run(true, 60, files);
    auto at = [&](const std::string& name, int cell) {
        double v = 0;
        const std::uint64_t b = out.at(name)[static_cast<std::size_t>(cell)];  // the first step
        std::memcpy(&v, &b, sizeof v);
        return v;
    };
    const double h = 1.0 / 24;
    // C0 2.4 mm/(degree C day) over an hour: 0.1 mm per degree C.
    // 0, 1: no snow and nothing falls: everything 0, the age grows.
    for (int cell : {0, 1}) {
        SCOPED_TRACE(kCases[cell].what);
        for (const char* name : {"snowstorage_solid", "snowstorage_liquid", "snow_storage_total", "days_snow",
                                 "snow_fraction", "rain_fraction", "snowcover_outflow", "melt_from_snowcover"})
            EXPECT_EQ(at(name, cell), 0) << name;
        EXPECT_NEAR(at("snow_age", cell), kCases[cell].age + h, 1e-12);
    }
    // 2: rain on bare ground runs off at once.
    EXPECT_EQ(at("rain_fraction", 2), 3);
    EXPECT_EQ(at("snowcover_outflow", 2), 3);
    EXPECT_EQ(at("melt_from_snowcover", 2), 0);
    EXPECT_EQ(at("snowstorage_liquid", 2), 0);
    // 3: 6 mm of snow at -4: a snow cover of fresh snow, the brightest.
    EXPECT_EQ(at("snowstorage_solid", 3), 6);
    EXPECT_EQ(at("snow_fraction", 3), 6);
    EXPECT_EQ(at("days_snow", 3), h);
    EXPECT_EQ(at("snow_age", 3), 0);
    EXPECT_NEAR(at("albedo", 3), 0.9, 1e-12);
    // 4: cold, dry: the pack stays and ages in cold air.
    EXPECT_EQ(at("snowstorage_solid", 4), 20);
    EXPECT_EQ(at("snowstorage_liquid", 4), 1);
    EXPECT_NEAR(at("albedo", 4), 0.5 + 0.4 * std::exp(-0.12 * (3 + h)), 1e-12);
    // 5: 1 mm could melt, 0.3 mm is there: all of it leaves.
    EXPECT_EQ(at("snowstorage_solid", 5), 0);
    EXPECT_NEAR(at("snowcover_outflow", 5), 0.3, 1e-12);
    EXPECT_NEAR(at("melt_from_snowcover", 5), 0.3, 1e-12);
    EXPECT_EQ(at("days_snow", 5), 0);
    // 6: 0.4 mm melt; the pack holds 0.1 of 29.6 mm, the rest leaves.
    EXPECT_NEAR(at("snowstorage_solid", 6), 29.6, 1e-12);
    EXPECT_NEAR(at("snowstorage_liquid", 6), 2.96, 1e-12);
    EXPECT_NEAR(at("snowcover_outflow", 6), 2.9 + 0.4 - 2.96, 1e-12);
    // 7: at 0.5 degrees C half of 2 mm is snow; 0.05 mm of 9 mm melts, and
    // the pack holds 0.1 of the 8.95 mm left.
    EXPECT_EQ(at("snow_fraction", 7), 1);
    EXPECT_EQ(at("rain_fraction", 7), 1);
    EXPECT_NEAR(at("snowstorage_solid", 7), 8.95, 1e-12);
    EXPECT_NEAR(at("snowstorage_liquid", 7), 0.895, 1e-12);
    EXPECT_NEAR(at("snowcover_outflow", 7), 1.2 + 0.05 - 0.895, 1e-12);
    // 8: at T0 nothing melts; 5 mm is no snow cover: no snow day, the land's albedo.
    EXPECT_EQ(at("snowstorage_solid", 8), 5);
    EXPECT_EQ(at("days_snow", 8), 0);
    // 9: 2.4 mm at 2 degrees C: 0.2 mm melts, the rain and the melt beyond
    // 0.1 of 2.2 mm leave.
    EXPECT_NEAR(at("snowstorage_solid", 9), 2.2, 1e-12);
    EXPECT_NEAR(at("snowstorage_liquid", 9), 0.22, 1e-12);
    EXPECT_NEAR(at("snowcover_outflow", 9), 0.5 + 0.2 - 0.22, 1e-12);
    // The land's albedo on May 10 (day 130), between the fixpoints of days
    // 120 and 240: land use 1 at 400 + 15 (r + c) m shifts both by
    // trunc(0.75 (r + c)) days; land use 2 (column 3) starts its season on
    // day 100 and reaches its third fixpoint 30 days later, on day 130.
    auto use1 = [](int r, int c) {
        const double shift = std::trunc(0.75 * (r + c));
        return 0.2 + (0.3 - 0.2) * (130 - (120 + shift)) / (120.0);
    };
    EXPECT_NEAR(at("albedo", 0), use1(1, 2), 1e-12);
    EXPECT_NEAR(at("albedo", 1), 0.35, 1e-12);
    EXPECT_NEAR(at("albedo", 8), use1(3, 2), 1e-12);
    // Cell (3, 3) starts on day 110: 20 of the 30 days to its third fixpoint.
    EXPECT_NEAR(at("albedo", 9), 0.25 + 0.1 * 20 / 30, 1e-12);
    // The zone means of the first step: zone 2 is the cells (2, 3), (2, 4)
    // and (3, 3), zone 1 the other seven.
    const std::string storage = files.at((dir / "t38").string());
    EXPECT_NE(storage.find("2005\t 5\t10\t 1\t5.978\t11.660\t"), std::string::npos) << storage;
    EXPECT_NEAR((6 + 21 + 8.95 + 0.895 + 5) / 7, 5.978, 5e-4);
    EXPECT_NEAR((29.6 + 2.96 + 2.2 + 0.22) / 3, 11.660, 5e-4);
    const std::string outflow = files.at((dir / "t30").string());
    EXPECT_NE(outflow.find("2005\t 5\t10\t 1\t0.4793\t0.3733\t"), std::string::npos) << outflow;
    EXPECT_NEAR((3 + 0.355) / 7, 0.4793, 5e-5);
    EXPECT_NEAR((0.3 + 0.34 + 0.48) / 3, 0.3733, 5e-5);
}

TEST_F(SnowShortcut, ACellOnItsOwnTakesTheAlbedoOfItsStartDayAndAltitude) {
    // A land use with a start day per cell whose fourth fixpoint (day 200)
    // shifts by trunc((h - 400) 0.1) days. A thread keeps its last value
    // for the next cell with the same days; every value must be the
    // record's own, to the bit.
    landuse.assign(2, landuseclass());
    landuse[0].SetCode(1);
    landuse[1].ParseTableEntry(*log,
                               "1 b { method = DynamicPhenology_1; RootDist = 1; TReduWet = 0.9; HReduDry = 3; "
                               "rsc = 80 80 80 80 80; LAI = 2 2 2 2 2; Z0 = 0.1 0.1 0.1 0.1 0.1; VCF = 1 1 1 1 1; "
                               "RootDepth = 1 1 1 1 1; JulDays = 1 -1 30 200 366; "
                               "Albedo = 0.15 0.25 0.35 0.55 0.15; AltDep = 0 0 0 0.1 0; F* = 200; "
                               "DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 120; }",
                               "DynamicPhenology_1");
    StartDays(landuse[1], 1, 2);
    Matrix landuseGrid = grids.Make(kRows, kColumns, 1);
    std::vector<RowExtent> wholeRows(kRows + 1, RowExtent{1, kColumns});
    LanduseAlbedoGroups groups;
    groups.Build(landuse.data(), 1, landuseGrid, elevation, kRows, kColumns, wholeRows.data(),
                 [](int, int) { return true; });
    ASSERT_EQ(groups.Ungrouped(), kRows * kColumns);
    struct Ask {
        int c;  // row 1; column 2 starts on day 110, the others on day 100
        double h;
    };
    // 405, 409 and 395 m share the shift 0, 380 m has -2, 430 m +3.
    const Ask asks[] = {{1, 405}, {1, 409}, {1, 407}, {1, 395}, {2, 400}, {1, 400}, {1, 380},
                        {1, 409}, {1, 430}, {3, 400}, {1, 380}, {2, 380}, {2, 375}, {1, 377}};
    // The next step goes back through the same cells: the last value of a
    // step holds nothing for the next.
    const std::size_t n = std::size(asks);
    for (const ModelDate date : {ModelDate{2005, 5, 30, 24}, ModelDate{2005, 6, 10, 24}}) {
        groups.Evaluate(*log, date.day, date.month, date.year, 1);
        for (std::size_t i = 0; i < n; ++i) {
            const Ask& a = asks[date.month == 5 ? i : n - 1 - i];
            SCOPED_TRACE(std::to_string(date.day) + "." + std::to_string(date.month) + " column " +
                         std::to_string(a.c) + " at " + std::to_string(a.h) + " m");
            const double own = landuse[1].GetAlbedo(*log, date.day, date.month, date.year, 1, 1, a.c, a.h);
            EXPECT_EQ(Bits(groups.CellValue(*log, 1, 1, a.c, a.h, 0)), Bits(own));
        }
    }
    // The shift and the start day matter on these days.
    EXPECT_NE(landuse[1].GetAlbedo(*log, 30, 5, 2005, 1, 1, 1, 405),
              landuse[1].GetAlbedo(*log, 30, 5, 2005, 1, 1, 1, 380));
    EXPECT_NE(landuse[1].GetAlbedo(*log, 30, 5, 2005, 1, 1, 1, 400),
              landuse[1].GetAlbedo(*log, 30, 5, 2005, 1, 1, 2, 400));
}

TEST_F(SnowShortcut, OnlyALandUseWithoutStartDaysOfItsCellsHasFixedDays) {
    SetUpLanduse();
    EXPECT_TRUE(landuse[1].EffectiveDaysFixed());
    EXPECT_FALSE(landuse[2].EffectiveDaysFixed());
    landuse[2].SetCellStartDayGrid(nullptr);
    EXPECT_TRUE(landuse[2].EffectiveDaysFixed());
}

}  // namespace
