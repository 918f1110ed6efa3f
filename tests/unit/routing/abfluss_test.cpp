// The routing model as the driver builds and links it.
#include "abfluss.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "notavailable.h"
#include "submodel_fixture.h"

using fixture::Section;

namespace {

class Routing : public fixture::SubmodelTest {
protected:
    std::unique_ptr<abflussmodellklasse> Build(int flowControl, int startMode = 0) {
        WriteControl(Section("routing_model", flowControl));
        int error = -1;
        return std::make_unique<abflussmodellklasse>(error, *log, "routing_model", context, 0, nullptr,
                                                     startMode);
    }
};

TEST_F(Routing, SwitchedOffModelTakesPartQuietly) {
    auto routing = Build(0, 3);
    EXPECT_EQ(routing->GetFlowControlParameter(), 0);
    EXPECT_EQ(routing->ReadStateFlag(), 3);
    routing->InitLakeModel(true);
    // Off: a missing runoff table is no error.
    routing->AllocRoutedDischarge(nullptr);
    routing->RunTimeStep(24, 1, 1, 2005);
    EXPECT_FALSE(Logged("(time of meteo data)"));
    routing->DeleteModule();
    EXPECT_TRUE(Logged("deleting module routing_model\n"));
}

TEST_F(Routing, SwitchedOnModelIsNotAvailableYet) {
    WriteControl(Section("routing_model", 1));
    int error = 0;
    EXPECT_EQ(CodeOf([&] { abflussmodellklasse(error, *log, "routing_model", context, 0, nullptr, 0); }),
              kNotAvailableCode);
    EXPECT_EQ(error, kNotAvailableCode);
}

TEST_F(Routing, StateFileIsReadOnlyForWarmStartModes) {
    auto routing = Build(0);
    const std::string state = (dir / "state.ftz").string();
    // A cold start and the modes 2 and 4 keep the name and read nothing.
    for (int mode : {0, 2, 4}) {
        routing->ReadStorageContent(state, mode);
        EXPECT_EQ(routing->StorageFileName(), state);
    }
    EXPECT_EQ(CodeOf([&] { routing->ReadStorageContent(state, 1); }), 64);
    EXPECT_TRUE(Logged("error opening storage content file " + state));

    std::ofstream(state) << "[soil_model]\n1\n";
    EXPECT_EQ(CodeOf([&] { routing->ReadStorageContent(state, 3); }), 71);
    EXPECT_TRUE(Logged("error looking for the section routing_model in " + state));

    std::ofstream(state) << "[soil_model]\n1\n[routing_model]\n";
    EXPECT_EQ(CodeOf([&] { routing->ReadStorageContent(state, 1); }), 0);
}

}  // namespace
