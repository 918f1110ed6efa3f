// The special output as the driver builds it: its section is optional.
#include "pointoutput.h"

#include <gtest/gtest.h>

#include "notavailable.h"
#include "submodel_fixture.h"

using fixture::Section;

namespace {

class SpecialOutput : public fixture::SubmodelTest {};

TEST_F(SpecialOutput, MissingSectionLeavesItOff) {
    WriteControl(Section("snow_model", 0));
    int error = -1;
    SpecialOutputClass output(error, *log, "special_output", context, 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(output.GetFlowControlParameter(), 0);
    EXPECT_EQ(output.NumberOfFiles(), 0);
    output.WriteStep(24, 1, 1, 2005, false, 0);
    output.FlushAll();
    const std::string before = Console();
    output.DeleteModule();
    // Its release logs nothing.
    EXPECT_EQ(Console(), before);
}

TEST_F(SpecialOutput, SwitchedOnIsNotAvailableYet) {
    WriteControl(Section("special_output", 1, "numfiles = 0;"));
    int error = 0;
    EXPECT_EQ(CodeOf([&] { SpecialOutputClass(error, *log, "special_output", context, 1); }), kNotAvailableCode);
    EXPECT_EQ(error, kNotAvailableCode);
}

}  // namespace
