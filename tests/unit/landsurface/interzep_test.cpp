// Interception: the storage of a layer filled, spilled and evaporated, the
// layers in a stack, glacier cells, the statistics weights, the set-up
// checks and the input water chosen by the method.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interzep.h"
#include "landsurface_fixture.h"
#include "landuse_record.h"
#include "multilayer_table.h"

namespace {

// A land-use entry with an interception capacity per unit of leaf area,
// or without the key (negative: none).
std::string LanduseEntry(int code, double capacity) {
    std::ostringstream s;
    s << code << " class { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; HReduDry = 3; "
      << "JulDays = 100 300; Albedo = 0.2 0.2; rsc = 10 30; rs_interception = 11 31; rs_evaporation = 12 32; "
      << "LAI = 2 2; Z0 = 0.1 0.1; VCF = 1 1; RootDepth = 1 1; AltDep = 0 0; ";
    if (capacity >= 0) s << "IntercepCap = " << capacity << "; ";
    s << "}";
    return s.str();
}

struct Settings {
    int flow = 1;
    int method = 1;
    double hMax = 0.4;
    int readGrid = 0;
    std::string statisticsCode = "0";
};

std::string InterceptionSection(const Settings& s) {
    std::ostringstream o;
    o << "[interception_model]\n"
      << s.flow << "\n60\n"
      << s.method << "  # method\n"
      << "tf.asc\n0\ntf.stat " << s.statisticsCode << "\n"
      << "ie.asc\n0\nie.stat " << s.statisticsCode << "\n"
      << "is.asc\n0\nis.stat " << s.statisticsCode << "\n"
      << s.hMax << "\n"
      << s.readGrid << "\n";
    return o.str();
}

class Interception : public fixture::LandSurfaceRun {
protected:
    void SetUp() override {
        console.str("");
        LandSurfaceRun::SetUp();
        Geometry(kRows, kColumns);  // a pool of its own for every case
        context.multilayerTable = nullptr;
        context.defaultOutputDirectory = dir.string() + "/";
    }

    // Land-use positions 1 (capacity 0.5 per unit of leaf area) and 2 (no
    // capacity in the table).
    void Table() {
        table.assign(3, landuseclass{});
        table[0].SetCode(2);
        table[1].ParseTableEntry(*log, LanduseEntry(1, 0.5), "VariableDayCount");
        table[2].ParseTableEntry(*log, LanduseEntry(2, -1), "VariableDayCount");
        context.landuseTable = table.data();
    }

    // The grids of `layers` layers of land use 1, LAI 2 and coverage 1, the
    // potential rates of the evapotranspiration and the precipitation.
    void Inputs(int layers, double precipitation, double pt, double pie) {
        Table();
        if (layers > 1) {
            multilayer.assign(2, multilayerlanduseclass{});
            multilayer[0].Code = 1;
            multilayer[1].LayerCount = layers;
            context.multilayerTable = multilayer.data();
        }
        for (int n = 1; n <= layers; ++n) {
            const std::string k = std::to_string(n);
            Grid("landuse" + k, 1);
            Grid("leaf_area_index" + k, 2);
            Grid("vegetation_coverage_degree" + k, 1);
        }
        for (int k = 0; k <= layers; ++k) {
            Grid("pot_transpiration" + std::to_string(k), k == 0 ? layers * pt : pt);
            Grid("potential_InterceptionEvap" + std::to_string(k), k == 0 ? layers * pie : pie);
            Grid("real_transpiration" + std::to_string(k), 0);
        }
        Grid("precipitation", precipitation);
    }

    interzeptionsmodellklasse& Build(const Settings& s) {
        WriteControl(InterceptionSection(s));
        int error = 0;
        model = std::make_unique<interzeptionsmodellklasse>(error, *log, "interception_model", context);
        EXPECT_EQ(error, 0);
        return *model;
    }
    void Step(int hour = 1) { model->RunTimeStep(ModelDate{2005, 1, 1, hour}); }
    double At(const std::string& name, int r = 1, int c = 1) const { return Find(name)[r][c]; }

    void TearDown() override {
        if (model) model->DeleteModule();
        model.reset();
        LandSurfaceRun::TearDown();
    }

    std::vector<landuseclass> table;
    std::vector<multilayerlanduseclass> multilayer;
    std::unique_ptr<interzeptionsmodellklasse> model;
};

TEST_F(Interception, FirstStepOfOneLayer) {
    // Capacity C = IntercepCap x LAI (or LAI x h_max without the key);
    // T = (1 - c) P + spill over C; E = min(S, limit); PT -= min(PT, E).
    struct Case {
        const char* what;
        int method;
        double landuse, coverage, precipitation, pt, pie;
        double throughfall, storage, evaporation, ptAfter;
    };
    const Case cases[] = {
        // C = 0.5 x 2 = 1: S = 3 -> spill 2; E = 0.3 of the 1 stored.
        {"full cover", 1, 1, 1.0, 3, 0.3, 9, 2, 0.7, 0.3, 0},
        {"no cover", 1, 1, 0.0, 3, 0.3, 9, 3, 0, 0, 0.3},
        // C = 2 x 0.4 = 0.8: spill 2.2, 0.5 left after 0.3.
        {"no capacity in the table", 1, 2, 1.0, 3, 0.3, 9, 2.2, 0.5, 0.3, 0},
        // half the water reaches the storage: 0.2 of it, all evaporated by PT 0.6
        {"half cover, PT above the storage", 11, 1, 0.5, 0.4, 0.6, 9, 0.2, 0, 0.2, 0.4},
        // limited by PIE 0.5: E 0.5, PT 0.2 falls to 0 only
        {"method 2", 2, 1, 1.0, 3, 0.2, 0.5, 2, 0.5, 0.5, 0},
        {"method 12", 12, 1, 1.0, 0.8, 0.3, 0.1, 0, 0.7, 0.1, 0.2},
    };
    for (const Case& c : cases) {
        SetUp();
        Geometry(1, 1);
        Inputs(1, c.precipitation, c.pt, c.pie);
        Find("landuse1")[1][1] = c.landuse;
        Find("vegetation_coverage_degree1")[1][1] = c.coverage;
        Build({.method = c.method});
        Step();
        for (const char* k : {"0", "1"}) {
            EXPECT_NEAR(At(std::string("throughfall") + k), c.throughfall, 1e-12) << c.what;
            EXPECT_NEAR(At(std::string("interception_storage") + k), c.storage, 1e-12) << c.what;
            EXPECT_NEAR(At(std::string("interception_evaporation") + k), c.evaporation, 1e-12) << c.what;
        }
        EXPECT_NEAR(At("pot_transpiration1"), c.ptAfter, 1e-12) << c.what;
        EXPECT_NEAR(At("pot_transpiration0"), c.ptAfter, 1e-12) << c.what;
        EXPECT_EQ(At("precipitation"), c.precipitation) << c.what;  // the input stays as it is
        TearDown();
    }
}

TEST_F(Interception, StorageCarriesOverSpillsWhenTheCapacityShrinksAndOnlyEvaporatesWithoutCover) {
    Geometry(1, 1);
    Inputs(1, 3, 0.3, 9);
    Build({});
    Step(1);  // S = 0.7
    ASSERT_NEAR(At("interception_storage1"), 0.7, 1e-12);

    // LAI 2 -> 0.5: capacity 0.25, the excess of 0.45 spills with the rain of 0.
    Find("precipitation")[1][1] = 0;
    Find("leaf_area_index1")[1][1] = 0.5;
    Find("pot_transpiration1")[1][1] = 0.1;
    Step(2);
    EXPECT_NEAR(At("throughfall0"), 0.45, 1e-12);
    EXPECT_NEAR(At("interception_evaporation0"), 0.1, 1e-12);
    EXPECT_NEAR(At("interception_storage0"), 0.15, 1e-12);

    // No cover: all the rain passes, the storage only evaporates.
    Find("vegetation_coverage_degree1")[1][1] = 0;
    Find("precipitation")[1][1] = 4;
    Find("pot_transpiration1")[1][1] = 0.1;
    Step(3);
    EXPECT_NEAR(At("throughfall0"), 4, 1e-12);
    EXPECT_NEAR(At("interception_storage0"), 0.05, 1e-12);
    EXPECT_NEAR(At("interception_evaporation0"), 0.1, 1e-12);
}

TEST_F(Interception, LayersPassTheirThroughfallDownAndLayersWithoutLandUsePassTheWater) {
    // Two layers, capacity 1 each, P = 3, PT 0.3 per layer, PT0 = 0.6 + 0.4 soil part.
    Geometry(1, 3);
    Inputs(2, 3, 0.3, 9);
    Matrix pt0 = Find("pot_transpiration0");
    for (int c = 1; c <= 3; ++c) pt0[1][c] = 1.0;
    Find("landuse1")[1][2] = -9999;  // no upper layer at column 2
    Find("landuse2")[1][3] = -9999;  // no lower layer at column 3
    Build({});
    Step();
    EXPECT_EQ(model->LayerCount(), 2);

    // column 1: layer 1 keeps 1, spills 2, E 0.3; layer 2 the same from 2:
    // keeps 1, spills 1, E 0.3.
    EXPECT_NEAR(At("throughfall1"), 2, 1e-12);
    EXPECT_NEAR(At("throughfall2"), 1, 1e-12);
    EXPECT_NEAR(At("throughfall0"), 1, 1e-12);
    EXPECT_NEAR(At("interception_storage0"), 1.4, 1e-12);
    EXPECT_NEAR(At("interception_evaporation0"), 0.6, 1e-12);
    EXPECT_NEAR(At("pot_transpiration0"), 0.4, 1e-12);

    // column 2: the rain passes layer 1 unchanged and layer 2 catches it.
    EXPECT_NEAR(At("throughfall1", 1, 2), 3, 1e-12);
    EXPECT_EQ(At("interception_storage1", 1, 2), 0);
    EXPECT_NEAR(At("throughfall0", 1, 2), 2, 1e-12);
    EXPECT_NEAR(At("interception_storage0", 1, 2), 0.7, 1e-12);
    EXPECT_NEAR(At("pot_transpiration1", 1, 2), 0.3, 1e-12);  // untouched

    // column 3: the ground gets what leaves layer 1.
    EXPECT_NEAR(At("throughfall2", 1, 3), 2, 1e-12);
    EXPECT_NEAR(At("throughfall0", 1, 3), 2, 1e-12);
    EXPECT_NEAR(At("interception_evaporation0", 1, 3), 0.3, 1e-12);
}

TEST_F(Interception, InactiveCellsHoldNodata) {
    Geometry(2, 2, 100, true);
    Inputs(1, 3, 0.3, 9);
    Build({});
    Step();
    for (const char* name : {"throughfall0", "throughfall1", "interception_evaporation0", "interception_evaporation1",
                             "interception_storage0"})
        EXPECT_EQ(At(name, 1, 1), -9999) << name;
    EXPECT_NEAR(At("throughfall0", 2, 2), 2, 1e-12);
}

TEST_F(Interception, GlacierCellsKeepNothingAndCountWithTheirShare) {
    // Column 1 no glacier, 2 a quarter, 3 fully glacierized, 4 just below 1.
    Geometry(1, 4);
    Inputs(1, 3, 0.3, 9);
    Matrix ice = Grid("ice_firn", 0);
    ice[1][2] = 0.25;
    ice[1][3] = 1.0;
    ice[1][4] = 0.999995;
    Build({.statisticsCode = "1001"});
    Step();
    for (int c : {1, 2}) EXPECT_NEAR(At("throughfall0", 1, c), 2, 1e-12) << c;
    for (int c : {3, 4})
        for (const char* name : {"throughfall0", "throughfall1", "interception_storage0", "interception_storage1",
                                 "interception_evaporation0", "interception_evaporation1"})
            EXPECT_EQ(At(name, 1, c), 0) << name << " " << c;
    model->FlushStatistics();

    // The zone mean of the throughfall: computed values weigh 1 - g, the
    // glacier part counts 0 with weight g; four cells of weight 1 in all.
    const double mean = (2 * 1.0 + 2 * 0.75 + 0 + 2 * (1 - 0.999995)) / 4;
    std::ifstream in(dir / "tf.stat");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "throughfall_in_mm_layer_0__submodel:interception_model");
    std::istringstream row(lines[3]);
    double y = 0, m = 0, d = 0, h = 0, total = 0;
    row >> y >> m >> d >> h >> total;
    EXPECT_NEAR(total, mean, 1e-5);
    std::ifstream layer(dir / "is_Layer_1.stat");
    std::getline(layer, lines[0]);
    std::getline(layer, lines[1]);
    EXPECT_EQ(lines[1], "interception_storage_in_mm_layer_1__submodel:interception_model");
}

TEST_F(Interception, OnlyTheFourMethodsAreAccepted) {
    struct Case {
        int method;
        int code;
        int reported;  // GetInterceptionMethod
    };
    const Case cases[] = {{1, 0, 1},  {2, 0, 2},   {11, 0, 11}, {12, 0, 12}, {0, 17, 0},
                          {3, 17, 0}, {10, 17, 0}, {13, 17, 0}, {-1, 17, 0}};
    for (const Case& c : cases) {
        SetUp();
        Inputs(1, 1, 0, 0);
        WriteControl(InterceptionSection({.method = c.method}));
        int error = 0;
        EXPECT_EQ(CodeOf([&] {
                      model = std::make_unique<interzeptionsmodellklasse>(error, *log, "interception_model", context);
                  }),
                  c.code)
            << c.method;
        EXPECT_EQ(error, c.code) << c.method;
        if (c.code == 0) {
            EXPECT_EQ(model->GetInterceptionMethod(), c.reported);
        } else {
            EXPECT_TRUE(Logged("error in control file, method for interception_model must be 1, 2, 11 or 12"))
                << Console();
            EXPECT_TRUE(Logged("; read: " + std::to_string(c.method))) << Console();
        }
        TearDown();
    }
}

TEST_F(Interception, InputWaterFollowsTheOrderOfInterceptionAndSnow) {
    struct Case {
        int flow, method;
        bool snowOutflow;
        const char* input;
    };
    const Case cases[] = {{1, 1, true, "snowcover_outflow"},
                          {1, 2, false, "precipitation"},
                          {1, 11, true, "precipitation"},
                          {1, 12, true, "precipitation"},
                          // run, but reported as 0: it runs after the snow model
                          {-1, 11, true, "snowcover_outflow"}};
    for (const Case& c : cases) {
        SetUp();
        Inputs(1, 1, 0, 0);
        if (c.snowOutflow) Grid("snowcover_outflow", 0);
        Build({.flow = c.flow, .method = c.method});
        EXPECT_EQ(model->InputWater(), Find(c.input)) << c.flow << " " << c.method;
        EXPECT_EQ(model->GetInterceptionMethod() > 10, c.flow > 0 && c.method > 10);
        TearDown();
    }
}

TEST_F(Interception, MissingGridIsFatal) {
    for (const char* missing : {"leaf_area_index1", "pot_transpiration0", "real_transpiration1", "precipitation"}) {
        SetUp();
        Inputs(1, 1, 0, 0);
        pool[IndexOf(missing)].internalName = "gone";
        WriteControl(InterceptionSection({}));
        int error = 0;
        EXPECT_EQ(CodeOf([&] { interzeptionsmodellklasse(error, *log, "interception_model", context); }), 33)
            << missing;
        EXPECT_TRUE(Logged(std::string(missing) == "precipitation" ? std::string("Wether ")
                                                                   : std::string(missing) + " not found in memory"))
            << missing << Console();
        TearDown();
    }
}

TEST_F(Interception, ReadGridFlagTakesTheStoragesFromTheirFiles) {
    Geometry(1, 2);
    Inputs(1, 0, 0, 0);
    for (const char* name : {"is.asc", "is_Layer_1.asc"})
        std::ofstream(dir / name) << "ncols 2\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value -9999\n"
                                     "0.6 0\n";
    context.initialStateDirectory = dir.string() + "/";
    Build({.readGrid = 1});
    EXPECT_EQ(model->ReadGridFlag(), 1);
    EXPECT_DOUBLE_EQ(At("interception_storage1"), 0.6);
    EXPECT_DOUBLE_EQ(At("interception_storage1", 1, 2), 0);
    Step();
    EXPECT_DOUBLE_EQ(At("interception_storage0"), 0.6);
}

TEST_F(Interception, NegativeStartStorageEndsTheRunNamingGridAndCell) {
    // The first negative cell in row order of the first layer whose file
    // holds one; a nodata hole is filled from its neighbours first.
    struct Case {
        const char* layer0;
        const char* layer1;
        const char* entry;
    };
    const Case cases[] = {
        {"0 0.5\n-9999 0\n", "0 -5\n-0.001 -5\n",
         "the grid interception_storage1 holds -5 at row 1, column 2, which the interception model "
         "(interception_model) cannot use; its values must be at least 0 (mm)"},
        {"0 -9999\n-1e-09 0\n", "0 0\n0 0\n", "the grid interception_storage0 holds -1e-09 at row 2, column 1,"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry);
        SetUp();
        Geometry(2, 2);
        Inputs(1, 0, 0, 0);
        const std::string head = "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value -9999\n";
        std::ofstream(dir / "is.asc") << head << k.layer0;
        std::ofstream(dir / "is_Layer_1.asc") << head << k.layer1;
        context.initialStateDirectory = dir.string() + "/";
        WriteControl(InterceptionSection({.readGrid = 1}));
        int error = 0;
        EXPECT_EQ(CodeOf([&] { interzeptionsmodellklasse(error, *log, "interception_model", context); }), 69);
        EXPECT_TRUE(Logged(k.entry)) << Console();
        TearDown();
    }
}

TEST_F(Interception, FullPoolIsFatal) {
    Inputs(1, 1, 0, 0);
    for (int i = pool.FirstFreeIndex(); i < GridPool::kCapacity - 3; ++i) Grid("filler" + std::to_string(i), 0);
    WriteControl(InterceptionSection({}));
    int error = 0;
    EXPECT_EQ(CodeOf([&] { interzeptionsmodellklasse(error, *log, "interception_model", context); }), 12);
    EXPECT_TRUE(Logged("no free grid left1000\n")) << Console();
}

}  // namespace
