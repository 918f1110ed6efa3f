// Interpolation of one meteorological variable from its station data onto
// the grid of the model area, once per time step. The result grid is
// registered in the pool under the variable's name and rewritten in place
// at every step.
//
// Method 1 (inverse distance weighting, optionally anisotropic) is computed;
// the other methods are read and checked, and a run that selects one ends
// with the "not available yet" entry (see notavailable.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model_context.h"
#include "modelobject.h"
#include "gridbuffer.h"
#include "idw_kernel.h"
#include "stationfile.h"

class DiagLog;
class zonalstatistic;

class meteointerpol : public modelobject {
public:
    static constexpr int kMaxStationFiles = 2;

    // position: the variable's place among the interpolators (1..count);
    // poolIndex: the pool entry of the result grid. A failure is stored in
    // error (103 for anything but an integer code) and thrown.
    meteointerpol(int& error, DiagLog& log, const ModelContext& context, const std::string& name, int position,
                  int poolIndex);
    ~meteointerpol() override;

    void DeleteModule() override;
    virtual void SetWarnings(int on) { warnings = on; }
    virtual void SetTimeOffset(double hours) { timeOffsetHours = hours; }
    // Date of the current data record.
    virtual void GetDataDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month, std::int64_t& year);
    virtual void Interpolate(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    // Advances every station file by one record.
    virtual void ReadNextDataSet();
    virtual bool IsEndOfData() { return endOfData; }
    // The current record becomes the last one of the run.
    virtual void StoreDataDate();
    virtual void FlushStatistics();
    // Methods 10 and 11 fit their elevation regression to the current record.
    virtual void ComputeElevationRegression(int mode);
    virtual void WriteResultGrid();

    // Inverse distance weighting at (x, y) for station file f; `weights`
    // holds at least n + 1 entries and receives the weights of stations 1..n.
    // The result is -N - 1 when no valid station lies within the maximum
    // distance.
    virtual double IdwValue(int f, double* weights, double x, double y) const;
    // The same in the frame of the anisotropy ellipse: (x, y) already
    // rotated, x differences shortened by b/a.
    virtual double IdwValueAnisotropic(int f, double* weights, double x, double y) const;
    // The value of the interpolator at one point, post-processed like a
    // cell (without the scaling grid); below -N means no value.
    double InterpolateAtPoint(double x, double y, double z, double* work);
    virtual double ScenarioValue(double x, double y, int row, int column) const;

    int InterpolationMethod() const { return method; }
    int ResultIndex() const { return resultIndex; }
    Matrix ResultGrid() const { return result; }
    double NodataBound() const { return bound; }
    int StationFileCount() const { return fileCount; }
    StationFile& Stations(int f) { return *files[static_cast<std::size_t>(f)]; }
    const ModelDate& DataDate() const { return dataDate; }
    const zonalstatistic* Statistics() const { return statistics.get(); }
    const std::string& StatisticsTitle() const { return statisticsTitle; }

protected:
    // --- set-up ---
    virtual void ReadControlBlock();
    virtual void ReadStationDescription(int f);
    virtual void FindStartDate(int f);
    virtual void NextStationRecord(int f);
    virtual void CreateRotatedCoordinateGrids();
    virtual void InitAnisotropy();
    void ReadMethodLine(const std::string& line);
    void ReadScenarios();
    void ComposeStatisticsTitle();
    void CreateStatistics();
    void CheckSecondStationFile();
    // Rotates (x, y) about the grid's lower-left corner by minus the
    // anisotropy slope.
    void Rotate(double x, double y, double& xr, double& yr) const;

    // --- step ---
    void CheckDate(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year) const;
    void UpdateScenarioRows(std::int64_t day, std::int64_t month);
    void UpdateScenarioGrid(std::int64_t month);
    void InterpolateRows();
    // Row r of the result; `values` holds ncols + 1 doubles of scratch.
    void InterpolateRow(int r, double* values);
    double PostProcess(double v, double x, double y, int r, int c) const;
    // The first two steps of the post-processing: scaling factor, limits.
    double ScaledAndLimited(double v) const {
        v *= scalingFactor;
        if (v < lowerLimit) return lowerReplacement;
        if (v > upperLimit) return upperReplacement;
        return v;
    }
    void StoreStatistics(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);

    int position = 0;
    int resultIndex = 0;
    int warnings = 0;

    // control block
    int method = 0;
    int fileCount = 1;
    std::array<std::string, kMaxStationFiles> stationFileNames;
    std::array<std::string, kMaxStationFiles> stationFileLines;
    std::array<int, kMaxStationFiles> additionalColumns{};
    std::string regressionFileName;
    double gifMapping[5] = {0, 0, 0, 0, 0};  // f1, x1, threshold, f2, x2 (method 9)
    double lowerInversion = 0, upperInversion = 0, tolerance = 0, clusterRange = 0;
    int overlap = 0;
    double upperLapseRate = -9999;  // methods 10, 11: above the upper inversion
    double lapseRate = 0, inversionHeight = -9999, fixedUpperLapseRate = -9999;  // method 12
    bool pType = false;
    std::string resultFileName;
    int writeCode = 0;
    double scalingFactor = 1;
    std::string statisticsFileName;
    int statisticsCode = 0;
    double bound = 9999;  // N: valid values are at least -N
    int boundInt = 9999;
    double missing = -10000;  // -N - 1
    double idwWeight = 2;
    int weightMode = 2000;
    double idwFraction = 0;
    double maxDistance = 0;
    double anisotropySlope = 0;  // degrees as read, radians after the set-up
    double anisotropyRatio = 1;
    double lowerLimit = 0, lowerReplacement = 0, upperLimit = 0, upperReplacement = 0;
    int scenarioUse = 0, scenarioMethod = 0, scenarioCount = 0;
    std::vector<std::string> scenarioGridNames;      // months 1..12
    std::vector<std::array<double, 16>> scenarioRows; // rows 1..count, columns 1..15

    // grids
    GridBuffer resultGrid;
    Matrix result = nullptr;
    int resultFirstRow = 1;
    int resultLastRow = 0;
    Matrix coordX = nullptr;  // "CoordX", "CoordY"
    Matrix coordY = nullptr;
    Matrix methodX = nullptr;  // the coordinates the methods use (rotated when b/a < 1)
    Matrix methodY = nullptr;
    GridBuffer rotatedXGrid;  // made when b/a < 1
    GridBuffer rotatedYGrid;
    int rotatedIndex = 0;
    Matrix elevation = nullptr;
    Matrix scalingGrid = nullptr;
    GridBuffer scenarioGridBuffer;  // the month's grid (scenario methods 5 and 6)
    Matrix scenarioGrid = nullptr;
    int scenarioGridMonth = 0;
    int scenarioGridIndex = 0;
    bool regionLooked = false;
    Matrix processRegions = nullptr;  // "MPIRegions"

    // stations
    std::array<std::unique_ptr<StationFile>, kMaxStationFiles> files;
    std::array<std::vector<double>, kMaxStationFiles> stationX, stationY;  // rotated when b/a < 1
    idw::Stations packed;      // the first file's stations of the step, for the cell loop
    idw::Settings idwSettings;
    double firstValidValue = 0;  // of the current record, when all values are equal
    bool anyValidValue = false;

    // time line
    ModelDate dataDate;
    bool endOfData = false;

    // statistics
    StatisticsList* statisticsList = nullptr;
    int statisticsListSize = 200;
    std::vector<ZoneRecord> statisticsZones;
    std::unique_ptr<zonalstatistic> statistics;
    std::string statisticsTitle;

    bool postProcess = true;
};
