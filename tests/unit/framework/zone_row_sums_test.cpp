/*
 * Compares two ways of adding grid cells into zone records: row by row through ZoneRowSums, and
 * cell by cell or by plain loops in the test. The tables write into ZoneRecord vectors owned by
 * the test, so a test builds tables over its own records, resets them, gives the row extents and
 * the zone function to Build, runs Pass, ComputeAndPass or BeginRows / AddRow / EndRows, and then
 * reads the records. Sums are compared with exact equality, because the order of adding is part of
 * what is promised. The last two tests check how many threads a loop gets. The OpenMP thread
 * setting is shared by the whole process, so tests that change it put it back.
 */
#include "zone_row_sums.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "thread_count.h"

namespace {

// A grid of rows 1..rows and columns 0..columns in one block.
struct Grid {
    // Row 0 takes up space in the block but its pointer stays null, so m()[0] must not be read.
    // With 5 rows and 7 columns the block has 6 * 8 = 48 values and row 3 starts at offset 24. The
    // row pointers aim into this object's own block; a copy of a Grid would still point into the
    // block of the original.
    Grid(int rows, int columns, double value)
        : cells(static_cast<std::size_t>(rows + 1) * static_cast<std::size_t>(columns + 1), value),
          pointers(static_cast<std::size_t>(rows + 1), nullptr) {
        for (int r = 1; r <= rows; ++r)
            pointers[static_cast<std::size_t>(r)] = cells.data() + static_cast<std::size_t>(r) * (columns + 1);
    }
    // The pointer is good only while the Grid lives, so a Grid must outlast the tables and lambdas
    // that use its matrix.
    Matrix m() { return pointers.data(); }
    std::vector<double> cells;
    std::vector<double*> pointers;
};

// Record 0 is a spare, so that a zone's number is its index: Zones(3) returns four records, with
// the values 1, 2 and 3 in records 1 to 3.
std::vector<ZoneRecord> Zones(int count) {
    std::vector<ZoneRecord> zones(static_cast<std::size_t>(count) + 1);
    for (int z = 1; z <= count; ++z) zones[static_cast<std::size_t>(z)].value = z;
    return zones;
}

// A test sets rows and columns before its first call of Table, which hands them to the table as
// the size of the grid. The tables work on the caller's records through a plain pointer, so the
// vector of records must neither be resized nor destroyed while its table is in use.
class ZoneRowSumsTest : public ::testing::Test {
protected:
    // A table of kind 2 over `zones` with the cell areas `areas` (none: 1).
    std::unique_ptr<zonalstatistic> Table(std::vector<ZoneRecord>& zones, Matrix areas) {
        int error = 0;
        std::string name = "unused.txt";
        // The number of zones is one less than the size of the vector, because record 0 is the
        // spare.
        auto table =
            std::make_unique<zonalstatistic>(error, log, nullptr, 0, areas, rows, columns, zones.data(),
                                             static_cast<int>(zones.size()) - 1, 2001, 5, name, "", 0, nullptr);
        // An EXPECT and not an ASSERT: the ASSERT macros return without a value and so cannot be
        // used in a function that returns the table.
        EXPECT_EQ(error, 0);
        return table;
    }
    // Declared before log, whose initialiser takes it; members are built in the order of their
    // declaration.
    std::ostringstream console;
    DiagLog log{console, ::testing::TempDir() + "zone_row_sums.xml", 4};
    int rows = 0, columns = 0;
};

// Ragged rows of three zones in a pattern; cell (2, 2) and the whole
// column 1 never count.
int ZoneOf(int r, int c) {
    if (c == 1 || (r == 2 && c == 2)) return -1;
    // Along a row the zones run 3, 2, 1, 3, 2, 1 and so on: in row 1, column 2 gives 1 + 5 % 3 =
    // 3, column 3 gives 1 + 7 % 3 = 2 and column 4 gives 1 + 9 % 3 = 1. Neighbouring cells are
    // thus never in the same zone, and a zone comes back several times in a long row.
    return 1 + (r + 2 * c) % 3;
}

TEST_F(ZoneRowSumsTest, RowSumsEqualTheCellByCellSumsOfAddCell) {
    rows = 5;
    columns = 7;
    std::vector<RowExtent> extents(static_cast<std::size_t>(rows) + 1);
    // Odd rows end at column 6 and even rows at column 7.
    for (int r = 1; r <= rows; ++r) extents[static_cast<std::size_t>(r)] = RowExtent{1, columns - (r % 2)};
    // Values, weights and areas that every order of adding gives exactly.
    Grid values(rows, columns, 0), areas(rows, columns, 1.0);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            // Multiples of one half, times weights of 0.75 and 0.25 and areas of 0.5 and 1, are
            // small binary fractions. No addition rounds, so the comparison does not depend on how
            // the cells are grouped.
            values.m()[r][c] = 0.5 * (r * 10 + c);
            areas.m()[r][c] = (r + c) % 2 ? 0.5 : 1.0;
        }
    // This cell is in zone 3 (1 + 11 % 3), so the missing area shows in the comparison of that
    // zone.
    areas.m()[3][4] = -9999;  // no area: the cell counts as 1
    // Each table gets records of its own; two tables on the same records would mix their sums.
    std::vector<ZoneRecord> byCells = Zones(3), byRows = Zones(3), plainByCells = Zones(3), plainByRows = Zones(3);
    auto cellTable = Table(byCells, areas.m());
    auto rowTable = Table(byRows, areas.m());
    // A second table without cell areas takes its own (every cell 1).
    auto plainCellTable = Table(plainByCells, nullptr);
    auto plainRowTable = Table(plainByRows, nullptr);
    for (auto* t : {cellTable.get(), rowTable.get(), plainCellTable.get(), plainRowTable.get()}) t->ResetZones();
    for (int r = 1; r <= rows; ++r)
        for (int c = extents[r].first; c <= extents[r].last; ++c) {
            // AddCell takes the zone from the caller, so cells that do not count must be skipped
            // here. ZoneRowSums gets the same function in Build and leaves out the negative zones
            // itself.
            const int zone = ZoneOf(r, c);
            if (zone < 0) continue;
            cellTable->AddCell(r, c, zone, values.m()[r][c], 0.75);
            // The second add brings the cell's weight to 0.75 + 0.25 = 1 but adds nothing to the
            // value sum. This is why weightedSum can be compared with a plain count of cells
            // further down.
            cellTable->AddCell(r, c, zone, 0.0, 0.25);
            plainCellTable->AddCell(r, c, zone, values.m()[r][c], 1.0);
        }

    ZoneRowSums sums;
    sums.Build(1, rows, extents.data(), ZoneOf);
    // The first argument of cell.Add is the position of the table in this list: 0 is the table
    // with areas, 1 the plain one. The order of the list and the numbers in the lambda must change
    // together.
    sums.Pass({rowTable.get(), plainRowTable.get()}, [&](int r, int c, ZoneRowSums::Cell& cell) {
        cell.Add(0, values.m()[r][c], 0.75);
        cell.Add(0, 0.0, 0.25);
        cell.Add(1, values.m()[r][c], 1.0);
    });
    for (int z = 1; z <= 3; ++z) {
        SCOPED_TRACE(z);
        const std::size_t i = static_cast<std::size_t>(z);
        // Without this check the comparisons would also hold if neither way had added anything.
        EXPECT_GT(byCells[i].weightedSum, 0);
        EXPECT_EQ(byRows[i].weightedSum, byCells[i].weightedSum);
        EXPECT_EQ(byRows[i].weightedSum2, byCells[i].weightedSum2);
        EXPECT_EQ(byRows[i].cellCount, byCells[i].cellCount);
        // With an area of 1 for every cell, the sum of weight times area is the sum of the
        // weights.
        EXPECT_EQ(plainByRows[i].weightedSum2, plainByRows[i].weightedSum);
        EXPECT_EQ(plainByRows[i].cellCount, plainByCells[i].cellCount);
    }
    // Zone 1 by hand: its cells in rows 1..5.
    double count = 0, area = 0;
    // The zone has 8 cells: (1,4), (2,5), (3,3), (3,6), (4,4), (4,7), (5,2) and (5,5). Five of
    // them have an odd r + c and so an area of 0.5, which makes 5 * 0.5 + 3 = 5.5. Cell (2,2)
    // would fit the pattern too but is left out by ZoneOf.
    for (int r = 1; r <= rows; ++r)
        for (int c = extents[r].first; c <= extents[r].last; ++c)
            if (ZoneOf(r, c) == 1) {
                count += 1;
                area += areas.m()[r][c] > -9999 ? areas.m()[r][c] : 1.0;
            }
    EXPECT_EQ(byRows[1].weightedSum, count);
    EXPECT_EQ(byRows[1].weightedSum2, area);
}

TEST_F(ZoneRowSumsTest, CellsOfAZoneAcrossAGapOrBeyondTheAreaColumnsCountAsTheyAre) {
    // One row: zone 1 at columns 1, 2, 4, 6 and 7, zone 2 at 5; columns 3
    // and 8 never count. The table knows 6 columns, so columns 7 and 8 of
    // the extent have no cell area and count as 1.
    rows = 1;
    columns = 6;
    // Row 0 is the spare and has an empty extent, its last column being before its first.
    std::vector<RowExtent> extents{RowExtent{1, 0}, RowExtent{1, 8}};
    // The area grid does hold 0.5 in columns 7 and 8, beyond the 6 columns the table is told of.
    // If column 7 were read after all, the area sum of zone 1 would be 2.5 and not 3.
    Grid values(1, 8, 0), areas(1, 8, 0.5);
    for (int c = 1; c <= 8; ++c) values.m()[1][c] = c;
    const int zoneOf[9] = {-1, 1, 1, -1, 1, 2, 1, 1, -1};
    std::vector<ZoneRecord> zones = Zones(2), others = Zones(2);
    auto table = Table(zones, areas.m());
    ZoneRowSums sums;
    sums.Build(1, 1, extents.data(), [&](int, int c) { return zoneOf[c]; });
    // The sums of the first table must not depend on whether a second table is in the same pass.
    for (bool two : {false, true}) {
        SCOPED_TRACE(two);
        auto other = Table(others, areas.m());
        // Both rounds use the same table and records. Without the reset the second round would add
        // to the sums of the first.
        table->ResetZones();
        std::vector<zonalstatistic*> tables{table.get()};
        if (two) tables.push_back(other.get());
        sums.Pass(tables, [&](int r, int c, ZoneRowSums::Cell& cell) {
            for (std::size_t i = 0; i < tables.size(); ++i) cell.Add(static_cast<int>(i), values.m()[r][c], 1.0);
        });
        // The three fields hold different sums: weightedSum the weights (5 cells of weight 1),
        // weightedSum2 weight times area (4 * 0.5 + 1 = 3), and cellCount, whatever its name says,
        // value times weight times area (13 * 0.5 + 7 = 13.5).
        EXPECT_EQ(zones[1].weightedSum, 5);
        EXPECT_EQ(zones[1].weightedSum2, 4 * 0.5 + 1);
        EXPECT_EQ(zones[1].cellCount, (1 + 2 + 4 + 6) * 0.5 + 7);
        EXPECT_EQ(zones[2].weightedSum2, 0.5);
        EXPECT_EQ(zones[2].cellCount, 5 * 0.5);
    }
}

TEST_F(ZoneRowSumsTest, SumsAreTheRowSumsInRowOrderForAnyNumberOfThreads) {
    rows = 300;
    columns = 400;
    std::vector<RowExtent> extents(static_cast<std::size_t>(rows) + 1, RowExtent{1, columns});
    Grid values(rows, columns, 0);
    // A fixed seed gives the same values in every run. They are drawn in one thread before any
    // pass, and unlike the halves of the first test their sums do round, so another order of
    // adding can change the last bits.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(0, 10);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) values.m()[r][c] = value(random);
    // Row order: every row sums its cells of a zone from west to east, the
    // zone adds the rows from north to south.
    std::vector<double> expected(4, 0.0);
    for (int r = 1; r <= rows; ++r) {
        // The row has a sum of its own, starting at zero, that is added to the zone when the row
        // is done. Adding the cells straight to the zone would round differently and could miss
        // the exact comparison.
        std::vector<double> row(4, 0.0);
        for (int c = 1; c <= columns; ++c)
            if (ZoneOf(r, c) >= 0) row[static_cast<std::size_t>(ZoneOf(r, c))] += values.m()[r][c];
        for (int z = 1; z <= 3; ++z) expected[static_cast<std::size_t>(z)] += row[static_cast<std::size_t>(z)];
    }
    ZoneRowSums sums;
    // One Build serves all the passes below; neither the extents nor the zones depend on the
    // number of threads.
    sums.Build(1, rows, extents.data(), ZoneOf);
    const int before = omp_get_max_threads();
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        std::vector<ZoneRecord> zones = Zones(3);
        auto table = Table(zones, nullptr);
        table->ResetZones();
        // With weight 1 and no cell areas, cellCount is the plain sum of the values, which is what
        // expected holds.
        sums.Pass({table.get()}, [&](int r, int c, ZoneRowSums::Cell& cell) { cell.Add(0, values.m()[r][c], 1.0); });
        for (int z = 1; z <= 3; ++z)
            EXPECT_EQ(zones[static_cast<std::size_t>(z)].cellCount, expected[static_cast<std::size_t>(z)]);
    }
    omp_set_num_threads(before);
}

TEST_F(ZoneRowSumsTest, SumsTakenInTheComputingLoopAreThoseOfAPassAfterIt) {
    // ComputeAndPass, and BeginRows / AddRow / EndRows in a loop of rows in
    // any order.
    rows = 40;
    columns = 50;
    std::vector<RowExtent> extents(static_cast<std::size_t>(rows) + 1);
    // The rows start at column 1, 2 or 3 and end between 47 and 50; row 7, for example, runs from
    // 2 to 47.
    for (int r = 1; r <= rows; ++r) extents[static_cast<std::size_t>(r)] = RowExtent{1 + r % 3, columns - r % 4};
    Grid areas(rows, columns, 1.0);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) areas.m()[r][c] = 0.1 * (1 + (r * c) % 7);
    ZoneRowSums sums;
    sums.Build(1, rows, extents.data(), ZoneOf);
    // Each cell's value is made by the loop (NaN before): a cell that counts
    // before it is computed, or one computed twice, shows.
    auto value = [](int r, int c) { return std::sin(r * 0.37 + c * 1.91) * 1e3 + r / 3.0; };
    const int before = omp_get_max_threads();
    for (int threads : {1, 3, 8})
        for (std::size_t n : {std::size_t{1}, std::size_t{2}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(n) + " tables");
            omp_set_num_threads(threads);
            // A NaN stays in every sum it enters, so one cell taken too early spoils its zone. The
            // grid computed counts the calls for each cell; threads can add to it without a lock
            // as long as they work on different cells.
            Grid values(rows, columns, std::nan("")), computed(rows, columns, 0);
            std::vector<ZoneRecord> inLoop[2] = {Zones(3), Zones(3)}, after[2] = {Zones(3), Zones(3)},
                                    byRows[2] = {Zones(3), Zones(3)};
            // Holds the tables for the length of the round; the three lists below have only plain
            // pointers to them.
            std::vector<std::unique_ptr<zonalstatistic>> owned;
            std::vector<zonalstatistic*> loopTables, afterTables, rowTables;
            for (std::size_t i = 0; i < n; ++i) {
                // Table 0 has the cell areas and table 1 has none, so the rounds with two tables
                // mix both kinds.
                owned.push_back(Table(inLoop[i], i == 0 ? areas.m() : nullptr));
                loopTables.push_back(owned.back().get());
                owned.push_back(Table(after[i], i == 0 ? areas.m() : nullptr));
                afterTables.push_back(owned.back().get());
                owned.push_back(Table(byRows[i], i == 0 ? areas.m() : nullptr));
                rowTables.push_back(owned.back().get());
            }
            for (auto& t : owned) t->ResetZones();
            auto add = [&](int r, int c, ZoneRowSums::Cell& cell) {
                for (std::size_t i = 0; i < n; ++i) cell.Add(static_cast<int>(i), values.m()[r][c], 0.5 + 0.25 * i);
            };
            // The first lambda must run for every cell of the extent, also for those without a
            // zone such as column 1, because the check of computed below expects exactly one call
            // there. The second may read a cell only after the first has filled it.
            sums.ComputeAndPass(
                loopTables, threads,
                [&](int r, int c) {
                    values.m()[r][c] = value(r, c);
                    computed.m()[r][c] += 1;
                },
                add);
            sums.Pass(afterTables, add);
            // A row loop of its own: each row computed again, then taken.
            Grid again(rows, columns, std::nan(""));
            // Reads a grid of its own that starts as NaN. With the grid values, already filled by
            // ComputeAndPass, a row taken too early would go unnoticed.
            auto addAgain = [&](int r, int c, ZoneRowSums::Cell& cell) {
                for (std::size_t i = 0; i < n; ++i) cell.Add(static_cast<int>(i), again.m()[r][c], 0.5 + 0.25 * i);
            };
            // BeginRows comes before the parallel loop and EndRows after it, when the end of the
            // loop has waited for all threads. In between, any thread may hand in a row, once and
            // in any order.
            sums.BeginRows(rowTables);
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
            for (int r = rows; r >= 1; --r) {
                for (int c = extents[r].first; c <= extents[r].last; ++c) again.m()[r][c] = value(r, c);
                // The row must be complete here, since AddRow calls the lambda that reads its
                // values.
                sums.AddRow(r, addAgain);
            }
            sums.EndRows();
            for (int r = 1; r <= rows; ++r)
                for (int c = 1; c <= columns; ++c)
                    ASSERT_EQ(computed.m()[r][c], c >= extents[r].first && c <= extents[r].last ? 1 : 0) << r << c;
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t z = 1; z <= 3; ++z) {
                    EXPECT_FALSE(std::isnan(inLoop[i][z].cellCount));
                    EXPECT_EQ(inLoop[i][z].cellCount, after[i][z].cellCount) << i << z;
                    EXPECT_EQ(inLoop[i][z].weightedSum, after[i][z].weightedSum) << i << z;
                    EXPECT_EQ(inLoop[i][z].weightedSum2, after[i][z].weightedSum2) << i << z;
                    EXPECT_EQ(byRows[i][z].cellCount, after[i][z].cellCount) << i << z;
                    EXPECT_EQ(byRows[i][z].weightedSum2, after[i][z].weightedSum2) << i << z;
                }
        }
    omp_set_num_threads(before);
}

// A row loop of its own takes the sums row by row (BeginRows, AddRow,
// EndRows): the same sums as Pass to the bit, with cell areas (some missing, some columns beyond the
// table's) and two tables of their own areas, for any number of threads and
// rows in any order.
TEST_F(ZoneRowSumsTest, RowsAddedInTheCallersLoopGiveTheSumsOfPassWithMissingAreas) {
    rows = 60;
    columns = 50;
    std::vector<RowExtent> extents(static_cast<std::size_t>(rows) + 1);
    // The extents end at columns 49 to 52 while the table knows 50, so some rows have one or two
    // cells beyond the areas. Row 4, for example, runs from 2 to 52.
    for (int r = 1; r <= rows; ++r) extents[static_cast<std::size_t>(r)] = RowExtent{1 + r % 3, columns + 2 - r % 4};
    Grid values(rows, columns + 2, 0), areas(rows, columns, 0);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-5, 10), area(0.3, 1.2);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns + 2; ++c) values.m()[r][c] = value(random);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) areas.m()[r][c] = (r * c) % 7 == 0 ? -9999 : area(random);
    ZoneRowSums sums;
    sums.Build(1, rows, extents.data(), ZoneOf);
    // The three tables get different adds from one cell: the value itself, twice the value at half
    // the weight, and the value only where it is positive. Mixing up the tables would therefore
    // show in the sums.
    auto add = [&](int r, int c, ZoneRowSums::Cell& cell) {
        cell.Add(0, values.m()[r][c], 1.0);
        cell.Add(1, 2 * values.m()[r][c], 0.5);
        if (values.m()[r][c] > 0) cell.Add(2, values.m()[r][c], 1.0);
    };
    std::vector<ZoneRecord> a = Zones(3), b = Zones(3), c3 = Zones(3);
    auto passTable = Table(a, areas.m()), passOther = Table(b, nullptr), passThird = Table(c3, areas.m());
    for (auto* t : {passTable.get(), passOther.get(), passThird.get()}) t->ResetZones();
    // The reference is taken once, with the thread setting the test started with, and must agree
    // with the rounds of 1 and 4 threads.
    sums.Pass({passTable.get(), passOther.get(), passThird.get()}, add);
    const int before = omp_get_max_threads();
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        std::vector<ZoneRecord> x = Zones(3), y = Zones(3), z = Zones(3);
        auto table = Table(x, areas.m()), other = Table(y, nullptr), third = Table(z, areas.m());
        for (auto* t : {table.get(), other.get(), third.get()}) t->ResetZones();
        sums.BeginRows({table.get(), other.get(), third.get()});
#pragma omp parallel for schedule(dynamic, 1)
        // The loop has no num_threads clause and so takes the number set above. The rows are
        // handed in from south to north, yet the sums must equal those added in row order.
        for (int k = 0; k < rows; ++k) {
            const int r = rows - k;  // from south to north
            sums.AddRow(r, add);
        }
        sums.EndRows();
        for (int zone = 1; zone <= 3; ++zone) {
            const std::size_t i = static_cast<std::size_t>(zone);
            for (const auto& [got, want] : {std::pair{&x[i], &a[i]}, std::pair{&y[i], &b[i]}, std::pair{&z[i], &c3[i]}}) {
                EXPECT_GT(want->weightedSum, 0);
                EXPECT_EQ(got->weightedSum, want->weightedSum) << zone;
                EXPECT_EQ(got->weightedSum2, want->weightedSum2) << zone;
                EXPECT_EQ(got->cellCount, want->cellCount) << zone;
            }
        }
    }
    omp_set_num_threads(before);
}

// Every mix of tables with the cell areas of table 0 and tables of their
// own gives, bit for bit, the sums of AddCellTo per row and zone, west to
// east, added to the zones in row order; the cells without an area count 1.
TEST_F(ZoneRowSumsTest, EveryMixOfCellAreasGivesTheSumsOfAddCellToByRows) {
    rows = 9;
    columns = 12;
    std::vector<RowExtent> extents(static_cast<std::size_t>(rows) + 1);
    for (int r = 1; r <= rows; ++r) extents[static_cast<std::size_t>(r)] = RowExtent{1 + r % 2, columns};
    Grid values(rows, columns, 0), areas(rows, columns, 0), others(rows, columns, 0);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-3, 7), area(0.2, 1.3);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c) {
            values.m()[r][c] = value(random);
            // Areas are missing where r + 2c is a multiple of 5, as at (1, 2) and (2, 4). The grid
            // others has an area in every cell, so two tables can differ in which cells count as
            // 1.
            areas.m()[r][c] = (r + 2 * c) % 5 == 0 ? -9999 : area(random);
            others.m()[r][c] = area(random);
        }
    const Matrix a = areas.m(), b = others.m();
    // One table alone, three that share the areas of table 0, two without areas, a mix of shared,
    // none and other areas, and a table 0 without areas followed by one that has them.
    const std::vector<std::vector<Matrix>> cases{{a}, {a, a, a}, {nullptr, nullptr}, {a, nullptr, b}, {nullptr, a}};
    ZoneRowSums sums;
    sums.Build(1, rows, extents.data(), ZoneOf);
    for (const std::vector<Matrix>& cellAreas : cases) {
        SCOPED_TRACE(cellAreas.size());
        const std::size_t n = cellAreas.size();
        std::vector<std::vector<ZoneRecord>> got(n, Zones(3)), want(n, Zones(3));
        std::vector<std::unique_ptr<zonalstatistic>> owned;
        std::vector<zonalstatistic*> tables, references;
        for (std::size_t t = 0; t < n; ++t) {
            owned.push_back(Table(got[t], cellAreas[t]));
            tables.push_back(owned.back().get());
            owned.push_back(Table(want[t], cellAreas[t]));
            references.push_back(owned.back().get());
        }
        for (auto& table : owned) table->ResetZones();
        // Two adds of every table per cell, the second with a weight of its own.
        auto weight = [](std::size_t t) { return 0.25 + 0.125 * static_cast<double>(t); };
        sums.Pass(tables, [&](int r, int c, ZoneRowSums::Cell& cell) {
            for (std::size_t t = 0; t < n; ++t) {
                cell.Add(static_cast<int>(t), values.m()[r][c], 1.0 - weight(t));
                cell.Add(static_cast<int>(t), 0.0, weight(t));
            }
        });
        for (int r = 1; r <= rows; ++r)
            for (int zone = 1; zone <= 3; ++zone)
                for (std::size_t t = 0; t < n; ++t) {
                    // A new, empty sum for each row, zone and table. The rows must be the outer
                    // loop, because the zone's rounding depends on getting its rows from north to
                    // south.
                    ZoneSums row;
                    for (int c = extents[r].first; c <= extents[r].last; ++c)
                        if (ZoneOf(r, c) == zone) {
                            // The two adds come in the same order as in the pass above; swapping
                            // them could change the last bits.
                            references[t]->AddCellTo(row, r, c, values.m()[r][c], 1.0 - weight(t));
                            references[t]->AddCellTo(row, r, c, 0.0, weight(t));
                        }
                    references[t]->AddSums(zone, row);
                }
        for (std::size_t t = 0; t < n; ++t)
            for (int zone = 1; zone <= 3; ++zone) {
                const std::size_t i = static_cast<std::size_t>(zone);
                EXPECT_GT(want[t][i].weightedSum, 0);
                EXPECT_EQ(got[t][i].weightedSum, want[t][i].weightedSum) << t << " " << zone;
                EXPECT_EQ(got[t][i].weightedSum2, want[t][i].weightedSum2) << t << " " << zone;
                EXPECT_EQ(got[t][i].cellCount, want[t][i].cellCount) << t << " " << zone;
            }
    }
}

// A loop takes one thread or the whole team, never a team of another size
// (which would end and start runtime threads at every change).
TEST(ThreadCount, OneThreadOrTheWholeTeamUpToTheProcessors) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(64);
    // The team is also limited by the processors of the machine, so the expected numbers are
    // worked out and not fixed.
    const int most = std::min(64, omp_get_num_procs());
    EXPECT_EQ(ThreadsFor(0, 1000), 1);
    // A second thread needs two full shares of work: 1999 is just short of 2 * 1000 and stays with
    // one thread, 2000 is enough.
    EXPECT_EQ(ThreadsFor(1999, 1000), 1);
    EXPECT_EQ(ThreadsFor(2000, 1000), most);
    // Two and a half shares give the whole team and not a team of two.
    EXPECT_EQ(ThreadsFor(2500, 1000), most);
    EXPECT_EQ(ThreadsFor(1e12, 1000), most);
    omp_set_num_threads(2);
    EXPECT_EQ(ThreadsFor(1e12, 1000), std::min(2, omp_get_num_procs()));
    omp_set_num_threads(before);
}

// The time loop of a small catchment takes a thread per 2048 active cells at
// the most, whatever was asked; a negative count lifts the cap.
TEST(ThreadCount, TheCellsOfARunCapItsTeam) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(64);
    const int procs = std::min(64, omp_get_num_procs());
    // The cap is the cells divided by 2048, rounded down, but at least 1: 15759 / 2048 = 7.7 gives
    // 7, 4095 gives 1 and 4096 gives 2. For 1e9 cells the cap is far above the 64 threads asked
    // for, so the processors decide.
    struct Case {
        double cells;
        int cap;
    } cases[] = {{15759, 7}, {4095, 1}, {4096, 2}, {100, 1}, {0, 1}, {1e9, 1 << 20}};
    for (const Case& c : cases) {
        // Each call replaces the cap before it: 1e9 cells lift it again after 0 cells had set it
        // to 1.
        CapThreadsForCells(c.cells);
        EXPECT_EQ(MostThreads(), std::min(c.cap, procs)) << c.cells;
        EXPECT_EQ(ThreadsFor(1e12, 1000), std::min(c.cap, procs)) << c.cells;
    }
    // The cap outlives the calls that set it, so it is lifted here; otherwise it would also hold
    // for tests that run later in the same process.
    CapThreadsForCells(-1);
    EXPECT_EQ(MostThreads(), procs);
    omp_set_num_threads(before);
}

}  // namespace
