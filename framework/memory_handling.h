// Root of the model-object tree: allocation of the model's numeric arrays.
//
// A matrix is an array of row pointers, m[r][c], rows 1..nrows and columns
// 0..ncols (column 0 unused by grids). Rows lie one after the other inside a few
// large contiguous blocks (each below 2^31 bytes), so a sweep over a row and on
// to the next walks memory in order. Allocation failures end the run with a
// FATAL entry and an integer code.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class DiagLog;

using Matrix = double**;
using Matrix3d = double***;

class memory_handling {
public:
    static constexpr double kMaxBlockBytes = 2147480000.0;

    // Three-dimensional array a[i][j][k]: i = lo..hi, j = jlo..jhi, k = 0..kmax.
    virtual Matrix3d matrix3d(long lo, long hi, long jlo, long jhi, long kmax, long rowSlots);
    virtual void free_matrix3d(Matrix3d a, long lo, long hi);
    // Matrix of rows firstRow..lastRow and columns 0..lastColumn, all 0.0.
    // firstColumn is accepted for symmetry and not used.
    virtual Matrix matrix(long firstRow, long lastRow, long firstColumn, long lastColumn, long rowSlots);
    virtual void free_matrix(Matrix m, long firstRow, long lastRow, long firstColumn, long lastColumn);
    // The release of free_matrix for a matrix that `matrix` made with these
    // bounds; needs no model object.
    static void ReleaseMatrix(Matrix m, long firstRow, long lastRow, long lastColumn);
    // A zeroed block; failure calls MemoryError(code).
    virtual void* AllocMemory(std::size_t bytes, int code);
    [[noreturn]] virtual void MemoryError(int code);
    virtual double CeilLog2(double x);

    // Rows per block of a matrix with these bounds, as allocated (the block
    // partition); exposed so that it can be checked without allocating.
    // Returns the number of rows of each block, first block first.
    static std::vector<long> BlockPartition(long firstRow, long lastRow, long lastColumn);

    DiagLog& Log() const { return *log; }
    const std::string& ObjectName() const { return objectName; }

protected:
    memory_handling() = default;
    explicit memory_handling(DiagLog& l) : log(&l) {}

public:
    // Objects free their arrays in their release operation (DeleteModule)
    // before the owner deletes them; the destructor itself frees nothing.
    virtual ~memory_handling() = default;

protected:
    int initialised = 0;
    DiagLog* log = nullptr;
    std::string objectName;  // at most 100 characters
};
