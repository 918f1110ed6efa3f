// Glacier records and elevation bands on their own: cell counting, band
// creation and assignment, changeable cells and the spreading of a change.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "glacierclass.h"

namespace {

constexpr double kLeft = -9999;

// Cells of a band: fractions and codes with stable addresses.
struct Cells {
    std::vector<double> f, code;
    Cells(std::vector<double> fractions, double glacierCode) : f(std::move(fractions)), code(f.size(), glacierCode) {}
    void Into(elevationbandclass& band) {
        for (std::size_t i = 0; i < f.size(); ++i) band.AddCell(&f[i], &code[i]);
    }
};

std::string ChangeWithStderr(elevationbandclass& band, double p, double& rest) {
    testing::internal::CaptureStderr();
    rest = band.ChangeCells(p);
    return testing::internal::GetCapturedStderr();
}

TEST(ElevationBand, ShrinkingSpreadsTheRemainderOverTheCellsThatTookTheirShare) {
    // Two cells 0.125 and 0.875, p = -0.5 (total -1): the first leaves the
    // glacier after giving 0.125, the second gives 0.5 and then the rest
    // 0.375 in a second pass, reaching exactly 0 and keeping its code.
    Cells cells({0.125, 0.875}, 3);
    elevationbandclass band(0, 100, 100);
    cells.Into(band);
    EXPECT_EQ(band.CountChangeableCells(-1), 2);
    double rest = 1;
    EXPECT_EQ(ChangeWithStderr(band, -0.5, rest), "");
    EXPECT_NEAR(rest, 0, 1e-15);
    EXPECT_EQ(cells.f[0], 0);
    EXPECT_EQ(cells.code[0], kLeft);
    EXPECT_NEAR(cells.f[1], 0, 1e-15);
    EXPECT_EQ(cells.code[1], 3);
}

TEST(ElevationBand, GrowthIsCappedAtOneAndTheRestReturned) {
    // 0.5 and 0.9 grow by 0.3 each (0.6): the second takes 0.1, the first
    // 0.3 and then the remaining 0.2 (reaching 1 exactly in pass 2).
    Cells cells({0.5, 0.9}, 1);
    elevationbandclass band(0, 1, 1);
    cells.Into(band);
    double rest = 1;
    EXPECT_EQ(ChangeWithStderr(band, 0.3, rest), "");
    EXPECT_NEAR(rest, 0, 1e-12);
    EXPECT_NEAR(cells.f[0], 1, 1e-12);
    EXPECT_EQ(cells.f[1], 1);

    // Growing full cells applies nothing: the second pass meets |T - R| and
    // the whole change comes back.
    EXPECT_EQ(ChangeWithStderr(band, 0.25, rest), "");
    EXPECT_NEAR(rest, 0.5, 1e-12);
}

TEST(ElevationBand, FlaggedCellsAndNegativeCodesAreLeftAlone) {
    Cells cells({1.0, 0.0, 0.4}, 2);
    cells.code[2] = -5;
    elevationbandclass band(0, 1, 1);
    cells.Into(band);
    // Growth: the full cell is marked; shrinking: the empty one too, while
    // the full cell, marked before, is counted again.
    EXPECT_EQ(band.CountChangeableCells(1), 2);
    EXPECT_EQ(band.CountChangeableCells(-1), 2);
    EXPECT_EQ(band.Flags(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(band.CountChangeableCells(0), 0);
    // The one unflagged cell has a negative code: the band applies nothing
    // and returns the whole -0.2 after the second pass.
    double rest = 0;
    EXPECT_EQ(ChangeWithStderr(band, -0.2, rest), "");
    EXPECT_NEAR(rest, -0.2, 1e-15);
    EXPECT_EQ(cells.f, (std::vector<double>{1.0, 0.0, 0.4}));

    // All flagged: 0 at once, without an error line.
    Cells full({1.0}, 2);
    elevationbandclass fullBand(0, 1, 1);
    full.Into(fullBand);
    fullBand.CountChangeableCells(1);
    EXPECT_EQ(ChangeWithStderr(fullBand, 0.5, rest), "");
    EXPECT_EQ(rest, 0);
    fullBand.Reset();
    EXPECT_EQ(fullBand.CellCount(), 0);
    EXPECT_TRUE(fullBand.Flags().empty());
}

TEST(ElevationBand, FivePassesWithoutSettlingWriteTheErrorLine) {
    // The band is asked for 6 x 0.53 = 3.18 but holds 3.16: one cell after
    // the other leaves, pass after pass, and after the fifth the missing
    // 0.02 comes back with the error line.
    Cells cells({0.03, 0.32, 0.65, 0.67, 0.71, 0.78}, 1);
    elevationbandclass band(0, 1, 1);
    cells.Into(band);
    double rest = 0;
    const std::string err = ChangeWithStderr(band, -0.53, rest);
    EXPECT_EQ(err, "error: could not remove or add the required number of cells for the glacier\n");
    EXPECT_NEAR(rest, -0.02, 1e-12);
    for (std::size_t i = 0; i < cells.f.size(); ++i) {
        EXPECT_EQ(cells.f[i], 0) << i;
        EXPECT_EQ(cells.code[i], kLeft) << i;
    }
}

TEST(Glacier, CountsCellsAndWidensOnlyWhenAsked) {
    glacierclass g(7, 4, 1, 2, 28.5, 1.36, 0, 0, 100);
    g.AddCell(0.5, 1500, false);
    g.AddCell(1.0, 1800, false);  // not widened
    EXPECT_EQ(g.MinimumElevation(), 1500);
    EXPECT_EQ(g.MaximumElevation(), 1500);
    g.AddCell(1.0, 1900, true);
    g.AddCell(0.25, 1200, true);
    EXPECT_EQ(g.MaximumElevation(), 1900);
    EXPECT_EQ(g.MinimumElevation(), 1200);
    EXPECT_EQ(g.CellCount(), 4);
    EXPECT_DOUBLE_EQ(g.Area(), 0.01 * 2.75);
    g.ResetCells();
    EXPECT_EQ(g.CellCount(), 0);
    EXPECT_EQ(g.MinimumElevation(), 10000);
    EXPECT_EQ(g.MaximumElevation(), -10000);
}

TEST(Glacier, BandsCoverTheRangeAndTakeTheOutermostCells) {
    glacierclass g(1, 4, 0, 1, 28.5, 1.36, 0, 0, 100);
    g.AddCell(1, 1000, true);
    g.AddCell(1, 1400, true);
    g.CreateElevationBands();
    ASSERT_EQ(g.Bands().size(), 4u);
    EXPECT_EQ(g.Bands()[1].Lower(), 1100);
    EXPECT_EQ(g.Bands()[1].Upper(), 1200);
    EXPECT_EQ(g.Bands()[1].Width(), 100);
    double f = 1, code = 1;
    const struct {
        double e;
        int band;
    } cases[] = {{1100, 1}, {1099.5, 0}, {1400, 3}, {1600, 3}, {900, 0}, {1399, 3}};
    for (const auto& c : cases) {
        g.ResetElevationBands();
        g.AssignCellToBand(c.e, &f, &code);
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(g.Bands()[static_cast<std::size_t>(b)].CellCount(), b == c.band ? 1 : 0) << c.e;
        EXPECT_EQ(g.CellsInBands(), 1);
    }

    // A range of one elevation: at or below it band 0, above it the last.
    glacierclass flat(2, 3, 0, 1, 28.5, 1.36, 0, 0, 100);
    flat.AddCell(1, 1000, false);
    flat.CreateElevationBands();
    flat.AssignCellToBand(1000, &f, &code);
    flat.AssignCellToBand(990, &f, &code);
    flat.AssignCellToBand(1010, &f, &code);
    EXPECT_EQ(flat.Bands()[0].CellCount(), 2);
    EXPECT_EQ(flat.Bands()[2].CellCount(), 1);

    // No bands: no cell is assigned.
    glacierclass none(3, 0, 0, 1, 28.5, 1.36, 0, 0, 100);
    none.AddCell(1, 1000, false);
    none.CreateElevationBands();
    none.AssignCellToBand(1000, &f, &code);
    EXPECT_TRUE(none.Bands().empty());
    EXPECT_EQ(none.CellsInBands(), 0);
}

TEST(Glacier, VolumeAreaScalingWithItsLowerBounds) {
    glacierclass g(1, 1, 0, 1, 28.5, 1.36, 0, 0.04, 100);
    g.AreaToVolume();
    EXPECT_DOUBLE_EQ(g.Volume(), 28.5 * std::pow(0.04, 1.36));
    g.SetVolume(0.01);
    g.VolumeToArea();
    EXPECT_EQ(g.Volume(), 0.0543);
    // The bound volume gives an area of about 0.01 km².
    EXPECT_NEAR(g.Area(), 0.009999, 5e-7);
    g.SetArea(0.001);
    g.AreaToVolume();
    EXPECT_EQ(g.Area(), 0.01);
    g.SetOldVolume(0.3);
    g.OldVolumeToOldArea();
    EXPECT_DOUBLE_EQ(g.OldArea(), std::pow(0.3 / 28.5, 1 / 1.36));

    // Cells to change: whole 100 m cells, positive to add.
    g.SetArea(0.035);
    g.SetOldArea(0.04);
    g.ComputeCellsToChange();
    EXPECT_NEAR(g.CellsToChange(), -0.5, 1e-12);
}

TEST(Glacier, OneSweepAppliesTheWholeChangeWithBandZeroWeightedMost) {
    // Two bands, E = 2: n0 = 2 cells of band 0, n1 = 1 cell of band 1.
    // Denominator nb·E·n0 + nb·n0 + (nb-1)·n1 = 8 + 4 + 1 = 13.
    glacierclass g(1, 2, 2, 1, 28.5, 1.36, 0, 0, 100);
    g.AddCell(1, 1000, true);
    g.AddCell(1, 1200, true);
    g.CreateElevationBands();
    std::vector<double> f = {0.5, 0.5, 0.5}, code = {1, 1, 1};
    g.AssignCellToBand(1000, &f[0], &code[0]);
    g.AssignCellToBand(1050, &f[1], &code[1]);
    g.AssignCellToBand(1150, &f[2], &code[2]);
    const double n = 0.65;
    EXPECT_EQ(g.CountChangeableCells(n), 3);
    const double p = g.FractionPerIterationFor(n);
    EXPECT_DOUBLE_EQ(p, n / 13);
    double rest = 0;
    for (int k = 0; k < 2; ++k) rest += g.ChangeBands(p, k);
    EXPECT_NEAR(rest, 0, 1e-12);
    // Band 0 changed 3 times per sweep call (1 + E), in 2 calls; band 1 once.
    EXPECT_NEAR(f[0], 0.5 + 6 * p, 1e-12);
    EXPECT_NEAR(f[1], 0.5 + 6 * p, 1e-12);
    EXPECT_NEAR(f[2], 0.5 + p, 1e-12);
    EXPECT_NEAR(f[0] + f[1] + f[2] - 1.5, n, 1e-12);

    // One band, E = 0, two cells of 0.5 growing by 0.5: p = 0.25.
    glacierclass one(2, 1, 0, 1, 28.5, 1.36, 0, 0, 100);
    one.AddCell(1, 1000, false);
    one.CreateElevationBands();
    std::vector<double> h = {0.5, 0.5}, hc = {2, 2};
    one.AssignCellToBand(1000, &h[0], &hc[0]);
    one.AssignCellToBand(1000, &h[1], &hc[1]);
    one.SetCellsToChange(0.5);
    EXPECT_EQ(one.FractionPerIteration(), 0.25);
    EXPECT_NEAR(one.ChangeBands(0.25, 0), 0, 1e-15);
    EXPECT_EQ(h, (std::vector<double>{0.75, 0.75}));
    EXPECT_NEAR(one.AccumulatedChange(), 0, 1e-15);
}

}  // namespace
