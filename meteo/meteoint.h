// Interpolation of one meteorological variable from its station data onto
// the grid of the model area, once per time step. The result grid is
// registered in the pool under the variable's name and rewritten in place
// at every step.
//
// Computed methods: 1 (inverse distance weighting, optionally anisotropic),
// 2 and 3 (elevation regression from a file, alone or with IDW), 4 (nearest
// station), 5 and 6 (bilinear in the station mesh), 7 and 8 (splines
// through the station mesh), 9 (a grid file per step), 10 and 11 (elevation regression fitted to the stations, alone
// or with IDW) and 12 (nearest station with lapse rates).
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
#include "gridlist.h"
#include "regressionfile.h"
#include "stationfile.h"
#include "zone_row_sums.h"

class DiagLog;
class TSplines;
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
    virtual void Interpolate(const ModelDate& date);
    // Advances every station file by one record.
    virtual void ReadNextDataSet();
    virtual bool IsEndOfData() { return endOfData; }
    // The current record becomes the last one of the run.
    virtual void StoreDataDate();
    virtual void FlushStatistics();
    // Methods 10 and 11 fit their elevation regression to the current
    // values of station file f (the driver passes 0); to be called again
    // after the station values were changed.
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

    // Elevation profile of the regression set at z, shifted by the trend
    // plane at (x, y) unless x or y is the nodata value; row and column are
    // not used. -N - 1 when the step has no regression.
    virtual double RegressionValue(double x, double y, double z, int row, int column) const;
    // Determinant of the 3 x 3 matrix with the 1-based columns p, q, r.
    static double Determinant3(const double* p, const double* q, const double* r);
    // Value of the nearest station of file f with a valid value (the later
    // one on ties); the squared distances are left in `distances` (1..n).
    virtual double ThiessenValue(int f, double* distances, double x, double y) const;
    // The nearest station of the first file (the earlier one on ties) moved
    // to elevation z with one or, above an inversion, two lapse rates.
    virtual double ThiessenLapseRateValue(double x, double y, double z, double rate, double inversion,
                                          double upperRate) const;

    // Bilinear value between the four look-up stations of the cell (row,
    // column) at (x, y) in the frame of the methods; anisotropic IDW of
    // file f where a corner is missing. `scratch` holds n + 1 doubles.
    virtual double BilinearValue(double x, double y, int f, int row, int column, double* scratch) const;
    // The first station (rotated coordinates of the first file) strictly
    // inside the box about (x, y); 0 if none.
    int FindStationInBox(double x, double y, double dxLo, double dxHi, double dyLo, double dyHi) const;
    double StationSpacingH() const { return meshSpacingH; }
    double StationSpacingV() const { return meshSpacingV; }
    double AnisotropySlope() const { return anisotropySlope; }
    double AnisotropyRatio() const { return anisotropyRatio; }
    double MaximumDistance() const { return maxDistance; }
    double IdwFraction() const { return idwFraction; }
    // Lower limit, lower replacement, upper limit, upper replacement.
    std::array<double, 4> ResultLimits() const { return {lowerLimit, lowerReplacement, upperLimit, upperReplacement}; }

    // The regression set: segments 1..3 (below h1, h1..h2, above h2) and
    // the trend plane (c0 below -N: none).
    struct RegressionSet {
        double h1 = 0, h2 = 0;
        double a[4] = {0, 0, 0, 0};
        double b[4] = {0, 0, 0, 0};
        double c0 = 0, cx = 0, cy = 0;
    };
    const RegressionSet& Regression() const { return regression; }
    // The current parameters, for a correction between the advance of the
    // data and the step.
    RegressionSet& MutableRegression() { return regression; }

    int InterpolationMethod() const { return method; }
    int ResultIndex() const { return resultIndex; }
    Matrix ResultGrid() const { return result; }
    double NodataBound() const { return bound; }
    int StationFileCount() const { return fileCount; }
    StationFile& Stations(int f) { return *files[static_cast<std::size_t>(f)]; }
    // Methods 2 and 9 read no station file.
    bool HasStationFile(int f) const { return files[static_cast<std::size_t>(f)] != nullptr; }
    const ModelDate& DataDate() const { return dataDate; }
    const zonalstatistic* Statistics() const { return statistics.get(); }
    const std::string& StatisticsTitle() const { return statisticsTitle; }

protected:
    // --- set-up ---
    virtual void ReadControlBlock();
    virtual void ReadStationDescription(int f);
    virtual void FindStartDate(int f);
    virtual void NextStationRecord(int f);
    // Data that end before the model end date say so.
    void WarnEarlyEnd() const;
    void AdvanceData();
    // The regression file of methods 2 and 3 (set number 1, the only one).
    virtual void FindStartDateRegression(int set);
    virtual void NextRegressionRecord(int set);
    void TakeRegressionRecord();
    void OpenGridList();
    void ReadListedGrid();
    [[noreturn]] void RegressionDateError(const ModelDate& stationDate) const;
    virtual void CreateRotatedCoordinateGrids();
    virtual void InitAnisotropy();
    void ReadMethodLine(const std::string& line);
    // A value of the control block outside what it can be: ends the run (17).
    [[noreturn]] void OutOfRange(const std::string& label, int line, double value, const std::string& range) const;
    // Mesh methods: the mesh direction replaces the anisotropy settings.
    void AnalyseStationMesh();
    void ComputeStationSpacing(int f);
    void ChooseLookUpStations(int fileTotal);
    std::size_t LookUpAt(int r, int c) const {
        return static_cast<std::size_t>(r - firstRow) * static_cast<std::size_t>(lookUpStride) +
               static_cast<std::size_t>(c);
    }
    // The bilinear value; without scratch, the fallback IDW is taken from
    // the stations packed for the step (no allocation).
    double Bilinear(int f, double x, double y, int r, int c, double* scratch) const;
    // Spline methods: the station mesh and its splines onto a grid.
    static int AnyFlagSet(const int* flags, int n);
    void BuildSplineMesh(int f);
    void SplineOnto(int f, Matrix target);
    void ReadScenarios();
    void ComposeStatisticsTitle();
    void CreateStatistics();
    void CheckSecondStationFile();
    // Rotates (x, y) about the grid's lower-left corner by minus the
    // anisotropy slope.
    void Rotate(double x, double y, double& xr, double& yr) const;

    // --- step ---
    void CheckDate(const ModelDate& date) const;
    void UpdateScenarioRows(const ModelDate& date);
    void UpdateScenarioGrid(std::int64_t month);
    // Every row of the result; with the statistics on, each row's zone sums
    // are taken as soon as the row is done.
    void InterpolateRows(bool statisticsOn);
    // Row r of the result; `values` holds ncols + 1 doubles of scratch.
    void InterpolateRow(int r, double* values);
    // The warning of a cell that no station reaches, after `head` (its
    // level and "at x=").
    void WarnNoStation(int r, int c, const char* head) const;
    double PostProcess(double v, double x, double y, int r, int c) const;
    // The first two steps of the post-processing: scaling factor, limits.
    struct Limits {
        double scale, lower, lowerReplacement, upper, upperReplacement;
        double Of(double v) const {
            v *= scale;
            if (v < lower) return lowerReplacement;
            if (v > upper) return upperReplacement;
            return v;
        }
    };
    Limits CurrentLimits() const {
        return Limits{scalingFactor, lowerLimit, lowerReplacement, upperLimit, upperReplacement};
    }
    double ScaledAndLimited(double v) const { return CurrentLimits().Of(v); }
    template <bool kRegion, bool kLimit>
    static void PlainRow(const double* values, double* out, const double* zone, const double* region, int first,
                         int last, double noValue, double process, const Limits& limits);
    // The value of a cell by a method other than 1 (no post-processing).
    double CellValue(int r, int c, double idw) const;
    // The statistics of a step: BeginStatistics (false: the table is off),
    // AddRowStatistics for every row once it is interpolated, then
    // StoreStatistics.
    bool BeginStatistics();
    void AddRowStatistics(int r);
    void StoreStatistics(const ModelDate& date);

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
    std::vector<std::string> scenarioGridNames;        // months 1..12
    std::vector<std::array<double, 16>> scenarioRows;  // rows 1..count, columns 1..15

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
    std::unique_ptr<RegressionFile> regressionFile;
    std::unique_ptr<GridListFile> gridList;  // method 9
    std::string lastValidGrid;
    std::array<std::vector<double>, kMaxStationFiles> stationX, stationY;  // rotated when b/a < 1
    idw::Stations packed;                               // the first file's stations of the step, for the cell loop
    idw::Stations packedSecond;                         // the second file's (methods 6 and 8)
    double meshSpacingH = -9999, meshSpacingV = -9999;  // mean station spacing
    std::vector<std::vector<int>> lookUp;               // tables 1..4F: NE, NW, SW, SE per cell
    int lookUpStride = 0;
    int meshRows = 0, meshColumns = 0;          // M stations in each of K columns
    std::vector<std::vector<int>> meshStation;  // rows 1..M (top first), columns 1..K
    std::vector<std::vector<double>> meshX, meshY, meshValues, meshSecond;
    std::unique_ptr<TSplines> splines;
    GridBuffer secondGrid;  // method 8: the second file's spline values
    Matrix second = nullptr;
    idw::Settings idwSettings;
    // The box of every row's cells firstRow..lastRow, for the cell loop: the
    // cells and their coordinates stay for the run.
    std::vector<idw::Box> rowBoxes;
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
    ZoneRowSums statisticsRows;  // the cells of the table, by rows
    std::string statisticsTitle;

    bool postProcess = true;
    RegressionSet regression;
};
