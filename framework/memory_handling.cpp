/*
 * Allocates zero-filled matrices and three-dimensional arrays that are reached through row
 * pointers, and gives them back. A matrix does not record how its rows were split into blocks:
 * allocation and release both compute the split from the bounds, so a matrix must be released with
 * the bounds it was made with. A three-dimensional array has one block per first index, found
 * again through entry 0. When memory runs out, a FATAL entry is logged and a ModelError thrown, so
 * callers need not test for null.
 */
#include "memory_handling.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "diaglog.h"
#include "model_error.h"

namespace {

constexpr double kBlockLimit = memory_handling::kMaxBlockBytes;

// Counts halvings until x is at most 1, which gives the smallest n with 2^n >= x: 1000 and 1024
// both give 10. Values of 1 or less give 0.
double CeilLog2Of(double x) {
    double n = 0;
    while (x > 1.0) {
        x /= 2.0;
        ++n;
    }
    return n;
}

// Column 0 is stored too, so lastColumn 99 means 100 values or 800 bytes.
double RowBytes(long lastColumn) { return static_cast<double>(lastColumn + 1) * sizeof(double); }

}  // namespace

double memory_handling::CeilLog2(double x) { return CeilLog2Of(x); }

// Each round takes as many whole rows as fit into the largest power of two below the remaining
// bytes plus 24, less 24 bytes. Rows 1..16 with lastColumn 99 have 800 bytes each: 8168 bytes hold
// 10 rows, then 4072 hold 5, and the last row forms its own block, giving 10, 5, 1. The result
// depends on the bounds alone, and any change here affects allocation and release alike.
std::vector<long> memory_handling::BlockPartition(long firstRow, long lastRow, long lastColumn) {
    std::vector<long> blocks;
    const double rowBytes = RowBytes(lastColumn);
    const double total = static_cast<double>(lastRow - firstRow + 2) * rowBytes;
    const double limit = std::floor(0.1 * total);
    double remaining = total;
    long current = firstRow;
    while (current <= lastRow) {
        const double k = CeilLog2Of(remaining + 24.0);
        const double power = std::ldexp(1.0, static_cast<int>(k));
        const double half = std::ldexp(1.0, static_cast<int>(k) - 1);
        // The rest goes into one block once it is at most a tenth of the total, or when half the
        // power can no longer hold a row. The second test also keeps the row count below from
        // becoming 0, which would stop the loop from advancing.
        if ((remaining <= limit && power < kBlockLimit) || rowBytes + 24.0 > half) {
            blocks.push_back(lastRow - current + 1);
            break;
        }
        double blockBytes = half - 24.0;
        if (blockBytes > kBlockLimit) blockBytes = kBlockLimit;
        long rows = static_cast<long>(std::floor(blockBytes / rowBytes));
        if (rows > lastRow - current + 1) rows = lastRow - current + 1;
        blocks.push_back(rows);
        current += rows;
        remaining = static_cast<double>(lastRow - current + 1) * rowBytes;
        if (remaining <= 0) break;
    }
    return blocks;
}

Matrix memory_handling::matrix(long firstRow, long lastRow, long /*firstColumn*/, long lastColumn, long rowSlots) {
    // Checked before partitioning, because a row longer than the block limit would yield blocks of
    // 0 rows.
    if (RowBytes(lastColumn) + 24.0 > kBlockLimit) {
        *log << "FATAL: too long matrix rows[end-entry]";
        throw ModelError(1);
    }
    // The pointer array is indexed by row number, hence the extra slot for 0. A given rowSlots
    // must be at least lastRow; slots outside firstRow..lastRow stay null.
    const long slots = (rowSlots > 0 ? rowSlots : lastRow) + 1;
    Matrix m = static_cast<Matrix>(std::calloc(static_cast<std::size_t>(slots), sizeof(double*)));
    if (!m) {
        *log << "FATAL: memory allocation error 1 in matrix()[end-entry]";
        throw ModelError(1);
    }
    const std::size_t rowLength = static_cast<std::size_t>(lastColumn + 1);
    long current = firstRow;
    for (long rows : BlockPartition(firstRow, lastRow, lastColumn)) {
        double* block = static_cast<double*>(std::calloc(static_cast<std::size_t>(rows) * rowLength, sizeof(double)));
        if (!block) {
            // The blocks made so far are given back before the run ends.
            long start = firstRow;
            for (long made : BlockPartition(firstRow, lastRow, lastColumn)) {
                // Stops at the block that failed. Only the first row of a block holds an address
                // that may be freed; the other rows point into its middle.
                if (start >= current) break;
                std::free(m[start]);
                start += made;
            }
            std::free(m);
            *log << "FATAL: memory allocation error 2 in matrix()[end-entry]";
            throw ModelError(1);
        }
        for (long r = 0; r < rows; ++r) m[current + r] = block + static_cast<std::size_t>(r) * rowLength;
        current += rows;
    }
    return m;
}

void memory_handling::free_matrix(Matrix m, long firstRow, long lastRow, long /*firstColumn*/, long lastColumn) {
    if (!m) return;
    if (RowBytes(lastColumn) + 24.0 > kBlockLimit) {
        *log << "FATAL: too long matrix rows[end-entry]";
        throw ModelError(1);
    }
    ReleaseMatrix(m, firstRow, lastRow, lastColumn);
}

// Walks the same partition as the allocation and frees the pointer at the start of each block. The
// pointer array goes last because the block addresses are read from it.
void memory_handling::ReleaseMatrix(Matrix m, long firstRow, long lastRow, long lastColumn) {
    if (!m) return;
    long current = firstRow;
    for (long rows : BlockPartition(firstRow, lastRow, lastColumn)) {
        if (m[current]) {
            std::free(m[current]);
            m[current] = nullptr;
        }
        current += rows;
    }
    std::free(m);
}

Matrix3d memory_handling::matrix3d(long lo, long hi, long jlo, long jhi, long kmax, long rowSlots) {
    const long slots = (rowSlots > 0 ? rowSlots : hi) + 1;
    Matrix3d a = static_cast<Matrix3d>(std::calloc(static_cast<std::size_t>(slots), sizeof(double**)));
    if (!a) {
        *log << "FATAL: memory allocation error (1) in 3_d_matrix()[end-entry]";
        throw ModelError(1);
    }
    const std::size_t depth = static_cast<std::size_t>(kmax + 1);
    for (long i = lo; i <= hi; ++i) {
        a[i] = static_cast<Matrix>(std::calloc(static_cast<std::size_t>(jhi + 1), sizeof(double*)));
        if (!a[i]) {
            *log << "FATAL: memory allocation error (2) in 3_d_matrix()[end-entry]";
            throw ModelError(1);
        }
        // Sized for j from 0 even when jlo is higher, so that j times depth is the offset without
        // a correction.
        double* block = static_cast<double*>(std::calloc(static_cast<std::size_t>(jhi + 1) * depth, sizeof(double)));
        if (!block) {
            *log << "FATAL: memory allocation error (3) in 3_d_matrix()[end-entry]";
            throw ModelError(1);
        }
        // Entry 0 always holds the block, so that it can be found at release.
        a[i][0] = block;
        for (long j = jlo; j <= jhi; ++j) a[i][j] = block + static_cast<std::size_t>(j) * depth;
    }
    return a;
}

void memory_handling::free_matrix3d(Matrix3d a, long lo, long hi) {
    if (!a) return;
    for (long i = lo; i <= hi; ++i) {
        if (!a[i]) continue;
        // Entry 0 is the start of the block whatever jlo was, so jlo and jhi are not needed here.
        std::free(a[i][0]);
        std::free(a[i]);
    }
    std::free(a);
}

void* memory_handling::AllocMemory(std::size_t bytes, int code) {
    // A request for 0 bytes becomes 1, since calloc may return null for 0 and that would be taken
    // for a failure.
    void* block = std::calloc(bytes > 0 ? bytes : 1, 1);
    if (!block) MemoryError(code);
    return block;
}

// The code appears only in the log entry; the exception carries 81 in every case.
void memory_handling::MemoryError(int code) {
    *log << "FATAL: memory allocation error in " << objectName << " (" << code << ")[end-entry]";
    throw ModelError(81);
}
