// The grid pool seen from a model object: registration, release, lookups,
// the statistics of a grid being written and masked copies.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "diaglog.h"
#include "model_error.h"
#include "modelobject.h"

namespace {

// Manages the records of the shared grid pool and gathers statistics over grid rows. RegisterGrid
// fills a record and allocates the accumulators its write code asks for; ReleaseGrid undoes this,
// and both leave the freeing to FreeAccumulator. The lookups share ScanPool, which returns 0 for
// an unknown name; the Need methods turn that into a fatal error with code 33. Statistics run from
// InitStatistics through the Add calls to GetStatistics, on one set of sums per object, so two
// grids cannot be summed at the same time.
constexpr int kCodePoolFull = 12;
constexpr int kCodeGridMissing = 33;

// These three tests are handed to ScanPool and decide how much a record must hold for the scan to
// go on past it.
bool HasFileName(const GridPoolRecord& r) { return r.hasFileName; }
bool HasMatrixAndFileName(const GridPoolRecord& r) { return r.matrix != nullptr && r.hasFileName; }
bool HasInternalName(const GridPoolRecord& r) { return r.hasInternalName; }

}  // namespace

// --- registration and release ---------------------------------------------

void modelobject::RegisterGrid(int index, const std::string& fileName, Matrix matrix, Matrix3d stack, int levels,
                               const std::string& internalName, int writeCode, std::int64_t gridFirstRow,
                               std::int64_t gridLastRow) {
    if (index < 1 || index >= GridPool::kCapacity) {
        *log << "FATAL: no free grid in memory,(max. " << GridPool::kCapacity << ")!"
             << "[end-entry]";
        throw ModelError(kCodePoolFull);
    }
    // Both length checks come before the record is touched, so a refused name leaves it as it was.
    CheckTextLength(fileName, kMaxPathLength, "the grid file name");
    CheckTextLength(internalName, kMaxNameLength, "the internal grid name");

    GridPoolRecord& record = (*pool)[index];
    record.hasFileName = true;
    record.fileName = fileName;
    // An output name already set is kept. Otherwise the file name stands in, and ownOutputName = 1
    // tells ReleaseGrid to remove it again.
    if (!record.hasOutputName) {
        record.hasOutputName = true;
        record.outputName = fileName;
        record.ownOutputName = 1;
    }
    record.hasInternalName = true;
    record.internalName = internalName;

    record.matrix = matrix;
    record.stack = stack;
    record.levels = levels;
    record.stepCount = 0;
    record.extremesStarted = 0;
    // Each decimal digit of the write code is a setting of its own. For 1328, whenCode is 8,
    // periodCode 2, the extremes digit 3 (both minimum and maximum) and vegetationCode 1.
    record.whenCode = writeCode % 10;
    record.periodCode = (writeCode % 100) / 10;
    const int extremes = (writeCode % 1000) / 100;
    record.minimumFlag = (extremes == 1 || extremes == 3) ? 1 : 0;
    record.maximumFlag = (extremes == 2 || extremes == 3) ? 1 : 0;
    record.vegetationCode = (writeCode % 10000) / 1000;

    // Accumulators left by an earlier registration of this record go first,
    // with the bounds they were made with.
    FreeAccumulator(record, record.sumMatrix);
    FreeAccumulator(record, record.minMatrix);
    FreeAccumulator(record, record.maxMatrix);
    FreeAccumulator(record, record.vegetationSumMatrix);

    // FreeAccumulator passes these bounds to free_matrix later, so they have to match the ones
    // used for the allocation below.
    record.firstRow = gridFirstRow;
    record.lastRow = gridLastRow;
    record.accumulatorColumns = ncols;
    // Row slots reach at least to the last row, whatever the grid geometry.
    const long slots = std::max<long>(nrows, static_cast<long>(gridLastRow));
    auto accumulator = [&]() { return memory_handling::matrix(gridFirstRow, gridLastRow, 1, ncols, slots); };
    if (record.periodCode != 0) {
        record.sumMatrix = accumulator();
        record.sumOutputName = fileName;
    }
    if (record.minimumFlag) {
        record.minMatrix = accumulator();
        record.minOutputName = fileName;
    }
    if (record.maximumFlag) {
        record.maxMatrix = accumulator();
        record.maxOutputName = fileName;
    }
    if (record.vegetationCode != 0) {
        record.vegetationSumMatrix = accumulator();
        record.vegetationOutputName = fileName;
    }

    // Comes last because the output call needs the finished record with its accumulators.
    if (record.whenCode == 8) HandleGridOutput(index, 1, false);
}

void modelobject::FreeAccumulator(GridPoolRecord& record, Matrix& m) {
    // A null pointer is skipped and a freed one is set to null, so repeated calls free nothing
    // twice.
    if (!m) return;
    free_matrix(m, static_cast<long>(record.firstRow), static_cast<long>(record.lastRow), 1,
                static_cast<long>(record.accumulatorColumns));
    m = nullptr;
}

// Drops the pointers to the grid and the stack without freeing them; only the accumulators belong
// to the record.
void modelobject::ReleaseGrid(int index) {
    if (!pool || index < 1 || index > GridPool::kCapacity) return;
    GridPoolRecord& record = (*pool)[index];
    record.hasFileName = false;
    record.fileName.clear();
    record.hasInternalName = false;
    record.internalName.clear();
    record.matrix = nullptr;
    record.stack = nullptr;
    record.levels = 0;
    record.whenCode = 0;
    record.stepCount = 0;
    if (record.periodCode != 0) {
        FreeAccumulator(record, record.sumMatrix);
        record.sumOutputName.clear();
    }
    if (record.minimumFlag) {
        FreeAccumulator(record, record.minMatrix);
        record.minOutputName.clear();
    }
    if (record.maximumFlag) {
        FreeAccumulator(record, record.maxMatrix);
        record.maxOutputName.clear();
    }
    if (record.vegetationCode != 0) {
        FreeAccumulator(record, record.vegetationSumMatrix);
        record.vegetationOutputName.clear();
    }
    if (record.ownOutputName == 1) {
        record.hasOutputName = false;
        record.outputName.clear();
        record.ownOutputName = 0;
    }
}

// --- lookups --------------------------------------------------------------

int modelobject::ScanPool(const std::string& name, bool (*occupied)(const GridPoolRecord&)) const {
    if (!pool) return 0;
    for (int i = 1; i < GridPool::kCapacity; ++i) {
        const GridPoolRecord& record = (*pool)[i];
        // The first unoccupied record after record 1 ends the search, so names behind a gap are
        // not found and the pool has to be filled without gaps. Record 1 is exempt from the test.
        if (i > 1 && !occupied(record)) break;
        if (record.hasInternalName && record.internalName == name) return i;
    }
    return 0;
}

// With anyRecord false, a record without a matrix, such as one that holds only a stack, also ends
// the scan.
int modelobject::GetGridIndex(const std::string& name, bool anyRecord) {
    return ScanPool(name, anyRecord ? HasFileName : HasMatrixAndFileName);
}

int modelobject::NeedGrid(const std::string& name) {
    const int index = ScanPool(name, HasInternalName);
    if (index > 0) return index;
    *log << "FATAL: \n---------------- !!! ERROR !!!  --------------------------\n"
         << name << " not found in memory,\nThese data are needed within " << objectName
         << " \nif they are interpolated data, please specify an interpolator for\n"
         << name
         << " in the control file or read it in as a standardfile,\n"
            "-----------------------------------------------------------\n[end-entry]";
    throw ModelError(kCodeGridMissing);
}

int modelobject::NeedOneOf3Grids(const std::string& name1, const std::string& name2, const std::string& name3) {
    return NeedFirstOf({&name1, &name2, &name3}, name1 + ", " + name2 + " or " + name3);
}

int modelobject::NeedOneOf4Grids(const std::string& name1, const std::string& name2, const std::string& name3,
                                 const std::string& name4) {
    return NeedFirstOf({&name1, &name2, &name3, &name4}, name1 + ", " + name2 + ", " + name3 + " or " + name4);
}

// With the second name in record 4 and the first in record 9, the result is 9.
int modelobject::NeedFirstOf(std::initializer_list<const std::string*> names, const std::string& listed) {
    // Name by name over the whole pool: the first name wins wherever it stands.
    for (const std::string* name : names) {
        const int index = ScanPool(*name, HasInternalName);
        if (index > 0) return index;
    }
    *log << "FATAL: \n---------------- !!! ERROR !!!  ------------------------------------\n"
         << "Wether " << listed << " \nwhere found in memory,\n"
         << "One of these data sets has to be present within " << objectName << " \n"
         << "If the data are to be interpolated, please specify an interpolatior for\n"
         << listed << " in the control file,\n"
         << "or read it as a standard grid \n"
         << "-----------------------------------------------------------------------\n[end-entry]";
    throw ModelError(kCodeGridMissing);
}

// --- statistics of a grid being written -----------------------------------

void modelobject::InitStatistics(double nodataValue) {
    statNodata = nodataValue;
    statCount = 0;
    statMinimum = 0;
    statMaximum = 0;
    statSum = 0;
    statSumSquares = 0;
    statStarted = false;
}

namespace {

struct StatisticSums {
    // AddRowToStatistics fills these members by position, so their order has to match its
    // initialiser.
    double nodata, count, minimum, maximum, sum, squares;
    bool started;

    void Add(double value, double weight) {
        // Skips nodata with a margin of 1: for -9999, values up to and including -9998 are left
        // out. Written as a negation, the test also skips NaN.
        if (!(value > nodata + 1)) return;
        count += weight;
        sum += value * weight;
        squares += value * value * weight;
        // The first counted value sets both extremes; otherwise the starting zeros would act as
        // data, and a grid of 5 and 7 would report a minimum of 0.
        if (!started) {
            started = true;
            minimum = value;
            maximum = value;
        } else {
            if (value < minimum) minimum = value;
            if (value > maximum) maximum = value;
        }
    }
};

}  // namespace

// Treats the single value as a row with only column 0, so both ways of adding follow the same
// rules.
void modelobject::AddToStatistics(double value, double weight) { AddRowToStatistics(&value, &weight, 0, 0); }

// Continues from the stored sums, so rows can follow one another after a single InitStatistics.
// The arrays are indexed by column number, and an extent of 0 to -1 changes nothing.
void modelobject::AddRowToStatistics(const double* values, const double* weights, int first, int last) {
    // The sums live in registers over the row and are stored once.
    StatisticSums s{statNodata, statCount, statMinimum, statMaximum, statSum, statSumSquares, statStarted};
    if (weights)
        for (int c = first; c <= last; ++c) s.Add(values[c], weights[c]);
    else
        for (int c = first; c <= last; ++c) s.Add(values[c], 1.0);
    statCount = s.count;
    statMinimum = s.minimum;
    statMaximum = s.maximum;
    statSum = s.sum;
    statSumSquares = s.squares;
    statStarted = s.started;
}

void modelobject::GetStatistics(double& count, double& minimum, double& maximum, double& sum, double& mean,
                                double& deviation) {
    count = statCount;
    minimum = statMinimum;
    maximum = statMaximum;
    sum = statSum;
    // Without counted cells the mean is -9999, whatever nodata value was set, while minimum and
    // maximum stay 0.
    mean = statCount > 0 ? statSum / statCount : -9999;
    // The count is the sum of the weights, not the number of cells: three cells of weight 0.5 give
    // 1.5 and hence no deviation.
    if (statCount > 2) {
        // Sample variance from the running sums. Values 2, 4 and 6 with weight 1 give sum 12 and
        // squares 56, so (56 - 144 / 3) / 2 = 4 and a deviation of 2.
        const double variance = (statSumSquares - statSum * statSum / statCount) / (statCount - 1);
        deviation = variance > 0 ? std::sqrt(variance) : variance;
    } else {
        deviation = -9999;
    }
}

// --- masked copy ------------------------------------------------------------

void modelobject::CopyGridWhereValid(int sourceIndex, int maskIndex, Matrix target) {
    // Missing grids or indices outside the pool end the copy quietly, with the target unchanged.
    if (!target || !pool || !rowExtents) return;
    if (sourceIndex < 1 || sourceIndex >= GridPool::kCapacity || maskIndex < 1 || maskIndex >= GridPool::kCapacity)
        return;
    const Matrix source = (*pool)[sourceIndex].matrix;
    const Matrix mask = (*pool)[maskIndex].matrix;
    if (!source || !mask) return;
    for (int r = 1; r <= nrows; ++r) {
        const double* maskRow = mask[r];
        const double* sourceRow = source[r];
        double* targetRow = target[r];
        // Target cells outside the row extents, or where the mask is not above nodata, keep their
        // old values; a row without active cells is passed over.
        for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
            if (maskRow[c] > nodata) targetRow[c] = sourceRow[c];
    }
}
