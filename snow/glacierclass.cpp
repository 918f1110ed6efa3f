// A glacier of the dynamic glacier model: its cells, area and volume, the
// volume-area scaling and the sweeps of a change over its bands.
#include "glacierclass.h"

#include <cmath>

glacierclass::glacierclass(int code_, int numElevBands_, int extraWeightFactorBand0_, int subbasin_, double VAscaling_,
                           double VAexponent_, double volume_, double area_, double cellSize_)
    : code(code_),
      cellSize(cellSize_),
      area(area_),
      volume(volume_),
      oldArea(area_),
      oldVolume(volume_),
      VAscaling(VAscaling_),
      VAexponent(VAexponent_),
      numElevBands(numElevBands_),
      extraWeightFactorBand0(extraWeightFactorBand0_),
      subbasin(subbasin_) {}

// Adds to the current area, which the constructor may have set to a starting value, so a recount
// must begin with ResetCells.
void glacierclass::AddCell(double f, double e, bool widen) {
    ++cellCount;
    // With a cell size of 100 m, a fraction of 0.5 adds 0.005 km².
    area += cellSize * cellSize * f / 1e6;
    // The first cell sets both limits even when `widen` is false, replacing the "no cell" values.
    if (cellCount == 1) {
        minimumElevation = maximumElevation = e;
    } else if (e > maximumElevation && widen) {
        maximumElevation = e;
    } else if (e < minimumElevation && widen) {
        minimumElevation = e;
    }
}

void glacierclass::ResetCells() {
    cellCount = 0;
    area = 0;
    minimumElevation = kNoMinimum;
    maximumElevation = kNoMaximum;
}

// The elevation range must be known from AddCell beforehand. A range of 2000 to 2600 m and 3 bands
// give widths of 200 m, with band 1 from 2200 to 2400. Cells assigned earlier are dropped with the
// old bands.
void glacierclass::CreateElevationBands() {
    DeleteElevationBands();
    const int n = numElevBands;
    if (n <= 0) return;
    const double d = (maximumElevation - minimumElevation) / n;
    bands.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) bands.emplace_back(minimumElevation + i * d, minimumElevation + (i + 1) * d, d);
}

void glacierclass::AssignCellToBand(double e, double* fraction, double* codeValue) {
    const std::size_t n = bands.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A cell on the boundary of two bands goes to the upper one; beyond
        // the range it goes to the outermost band.
        if (bands[i].Contains(e) || (e >= maximumElevation && i + 1 == n) || (e <= minimumElevation && i == 0)) {
            bands[i].AddCell(fraction, codeValue);
            ++cellsInBands;
            return;
        }
    }
}

void glacierclass::ResetElevationBands() {
    for (elevationbandclass& b : bands) b.Reset();
    cellsInBands = 0;
}

void glacierclass::DeleteElevationBands() {
    bands.clear();
    bands.shrink_to_fit();
    cellsInBands = 0;
}

// With the default scaling the area floor of 0.01 km² gives 28.5 * 0.01^1.36, about 0.0543, which
// is the volume floor.
void glacierclass::AreaToVolume() {
    if (area <= kMinimumArea) area = kMinimumArea;
    volume = VAscaling * std::pow(area, VAexponent);
}

void glacierclass::VolumeToArea() {
    // The floor also keeps a negative volume out of pow, which would return NaN for a fractional
    // exponent.
    if (volume <= kMinimumVolume) volume = kMinimumVolume;
    area = std::pow(volume / VAscaling, 1 / VAexponent);
}

void glacierclass::OldVolumeToOldArea() {
    if (oldVolume <= kMinimumVolume) oldVolume = kMinimumVolume;
    oldArea = std::pow(oldVolume / VAscaling, 1 / VAexponent);
}

void glacierclass::ComputeCellsToChange() {
    accumulatedChange = 0;
    // Converts km² to whole-cell equivalents, negative for a loss: -0.02 km² with 100 m cells is
    // -2.
    cellsToChange = (area - oldArea) * 1e6 / (cellSize * cellSize);
}

double glacierclass::CountChangeableCells(double d) {
    double n = 0;
    for (elevationbandclass& b : bands) n += b.CountChangeableCells(d);
    return n;
}

// The weights suit one ChangeBands call for each lastBand from 0 to the top: band j is then
// changed nb - j times, band 0 also by its extra rounds. Three bands of 10 changeable cells and
// extra weight 1 give 30 + 30 + 20 + 10 = 90, so n = -9 yields -0.1. Counting also sets the flags
// that ChangeCells relies on.
double glacierclass::FractionPerIterationFor(double n) {
    const double nb = static_cast<double>(bands.size());
    double changes = 0;
    for (std::size_t j = 0; j < bands.size(); ++j) {
        const double count = bands[j].CountChangeableCells(n);
        changes += (nb - static_cast<double>(j)) * count;
        if (j == 0) changes += nb * extraWeightFactorBand0 * count;
    }
    // Nothing changeable: no share (the caller rebuilds the bands).
    return changes > 0 ? n / changes : 0;
}

double glacierclass::ChangeBands(double p, int lastBand) {
    double sum = 0;
    for (int j = 0; j <= lastBand && j < static_cast<int>(bands.size()); ++j) {
        elevationbandclass& band = bands[static_cast<std::size_t>(j)];
        sum += band.ChangeCells(p);
        // The lowest band reacts most.
        if (j == 0)
            for (int e = 0; e < extraWeightFactorBand0; ++e) sum += band.ChangeCells(p);
    }
    // Holds what the bands could not apply in this call alone; the next call overwrites it.
    accumulatedChange = sum;
    return sum;
}
