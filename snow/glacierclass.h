// One glacier of the dynamic glacier model and its elevation bands.
//
// A glacier is the set of cells that carry the same code in "GlacierCodes".
// Its elevation bands hold references to the cells whose glacierized
// fraction may change at the yearly update; a change made through a band is
// a change of the grid itself. The grids outlive the bands (both belong to
// the snow model), so the references stay valid.
#pragma once

#include <vector>

class elevationbandclass {
public:
    elevationbandclass(double lower, double upper, double width)
        : lowerElevation(lower), upperElevation(upper), bandWidth(width) {}

    void AddCell(double* fraction, double* code);
    bool Contains(double elevation) const { return lowerElevation <= elevation && elevation < upperElevation; }
    void Reset();
    // Cells that can still change in the direction of d (a whole number);
    // marks the others unchangeable for the rest of this filling.
    double CountChangeableCells(double d);
    // Spreads p per changeable cell; returns what could not be applied, in
    // whole-cell equivalents.
    double ChangeCells(double p);

    double Lower() const { return lowerElevation; }
    double Upper() const { return upperElevation; }
    double Width() const { return bandWidth; }
    long CellCount() const { return cellCount; }
    const std::vector<int>& Flags() const { return flags; }

private:
    double lowerElevation = 0;
    double upperElevation = 0;
    double bandWidth = 0;
    long cellCount = 0;
    std::vector<double*> fractions;
    std::vector<double*> codes;
    std::vector<int> flags;  // 0 changeable, 1 not
};

class glacierclass {
public:
    static constexpr double kMinimumArea = 0.01;      // km²
    static constexpr double kMinimumVolume = 0.0543;  // 10^6 m³
    static constexpr double kNoMinimum = 10000;       // m: no cell counted yet
    static constexpr double kNoMaximum = -10000;

    glacierclass() = default;
    glacierclass(int code, int numElevBands, int extraWeightFactorBand0, int subbasin, double VAscaling,
                 double VAexponent, double volume, double area, double cellSize);

    // Counts one cell of fraction f at elevation e; widen lets the cell
    // extend the elevation range beyond the first cell's.
    void AddCell(double f, double e, bool widen);
    // Cell count, area and elevation range back to "no cell".
    void ResetCells();

    void CreateElevationBands();
    void AssignCellToBand(double e, double* fraction, double* code);
    void ResetElevationBands();
    void DeleteElevationBands();

    // Volume-area scaling V = a·A^b (A in km², V in 10^6 m³).
    void AreaToVolume();
    void VolumeToArea();
    void OldVolumeToOldArea();

    void ComputeCellsToChange();
    double CountChangeableCells(double d);
    double FractionPerIteration() { return FractionPerIterationFor(cellsToChange); }
    double FractionPerIterationFor(double n);
    double ChangeBands(double p, int lastBand);

    int Code() const { return code; }
    int Subbasin() const { return subbasin; }
    long CellCount() const { return cellCount; }
    double Area() const { return area; }
    double Volume() const { return volume; }
    double OldArea() const { return oldArea; }
    double OldVolume() const { return oldVolume; }
    double CellsToChange() const { return cellsToChange; }
    double AccumulatedChange() const { return accumulatedChange; }
    long CellsInBands() const { return cellsInBands; }
    int ExtraWeight() const { return extraWeightFactorBand0; }
    int NumElevBands() const { return numElevBands; }
    double MinimumElevation() const { return minimumElevation; }
    double MaximumElevation() const { return maximumElevation; }
    const std::vector<elevationbandclass>& Bands() const { return bands; }
    std::vector<elevationbandclass>& Bands() { return bands; }

    void SetArea(double a) { area = a; }
    void SetVolume(double v) { volume = v; }
    void SetOldArea(double a) { oldArea = a; }
    void SetOldVolume(double v) { oldVolume = v; }
    void SetExtraWeight(int e) { extraWeightFactorBand0 = e; }
    void SetCellsToChange(double n) { cellsToChange = n; }
    void AddVolume(double v) { volume += v; }
    void AddOldVolume(double v) { oldVolume += v; }

    // Sums of the redistribution of the mass balance given up.
    double lostMassBalance = 0;
    double newFractionSum = 0;
    double meanLostMassBalance = 0;

private:
    int code = 0;
    double cellSize = 100;
    long cellCount = 0;
    double area = 0;
    double volume = 0;
    double oldArea = 0;
    double oldVolume = 0;
    double VAscaling = 28.5;
    double VAexponent = 1.36;
    double minimumElevation = kNoMinimum;
    double maximumElevation = kNoMaximum;
    int numElevBands = 1;
    double cellsToChange = 0;
    double accumulatedChange = 0;
    long cellsInBands = 0;
    int extraWeightFactorBand0 = 0;
    int subbasin = 0;
    std::vector<elevationbandclass> bands;  // band 0 lowest
};
