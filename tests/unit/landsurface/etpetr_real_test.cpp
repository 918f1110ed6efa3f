// Snow evaporation before the snow model and real evapotranspiration after
// the soil model: what the potential rates take from the snow, the soil
// storage and the ponds, and how the cells enter the statistics.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "etp_section.h"
#include "etpetr.h"
#include "landsurface_fixture.h"
#include "multilayer_table.h"

namespace {

using fixture::EvapotranspirationSection;
using fixture::EvapotranspirationSettings;

// Runs the model on grids of one to three cells and compares the water taken with amounts worked
// out by hand. A test first creates its input grids, then builds the model, which also runs the
// potential step once. It then overwrites the potential rates, calls the snow or the real step,
// and reads the results back by grid name. The order matters: rates set before the build would be
// replaced by computed ones. Models, grids and the layer table are shared through the fixture, so
// tests with several rows set up and tear down once per row.
class RealEvapotranspiration : public fixture::LandSurfaceRun {
protected:
    // Tests with rows call this again on top of the framework's own call, so what an earlier row
    // may have changed is put back here, including the layer table pointer.
    void SetUp() override {
        console.str("");
        LandSurfaceRun::SetUp();
        Geometry(1, 1);
        context.multilayerTable = nullptr;
        context.defaultOutputDirectory = dir.string() + "/";
        context.latitude = 47;
    }
    // After a row loop the framework calls this once more. The reset leaves the model null, so
    // DeleteModule is not called on it a second time.
    void TearDown() override {
        if (model) model->DeleteModule();
        model.reset();
        LandSurfaceRun::TearDown();
    }

    // Penman-Monteith inputs for `layers` layers and the soil grids.
    void Inputs(int layers, double sb, double nfk) {
        // With one layer the table pointer stays null from SetUp. With more, the context keeps
        // just a raw pointer into the vector, so the vector must not be resized or reassigned
        // while a model uses it.
        if (layers > 1) {
            multilayer.assign(2, multilayerlanduseclass{});
            multilayer[0].Code = 1;
            multilayer[1].LayerCount = layers;
            context.multilayerTable = multilayer.data();
            Grid("landuse", 1);
        }
        const std::map<std::string, double> plain = {{"temperature", 10},
                                                     {"temperature_night", 10},
                                                     {"[elevation_model]", 400},
                                                     {"SurfaceEvaporationResistance", 200},
                                                     {"albedo", 0.2},
                                                     {"wind_speed", 2},
                                                     {"global_radiation", 300},
                                                     {"vapor_pressure", 8}};
        for (const auto& [name, value] : plain) Grid(name, value);
        // Layer grids carry their number directly after the name, counted from 1: "landuse1",
        // "landuse2".
        for (int n = 1; n <= layers; ++n) {
            const std::map<std::string, double> layer = {{"landuse", 1},
                                                         {"leaf_area_index", 2},
                                                         {"root_depth", 0.5},
                                                         {"vegetation_coverage_degree", 0.8},
                                                         {"SurfaceCanopyResistance", 60},
                                                         {"SurfaceIntercepResistance", 20},
                                                         {"RoughnessLength", 0.1}};
            for (const auto& [name, value] : layer) Grid(name + std::to_string(n), value);
        }
        // The handle is kept because the model withdraws from this grid in place and the tests
        // read the storage back through it.
        soil = Grid("soil_storage", sb);
        Grid("available_soil_moisture", nfk);
    }

    verdunstungsmodellklasse& Build(const std::string& statisticsCode = "0") {
        EvapotranspirationSettings s;
        s.interval = 60;
        // The tables end in code 0; the loop cuts that last character and appends the wanted code,
        // so "etr.stat 0" becomes "etr.stat 1001". If the section's text changed and a name were
        // not found, replace would throw.
        std::string text = EvapotranspirationSection(s);
        // the real-transpiration, real-evaporation and snow-evaporation tables
        for (const char* table : {"etr.stat 0", "evar.stat 0", "snowev.stat 0"})
            text.replace(text.find(table), std::string(table).size(),
                         std::string(table).substr(0, std::string(table).size() - 1) + statisticsCode);
        // lakeSection is empty unless the test filled it before calling Build; set later, it would
        // not reach the control file.
        WriteControl(text + lakeSection);
        int error = 0;
        model = std::make_unique<verdunstungsmodellklasse>(error, *log, "evapotranspiration", context);
        EXPECT_EQ(error, 0) << Console();
        model->BindSoilGrids();
        // This run fills the grids with computed rates, which the tests then overwrite with round
        // numbers.
        model->RunPotentialEvapotranspiration(ModelDate{2005, 6, 21, 12});
        return *model;
    }
    // The potential rates as the step leaves them for the tests to set.
    void Potential(int layers, double pt, double ep) {
        // Sets cell [1][1] alone; tests with more columns fill their cells in a loop of their own.
        for (int k = 1; k <= layers; ++k) Find("pot_transpiration" + std::to_string(k))[1][1] = pt;
        Find("potential_evaporation")[1][1] = ep;
    }
    double At(const std::string& name, int r = 1, int c = 1) const { return Find(name)[r][c]; }

    std::vector<multilayerlanduseclass> multilayer;
    std::unique_ptr<verdunstungsmodellklasse> model;
    std::string lakeSection;
    Matrix soil = nullptr;
};

TEST_F(RealEvapotranspiration, SnowIsEvaporatedFirst) {
    struct Case {
        const char* what;
        int snowMethod;
        double snow, pt, ep;
        double snowEvaporation, snowAfter, ptAfter, epAfter;
    };
    // The snow serves the transpiration demand first and the soil evaporation with what is left.
    // In the second row 3 + 4 = 7 of 10 mm go, leaving 3 mm of snow and no demand.
    const Case cases[] = {
        // PT 3 from 5, then 4 of the soil evaporation from the 2 left
        {"degree-day, more demand than snow", 1, 5, 3, 4, 5, 0, 0, 2},
        {"degree-day, snow for all", 2, 10, 3, 4, 7, 3, 0, 0},
        {"degree-day, no snow", 1, 0, 3, 4, 0, 0, 3, 4},
        // the energy balance evaporates the snow itself: nothing else under snow
        {"energy balance with snow", 6, 1, 3, 4, 0, 1, 0, 0},
        {"energy balance without snow", 11, 0, 3, 4, 0, 0, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Inputs(1, 0.5, 100);
        Matrix snow = Grid("snowstorage_solid", c.snow);
        Build();
        // The snow grid and the method are handed over after the build and before SnowEvaporation.
        // The test without a snow model omits both calls and finds the rates unchanged.
        model->SetSolidSnowStorageGrid(snow);
        model->SetSnowMethod(c.snowMethod);
        Potential(1, c.pt, c.ep);
        model->SnowEvaporation(ModelDate{2005, 6, 21, 12});
        EXPECT_DOUBLE_EQ(At("snow_evaporation"), c.snowEvaporation);
        EXPECT_DOUBLE_EQ(snow[1][1], c.snowAfter);
        EXPECT_DOUBLE_EQ(At("pot_transpiration1"), c.ptAfter);
        EXPECT_DOUBLE_EQ(At("potential_evaporation"), c.epAfter);
        // Removes the model and its grids before the next row builds them anew under the same
        // names.
        TearDown();
    }
}

TEST_F(RealEvapotranspiration, GlacierSnowIsEvaporatedFromItsOwnStorage) {
    // g = 1: only the glacier's snow and its evaporation change; g = 0.5:
    // both parts take the cell's full potential rates.
    Geometry(1, 2);
    Inputs(1, 0.5, 100);
    Matrix snow = Grid("snowstorage_solid", 5);
    Matrix glacierSnow = Grid("SolidSnowStorage_onGlacier", 10);
    Grid("TotalSnowStorage_onGlacier", 10);
    Matrix glacierEvaporation = Grid("SnowEvaporation_onGlacier", 0);
    // Both cells start as full glacier; the second is then set to one half, so one run covers a
    // cell without an open part and one with both parts.
    Matrix share = Grid("GlacierizedCells", 1.0);
    share[1][2] = 0.5;
    Build();
    model->SetSolidSnowStorageGrid(snow);
    model->SetSnowMethod(1);
    for (int c = 1; c <= 2; ++c) {
        Find("pot_transpiration1")[1][c] = 3;
        Find("potential_evaporation")[1][c] = 4;
    }
    model->SnowEvaporation(ModelDate{2005, 6, 21, 12});
    // The glacier part takes 3 + 4 = 7 from its 10 mm and leaves 3. It works on copies of the
    // demands, so the rates below still read 3 and 4, and with no open part the cell's own snow
    // stays at 5.
    EXPECT_EQ(glacierEvaporation[1][1], 7);
    EXPECT_EQ(glacierSnow[1][1], 3);
    EXPECT_EQ(snow[1][1], 5);
    EXPECT_EQ(At("pot_transpiration1"), 3);
    EXPECT_EQ(At("potential_evaporation"), 4);
    EXPECT_EQ(At("snow_evaporation"), 0);

    // The glacier part again takes 7 of 10, not half of it. The open part then meets the same
    // demands from 5 mm: 3 for the transpiration, 2 of the 4 for the soil evaporation, so 2
    // remain.
    EXPECT_EQ(glacierEvaporation[1][2], 7);
    EXPECT_EQ(glacierSnow[1][2], 3);
    EXPECT_EQ(At("snow_evaporation", 1, 2), 5);
    EXPECT_EQ(snow[1][2], 0);
    EXPECT_EQ(At("pot_transpiration1", 1, 2), 0);
    EXPECT_EQ(At("potential_evaporation", 1, 2), 2);
}

TEST_F(RealEvapotranspiration, WithoutSnowModelNothingHappens) {
    Inputs(1, 0.5, 100);
    // A code other than 0 is needed here: with 0 no table would be written, and a missing data row
    // could not be told from a missing table.
    Build("1001");
    Potential(1, 3, 4);
    model->SnowEvaporation(ModelDate{2005, 6, 21, 12});
    EXPECT_EQ(At("pot_transpiration1"), 3);
    EXPECT_EQ(At("potential_evaporation"), 4);
    model->FlushStatistics();
    std::ifstream in(dir / "snowev.stat");
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, 3);  // the header only
}

TEST_F(RealEvapotranspiration, TranspirationAndSoilEvaporationFromTheSoil) {
    struct Case {
        const char* what;
        double sb, nfk, pt, ep;
        double transpiration, evaporation, sbAfter;
    };
    // The transpiration is taken before the soil evaporation, and SB falls by millimetres / nFK.
    // In the moist row 2 + 1 = 3 mm of 100 lower it from 0.8 to 0.77. With nFK 0 nothing is taken
    // and SB keeps its 0.5.
    const Case cases[] = {
        // r = 0.3 < 0.6: PT x 0.3 / 0.6 = half of PT
        {"dry soil: half", 0.3, 100, 2, 0, 1, 0, 0.29},
        {"moist soil: all", 0.8, 100, 2, 1, 2, 1, 0.77},
        // soil evaporation of 3 from SB 0.01 x 100: SB -0.02 -> 3 - 2 = 1
        {"soil evaporation beyond the storage", 0.01, 100, 0, 3, 0, 1, 0},
        // PT 180 x 0.01 / 0.6 = 3 from 1 mm: 1
        {"transpiration beyond the storage", 0.01, 100, 180, 0, 1, 0, 0},
        {"no available soil moisture", 0.5, 0, 2, 1, 0, 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Inputs(1, c.sb, c.nfk);
        Build();
        Potential(1, c.pt, c.ep);
        model->RunRealEvapotranspiration(ModelDate{2005, 6, 21, 12});
        EXPECT_NEAR(At("real_transpiration1"), c.transpiration, 1e-12);
        EXPECT_NEAR(At("real_evaporation"), c.evaporation, 1e-12);
        EXPECT_NEAR(soil[1][1], c.sbAfter, 1e-12);
        // This test creates no interception grid and evaporates no snow, so the total is the sum
        // of the two, 3 in the moist row.
        EXPECT_NEAR(At("real_transpiration0"), c.transpiration + c.evaporation, 1e-12);
        TearDown();
    }
}

TEST_F(RealEvapotranspiration, TotalAddsInterceptionAndSnowEvaporation) {
    Inputs(1, 0.8, 100);
    Build();
    // Created after the build and still counted in the total, so the model must look this grid up
    // later than in its constructor.
    Matrix interception = Grid("interception_evaporation0", 0.25);
    Potential(1, 2, 1);
    Find("snow_evaporation")[1][1] = 0.5;
    model->RunRealEvapotranspiration(ModelDate{2005, 6, 21, 12});
    EXPECT_NEAR(At("real_transpiration0"), 2 + 1 + 0.25 + 0.5, 1e-12);
    interception[1][1] = 0;
    Potential(1, 2, 1);
    // SoilEvaporationMm adds to the amount it is given, so the 1 mm of the first step is cleared;
    // otherwise it could enter the second total. The snow evaporation of 0.5 is left standing and
    // counts again.
    Find("real_evaporation")[1][1] = 0;
    Find("real_transpiration1")[1][1] = 0;
    model->RunRealEvapotranspiration(ModelDate{2005, 6, 21, 13});
    EXPECT_NEAR(At("real_transpiration0"), 2 + 1 + 0.5, 1e-12);
}

TEST_F(RealEvapotranspiration, SoilEvaporatesOncePerCellWhateverTheLayers) {
    // Two layers of 0.5 each and a soil evaporation of 1: SB 0.8 -> 0.78.
    Geometry(1, 2);
    Inputs(2, 0.8, 100);
    // Nodata in the second layer's land use means that this cell has an upper layer only.
    Find("landuse2")[1][2] = -9999;
    Build();
    for (int c = 1; c <= 2; ++c) {
        Find("pot_transpiration1")[1][c] = Find("pot_transpiration2")[1][c] = 0.5;
        Find("potential_evaporation")[1][c] = 1;
    }
    model->RunRealEvapotranspiration(ModelDate{2005, 6, 21, 12});
    EXPECT_NEAR(At("real_transpiration1"), 0.5, 1e-12);
    EXPECT_NEAR(At("real_transpiration2"), 0.5, 1e-12);
    EXPECT_NEAR(At("real_evaporation"), 1, 1e-12);
    // 0.8 - (0.5 + 0.5 + 1) / 100. Evaporating once per layer would take another 1 mm and end at
    // 0.77.
    EXPECT_NEAR(soil[1][1], 0.78, 1e-12);
    EXPECT_NEAR(At("real_transpiration0"), 2, 1e-12);
    // no lower layer: it transpires nothing
    EXPECT_EQ(At("real_transpiration2", 1, 2), 0);
    // One layer less: 0.8 - (0.5 + 1) / 100.
    EXPECT_NEAR(soil[1][2], 0.785, 1e-12);
}

TEST_F(RealEvapotranspiration, PondedLakeCellsEvaporateFromThePond) {
    Geometry(1, 2);
    Inputs(1, 0.5, 100);
    Matrix lakes = Grid("lake_codes", 5);
    // Both cells hold 2 mm of pond water, but the second has no lake code, which shows that the
    // pond alone is not enough.
    lakes[1][2] = -9999;
    Matrix pond = Grid("ponding_storage", 2.0);
    lakeSection = "[lake_model]\n1\n1\n0.08\n0.001\n0\n";
    Build();
    // Called after the build, which wrote the section to the control file, and before the run that
    // uses the pond.
    model->InitLakeCoupling("[lake_model]");
    for (int c = 1; c <= 2; ++c) {
        Find("pot_transpiration1")[1][c] = 3;
        Find("potential_evaporation")[1][c] = 0.5;
    }
    model->RunRealEvapotranspiration(ModelDate{2005, 6, 21, 12});
    EXPECT_DOUBLE_EQ(At("real_transpiration1"), 2);
    EXPECT_DOUBLE_EQ(pond[1][1], 0);
    // The pond gives its 2 mm and the unmet 1 mm is written back as the remaining potential rate;
    // it is not passed on to the soil.
    EXPECT_DOUBLE_EQ(At("pot_transpiration1"), 1);
    EXPECT_DOUBLE_EQ(soil[1][1], 0.5);
    // The pond is empty by now, yet the soil evaporates nothing: whether the cell is ponded is
    // decided by the 2 mm it held before the transpiration.
    EXPECT_DOUBLE_EQ(At("real_evaporation"), 0);
    // no lake code: the soil gives, r = 0.5: 3 x 0.5 / 0.6 = 2.5, then 0.5 evaporate
    EXPECT_NEAR(At("real_transpiration1", 1, 2), 2.5, 1e-12);
    EXPECT_DOUBLE_EQ(pond[1][2], 2);
    EXPECT_NEAR(soil[1][2], 0.5 - 0.03, 1e-12);
}

TEST_F(RealEvapotranspiration, GlacierCellsAreSkippedAndTheShareWeighsTheStatistics) {
    // Cells: no glacier, a quarter glacier, all glacier.
    Geometry(1, 3);
    Inputs(1, 0.8, 100);
    Matrix ice = Grid("ice_firn", 0);
    ice[1][2] = 0.25;
    ice[1][3] = 1;
    Build("1001");
    for (int c = 1; c <= 3; ++c) {
        Find("pot_transpiration1")[1][c] = 1;
        Find("potential_evaporation")[1][c] = 0;
    }
    model->RunRealEvapotranspiration(ModelDate{2005, 6, 21, 12});
    // The glacier share does not reduce the amount in the cell, just its weight in the statistics.
    EXPECT_EQ(At("real_transpiration1", 1, 2), 1);
    EXPECT_EQ(At("real_transpiration1", 1, 3), 0);  // left as the potential step wrote it
    EXPECT_EQ(soil[1][3], 0.8);
    model->FlushStatistics();
    // weights 1 and 0.75 of value 1, 0.25 of value 0; the glacier cell is out
    std::ifstream in(dir / "etr_Layer_1.stat");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Three header lines and one row for the single step.
    ASSERT_EQ(lines.size(), 4u);
    std::istringstream row(lines[3]);
    double y = 0, m = 0, d = 0, h = 0, total = 0;
    row >> y >> m >> d >> h >> total;
    // (1 x 1 + 0.75 x 1 + 0.25 x 0) / 2 = 0.875. Counting the glacier cell with value 0 would give
    // 1.75 / 3 = 0.583. The tolerance is wide because the value is read back from printed text.
    EXPECT_NEAR(total, 1.75 / 2, 1e-5);
}

}  // namespace
