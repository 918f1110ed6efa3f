/*
 * Tests the allocation of row-pointer arrays: how rows are laid out in memory, what unused slots
 * hold, and how failures are reported. Each test gets an array object of its own, whose log text
 * goes to a string that the failure tests search.
 */
#include "memory_handling.h"

#include <gtest/gtest.h>

#include <sstream>

#include "diaglog.h"
#include "model_error.h"

namespace {

class Arrays : public memory_handling {
public:
    explicit Arrays(DiagLog& l) : memory_handling(l) { objectName = "arrays"; }
};

class MemoryHandling : public ::testing::Test {
protected:
    std::ostringstream console;
    // The log writes to console and the arrays write to the log, so the three members must keep
    // this order of declaration.
    DiagLog log{
        console,
        ::testing::TempDir() + "memory_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml", 4};
    Arrays arrays{log};
};

TEST_F(MemoryHandling, BlockPartitionOfLargeGrid) {
    // The blocks cover each row once: 6710 + 1677 + 838 + 775 = 10000.
    EXPECT_EQ(memory_handling::BlockPartition(1, 10000, 10000), (std::vector<long>{6710, 1677, 838, 775}));
    EXPECT_EQ(memory_handling::BlockPartition(1, 10, 100), (std::vector<long>{10}));
    EXPECT_EQ(memory_handling::BlockPartition(1, 1, 1), (std::vector<long>{1}));
}

TEST_F(MemoryHandling, SmallMatrixIsOneBlockOfRows) {
    Matrix m = arrays.matrix(1, 10, 1, 100, 10);
    EXPECT_EQ(m[0], nullptr);
    // Column 0 exists too, so a row of 100 columns takes 101 entries and the next row follows
    // directly.
    for (long r = 1; r < 10; ++r) EXPECT_EQ(m[r + 1], m[r] + 101) << r;
    for (long r = 1; r <= 10; ++r)
        for (long c = 0; c <= 100; ++c) ASSERT_EQ(m[r][c], 0.0);
    m[10][100] = 5.0;
    arrays.free_matrix(m, 1, 10, 1, 100);
    arrays.free_matrix(nullptr, 1, 10, 1, 100);
}

TEST_F(MemoryHandling, RowSlotsBeyondLastRowAreNull) {
    // The last argument asks for more row slots than there are rows.
    Matrix m = arrays.matrix(1, 3, 1, 4, 6);
    for (long r = 4; r <= 6; ++r) EXPECT_EQ(m[r], nullptr);
    arrays.free_matrix(m, 1, 3, 1, 4);
}

TEST_F(MemoryHandling, ThreeDimensionalArrayKeepsBlockInEntryZero) {
    Matrix3d a = arrays.matrix3d(1, 3, 1, 4, 2, 0);
    for (long i = 1; i <= 3; ++i) {
        ASSERT_NE(a[i][0], nullptr);
        // Layers 0 to 2 take three entries per column, so column 4 starts at 4 * 3 = 12.
        EXPECT_EQ(a[i][1], a[i][0] + 3);
        EXPECT_EQ(a[i][4], a[i][0] + 12);
        a[i][4][2] = 1.0;
    }
    arrays.free_matrix3d(a, 1, 3);
    arrays.free_matrix3d(nullptr, 1, 3);
}

TEST_F(MemoryHandling, CeilLog2) {
    EXPECT_EQ(arrays.CeilLog2(8), 3);
    EXPECT_EQ(arrays.CeilLog2(9), 4);
    EXPECT_EQ(arrays.CeilLog2(1), 0);
    // The result does not go below 0, although the logarithm of 0.5 is -1.
    EXPECT_EQ(arrays.CeilLog2(0.5), 0);
}

TEST_F(MemoryHandling, FailuresThrowTheirCodes) {
    try {
        arrays.MemoryError(7);
        // Without this a call that returns normally would pass the test.
        FAIL();
    } catch (const ModelError& e) {
        EXPECT_EQ(e.code(), 81);
    }
    // The argument 7 shows up in the message, while the thrown code is 81.
    EXPECT_NE(console.str().find("memory allocation error in arrays (7)"), std::string::npos);
    try {
        arrays.matrix(1, 2, 1, 300000000L, 0);
        FAIL();
    } catch (const ModelError& e) {
        EXPECT_EQ(e.code(), 1);
    }
    EXPECT_NE(console.str().find("too long matrix rows"), std::string::npos);
}

}  // namespace
