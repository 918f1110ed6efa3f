// The snow model as the driver builds and links it.
#include "snowmod.h"

#include <gtest/gtest.h>

#include <memory>

#include "notavailable.h"
#include "submodel_fixture.h"

using fixture::Section;

namespace {

class SnowModel : public fixture::SubmodelTest {
protected:
    std::unique_ptr<schneemodellklasse> Build(const std::string& text) {
        WriteControl(text);
        int error = -1;
        auto model = std::make_unique<schneemodellklasse>(error, *log, "snow_model", context);
        EXPECT_EQ(error, 0);
        return model;
    }
};

TEST_F(SnowModel, SwitchedOffModelHandsOverNothing) {
    auto snow = Build(Section("snow_model", 0));
    EXPECT_EQ(snow->SetExposureCorrectionGrid(nullptr), 0);
    EXPECT_EQ(snow->GetSolidSnowStorageGrid(), nullptr);
    EXPECT_EQ(snow->GetSnowMethod(), 0);
    snow->SetPrecipitationSource(false);  // off: no "precipitation" needed
    int error = -1;
    snow->InitTracers(error, 0, nullptr, &statistics, 200);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(snow->SetSubbasinGlacierOutflowTarget(nullptr), 0);
    snow->RunTimeStep(24, 1, 1, 2005);
    EXPECT_FALSE(Logged("(time of meteo data)"));
    snow->DeleteTracers();
    snow->DeleteModule();
    EXPECT_TRUE(Logged("deleting module snow_model\n"));
}

TEST_F(SnowModel, SwitchedOnModelIsNotAvailableYet) {
    WriteControl(Section("snow_model", 1));
    int error = 0;
    EXPECT_EQ(CodeOf([&] { schneemodellklasse(error, *log, "snow_model", context); }), kNotAvailableCode);
    EXPECT_EQ(error, kNotAvailableCode);
    EXPECT_TRUE(Logged("the sub-model snow_model is not available yet in this version of Korva; set its flow "
                       "control parameter in [snow_model] to 0"));
}

TEST_F(SnowModel, StateFileNameIsKeptExceptForStartModesTwoAndFour) {
    const struct {
        int mode;
        const char* kept;
    } cases[] = {{0, "a.ftz"}, {2, ""}, {4, ""}, {1, "a.ftz"}, {3, "a.ftz"}};
    for (const auto& c : cases) {
        auto snow = Build(Section("snow_model", 0));
        snow->ReadStorageContent("a.ftz", c.mode);
        EXPECT_EQ(snow->StorageFileName(), c.kept) << c.mode;
    }
    auto snow = Build(Section("snow_model", 0));
    snow->ReadStorageContent("", 1);
    EXPECT_EQ(snow->StorageFileName(), "");
}

TEST_F(SnowModel, LakeCouplingWithoutLakeGrid) {
    auto snow = Build(Section("snow_model", 0));
    snow->InitLakeCoupling("[lake_model]");
    EXPECT_EQ(snow->LakeFlag(), 0);
    EXPECT_TRUE(Logged("no LAKE-grid was found in snow_model\nLake modelling is switched off for snow_model.\n"));
    EXPECT_FALSE(Logged("snow_model.\n\n"));
}

TEST_F(SnowModel, LakeCouplingBindsLakeAndPondGrids) {
    AddGrid("lake_codes", 1.0);
    Matrix top = AddGrid("ponding_storage_top", 0.0);
    auto snow = Build(Section("snow_model", 0) + "[lake_model]\n1\n1\n0.08\n0.001\n0\n");
    snow->InitLakeCoupling("[lake_model]");
    EXPECT_EQ(snow->LakeFlag(), 1);
    EXPECT_NE(snow->LakeCodes(), nullptr);
    EXPECT_EQ(snow->PondStorage(), top);
}

TEST_F(SnowModel, LakesWithoutPondGridAreFatal) {
    AddGrid("lake_codes", 1.0);
    auto snow = Build(Section("snow_model", 0) + "[lake_model]\n1\n");
    EXPECT_EQ(CodeOf([&] { snow->InitLakeCoupling("[lake_model]"); }), 28);
    EXPECT_TRUE(Logged("\n\n=======================================\n!!!! ERROR !!!! \n\n\nLAKE-grid was found, "
                       "but no POND-Grid."));
}

}  // namespace
