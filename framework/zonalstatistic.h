// One zonal statistics table: the cell values of a grid are summed per zone
// at every step, turned into area-weighted zone means, combined over a fixed
// number of steps per row and appended to a tab-separated text file. Rows are
// held in a buffer of 2,097,152 bytes and appended when it is full and when
// the table is released.
//
// Statistics code: up to 1000 the table is off and every operation does
// nothing. Otherwise kind = code / 1000 and steps per row = code % 1000:
//   1 total (mean of the steps)       2 every zone and total (mean)
//   3 total (sum of the steps)        4 every zone and total (sum)
//   5 output-list zones, total (mean) 6 output-list zones, total (sum)
// Kinds above 6 behave like kind 3. With 0 steps per row no row is ever
// completed and the file holds only its header.
//
// Zone records are the caller's ZoneRecord array (0..number of zones), read
// by position as the five doubles of a statistics zone:
//   weightedSum  = weight sum
//   cellCount    = value sum (value x cell area x weight)
//   value        = zone code
//   share        = area fraction of the zone
//   weightedSum2 = area sum (cell area x weight)
// The table reads code and fraction and owns the three sums while it runs.
//
// Per step the owner calls ResetZones, AddValue for every cell (with the
// position of the cell's zone in the zone records), then StoreStep.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "memory_handling.h"
#include "model_types.h"
#include "step_rows.h"

class DiagLog;
struct StatisticsList;

// The three sums of a zone (or of the part of a zone in one grid row).
struct ZoneSums {
    double weight = 0;
    double area = 0;
    double value = 0;
};

class zonalstatistic {
public:
    static constexpr long kBufferBytes = 2097152;
    static constexpr long kTotalOnlyCapacity = 43690;  // rows of a table with the total only
    static constexpr int kCodeOpen = 15;
    static constexpr int kCodeClose = 16;

    // `error` is 0 on success and 1 when the output list names a code that
    // no zone has or the buffers cannot be allocated (the entry is logged).
    // `fileName` gets `directory` in front of it, in place, unless the
    // directory is empty or the name begins with '/' or '~'. `outputList`
    // holds the zone codes of the output list at 1..outputListLength. The
    // statistics list is entered by WriteHeader, not here.
    zonalstatistic(int& error, DiagLog& log, StatisticsList* list, int listSize, Matrix relCellArea, int nrows,
                   int ncols, ZoneRecord* zones, int numberOfZones, int statCode, int precision, std::string& fileName,
                   const std::string& directory, int outputListLength, const int* outputList);
    virtual ~zonalstatistic();

    zonalstatistic(const zonalstatistic&) = delete;
    zonalstatistic& operator=(const zonalstatistic&) = delete;

    virtual void OpenFile(const char* mode);
    virtual void CloseFile();
    // Appends the buffered rows to the file.
    virtual void WriteBuffer();
    // Adds one cell: `zone` is the position of the cell's zone in the zone
    // records; the cell area comes from the relative cell areas when given.
    virtual void AddValue(int row, int column, int zone, double value, double weight);
    // AddValue for the loops over every cell of a grid: no virtual call,
    // and the table must be on (IsOn).
    void AddCell(int row, int column, int zone, double value, double weight) {
        ZoneRecord& z = zones[zone];
        Accumulate(z.weightedSum, z.weightedSum2, z.cellCount, row, column, value, weight);
    }
    // AddCell into partial sums of the caller's (see ZoneRowSums); the table
    // is only read.
    void AddCellTo(ZoneSums& sums, int row, int column, double value, double weight) const {
        Accumulate(sums.weight, sums.area, sums.value, row, column, value, weight);
    }
    // The cell area AddCell takes for a cell: true with `area` set when the
    // relative cell areas give one, false when the cell counts as 1.
    bool CellAreaAt(int row, int column, double& area) const {
        return row >= 1 && row <= nrows && column >= 1 && column <= ncols && relCellArea &&
               (area = relCellArea[row][column]) > nodata;
    }
    // The relative cell areas of a row, or none (every cell counts as 1, or
    // the row lies outside the grid); for the columns 1..Columns().
    const double* CellAreaRow(int row) const {
        return row >= 1 && row <= nrows && relCellArea ? relCellArea[row] : nullptr;
    }
    int Columns() const { return ncols; }
    // True when a value of the relative cell areas is a cell area.
    bool IsCellArea(double area) const { return area > nodata; }
    // AddCellTo with the cell area CellAreaAt gave.
    static void AddCellWithArea(ZoneSums& sums, bool given, double area, double value, double weight) {
        sums.weight += weight;
        if (given) {
            sums.area += area * weight;
            sums.value += value * area * weight;
        } else {
            sums.area += weight;
            sums.value += weight * value;
        }
    }
    // True when both tables take their cell areas from the same grid.
    bool SameCellAreas(const zonalstatistic& other) const {
        return relCellArea == other.relCellArea && nrows == other.nrows && ncols == other.ncols &&
               nodata == other.nodata;
    }
    // Adds partial sums to the zone at position `zone`.
    void AddSums(int zone, const ZoneSums& sums) {
        ZoneRecord& z = zones[zone];
        z.weightedSum += sums.weight;
        z.weightedSum2 += sums.area;
        z.cellCount += sums.value;
    }
    // Starts a step.
    virtual void ResetZones();
    // Finishes a step; stores a row when the step completes one.
    virtual void StoreStep(const ModelDate& date);
    // Creates the file with its three header lines and enters the table in
    // the first free entry of `list` below `listSize`. Returns that entry's
    // index; -1 when the table is off or no entry was free.
    virtual int WriteHeader(const std::string& title, const std::string& module, StatisticsList* list, int listSize);
    // Appends what is still buffered and frees the buffers; the table is off
    // afterwards.
    virtual void FreeMemory();

    bool IsOn() const { return kind != -1; }
    int Kind() const { return kind; }
    int StepsPerRow() const { return stepsPerRow; }
    long Capacity() const { return capacity; }
    long RowsUsed() const { return rowsUsed; }
    const std::string& FileName() const { return fileName; }
    const std::string& Title() const { return title; }

protected:
    // One cell into a weight sum, an area sum and a value sum: the cell area
    // comes from the relative cell areas when given.
    void Accumulate(double& weightSum, double& areaSum, double& valueSum, int row, int column, double value,
                    double weight) const {
        weightSum += weight;
        double area = 0;
        if (CellAreaAt(row, column, area)) {
            areaSum += area * weight;
            valueSum += value * area * weight;
        } else {
            areaSum += weight;
            valueSum += weight * value;
        }
    }
    // Column counts of this kind of table.
    bool HasZoneColumns() const { return kind == 2 || kind == 4; }
    bool HasListColumns() const { return kind == 5 || kind == 6; }
    bool IsMeanKind() const { return kind == 1 || kind == 2 || kind == 5; }
    int ZoneColumns() const;  // number of columns before the total
    void WriteRow(std::FILE* file, long row) const;
    // A full buffer is written before the next row is stored, so that the
    // rows written are always those of steps that every sub-model finished.
    void MakeRoomForRow();
    void EmptyBuffer();
    // Ends a stored row: keeps it as the latest and clears the carried sums.
    void FinishRow(const double* row, bool carried);
    // A value of a row that no step may give ends the run (code 68).
    [[noreturn]] void UnusableValue(long column, double value) const;
    // Ends the header with the title line and the area fractions of the n
    // columns followed by `fractionsEnd`, and closes the file.
    void FinishHeader(int n, const char* fractionsEnd);
    double* RowValues(long row) { return &rowValues[static_cast<std::size_t>(row * rowStride)]; }
    const double* RowValues(long row) const { return &rowValues[static_cast<std::size_t>(row * rowStride)]; }

    int ready = 0;
    DiagLog& log;
    ZoneRecord* zones = nullptr;

    // row buffer: per row its date and rowStride values (index 1..)
    std::vector<ModelDate> rowDates;
    std::vector<double> rowValues;
    long rowStride = 0;

    ModelDate lastDate;
    std::int64_t columns = 0;  // value columns + 1
    std::vector<double> lastValues;
    std::vector<double> secondValues;
    std::vector<double> areaFractions;
    std::string title;
    std::string module;  // of the header, for the entry of a value no step may give
    std::vector<std::int64_t> zoneCodes;
    StatisticsList* enteredList = nullptr;  // the list and entry the header took
    int enteredIndex = -1;

    long capacity = 0;
    long rowsUsed = 0;
    long valuesInRow = 0;
    steprows::RowsOfStep stepRows;  // the buffered rows of the step now computed

    Matrix relCellArea = nullptr;
    int nrows = 0;
    int ncols = 0;
    double nodata = -9999;
    int numberOfZones = 0;
    int precision = 0;
    int kind = -1;
    int stepsPerRow = 0;
    int outputListSize = 0;
    const int* outputList = nullptr;
    std::string fileName;
    std::FILE* file = nullptr;
    // A file that could not be opened or closed may lack rows: no goodness
    // of fit is appended to it.
    bool writeFailed = false;
    int stepCount = 0;

    // sums of the earlier steps of the current row (steps per row >= 2)
    std::vector<double> carriedValue;
    std::vector<double> carriedWeight;
    std::vector<double> carriedArea;
    std::vector<int> outputPositions;  // per output-list entry, its zone's position
    std::vector<double> zoneValue;     // this step's value of every zone
};
