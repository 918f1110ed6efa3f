// Base of every object that takes part in a model run: name and log,
// control-file access, grid geometry and zones, model dates, the grid pool,
// grid and stack files and the output of result grids by write code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "controlfile.h"
#include "gridpool.h"
#include "memory_handling.h"
#include "model_context.h"
#include "model_types.h"

class DiagLog;

class modelobject : public memory_handling {
public:
    static constexpr std::size_t kMaxPathLength = 1200;  // file names and control-file texts
    static constexpr std::size_t kMaxNameLength = 100;   // object and internal grid names

    modelobject(DiagLog& log, const std::string& controlFileName, int unused, bool writeAsciiGrids,
                bool writeDoubleGrids, const std::string& initialStateDirectory,
                const std::string& defaultOutputDirectory, RegionPartition* regionPartition, int responseUnitFlag,
                ResponseUnitTable* responseUnits);

    // Copies geometry, zones, dates, tables and the pool from the run's
    // settings (the part of the sub-model constructor shared by all objects).
    void TakeContext(const ModelContext& context);

    // The other way: hands this object's zones, geometry, dates, output
    // switches and directories to the settings of an object it makes.
    void GiveGridContext(ModelContext& context) const;

    // --- small operations of the base -------------------------------------
    virtual void WriteModelLog(const std::string& text);
    virtual void SetEndDate(const ModelDate& date);
    virtual void SetMessageInterval(int hours) { messageInterval = hours; }
    virtual int GetMessageInterval() { return messageInterval; }
    virtual double GetTimeOffset() { return timeOffsetHours; }

    // --- grid pool --------------------------------------------------------
    virtual int GetGridIndex(const std::string& name, bool anyRecord);
    virtual int NeedGrid(const std::string& name);
    virtual int NeedOneOf3Grids(const std::string& name1, const std::string& name2, const std::string& name3);
    virtual int NeedOneOf4Grids(const std::string& name1, const std::string& name2, const std::string& name3,
                                const std::string& name4);

    // --- control file -----------------------------------------------------
    [[noreturn]] virtual void ControlFileError(const std::string& label, const std::string& text);
    [[noreturn]] virtual void WriteError(const std::string& fileName, int code);
    [[noreturn]] virtual void ReadError(const std::string& fileName, int code);
    // One positional value at the current position; the rest of its line is
    // a comment. A missing or unreadable value ends the run with code 17.
    // base 10 reads as "%d"; base 0 as "%i" (a leading 0 is octal, 0x hex).
    virtual int ReadControlValue(int& value, const std::string& label, int base = 10);
    virtual int ReadControlValue(long& value, const std::string& label);
    virtual int ReadControlValue(double& value, const std::string& label);
    // A text of at most maxLength characters; a longer one is fatal (17).
    virtual int ReadControlValue(std::string& value, const std::string& label, std::size_t maxLength = kMaxPathLength);
    virtual int ReadControlValues2(int& a, int& b, const std::string& label);
    virtual int ReadControlValues2(double& a, double& b, const std::string& label);
    virtual int ReadControlValues2(std::string& a, std::string& b, const std::string& label);
    // 1 when found (the file then stands at the start of the next line), 0
    // when not; a mandatory section that is missing ends the run with 17.
    virtual int FindSection(const std::string& header, bool mandatory);
    // A value of a section that lies outside what it can mean: logs
    // "FATAL: error in control file, " + label + section + " (line " + line +
    // " of the section): " + value + " is out of range; it must be " + range
    // and ends the run with `code`.
    [[noreturn]] void ValueOutOfRange(const std::string& label, const std::string& section, int line, double value,
                                      const std::string& range, int code = 17);
    // The same unless lowest <= value <= highest (a value that is not a
    // number is never in range).
    void RequireRange(double value, double lowest, double highest, const std::string& label, const std::string& section,
                      int line, const std::string& range, int code = 17);

    // --- grid statistics --------------------------------------------------
    virtual void InitStatistics(double nodataValue);
    virtual void AddToStatistics(double value, double weight);
    // Cells first..last of a row, in order, as AddToStatistics would add
    // them one by one; weights null: every cell weighs 1.
    void AddRowToStatistics(const double* values, const double* weights, int first, int last);
    virtual void GetStatistics(double& count, double& minimum, double& maximum, double& sum, double& mean,
                               double& deviation);

    // --- grid and stack files ---------------------------------------------
    virtual int ReadStack(const std::string& fileName, Matrix3d& stack, bool wholeGrid);
    virtual void ReadGrid(const std::string& fileName, Matrix& matrix, int fillCode, bool allocate, bool verbose,
                          bool neighbourFill, bool wholeGrid, bool haloRows, double defaultValue);
    virtual void WriteStack(const std::string& fileName, Matrix3d stack, int levels, bool text, bool doubles);
    virtual void WriteGrid(const std::string& fileName, Matrix matrix, bool text, bool doubles);
    // As WriteGrid, but a file that cannot be written in full does not end
    // the run: the returned text names the file and what failed ("... cannot
    // be created"), and is empty when the file was written.
    std::string WriteGridIfPossible(const std::string& fileName, Matrix matrix, bool text, bool doubles);
    virtual void WriteGridMasked(const std::string& fileName, Matrix matrix, bool text, bool doubles);

    // --- result-grid output by write code ---------------------------------
    virtual void WriteGridOutput(int index);
    virtual void HandleGridOutput(int index, int regionFlag, bool suppressPeriodOutput);

    // --- pool records -----------------------------------------------------
    virtual void RegisterGrid(int index, const std::string& fileName, Matrix matrix, Matrix3d stack, int levels,
                              const std::string& internalName, int writeCode, std::int64_t firstRow,
                              std::int64_t lastRow);
    virtual void ReleaseGrid(int index);

    virtual double LinearInterpolate(double x0, double y0, double x1, double y1, double x);
    virtual void SetInitialized(int flag) { initialised = flag; }
    // Releases the object's memory; every override frees its own first and
    // ends by calling this one.
    virtual void DeleteModule();

    void CopyGridWhereValid(int sourceIndex, int maskIndex, Matrix target);
    void SetStationReference(Matrix mask, double x, double y, double cellSize);
    // The index-to-value mapping of GIF grids (see gif_read.h).
    void SetGifMapping(double f1, double x1, int threshold, double f2, double x2);
    void AddDefaultPath(const std::string& directory, std::string& name) const;

    // Points where a run split over several processes would exchange grid
    // cells; a run is one process, so they do nothing.
    void ExchangeHook1(int /*index*/, Matrix /*matrix*/) {}
    void ExchangeHook2(int /*index*/) {}
    void ExchangeHook3() {}
    void ExchangeHook4(int /*index*/) {}
    int ExchangeHook5() { return 0; }
    void ExchangeHook6(int /*index*/) {}
    void ExchangeHook7(int /*index*/, Matrix /*matrix*/) {}
    int ExchangeHook8() { return 0; }
    void ExchangeHook9() {}
    void ExchangeHook10(int /*source*/, int /*mask*/, Matrix /*target*/) {}

    // Accessors used by the driver and by tests.
    int Columns() const { return ncols; }
    int Rows() const { return nrows; }
    double Nodata() const { return nodata; }
    const ModelDate& CurrentDate() const { return currentDate; }
    std::int64_t EndKey() const { return endKey; }
    GridPool* Pool() const { return pool; }
    const std::string& OutputDirectory() const { return defaultOutputDirectory; }
    const double* GridHeader() const { return gridHeader; }

protected:
    // Logs the header of a grid or stack file that does not fit the model's
    // geometry beside the model's values, closes the file and throws 24.
    // `kind` is "grid" or "stack"; `mark` ends the first line ("!" or "").
    [[noreturn]] void GeometryMismatch(const std::string& name, std::FILE* file, const char* kind, const char* mark);

    // The index of the first of the names present in the pool; none is fatal
    // (33) with `listed` in the message.
    int NeedFirstOf(std::initializer_list<const std::string*> names, const std::string& listed);

    // True when cell (r, c) lies in the zone grid (the test of every cell loop).
    bool IsActive(int r, int c) const { return zoneGrid && zoneGrid[r][c] != nodata; }
    // The cells of the row extents of rows 1..nrows (what a cell loop visits).
    double ExtentCells() const {
        double cells = 0;
        for (int r = 1; r <= nrows; ++r)
            if (rowExtents[r].last >= rowExtents[r].first) cells += rowExtents[r].last - rowExtents[r].first + 1;
        return cells;
    }

    // After a number was read from the control file: a WARNING entry when
    // text was glued to it, naming the value and the number taken from it.
    void WarnGluedNumber();

    int outputListSize = 0;
    int* outputList = nullptr;
    double timeOffsetMinutes = 0;
    double timeOffsetHours = 0;
    int daysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::string workBuffer;
    std::string lineBuffer;  // the section header while a sub-model reads its section
    std::string controlFileName;
    ControlFileStream controlFile;

    // grid statistics of the file being written
    double statCount = 0;
    double statMinimum = 0;
    double statMaximum = 0;
    double statSum = 0;
    double statSumSquares = 0;
    double statNodata = -9999;
    bool statStarted = false;  // a value has been counted (sets minimum and maximum)

    int ncols = 0;
    int nrows = 0;
    int firstRow = 1;
    int lastRow = 0;
    double xll = 0;
    double yll = 0;
    double cellsize = 0;
    double nodata = -9999;
    Matrix relCellArea = nullptr;

    // raster reference of GIF grids
    double rasterXll = 0;
    double rasterYll = 0;
    double rasterCellsize = 0;
    Matrix rasterMask = nullptr;
    // index-to-value mapping of GIF grids; a GIF grid is refused until it is set
    double gifF1 = 0;
    double gifX1 = 0;
    int gifThreshold = 0;
    double gifF2 = 0;
    double gifX2 = 0;
    bool gifMappingSet = false;
    // Decodes the GIF file `name` onto rows 1..nrows of grid; a failure is
    // logged and ends the run with code 22.
    void ReadGifGrid(const std::string& name, Matrix grid);

    ZoneRecord* zoneTable = nullptr;
    int* zoneIndex = nullptr;
    RowExtent* rowExtents = nullptr;
    int numberOfZones = 0;
    int largestZoneCode = 0;
    Matrix zoneGrid = nullptr;  // the matrix of pool record 1

    ModelDate currentDate;
    ModelDate startDate;
    ModelDate endDate;
    const std::int64_t keyYear = 93000;
    const std::int64_t keyMonth = 7750;
    const std::int64_t keyDay = 250;
    const std::int64_t keyHour = 1;
    std::int64_t endKey = 0;

    multilayerlanduseclass* multilayerTable = nullptr;
    landuseclass* landuseTable = nullptr;
    soilclass* soilTable = nullptr;
    IrrigationTable* irrigationTable = nullptr;

    bool writeAsciiGrids = false;
    bool writeDoubleGrids = false;
    std::string defaultOutputDirectory;  // empty: not set
    std::string initialStateDirectory;

    GridPool* pool = nullptr;
    Matrix regionGrid = nullptr;    // "MPIRegions", found at the first grid output
    Matrix regionHelper = nullptr;  // "MPIHelper"
    int processNumber = 0;
    int processCount = 1;
    RegionPartition* regionPartition = nullptr;
    int responseUnitFlag = 0;
    ResponseUnitTable* responseUnits = nullptr;
    int messageInterval = 1;

    double gridHeader[12] = {};
    // Wait between two attempts to open a grid file for reading.
    int openRetryWaitMilliseconds = 200;

private:
    // The two entries and the fatal error of a positional value that cannot be read.
    [[noreturn]] void ValueNotReadable(const std::string& label);
    // A text of the control file longer than its limit ends the run (17).
    void CheckTextLength(const std::string& text, std::size_t maxLength, const std::string& what);
    // Scan of the pool for name; a record beyond record 1 ends the scan
    // unless `occupied` holds for it.
    int ScanPool(const std::string& name, bool (*occupied)(const GridPoolRecord&)) const;
    void FreeAccumulator(GridPoolRecord& record, Matrix& m);

    // The cells of every row that count in period sums (in the zones and,
    // with a region grid, in this process's region, within the row extents)
    // as runs of columns, so that a step's sums read neither grid. Made at
    // the first period sum of a set of zone grid, region grid and extents,
    // which do not change during a run.
    struct PeriodSumCells {
        Matrix zone = nullptr;
        Matrix region = nullptr;
        const RowExtent* extents = nullptr;
        struct Run {
            int first, last;
        };
        std::vector<Run> runs;           // of every row, west to east
        std::vector<std::size_t> rowAt;  // where row r's runs begin: rowAt[r]
    };
    std::vector<PeriodSumCells> periodSumCells_;
    const PeriodSumCells& PeriodCellsOf(Matrix zone, Matrix region);
};

// The entry of ValueOutOfRange for readers that are no control-file object
// (the parameter tables): logs it and leaves the code to the caller.
void LogValueOutOfRange(DiagLog& log, const std::string& label, const std::string& section, int line, double value,
                        const std::string& range);
