// The soil model's block of the state file (written at the end of a run,
// read and checked at a warm start) and its side of "[lake_model]".
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model_error.h"
#include "soil_fixture.h"

using soilfixture::Parameters;

namespace {

// Two fixtures drive the soil model through control text and small grids. In the state tests a
// cold run writes state.txt when its module is deleted, the text is kept as a string, sometimes
// edited, and a rebuilt fixture starts warm from it. The results are then compared with values
// saved from the cold run, or with the expected error code and log entry. The lake tests build the
// model with different lake sections and look at the grids it converts in place, so each new build
// there needs fresh grids.
class SoilState : public soilfixture::SoilTest {
protected:
    void SetUp() override {
        SoilTest::SetUp();
        // flow times of 1 and 3 steps, so the queue has records in transit
        Matrix times = AddGrid("flow_times", 3600.0);
        times[2][2] = times[3][3] = 10800;
    }
    // The parameter set is taken by value, so the two overrides below never reach the caller's
    // copy. Mode 0 is the cold start; the tests use 2 and 3 for starts that read the state file.
    std::string WarmControl(int startMode, Parameters p = Parameters{}) {
        // every input passes the soil storage and, without a deficit, becomes
        // direct flow at once
        p.Pgrenz = 0;
        p.SDini = 0;
        return Control("1 2", {p, p}, 1, 60, "qd.stat 0", startMode);
    }
    // A cold run of two steps with input; returns the state file it wrote.
    std::string ColdRun() {
        Build(WarmControl(0));
        for (int h = 1; h <= 2; ++h) {
            // The input differs by cell and by step, from 4 + 1 + 1 = 6 in the first step to 8 + 3
            // + 4 = 15 in the second, so values restored to the wrong zone would show up in the
            // comparison.
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 4; ++c) precipitation[r][c] = 4.0 * h + r + c;
            Step(h);
        }
        // Queues and storages are copied before the model is destroyed. Sub-basins count from 1 in
        // the model but from 0 in these vectors, hence the i - 1 in the comparisons.
        for (int i = 1; i <= 2; ++i) {
            coldQueues.push_back(model->FlowTimeZones(i));
            coldQD.push_back(model->State(i).QD);
        }
        // Deleting the module is what writes the state file, so this must come before the file is
        // read.
        model->DeleteModule();
        model.reset();
        return File("state.txt");
    }
    // A fresh fixture (the set-up converts grids in place) with this state file.
    void Restart(const std::string& state) {
        // The order matters: the file can only be written after the set-up has prepared the
        // folder, and before the next build reads it. The saved cold values are fixture members
        // that neither call clears, so they survive.
        TearDown();
        SetUp();
        std::ofstream(dir / "state.txt", std::ios::binary) << state;
    }
    std::string File(const std::string& name) const {
        std::ifstream in(dir / name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Changes the first occurrence only. A missing pattern fails the test but returns the text
    // unchanged, so a changed file format is reported here and not just as a puzzling wrong code
    // later.
    static std::string Replaced(std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }
    std::vector<std::vector<zoneFZT>> coldQueues;
    std::vector<double> coldQD;
};

TEST_F(SoilState, BlockRestoresTheQueueAndTheDirectFlowStorage) {
    const std::string state = ColdRun();
    // rfind with position 0 can match only at the start of the text, so this checks that the file
    // begins with the block.
    EXPECT_EQ(state.rfind("[soil_model]\n2 (number of subasins)\n1\t2\t(code)\n20\t20\t(m:\trecession constant)\n"
                          "1e-06\t1e-06\t(Tkorr:\ttransmissivity scaling for saturated zone)\n",
                          0),
              0u)
        << state;
    EXPECT_NE(state.find("\n1 3 (zone 1 and maxzeit)\n"), std::string::npos) << state;
    EXPECT_EQ(state.substr(state.size() - 2), "\n\n");
    ASSERT_GT(coldQueues[0][2].sx, 0);  // something is in transit

    Restart(state);
    auto& soil = Build(WarmControl(2));
    for (int i = 1; i <= 2; ++i) {
        const auto& q = soil.FlowTimeZones(i);
        ASSERT_EQ(q.size(), coldQueues[static_cast<std::size_t>(i - 1)].size());
        // Record 0 is left out of the comparison; the zones count from 1.
        for (std::size_t k = 1; k < q.size(); ++k) {
            const zoneFZT& cold = coldQueues[static_cast<std::size_t>(i - 1)][k];
            // "%lf" keeps six decimals
            EXPECT_NEAR(q[k].sx, cold.sx, 5e-7) << i << " " << k;
            EXPECT_NEAR(q[k].n, cold.n, 5e-7);
            EXPECT_NEAR(q[k].RelCellSum, cold.RelCellSum, 5e-7);
            EXPECT_NEAR(q[k].rel, cold.rel, 5e-7);
            EXPECT_EQ(q[k].zonenwert, cold.zonenwert);
        }
        EXPECT_NEAR(soil.State(i).QD, coldQD[static_cast<std::size_t>(i - 1)], 5e-7);
        EXPECT_GT(soil.State(i).QD, 0);
    }
}

TEST_F(SoilState, TheFirstBlockOfTheFileIsRead) {
    const std::string state = ColdRun();
    // a later run appended a second block (routing off truncates nothing)
    const std::string later = state;
    std::string first = state;
    // Finds the label of the first block, then steps back to the start of its line, so that only
    // the number before the label is replaced. The second block keeps the old value, and reading
    // 1.25 proves which one was used.
    const std::size_t at = first.find(" (QD[1])");
    const std::size_t lineStart = first.rfind('\n', at) + 1;
    first.replace(lineStart, at - lineStart, "1.250000");
    Restart(first + later);
    auto& soil = Build(WarmControl(3));
    EXPECT_EQ(soil.State(1).QD, 1.25);
}

TEST_F(SoilState, ChecksAgainstTheControlFile) {
    const std::string state = ColdRun();
    struct Case {
        const char* what;
        std::string file;
        int code;
        const char* entry;
    };
    std::string fourFields = state;
    {
        const std::size_t at = fourFields.find(" (zoneFZT");
        // The search starts one before the blank that precedes the label and so finds the blank
        // before the last value. Erasing from there up to the label turns "a b c d e (zoneFZT"
        // into "a b c d (zoneFZT".
        const std::size_t lastField = fourFields.rfind(' ', at - 1);
        fourFields.erase(lastField, at - lastField);
    }
    // Each file differs from a good one in one respect. Code 0 means the start is accepted:
    // 20.0001 against 20 is a relative difference of 5e-6, inside the tolerance of 1e-5, while
    // 20.2 is off by 1e-2.
    const Case cases[] = {
        {"m within 1e-5", Replaced(state, "20\t20\t(m:", "20.0001\t20\t(m:"), 0, "initialisieren"},
        {"m changed by 1 %", Replaced(state, "20\t20\t(m:", "20.2\t20\t(m:"), 71,
         "error in storage file content reading m:\nvalue in actual control is:   20\nbut value in storage "
         "file is: 20.2\nKorva throws..."},
        {"one sub-basin more", Replaced(state, "2 (number", "3 (number"), 71,
         "reading number of subbasins:\nvalue in actual control is:   2\nbut value in storage file is: 3"},
        {"another code", Replaced(state, "1\t2\t(code)", "1\t3\t(code)"), 71, "reading subbasin code:"},
        {"another flow-time zone count", Replaced(state, "1 3 (zone 1", "1 4 (zone 1"), 71,
         "reading maxzeit of actual subbasin:\nvalue in actual control is:   3\nbut value in storage file is: 4"},
        {"a record of four fields", fourFields, 71,
         "reading number of fields for zonal statistics QD:\nvalue in actual control is:   5\nbut value in storage "
         "file is: 4"},
        {"no soil block", Replaced(state, "[soil_model]", "[snow_model]"), 71,
         "error locking for the section soil_model in state.txt"},
        {"the block ends early", state.substr(0, state.find("(anfdefi")), 71, "reading Pgrenz:"},
    };
    for (const Case& c : cases) {
        Restart(c.file);
        EXPECT_EQ(BuildCode(WarmControl(2)), c.code) << c.what;
        EXPECT_TRUE(Logged(c.entry)) << c.what << "\n" << Console();
    }
    // a stored 0 matches only a control value of exactly 0
    Parameters p;
    // So small a value would pass an absolute tolerance; code 71 shows that zero gets no such
    // margin.
    p.Rrueck = 1e-12;
    Restart(state);
    EXPECT_EQ(BuildCode(WarmControl(2, p)), 71);
    EXPECT_TRUE(Logged("reading rueck:")) << Console();

    Restart(state);
    // A missing file gives 64, unlike the 71 of a file that opens but does not match.
    std::filesystem::remove(dir / "state.txt");
    EXPECT_EQ(BuildCode(WarmControl(3)), 64);
    EXPECT_TRUE(Logged("error opening storage content file state.txt")) << Console();
}

TEST_F(SoilState, BlockIsWrittenOnlyForACompleteRunAndAWritableFile) {
    Build(WarmControl(0));
    model->SetInitialized(0);  // construction not completed
    model->DeleteModule();
    model.reset();
    EXPECT_FALSE(std::filesystem::exists(dir / "state.txt"));

    // A folder that is not there ends the set-up, as the write would end the run.
    EXPECT_EQ(BuildCode(Replaced(WarmControl(0), "state.txt", "no_such_folder/state.txt")), 72);
    EXPECT_TRUE(
        Logged("error writing the state file no_such_folder/state.txt (No such file or directory); "
               "there was no previous state file"))
        << Console();

    // A folder in the file's place fails the write at the end.
    Build(WarmControl(0));
    // Created only after the build, so the check during set-up passes and the failure comes from
    // the write itself.
    std::filesystem::create_directory(dir / "state.txt");
    int code = 0;
    try {
        model->DeleteModule();
    } catch (const ModelError& e) {
        code = e.code();
    }
    model.reset();
    EXPECT_EQ(code, 72);
    EXPECT_TRUE(Logged("error writing the state file state.txt (Is a directory); there was no previous state file"))
        << Console();
}

class SoilLakes : public soilfixture::SoilTest {
protected:
    void SetUp() override {
        SoilTest::SetUp();
        elevation = AddGrid("[elevation_model]", 500.0);
        lakes = AddGrid("lake_codes", -9999.0);
        // A positive and a negative lake code: both cells act as lake in the step, but only the
        // positive one may have its elevation lowered.
        lakes[2][2] = 3;
        lakes[2][1] = -1;  // a lake cell that the elevation model keeps
        AddGrid("ponding_storage_top", 0.0);
        maxPond = AddGrid("max_ponding_storage", 0.5);
        maxPond[2][4] = -9999;
        soilZones[2][3] = soilZones[2][4] = -9999;  // cells of no soil zone
    }
    void Restart() {
        TearDown();
        SetUp();
    }
    // The section holds the switch first and, when that is 1, the method on the next line.
    std::string WithLakes(const std::string& lakeSection) {
        return Control("1 2", {Parameters{}, Parameters{}}) + "[lake_model]\n" + lakeSection;
    }
    Matrix elevation = nullptr;
    Matrix lakes = nullptr;
    Matrix maxPond = nullptr;
};

TEST_F(SoilLakes, MethodsOfTheLakeSection) {
    struct Case {
        const char* section;
        int code;
        bool lakesOn;
        double pond22, elevation22;
    };
    // Both methods turn 0.5 m of ponding into 500 mm. Method 2 also lowers the elevation by that
    // depth, 500 - 0.5 = 499.5 m.
    const Case cases[] = {
        {"0\n", 0, false, 0.5, 500},    // off: metres, elevation model unchanged
        {"1\n1\n", 0, true, 500, 500},  // to mm
        {"1\n2\n", 0, true, 500, 499.5},
    };
    for (const Case& c : cases) {
        // Without fresh grids the next case would start from ponding depths already converted to
        // mm.
        Restart();
        auto& soil = Build(WithLakes(c.section));
        EXPECT_EQ(soil.LakesOn(), c.lakesOn) << c.section;
        EXPECT_EQ(maxPond[2][2], c.pond22) << c.section;
        EXPECT_EQ(elevation[2][2], c.elevation22) << c.section;
        EXPECT_EQ(elevation[2][1], 500) << c.section;  // lake code below 0
        // only cells of a soil zone are converted, and nodata stays nodata
        EXPECT_EQ(maxPond[2][3], 0.5) << c.section;
        EXPECT_EQ(maxPond[2][4], -9999) << c.section;
    }
    Restart();
    EXPECT_EQ(BuildCode(WithLakes("1\n3\n")), 211);
    EXPECT_TRUE(
        Logged("Error in initialization method for [lake_model].\nAllowed values are 1 (no change of grids) "
               "or 2 (adjust DEM, SLOPE, DRAIN).\n"))
        << Console();
}

TEST_F(SoilLakes, LakeCellsAreSpecialCellsOfTheStep) {
    Build(WithLakes("1\n1\n"));
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) precipitation[r][c] = 20;
    Step(1);
    // Despite 20 mm of input, both lake cells give no direct flow and stay full with no deficit;
    // the ordinary cell checked afterwards stays below full.
    for (const auto& [r, c] : {std::pair{2, 2}, std::pair{2, 1}}) {
        EXPECT_EQ(Grid("directflow")[r][c], 0);
        EXPECT_EQ(soilStorage[r][c], 1);
        EXPECT_EQ(Grid("saturation_deficite")[r][c], 0);
    }
    EXPECT_LT(soilStorage[3][1], 1);
}

TEST_F(SoilLakes, WithoutLakeGridTheSectionIsNotRead) {
    // The set-up adds lake_codes and then two more grids, which puts it third from the end. Adding
    // a grid after it in the set-up means changing this offset.
    pool[pool.FirstFreeIndex() - 3].internalName = "no_lakes";  // lake_codes
    EXPECT_EQ(BuildCode(Control("1 2", {Parameters{}, Parameters{}})), 0);
    EXPECT_TRUE(Logged("--> no LAKE-grid was found in soil_model\nLake modelling is switched off for soil_model"))
        << Console();
}

}  // namespace
