// The land-surface sub-models as the driver builds and links them: switched
// off they take part in a run and hand over nothing.
#include <gtest/gtest.h>

#include <memory>

#include "bodenmod.h"
#include "etpetr.h"
#include "expokorr.h"
#include "infilt.h"
#include "interzep.h"
#include "submodel_fixture.h"

using fixture::Section;

namespace {

// Builds the evapotranspiration, interception, radiation correction and soil objects from short
// control texts and checks what they hand over, log and throw. A control text has to be written
// before a constructor runs, because the constructors read their sections from it. Failures are
// checked by the thrown code and by the message in the log. The lake tests below build on the same
// fixture and add a second stage, in which the lake section is read only by a separate call after
// construction.
class LandSurface : public fixture::SubmodelTest {
protected:
    // Every section that the land-surface sub-models read, all off.
    std::string AllOff() const {
        // The last two sections both belong to one object: the infiltration class reads soil_model
        // and infiltration_model, and a text without the latter ends its constructor with code 17.
        return Section("radiation_correction", 0) + Section("evapotranspiration", 0) +
               Section("interception_model", 0) + Section("soil_model", 0) + Section("infiltration_model", 0);
    }
};

TEST_F(LandSurface, SwitchedOffModelsHandOverNothingAndReleaseQuietly) {
    WriteControl(AllOff());
    // Starts at -1 so that the first check for 0 shows that the constructor wrote the value.
    int error = -1;
    expokorrklasse radiation(error, *log, "radiation_correction", context);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(radiation.GetCorrectionGrid(), nullptr);

    verdunstungsmodellklasse evapotranspiration(error, *log, "evapotranspiration", context);
    EXPECT_EQ(error, 0);
    evapotranspiration.BindSoilGrids();  // off: no soil grids needed
    evapotranspiration.SetSnowMethod(3);
    EXPECT_EQ(evapotranspiration.SnowMethod(), 3);

    interzeptionsmodellklasse interception(error, *log, "interception_model", context);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(interception.GetInterceptionMethod(), 0);
    interception.InitTracers(error, 0, nullptr, &statistics, 200);
    EXPECT_EQ(error, 0);

    // Built under the name of the infiltration section, yet the object calls itself soil_model.
    // The deletion entries checked at the end of this test therefore carry soil_model and not
    // infiltration_model.
    infiltrationsmodellklasse soil(error, *log, "infiltration_model", context);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(soil.ObjectName(), "soil_model");
    EXPECT_EQ(soil.GetFlowControlParameter(), 0);
    EXPECT_EQ(soil.InfiltrationSwitch(), 0);
    EXPECT_EQ(soil.GetSubbasinRunoff(), nullptr);
    EXPECT_EQ(soil.GetStorageFileName(), "");
    EXPECT_EQ(soil.StorageStartMode(), 0);
    // Routing takes the soil model's zones: the model-wide ones while it
    // has none of its own.
    EXPECT_EQ(soil.ZoneIndex(), context.zoneIndex);
    EXPECT_EQ(soil.NumberOfZones(), 2);
    EXPECT_EQ(soil.SoilStorageOld(), nullptr);
    soil.SetPrecipitationSource(true);  // off: binds nothing
    EXPECT_EQ(soil.WaterInput(), nullptr);
    EXPECT_TRUE(Logged("initialisieren infiltration_model\n"));

    // Steps of a switched-off model log no date line.
    radiation.RunTimeStep(ModelDate{2005, 1, 1, 24});
    interception.RunTimeStep(ModelDate{2005, 1, 1, 24});
    soil.RunTimeStep(ModelDate{2005, 1, 1, 24});
    // One check after the three steps covers them all, since a date line from any of them would be
    // found in the log.
    EXPECT_FALSE(Logged("(time of meteo data)"));

    // The objects are taken down in the reverse order of their construction.
    soil.DeleteModule();
    interception.DeleteModule();
    evapotranspiration.DeleteModule();
    radiation.DeleteModule();
    // Fetched after the four deletions, because the entries looked for below are written by them.
    const std::string diag = Diagnostics();
    for (const char* name : {"soil_model", "interception_model", "evapotranspiration", "radiation_correction"})
        EXPECT_NE(diag.find(std::string("description= \"deleting module ") + name + "\""), std::string::npos) << name;
}

TEST_F(LandSurface, InfiltrationSwitchIsCheckedAgainstTheSoilModel) {
    // The entry is only a part of the expected message, so the rest of its wording may change
    // without breaking the case.
    struct Case {
        int infiltrationSwitch;
        int code;
        const char* entry;
    };
    const Case cases[] = {
        {0, 0, "initialisieren infiltration_model"},
        {1, 47, "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\nauch das Bodenmodell"},
        // any switch but 0 needs the soil zones and the soil step
        {2, 47, "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\nauch das Bodenmodell"},
    };
    for (const Case& c : cases) {
        WriteControl(Section("soil_model", 0) + Section("infiltration_model", c.infiltrationSwitch));
        int error = -1;
        // The object is a temporary inside the lambda. Code 0 stands for a constructor that threw
        // nothing, as the first case expects.
        EXPECT_EQ(CodeOf([&] { infiltrationsmodellklasse(error, *log, "infiltration_model", context); }), c.code)
            << c.infiltrationSwitch;
        // A failure is reported twice, by the thrown code and through the reference argument, and
        // both have to agree.
        EXPECT_EQ(error, c.code);
        EXPECT_TRUE(Logged(c.entry)) << Console();
    }
}

TEST_F(LandSurface, MissingSectionOfTheSoilObjectIsFatal) {
    WriteControl(Section("soil_model", 0));
    int error = 0;
    EXPECT_EQ(CodeOf([&] { infiltrationsmodellklasse(error, *log, "infiltration_model", context); }), 17);
    EXPECT_EQ(error, 17);
    EXPECT_TRUE(Logged("error in control file, [infiltration_model]; (EOF)not found!"));
}

// Lake coupling is tested with the evapotranspiration itself switched off, so that the outcome
// depends on the lake section and the grids in memory.
class EvapotranspirationLakes : public LandSurface {
protected:
    // An empty lakeSection leaves the section out of the control text altogether. Construction
    // succeeds even then, because the lake section is not looked for before InitLakeCoupling.
    std::unique_ptr<verdunstungsmodellklasse> Build(const std::string& lakeSection) {
        WriteControl(Section("evapotranspiration", 0) + lakeSection);
        int error = 0;
        return std::make_unique<verdunstungsmodellklasse>(error, *log, "evapotranspiration", context);
    }
};

TEST_F(EvapotranspirationLakes, WithoutLakeGridLakesAreOff) {
    // The section is missing here too, but without a lake grid that is only logged. With the grid
    // the same text ends in code 17, as a later test shows.
    auto model = Build("");
    model->InitLakeCoupling("[lake_model]");
    EXPECT_EQ(model->LakeFlowControlParameter(), 0);
    EXPECT_TRUE(
        Logged("no LAKE-grid was found in evapotranspiration\nLake modelling is switched off for "
               "evapotranspiration.\n\n"));
    // The diagnostics hold a semicolon where the console text has a line break.
    EXPECT_NE(Diagnostics().find("<line level=\"3\" description= \"no LAKE-grid was found in evapotranspiration;"),
              std::string::npos);
}

TEST_F(EvapotranspirationLakes, LakeSectionIsReadWhenTheLakeGridExists) {
    AddGrid("lake_codes", 1.0);
    Matrix pond = AddGrid("ponding_storage_top", 0.0);
    // The first value switches the lakes on and the second is the initialisation method, here 2.
    auto model = Build("[lake_model]\n1\n2\n0.08\n0.001\n0\n");
    model->InitLakeCoupling("[lake_model]");
    EXPECT_EQ(model->LakeFlowControlParameter(), 1);
    // Compares the handles and not the cell values, so the model must use the grid in memory
    // itself and not a copy of it.
    EXPECT_EQ(model->PondStorage(), pond);
    EXPECT_NE(model->LakeCodes(), nullptr);
}

TEST_F(EvapotranspirationLakes, MissingLakeSectionIsFatalWhenTheLakeGridExists) {
    AddGrid("lake_codes", 1.0);
    auto model = Build("");
    EXPECT_EQ(CodeOf([&] { model->InitLakeCoupling("[lake_model]"); }), 17);
    EXPECT_TRUE(Logged("error in control file, [lake_model]; (EOF)not found!"));
}

TEST_F(EvapotranspirationLakes, InitialisationMethodMustBeOneOrTwo) {
    AddGrid("lake_codes", 1.0);
    AddGrid("ponding_storage", 0.0);
    // The method in second place is 3, outside the allowed 1 and 2, which gives code 211.
    auto model = Build("[lake_model]\n1\n3\n0.08\n0.001\n");
    EXPECT_EQ(CodeOf([&] { model->InitLakeCoupling("[lake_model]"); }), 211);
    EXPECT_TRUE(
        Logged("\n=======================================\n!!!! ERROR !!!! \n\n Error in initialization "
               "method for [lake_model].\nAllowed values are 1 (no change of grids) or 2 (adjust DEM, "
               "SLOPE, DRAIN).\nIn either case, theta_soil will be set to saturated, if the cell is marked "
               "as lake and POND is > 0.\n\n=======================================\n"))
        << Console();
}

TEST_F(EvapotranspirationLakes, LakesNeedAPondGrid) {
    AddGrid("lake_codes", 1.0);
    // Method 1 is allowed, so the absent pond grid alone leads to code 28.
    auto model = Build("[lake_model]\n1\n1\n0.08\n0.001\n");
    EXPECT_EQ(CodeOf([&] { model->InitLakeCoupling("[lake_model]"); }), 28);
    EXPECT_TRUE(
        Logged("\n=======================================\n!!!! ERROR !!!! \n\n\nLAKE-grid was found, "
               "but no POND-Grid. For using lakes,\nboth grids as well as the MAXPOND grid must be "
               "present.\n\n=======================================\n"))
        << Console();
}

TEST_F(EvapotranspirationLakes, LakeSectionSwitchedOffBindsNothing) {
    AddGrid("lake_codes", 1.0);
    // A switch of 0 is enough, and no values need to follow it. The pond grid is missing as well,
    // but that is no error while the lakes are off.
    auto model = Build("[lake_model]\n0\n");
    model->InitLakeCoupling("[lake_model]");
    EXPECT_EQ(model->LakeFlowControlParameter(), 0);
    EXPECT_EQ(model->LakeCodes(), nullptr);
}

}  // namespace
