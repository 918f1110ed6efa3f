// A run without station data: construction, one pass and the tear-down.
#include "modappli.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "defltuzr.h"
#include "run_fixture.h"

namespace {

class Run : public fixture::RunTest {};

TEST_F(Run, WithoutStationDataTheRunIsOnePassAtDateMinus9999) {
    ModellApplication& a = Build();
    EXPECT_TRUE(a.ConstructionComplete());
    EXPECT_EQ(a.InterpolatorCount(), 0);
    EXPECT_FALSE(a.InterceptionBeforeSnow());
    EXPECT_EQ(a.PreprocessedControlFileName(), controlFile + "_0.$$$");
    EXPECT_TRUE(std::filesystem::exists(controlFile + "_0.$$$"));
    EXPECT_EQ(a.run(), 0);
    EXPECT_EQ(a.StepDate().year, -9999);
    EXPECT_EQ(a.StepDate().hour, -9999);
    a.ClearMemory();
    EXPECT_FALSE(a.ConstructionComplete());
    EXPECT_TRUE(
        Logged("end of simulation reached successfully!\nfree memory ...\nmeteointerpolators are freed...\n"
               "deleting module routing_model\n"));
    EXPECT_TRUE(Logged("deleting module defaults\no.k.\nnow removing modules...o.k.\n\nthe end.\n"));
}

}  // namespace
