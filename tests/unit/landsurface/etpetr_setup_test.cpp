// The set-up of the evapotranspiration: its section and checks, the grids it
// needs and the grids and tables it registers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "etp_section.h"
#include "etpetr.h"
#include "landsurface_fixture.h"
#include "multilayer_table.h"

namespace {

using fixture::EvapotranspirationSection;
using fixture::EvapotranspirationSettings;

// Constructs the model from varied section texts and grids and checks what it refuses, computes or
// registers. A test creates the input grids, changes a few settings from their valid defaults, and
// builds. Build expects success and hands over a model that the test must end with DeleteModule,
// since the registered grids live in the shared pool and not in the object. BuildFails expects the
// construction to end the run and returns its code. Binding the soil grids is a separate later
// step with a check of its own.
class EvapotranspirationSetup : public fixture::LandSurfaceRun {
protected:
    // The grids every method needs, for L layers, less those in `skip`.
    void Inputs(int layers, const std::set<std::string>& skip = {}) {
        // A name in `skip` is simply never created, which is how a test produces a missing input.
        auto grid = [&](const std::string& name, double value) {
            if (!skip.count(name)) Grid(name, value);
        };
        grid("temperature", 10);
        grid("temperature_14", 12);
        grid("temperature_night", 8);
        grid("[elevation_model]", 400);
        // The plain "landuse" grid is needed just with several layers, where the cells refer to
        // the layer table; the numbered ones below exist for one layer too.
        if (layers > 1) grid("landuse", 1);
        for (int n = 1; n <= layers; ++n) {
            const std::string k = std::to_string(n);
            grid("landuse" + k, n);
            grid("leaf_area_index" + k, 2);
            grid("root_depth" + k, 0.5);
            grid("vegetation_coverage_degree" + k, 0.8);
            grid("SurfaceCanopyResistance" + k, 60);
            grid("SurfaceIntercepResistance" + k, 20);
            grid("RoughnessLength" + k, 0.1);
        }
        grid("SurfaceEvaporationResistance", 200);
        grid("albedo", 0.2);
        grid("wind_speed", 2);
        grid("global_radiation", 3000);
        grid("vapor_pressure", 8);
        grid("air_humidity_14", 0.5);
    }

    std::unique_ptr<verdunstungsmodellklasse> Build(const EvapotranspirationSettings& s) {
        WriteControl(EvapotranspirationSection(s));
        int error = 0;
        auto model = std::make_unique<verdunstungsmodellklasse>(error, *log, "evapotranspiration", context);
        EXPECT_EQ(error, 0);
        return model;
    }

    // Returns the code with which the constructor ends the run. The same code must also stand in
    // the error argument, so a caller may rely on either.
    int BuildFails(const EvapotranspirationSettings& s) {
        WriteControl(EvapotranspirationSection(s));
        int error = 0;
        const int code = CodeOf([&] { verdunstungsmodellklasse(error, *log, "evapotranspiration", context); });
        EXPECT_EQ(error, code);
        return code;
    }

    // Two vegetation layers for every cell.
    void TwoLayers() {
        // The context gets a raw pointer to the elements, so the vector is a fixture member that
        // outlives the models built from it.
        multilayer.assign(2, multilayerlanduseclass{});
        multilayer[0].Code = 1;
        multilayer[1].Code = 1;
        multilayer[1].LayerCount = 2;
        context.multilayerTable = multilayer.data();
    }

    std::vector<multilayerlanduseclass> multilayer;
};

TEST_F(EvapotranspirationSetup, FaultsOfTheSectionAndOfTheInputsEndTheRun) {
    // A row changes the default settings, names grids to leave out, and gives the expected code
    // and a piece of the logged message. A new row should break one thing, or the check that comes
    // first decides the result.
    struct Case {
        const char* what;
        std::function<void(EvapotranspirationSettings&)> change;
        std::set<std::string> missing;
        int code;
        std::string entry;
    };
    const std::string pec11 = "1 1 1 1 1 1 1 1 1 1 1";
    const std::vector<Case> cases = {
        {"HAMON hourly",
         [](auto& s) {
             // The layout is otherwise valid, so the step of 60 minutes, below the required 1440,
             // is what ends the run.
             s.method = 2;
             s.interval = 60;
         },
         {},
         44,
         "is only possible\nfor daily time steps or larger. The actual time step is less than 1440 min.\nactual "
         "parameters: method: 2, timestep: 60 minutes\n\n---"},
        {"WENDLING 12 hours",
         [](auto& s) {
             s.method = 3;
             s.interval = 720;
         },
         {},
         44,
         "timestep: 720 minutes"},
        {"11 PEC",
         [&](auto& s) {
             // The fh line is broken too. The message must still name PEC, which shows that the
             // first fault ends the run before the next line is judged.
             s.pec = pec11 + "\n";
             s.fh = "x";
         },
         {},
         45,
         "there have to be 12 (monthly) values for the PEC-parameter for \nHAMON-evaporation in the control "
         "file.\n\n---"},
        {"PEC with a comma", [](auto& s) { s.pec = "1,1 1 1 1 1 1 1 1 1 1 1"; }, {}, 45, "PEC-parameter"},
        {"11 fh",
         [&](auto& s) {
             // Eleven fh values and a broken coast factor after them: again the earlier line must
             // be the one reported.
             s.fh = pec11;
             s.fk = "x";
         },
         {},
         45,
         "values for the fh-parameter for \nHAUDE-evaporation in the control file."},
        {"a0 too large",
         [](auto& s) { s.a = "0.6 0.4 0 0"; },
         {},
         10,
         "fraction of diffuse radiation is too large: 0.6 (should be 0.05 ... 0.5)\n"},
        {"a0 too small",
         [](auto& s) { s.a = "0.01 0.99 0 0"; },
         {},
         10,
         "fraction of diffuse radiation is too small: 0.01 (should be 0.05 ... 0.5)\n"},
        {"sum",
         [](auto& s) { s.a = "0.2 0.7 0 0"; },
         {},
         10,
         "muessen in ihrer Summe 1 ergeben\n derzeitige Summe: 0.2 + 0.7 + 0 + 0 = 0.9"},
        {"day share",
         [](auto& s) { s.dayShare = "1.5 0"; },
         {},
         10,
         "the fraction for the bright day is between 0..1\nread: amplitude_fraction_day: 1.5\n\n---"},
        {"one number of the pair",
         [](auto& s) { s.dayShare = "0.5"; },
         {},
         10,
         "error reading fraction for temperature amplitude for day/night\nor the annual variability\n"},
        {"constant sunshine",
         [](auto& s) { s.cs = "0.1 0 0 0"; },
         {},
         10,
         "There must be at minimum a linear relationship\nbetween radiation and sunshine duration\nCS[0]=0.1, "
         "CS[1]=0, CS[2]=0, CS[3]=0\n\n"},
        {"root outside",
         [](auto& s) { s.cs = "0.5 1 0 0"; },
         {},
         10,
         "No null point (root) was found between 0 and 1!\nCS[0]=0.5, CS[1]=1, CS[2]=0, CS[3]=0\n\nuse e.g.: "},
        {"no radiation",
         [](auto&) {},
         {"global_radiation"},
         46,
         "erlative sunshine duration (SSD, in 1/1)  or global radiation  (RG, in Wh/m^2).\n"},
        {"HAUDE without humidity",
         [](auto& s) { s.method = 4; },
         {"air_humidity_14"},
         46,
         "vapor pressure (e, in mbar) or relative air humidity (RLF, in 1/1).\n"},
        {"method 5", [](auto& s) { s.method = 5; }, {}, 46, "Evapotranspiration requires at least one"},
        {"no wind", [](auto&) {}, {"wind_speed"}, 33, "wind_speed not found in memory"},
        {"no night temperature", [](auto&) {}, {"temperature_night"}, 33, "temperature_night not found in memory"},
        {"a plain line short", [](auto& s) { s.tau = "0.7"; }, {}, 17, "transmissivity tau0 and tau1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one fixture without a new SetUp. Grids of an earlier row must not outlast
        // this call, or a grid named in `missing` would still be found.
        Geometry(3, 4);
        Inputs(1, c.missing);
        // Several rows expect similar text, such as "PEC-parameter" twice in a row, so an old
        // message must not satisfy the next check.
        console.str("");
        EvapotranspirationSettings s;
        // Applied to fresh defaults, so no change carries over from one row to the next.
        c.change(s);
        EXPECT_EQ(BuildFails(s), c.code);
        EXPECT_TRUE(Logged(c.entry)) << Console();
    }
}

TEST_F(EvapotranspirationSetup, UnlayeredMethodsRefuseLayers) {
    TwoLayers();
    Inputs(2);
    // The interval keeps its default of 1440 minutes, so code 44, shared with the time step check,
    // can come just from the two layers here.
    EXPECT_EQ(BuildFails({.method = 2}), 44);
    EXPECT_TRUE(Logged("for unlayered Vegetation. Actual parameters: method: 2, number of layers: 2\n\n---"));
}

TEST_F(EvapotranspirationSetup, SunshineThresholdOfEachPolynomial) {
    struct Case {
        const char* cs;
        double threshold;
    };
    // The cubic's slope -0.808 + 3.498 x - 0.717 x² is zero at (3.498 - 3.1494) / 1.434 = 0.2431;
    // the other turning point, near 4.6, lies outside 0 to 1. The quadratic x² - 0.04 has roots
    // -0.2 and 0.2, and the larger one counts.
    const Case cases[] = {
        {"0.072 -0.808 1.749 -0.239", 0.2431},  // the smaller turning point of the cubic
        {"-0.1 1 0 0", 0.1},                    // linear: -CS[0] / CS[1]
        {"-0.04 0 1 0", 0.2},                   // quadratic: the larger root of x² - 0.04
        {"0.09 -0.6 1 0", 0.3},                 // roots 0.3 and 0.3: the double root
    };
    Inputs(1);
    for (const Case& c : cases) {
        auto model = Build({.cs = c.cs});
        // The expected 0.2431 is rounded to four decimals, hence the tolerance.
        EXPECT_NEAR(model->SunshineThreshold(), c.threshold, 1e-4) << c.cs;
        // Takes the grids out of the pool before the next model registers the same names.
        model->DeleteModule();
    }
}

TEST_F(EvapotranspirationSetup, QuadraticRoots) {
    Inputs(1);
    auto model = Build({});
    struct Case {
        double p, q;
        int count;
        double x1, x2;
    };
    // Roots of x² + p x + q, the smaller first: for p = -3, q = 2 they are 1.5 - 0.5 and 1.5 +
    // 0.5. A double root counts once but fills both outputs; without a real root the count and
    // both outputs are 0.
    const Case cases[] = {{-3, 2, 2, 1, 2}, {2, 1, 1, -1, -1}, {0, 1, 0, 0, 0}};
    for (const Case& c : cases) {
        // Neither 9 is a root of these cases, so an output left unwritten would show.
        double x1 = 9, x2 = 9;
        EXPECT_EQ(model->SolveQuadratic(c.p, c.q, x1, x2), c.count);
        EXPECT_EQ(x1, c.x1);
        EXPECT_EQ(x2, c.x2);
    }
    model->DeleteModule();
}

TEST_F(EvapotranspirationSetup, LayerGridsAndTablesCarryTheLayerNumber) {
    TwoLayers();
    Inputs(2);
    context.defaultOutputDirectory = dir.string() + "/";
    auto model = Build({.etpName = "etp.grd", .statisticsCode = "2001"});
    EXPECT_EQ(model->LayerCount(), 2);
    struct Expect {
        const char* grid;
        const char* file;
    };
    // Number 0 stands for the cell's total and keeps the plain file name. Layers get "_Layer_n"
    // before the extension, so "etp.grd" becomes "etp_Layer_2.grd".
    const Expect expects[] = {{"pot_transpiration0", "etp.grd"},
                              {"pot_transpiration1", "etp_Layer_1.grd"},
                              {"pot_transpiration2", "etp_Layer_2.grd"},
                              {"real_transpiration2", "etr_Layer_2.grd"},
                              {"potential_InterceptionEvap2", "eip_Layer_2.grd"},
                              {"potential_evaporation", "evap.grd"},
                              {"AspectCorrectedGlobalRadiation", "correctedradiation"},
                              {"cloudiness", "cloudiness"},
                              {"SSDTemp", "SSDTemp"}};
    for (const Expect& e : expects) {
        const int index = IndexOf(e.grid);
        // IndexOf gives 0 for an unknown name. The assertion stops the test here, before the index
        // is used on the pool.
        ASSERT_GT(index, 0) << e.grid;
        EXPECT_EQ(pool[index].fileName, e.file);
        EXPECT_EQ(pool[index].matrix[1][1], -9999) << e.grid;
        EXPECT_EQ(pool[index].matrix[2][2], 0.0) << e.grid;
    }
    // The tables exist right after the construction, before a time step has run.
    for (const char* file : {"etp.stat", "etp_Layer_1.stat", "etp_Layer_2.stat"})
        EXPECT_TRUE(std::filesystem::exists(dir / file)) << file;
    std::ifstream in(dir / "etp_Layer_2.stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("pot_transpiration2(Penman/Monteith)__submodel:evapotranspiration"), std::string::npos);
    model->DeleteModule();
    // DeleteModule must take the registered names out of the pool again, including those without a
    // layer number.
    for (const Expect& e : expects) EXPECT_EQ(IndexOf(e.grid), 0) << e.grid;
}

TEST_F(EvapotranspirationSetup, LayerNameWithoutDotGetsTheNumberAtItsEnd) {
    TwoLayers();
    Inputs(2);
    auto model = Build({.etpName = "etp"});
    EXPECT_EQ(pool[IndexOf("pot_transpiration2")].fileName, "etp_Layer_2");
    model->DeleteModule();
}

TEST_F(EvapotranspirationSetup, CloudinessStatisticsFromTheLastLine) {
    context.defaultOutputDirectory = dir.string() + "/";
    Inputs(1);
    struct Case {
        std::string line;
        bool present;
        bool written;
    };
    // Neither a blank line nor a missing one is a fault: Build expects error 0 in each row. This
    // entry is optional, unlike the tau line, where a missing number ends the run with code 17.
    const Case cases[] = {{"cloudy.txt 1001", true, true},
                          {"cloudy.txt", true, false},  // code 0: no table
                          {"", true, false},
                          {"", false, false}};  // the section ends after the pair
    for (const Case& c : cases) {
        // A table left by the first row would make the later rows look as if they had written one.
        std::filesystem::remove(dir / "cloudy.txt");
        auto model = Build({.cloudLine = c.line, .lastLine = c.present});
        EXPECT_EQ(std::filesystem::exists(dir / "cloudy.txt"), c.written) << c.line;
        model->DeleteModule();
    }
}

TEST_F(EvapotranspirationSetup, SwitchedOffNeedsNothingAndRegistersNothing) {
    // No input grid is created in this test, so the construction and BindSoilGrids succeed only if
    // the switched-off model asks for none. An unchanged free index shows that it added none
    // either.
    const int before = pool.FirstFreeIndex();
    auto model = Build({.flow = 0});
    model->BindSoilGrids();
    EXPECT_EQ(pool.FirstFreeIndex(), before);
    model->RunPotentialEvapotranspiration(ModelDate{2005, 1, 1, 24});
    EXPECT_FALSE(Logged("pot. evaptranspir."));
    model->DeleteModule();
}

TEST_F(EvapotranspirationSetup, SoilGridsAreRequiredWhenOn) {
    Inputs(1);
    auto model = Build({});
    // The constructor succeeds without the soil grids; their absence is noticed at the binding.
    // The same model binds them once they exist, so the failed attempt does not spoil it.
    EXPECT_EQ(CodeOf([&] { model->BindSoilGrids(); }), 33);
    Grid("soil_storage", 1);
    Grid("available_soil_moisture", 1);
    EXPECT_EQ(CodeOf([&] { model->BindSoilGrids(); }), 0);
    model->DeleteModule();
}

}  // namespace
