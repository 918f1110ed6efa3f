// Zone ranking, row extents, region ranking and the region partition of a
// one-process run.
#include <omp.h>

#include <string>
#include <vector>

#include "model_error.h"
#include "setup/setup_fixture.h"

namespace setup_test {
namespace {

using RegionPartitioning = SetupTest;

// Handed to BuildAndRun by the zone tests; after it the zone table, the index map and the row
// extents can be read.
constexpr int kRankingStep = 7;

// Joins the texts of cells 1 to `columns` with blanks and closes with a line end, so that rows can
// be strung together into the body of a grid.
std::string Row(int columns, const std::function<std::string(int)>& cell) {
    std::string row;
    for (int c = 1; c <= columns; ++c) row += cell(c) + (c < columns ? " " : "\n");
    return row;
}

class ZoneRanking : public SetupTest {
protected:
    // A grid large enough for several threads; cell(r, c) gives the text of a cell.
    void WriteLarge(int n, const std::function<std::string(int, int)>& cell) {
        std::string zone, dem;
        for (int r = 1; r <= n; ++r) {
            zone += Row(n, [&](int c) { return cell(r, c); });
            dem += Row(n, [](int) { return "1"; });
        }
        // The second grid gets the same n x n size as the zone grid and a value in every cell, so
        // that only the zone codes differ between tests.
        WriteGrid("zone.asc", n, n, zone);
        WriteGrid("dem.asc", n, n, dem);
    }
};

TEST_F(ZoneRanking, ZonesInAscendingCodeOrder) {
    ASSERT_EQ(BuildAndRun(kRankingStep), 0);
    ASSERT_EQ(setup_->NumberOfZones(), 3);
    EXPECT_EQ(setup_->LargestZoneCode(), 500);
    const ZoneRecord* zones = setup_->Zones();
    // Expected values for ranks 1 to 3. Of the 8 active cells zone 3 has 4 and the others 2 each,
    // which makes shares of 0.5, 0.25 and 0.25.
    const double values[] = {3, 7, 500};
    const double cells[] = {4, 2, 2};
    for (int z = 1; z <= 3; ++z) {
        EXPECT_EQ(zones[z].value, values[z - 1]) << z;
        EXPECT_EQ(zones[z].cellCount, cells[z - 1]) << z;
        EXPECT_EQ(zones[z].weightedSum, cells[z - 1]) << z;
        EXPECT_EQ(zones[z].weightedSum2, cells[z - 1]) << z;
        EXPECT_DOUBLE_EQ(zones[z].share, cells[z - 1] / 8) << z;
    }
    // Record 0 belongs to no zone: its share holds the area of all active cells, 8 cells of 100 m
    // x 100 m, or 0.08.
    EXPECT_DOUBLE_EQ(zones[0].share, 8 * 100.0 * 100.0 / 1e6);  // km²
    EXPECT_EQ(zones[0].weightedSum, 0);
    const int* index = setup_->ZoneIndexMap();
    // The map leads from a code to its rank in the zone table. Ranks begin at 1, so 0 can mark a
    // code that does not occur.
    for (int code = 0; code <= 500; ++code) {
        const int expected = code == 3 ? 1 : code == 7 ? 2 : code == 500 ? 3 : 0;
        EXPECT_EQ(index[code], expected) << code;
    }
    EXPECT_NE(Console().find("ranking zones from " + Path("zone.asc") + " for defaults\n"), std::string::npos);
}

// An extent runs from the first to the last active cell and takes no notice of nodata between
// them. A row without active cells gets 0 and -1, so a loop from first to last does nothing there.
TEST_F(ZoneRanking, RowExtentsOfARaggedGrid) {
    WriteGrid("zone.asc", 10, 4,
              "-9999 -9999 -9999 1 -9999 -9999 -9999 -9999 1 -9999\n"
              "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999\n"
              "1 -9999 1 -9999 1 -9999 1 -9999 1 -9999\n"
              "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 1\n");
    WriteGrid("dem.asc", 10, 4, Row(10, [](int) { return "1"; }) + Row(10, [](int) { return "1"; }) + Row(10, [](int) {
                                    return "1";
                                }) + Row(10, [](int) { return "1"; }));
    ASSERT_EQ(BuildAndRun(kRankingStep), 0);
    const RowExtent* e = setup_->Extents();
    EXPECT_EQ(e[1].first, 4);
    EXPECT_EQ(e[1].last, 9);
    EXPECT_EQ(e[2].first, 0);
    EXPECT_EQ(e[2].last, -1);
    EXPECT_EQ(e[3].first, 1);
    EXPECT_EQ(e[3].last, 9);
    EXPECT_EQ(e[4].first, 10);
    EXPECT_EQ(e[4].last, 10);
    EXPECT_EQ(setup_->Zones()[1].cellCount, 8);
}

TEST_F(ZoneRanking, CodesAtAndBeyondTheLimits) {
    struct Case {
        const char* cell;  // the value of the one active cell besides a zone 5
        int code;
        const char* text;
    };
    // The whole part of a value counts, so -0.5 becomes the valid code 0 while -1 is refused.
    // -9998.5 lies close to the nodata value but is not taken for it, and so ends the run as an
    // invalid code.
    const Case cases[] = {
        {"32767", 0, nullptr},
        {"0", 0, nullptr},
        {"-0.5", 0, nullptr},
        {"32768", 3, "!\n (codes has to be between 0 and 32767)!\n"},
        {"-1", 3, "invalid zone code in "},
        {"-9998.5", 3, "invalid zone code in "},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        // The fixture's first row takes 22 characters with its line end; substr drops it, and the
        // row with the code under test takes its place.
        WriteGrid("zone.asc", 5, 4,
                  std::string("-9999 5 -9999 ") + c.cell + " -9999\n" + std::string(kZoneRows).substr(22));
        EXPECT_EQ(BuildAndRun(kRankingStep), c.code) << c.cell;
        // A case without a text is an accepted one. The others are checked for the file name and
        // their own wording, and then skip the look at the tables.
        if (c.text) {
            EXPECT_NE(Console().find(std::string("invalid zone code in ") + Path("zone.asc")), std::string::npos);
            EXPECT_NE(Console().find(c.text), std::string::npos) << c.cell;
            continue;
        }
        if (std::string(c.cell) == "32767") {
            EXPECT_EQ(setup_->LargestZoneCode(), 32767);
            // The largest code has the last rank, so the map must reach up to index 32767 itself.
            EXPECT_EQ(setup_->ZoneIndexMap()[32767], setup_->NumberOfZones());
        }
    }
}

TEST_F(ZoneRanking, AllNodataEndsTheRunWithCode7) {
    std::string rows;
    for (int r = 0; r < 4; ++r) rows += "-9999 -9999 -9999 -9999 -9999\n";
    WriteGrid("zone.asc", 5, 4, rows);
    EXPECT_EQ(BuildAndRun(kRankingStep), 7);
    EXPECT_NE(Console().find("all cells in the zone grid " + Path("zone.asc") + " are NODATA!\n"), std::string::npos);
}

// 12.9 and 12.0 are both code 12 and make one zone of two cells, at rank 2 between 3 and 500. Its
// record keeps the value of the cell met first in row order, not the whole number.
TEST_F(ZoneRanking, WholePartOfTheValueIsTheCode) {
    WriteGrid("zone.asc", 5, 4,
              "-9999 12.9 -9999 12.0 -9999\n"
              "3 3 -9999 500 500\n"
              "-9999 -9999 -9999 -9999 -9999\n"
              "-9999 -9999 3 3 -9999\n");
    ASSERT_EQ(BuildAndRun(kRankingStep), 0);
    ASSERT_EQ(setup_->NumberOfZones(), 3);
    EXPECT_EQ(setup_->Zones()[2].value, 12.9);  // the first cell met
    EXPECT_EQ(setup_->Zones()[2].cellCount, 2);
    EXPECT_EQ(setup_->ZoneIndexMap()[12], 2);
}

TEST_F(ZoneRanking, RowsSideBySideGiveTheTablesOfAWalkOverTheCells) {
    const int n = 600;
    // Rows 1-300 hold codes 1-40 (value code.75), rows 301-600 codes 41-80
    // (code.25 in odd rows, code.5 in even ones); every 13th diagonal is nodata.
    const auto code = [](int r, int c) { return (r <= 300 ? 1 : 41) + (c - 1) % 40; };
    const auto active = [](int r, int c) { return (r + c) % 13 != 0; };
    const auto text = [&](int r, int c) {
        if (!active(r, c)) return std::string("-9999");
        const char* fraction = r <= 300 ? ".75" : r % 2 ? ".25" : ".5";
        return std::to_string(code(r, c)) + fraction;
    };
    // Indexed by the code itself, 1 to 80, with element 0 unused.
    std::vector<double> cells(81, 0);
    std::vector<RowExtent> extents(n + 1, RowExtent{});
    // The expected tables come from a plain walk, row by row. A first column of 0 means that no
    // active cell has been met yet, which works because columns count from 1.
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            if (active(r, c)) {
                cells[static_cast<std::size_t>(code(r, c))] += 1;
                if (extents[static_cast<std::size_t>(r)].first == 0) extents[static_cast<std::size_t>(r)].first = c;
                extents[static_cast<std::size_t>(r)].last = c;
            }
    const int threads = omp_get_max_threads();
    // One thread and eight must both give the tables of the plain walk, so neither counts nor
    // extents may depend on how the rows are shared out.
    for (int t : {1, 8}) {
        TearDown();
        SetUp();
        omp_set_num_threads(t);
        WriteLarge(n, text);
        ASSERT_EQ(BuildAndRun(kRankingStep), 0);
        ASSERT_EQ(setup_->NumberOfZones(), 80);
        for (int z = 1; z <= 80; ++z) {
            const ZoneRecord& record = setup_->Zones()[z];
            // Codes 41 to 80 first occur in row 301, an odd one, hence .25. A .5 here would mean
            // that a later, even row had won over the first cell in row order.
            EXPECT_EQ(record.value, z + (z <= 40 ? 0.75 : 0.25)) << z;
            EXPECT_EQ(record.cellCount, cells[static_cast<std::size_t>(z)]) << z;
            EXPECT_EQ(record.weightedSum, cells[static_cast<std::size_t>(z)]) << z;
            EXPECT_EQ(record.weightedSum2, cells[static_cast<std::size_t>(z)]) << z;
        }
        for (int r = 1; r <= n; ++r) {
            EXPECT_EQ(setup_->Extents()[r].first, extents[static_cast<std::size_t>(r)].first) << r;
            EXPECT_EQ(setup_->Extents()[r].last, extents[static_cast<std::size_t>(r)].last) << r;
        }
    }
    omp_set_num_threads(threads);
}

TEST_F(ZoneRanking, TheFirstFaultInRowOrderEndsTheRun) {
    // Rows 1-26 bring 15600 codes, row 500 the 16001st (column 401); an
    // invalid code in row 300 comes first, one in row 550 after it.
    const int n = 600;
    // The thread count set in the loop stays in force after it, so the old one is kept to be set
    // back.
    const int threads = omp_get_max_threads();
    for (const int badRow : {300, 550}) {
        TearDown();
        SetUp();
        omp_set_num_threads(8);
        // Rows 1 to 26 give the codes 1 to 26 * 600 = 15600, and row 500 adds 401 more, one above
        // the limit of 16000. The remaining cells repeat code 1 and add no zone. The bad row is
        // asked for first, so its -3 takes the place of the usual text.
        WriteLarge(n, [&](int r, int c) {
            if (r == badRow && c == 7) return std::string("-3");
            if (r <= 26) return std::to_string((r - 1) * n + c);
            if (r == 500 && c <= 401) return std::to_string(15600 + c);
            return std::string("1");
        });
        const int code = BuildAndRun(kRankingStep);
        // With eight threads, rows far apart may be looked at together, yet the fault reported
        // must be the one a walk from the top meets first: the invalid code in row 300, but the
        // surplus zone in row 500 when the invalid code waits in row 550.
        if (badRow == 300) {
            EXPECT_EQ(code, 3);
            EXPECT_NE(Console().find("invalid zone code in "), std::string::npos);
        } else {
            EXPECT_EQ(code, 4);
            EXPECT_NE(Console().find("too much zones in "), std::string::npos);
        }
    }
    omp_set_num_threads(threads);
}

TEST_F(ZoneRanking, AtMost16000Zones) {
    for (int zones : {16000, 16001}) {
        TearDown();
        SetUp();
        // One row of distinct codes, given from the largest down.
        const int columns = zones;
        WriteGrid("zone.asc", columns, 1, Row(columns, [&](int c) { return std::to_string(32767 - c + 1); }));
        WriteGrid("dem.asc", columns, 1, Row(columns, [](int) { return "1"; }));
        const int code = BuildAndRun(kRankingStep);
        if (zones == 16000) {
            ASSERT_EQ(code, 0);
            EXPECT_EQ(setup_->NumberOfZones(), 16000);
            // The codes run from 32767 down to 16768, the reverse of the order in the table, so
            // rank 1 must go to the last cell of the row. Code 16767 is the first one below them
            // and maps to 0.
            EXPECT_EQ(setup_->Zones()[1].value, 32767 - 16000 + 1);
            EXPECT_EQ(setup_->Zones()[16000].value, 32767);
            EXPECT_EQ(setup_->ZoneIndexMap()[32767], 16000);
            EXPECT_EQ(setup_->ZoneIndexMap()[32767 - 16000], 0);
        } else {
            EXPECT_EQ(code, 4);
            EXPECT_NE(Console().find("too much zones in " + Path("zone.asc") + ", (max. 16000)!\n"), std::string::npos);
        }
    }
}

TEST_F(RegionPartitioning, OneProcessTakesEveryActiveCell) {
    ASSERT_EQ(BuildAndRun(6), 0);
    const std::string log = Console();
    EXPECT_NE(log.find("\nMPI regular cells: 8\nMPI river cells: 0\n"), std::string::npos);
    EXPECT_NE(log.find("\nMPI num cells: 8 for instance: 0\n"), std::string::npos);
    const RegionPartition& p = setup_->Partition();
    ASSERT_EQ(p.cellsPerProcess.size(), 1u);
    EXPECT_EQ(p.cellsPerProcess[0], 8);
    // With a single process there is no neighbour to exchange cells with, so both lists stay empty
    // and the process holds rows 1 to 4, the whole grid.
    EXPECT_TRUE(p.exchangeList1.empty());
    EXPECT_TRUE(p.exchangeList2.empty());
    EXPECT_EQ(setup_->ProcessFirstRow(), 1);
    EXPECT_EQ(setup_->ProcessLastRow(), 4);

    // The grids are reached by their pool positions below, so the names are asserted first;
    // another order of entries would otherwise compare the wrong grids.
    ASSERT_EQ(pool_[4].internalName, "MPIRegions");
    ASSERT_EQ(pool_[6].internalName, "MPIHalo");
    EXPECT_EQ(setup_->Regions(), pool_[4].matrix);
    EXPECT_EQ(setup_->Helper(), pool_[5].matrix);
    const Matrix zone = setup_->ZoneMatrix();
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 5; ++c) {
            // Active cells carry the number of their process, here 0, and the others stay nodata.
            // The halo grid is nodata throughout.
            EXPECT_EQ(pool_[4].matrix[r][c], zone[r][c] == -9999 ? -9999 : 0) << r << "," << c;
            EXPECT_EQ(pool_[6].matrix[r][c], -9999) << r << "," << c;
        }
    // Row 2: 3 3 -9999 500 500 gives a run of two cells, one nodata cell, two cells.
    const double* helper = pool_[5].matrix[2];
    // Element 0 counts the nodata cells before the first active one. Pairs of value and run length
    // follow: (0, 2), (-9999, 1), (0, 2), whose lengths add up to the 5 columns. The rest of the
    // row is 0.
    const double expected[] = {0, 0, 2, -9999, 1, 0, 2, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(helper[i], expected[i]) << i;
}

TEST_F(RegionPartitioning, HelperRowsOfRaggedRows) {
    WriteGrid("zone.asc", 8, 2,
              "-9999 -9999 1 1 1 -9999 -9999 -9999\n"
              "1 -9999 1 -9999 1 -9999 1 -9999\n");
    WriteGrid("dem.asc", 8, 2, Row(8, [](int) { return "1"; }) + Row(8, [](int) { return "1"; }));
    ASSERT_EQ(BuildAndRun(6), 0);
    const Matrix helper = pool_[5].matrix;
    // Two nodata cells lead the row, then come three active and three nodata cells: 2, (0, 3),
    // (-9999, 3). The leading cells appear in element 0 alone and get no pair.
    const double first[] = {2, 0, 3, -9999, 3, 0, 0, 0, 0};
    for (int i = 0; i <= 8; ++i) EXPECT_EQ(helper[1][i], first[i]) << i;
    // Cells alternating from the first column: eight runs need 17 elements.
    EXPECT_EQ(helper[2][0], 0);
    for (int j = 1; j <= 8; ++j) {
        EXPECT_EQ(helper[2][2 * j - 1], j % 2 == 1 ? 0 : -9999) << j;
        EXPECT_EQ(helper[2][2 * j], 1) << j;
    }
    EXPECT_NE(Console().find("MPI regular cells: 7\n"), std::string::npos);
}

// Regions over a zone grid of 3 columns and 5 rows, all in zone 1.
class RegionGrid : public SetupTest {
protected:
    // Returns the code thrown by the ranking, 0 when it throws nothing, or -1 when the set-up
    // before it already failed, so that such a failure is not taken for a ranking fault. The
    // region grid is pool entry 3; it is set by hand and ranked by a direct call.
    int Rank(const std::string& regionRows) {
        std::string ones;
        for (int r = 0; r < 5; ++r) ones += "1 1 1\n";
        WriteGrid("zone.asc", 3, 5, ones);
        WriteGrid("dem.asc", 3, 5, ones);
        WriteGrid("regions.asc", 3, 5, regionRows);
        Section("[standard_grids]", "1\n" + Path("regions.asc") + " regions 0\n");
        if (BuildAndRun(8) != 0) return -1;
        setup_->regionCodeGrid_ = pool_[3].matrix;
        return ThrownCode([&] { setup_->RankRegions(3); });
    }
};

TEST_F(RegionGrid, RegionsRankedWithTheirCentroids) {
    ASSERT_EQ(Rank("5 5 5\n2 5 5\n5 5 9\n5 5 5\n5 2 5\n"), 0);
    ASSERT_EQ(setup_->RegionCount(), 3);
    EXPECT_EQ(setup_->LargestRegionCode(), 9);
    const int* index = setup_->RegionIndex();
    EXPECT_EQ(index[2], 1);
    EXPECT_EQ(index[5], 2);
    EXPECT_EQ(index[9], 3);
    EXPECT_EQ(index[0], 0);
    EXPECT_EQ(index[3], 0);
    // Code 2 lies at row 2, column 1 and at row 5, column 2. The means are 3.5 and 1.5, and the
    // whole-number fields hold them cut down to 3 and 1, not rounded.
    const RegionCentroid& two = setup_->RegionCentroids()[1];
    EXPECT_EQ(two.cellCount, 2);
    EXPECT_EQ(two.meanRowExact, 3.5);
    EXPECT_EQ(two.meanRow, 3);
    EXPECT_EQ(two.meanColumnExact, 1.5);
    EXPECT_EQ(two.meanColumn, 1);
    EXPECT_EQ(setup_->RegionCentroids()[3].meanRow, 3);
    EXPECT_EQ(setup_->RegionCentroids()[3].meanColumn, 3);
    EXPECT_NE(Console().find("ranking regions from " + Path("regions.asc") + " for defaults\n"), std::string::npos);
}

TEST_F(RegionGrid, InvalidAndTooManyRegions) {
    // Code 0 is refused for regions, though it is valid for zones.
    EXPECT_EQ(Rank("1 1 1\n1 0 1\n1 1 1\n1 1 1\n1 1 1\n"), 3);
    EXPECT_NE(Console().find("invalid region code in " + Path("regions.asc") +
                             "!\n (codes has to be between 1 and 32767)!\n"),
              std::string::npos);
    TearDown();
    SetUp();
    std::string rows;
    for (int r = 0; r < 5; ++r)
        for (int c = 1; c <= 3; ++c) rows += std::to_string(r * 3 + c) + (c == 3 ? "\n" : " ");
    // 15 regions are accepted; 31 are not.
    EXPECT_EQ(Rank(rows), 0);
    EXPECT_EQ(setup_->RegionCount(), 15);
    TearDown();
    SetUp();
    // A 31st region needs a wider grid.
    std::string wide, wideZone;
    for (int c = 1; c <= 31; ++c) {
        wide += std::to_string(c) + (c == 31 ? "\n" : " ");
        wideZone += std::string("1") + (c == 31 ? "\n" : " ");
    }
    // Rank writes a grid of fixed size with only 15 cells, so its steps are repeated here for one
    // row of 31.
    WriteGrid("zone.asc", 31, 1, wideZone);
    WriteGrid("dem.asc", 31, 1, wideZone);
    WriteGrid("regions.asc", 31, 1, wide);
    Section("[standard_grids]", "1\n" + Path("regions.asc") + " regions 0\n");
    ASSERT_EQ(BuildAndRun(8), 0);
    setup_->regionCodeGrid_ = pool_[3].matrix;
    // Stays 0 if nothing is thrown, which then fails the check for code 4.
    int code = 0;
    try {
        setup_->RankRegions(3);
    } catch (const ModelError& e) {
        code = e.code();
    }
    EXPECT_EQ(code, 4);
    EXPECT_NE(Console().find("too much zones in " + Path("regions.asc") + ", (max. 30)!\n"), std::string::npos);
}

}  // namespace
}  // namespace setup_test
