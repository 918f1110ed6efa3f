/*
 * Checks how ReadZoneGrid turns a grid of zone codes into a ranked zone table, an index from code
 * to rank, and area shares. The fixture builds small matrices, registers them in a grid pool and
 * derives the active column range of each row. It then hands both to a model through a shared
 * ModelContext. A test therefore has to lay out its grids and extents before it calls Read or
 * ReadFails. Failures are checked twice, by the thrown code and by the text captured in the
 * console stream.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "gridpool.h"
#include "memory_handling.h"
#include "model_context.h"
#include "statistics_list.h"
#include "teilmod.h"
#include "zonalstatistic.h"
#include "thrown_code.h"

namespace fs = std::filesystem;

namespace {

// Extents skips cells of this value and Read passes it on as context.nodata, so grids and model
// must agree on it.
constexpr double kNodata = -9999;

class Matrices : public memory_handling {
public:
    explicit Matrices(DiagLog& l) : memory_handling(l) {}
};

class ZoneModel : public teilmodellklasse {
public:
    // The name is the section SetUp writes to the control file, and the expected messages contain
    // it.
    ZoneModel(DiagLog& diagLog, const ModelContext& context)
        : teilmodellklasse(diagLog, "zone_test", context, 1, true) {}
};

// What ReadZoneGrid hands back. Zones take ranks 1 to count in table, in ascending code order,
// while entry 0 holds totals. index is addressed by the rounded code and gives the rank, 0 for a
// code without a zone. The matrix is the pool's own, not a copy, so it must not be freed through
// here. The -1 values show when a count was never set.
struct Zones {
    Matrix matrix = nullptr;
    std::vector<ZoneRecord> table;
    std::vector<int> index;
    int count = -1;
    int largest = -1;
};

// GoogleTest builds a new fixture for each test, so pool, extents and console start out empty
// every time.
class ReadZoneGrid : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name goes into the path so that tests running side by side do not share a
        // directory.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = fs::path(::testing::TempDir()) / ("zones_" + test);
        fs::remove_all(dir);
        fs::create_directories(dir);
        context.controlFileName = (dir / "control.txt").string();
        std::ofstream(context.controlFileName) << "[zone_test]\n0\n60\n";
        log = std::make_unique<DiagLog>(console, (dir / "diag.xml").string(), 4);
        arrays = std::make_unique<Matrices>(*log);
    }
    void TearDown() override {
        // Each matrix is freed with the bounds it was allocated with. They come from its Made
        // entry because rows and cols only describe the latest grid.
        for (const Made& m : made) arrays->free_matrix(m.matrix, 1, m.rows, 1, m.cols);
        log.reset();
        fs::remove_all(dir);
    }

    // A grid of the given rows (kNodata: no zone) in pool record `index`.
    Matrix Grid(int index, const std::string& name, const std::vector<std::vector<double>>& values) {
        // Extents and Read use these sizes later, so all grids of one Read need the same shape.
        rows = static_cast<int>(values.size());
        cols = static_cast<int>(values[0].size());
        Matrix m = arrays->matrix(1, rows, 1, cols, rows);
        // The matrix counts from 1, the nested vectors from 0.
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c)
                m[r][c] = values[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
        made.push_back({m, rows, cols});
        // A second call with the same index replaces the record. The earlier matrix stays in made
        // until TearDown.
        GridPoolRecord& record = pool[index];
        record.matrix = m;
        record.hasFileName = true;
        record.fileName = name + ".asc";
        record.hasInternalName = true;
        record.internalName = name;
        return m;
    }

    // Row extents from the first grid, as the zone ranking makes them.
    void Extents(Matrix m) {
        // Entry 0 is unused, as rows count from 1. A row without active cells keeps the defaults
        // first 0 and last -1.
        extents.assign(static_cast<std::size_t>(rows) + 1, RowExtent{});
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c)
                if (m[r][c] != kNodata) {
                    RowExtent& e = extents[static_cast<std::size_t>(r)];
                    // Columns start at 1, so 0 means that no active cell was met yet. The range
                    // spans gaps: a row of 3, nodata, 3.2 gives 1 to 3.
                    if (e.first == 0) e.first = c;
                    e.last = c;
                }
    }

    Zones Read() {
        context.pool = &pool;
        context.zoneIndex = &dummyIndex;
        // Set anew for each Read, since Extents may have moved the vector's storage.
        context.rowExtents = extents.data();
        context.nrows = rows;
        context.ncols = cols;
        context.lastRow = rows;
        context.cellsize = 1000;
        context.nodata = kNodata;
        ZoneModel model(*log, context);
        Zones z;
        model.ReadZoneGrid(z.matrix, z.table, z.index, z.count, z.largest);
        model.DeleteModule();
        return z;
    }

    // The code thrown by Read, 0 when none.
    int ReadFails() {
        return ThrownCode([&] { Read(); });
    }

    // Zone grid in record 1 and the statistics zones in record 2.
    void Setup(const std::vector<std::vector<double>>& values) {
        // Grid runs first and sets the rows and cols that Extents needs.
        Extents(Grid(1, "zone_grid", values));
        Grid(2, "zonegrid_soilmodel", values);
    }

    fs::path dir;
    std::ostringstream console;
    std::unique_ptr<DiagLog> log;
    std::unique_ptr<Matrices> arrays;
    struct Made {
        Matrix matrix;
        int rows;
        int cols;
    };
    std::vector<Made> made;
    int rows = 0;
    int cols = 0;
    GridPool pool;
    std::vector<RowExtent> extents;
    int dummyIndex = 0;
    ModelContext context;
};

// 3 and 3.2 both round to code 3 and form rank 1 with two cells; 5 becomes rank 2. The index has
// six entries, for codes 0 to 5.
TEST_F(ReadZoneGrid, CodesAreRankedCountedAndShared) {
    Setup({{kNodata, 5, kNodata}, {3, kNodata, 3.2}});
    const Zones z = Read();
    EXPECT_EQ(z.matrix, pool[2].matrix);
    ASSERT_EQ(z.count, 2);
    EXPECT_EQ(z.largest, 5);
    EXPECT_EQ(z.index, (std::vector<int>{0, 0, 0, 1, 0, 2}));
    ASSERT_EQ(z.table.size(), 3u);
    EXPECT_DOUBLE_EQ(z.table[1].value, 3);  // the first cell met of the code
    EXPECT_DOUBLE_EQ(z.table[2].value, 5);
    EXPECT_DOUBLE_EQ(z.table[1].cellCount, 2);
    EXPECT_DOUBLE_EQ(z.table[2].cellCount, 1);
    // Without a RelCellArea grid each cell weighs 1, so the weighted sums equal the cell count.
    EXPECT_DOUBLE_EQ(z.table[1].weightedSum, 2);
    EXPECT_DOUBLE_EQ(z.table[1].weightedSum2, 2);
    EXPECT_DOUBLE_EQ(z.table[1].share, 2.0 / 3);
    EXPECT_DOUBLE_EQ(z.table[2].share, 1.0 / 3);
    EXPECT_DOUBLE_EQ(z.table[0].value, 1.0);
    EXPECT_DOUBLE_EQ(z.table[0].share, 3.0);  // 3 cells of 1 km²
    EXPECT_NE(console.str().find("ranking zones from zonegrid_soilmodel.asc for zone_test"), std::string::npos);
}

TEST_F(ReadZoneGrid, CellsOutsideTheRowExtentsAndValuesRoundToCodes) {
    // Row 1's extent (from the zone grid) is column 2 only.
    Extents(Grid(1, "zone_grid", {{kNodata, 1, kNodata}, {1, 1, 1}}));
    Grid(2, "zonegrid_soilmodel", {{8, 6.6, 9}, {-0.4, 32766.5, 7}});
    const Zones z = Read();
    ASSERT_EQ(z.count, 3);        // 8 and 9 lie outside row 1's extent
    EXPECT_EQ(z.largest, 32767);  // 32766.5 rounds up and is accepted
    ASSERT_EQ(z.index.size(), 32768u);
    // Code 0 is a valid zone, here from -0.4, and takes the first rank.
    EXPECT_EQ(z.index[0], 1);
    EXPECT_EQ(z.index[7], 2);  // 6.6 and 7
    EXPECT_EQ(z.index[32767], 3);
    EXPECT_EQ(z.index[8], 0);
    EXPECT_DOUBLE_EQ(z.table[2].cellCount, 2);
    EXPECT_DOUBLE_EQ(z.table[2].value, 6.6);
}

TEST_F(ReadZoneGrid, RowWithoutActiveCellsAddsNoZoneAndNoCell) {
    // Row 1 has no active cell (first 0, last -1): neither its codes nor
    // column 0 of the matrix may become zones.
    Extents(Grid(1, "zone_grid", {{kNodata, kNodata, kNodata}, {1, 1, kNodata}}));
    // The case depends on these defaults, so it stops here if they change.
    ASSERT_EQ(extents[1].first, 0);
    ASSERT_EQ(extents[1].last, -1);
    Grid(2, "zonegrid_soilmodel", {{5, 6, 7}, {3, 4, 9}});
    const Zones z = Read();
    // Row 2 is active in columns 1 and 2 only, which also keeps the 9 out and leaves codes 3 and
    // 4.
    ASSERT_EQ(z.count, 2);
    EXPECT_EQ(z.largest, 4);
    EXPECT_DOUBLE_EQ(z.table[1].value, 3);
    EXPECT_DOUBLE_EQ(z.table[2].value, 4);
    EXPECT_DOUBLE_EQ(z.table[1].cellCount + z.table[2].cellCount, 2);
    EXPECT_DOUBLE_EQ(z.table[1].share, 0.5);
}

TEST_F(ReadZoneGrid, RelativeCellAreasWeightTheZones) {
    Setup({{1, 2}, {kNodata, kNodata}});
    Grid(3, "RelCellArea", {{0.25, 0.5}, {kNodata, kNodata}});
    const Zones z = Read();
    ASSERT_EQ(z.count, 2);
    // The count stays unweighted; only sums and shares follow the areas, here 0.25 / 0.75 = 1/3.
    EXPECT_DOUBLE_EQ(z.table[1].cellCount, 1);
    EXPECT_DOUBLE_EQ(z.table[1].weightedSum, 0.25);
    // The area sum is taken exactly: fractions add up to 1.
    EXPECT_DOUBLE_EQ(z.table[1].share, 1.0 / 3);
    EXPECT_DOUBLE_EQ(z.table[2].share, 2.0 / 3);
    EXPECT_DOUBLE_EQ(z.table[0].share, 0.75);
}

// The limits apply after rounding: 32767.5 becomes 32768 and -0.6 becomes -1, both refused,
// whereas the rounding test above accepts 32766.5 and -0.4.
TEST_F(ReadZoneGrid, FaultyZoneGridsEndTheRun) {
    struct Case {
        std::vector<std::vector<double>> grid;
        int code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{{kNodata, kNodata}}, 7, "all cells in zonegrid_soilmodel.asc are NODATA!"},
        {{{1, 32767.5}}, 3, "wrong zone index in zonegrid_soilmodel.asc!\n Zones have to range from 0 to 32767!"},
        {{{-0.6, 1}}, 3, "wrong zone index"},
        {{{40000, 1}}, 3, "wrong zone index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Emptied for each case, otherwise the message of an earlier case could satisfy the
        // search.
        console.str("");
        Setup(c.grid);
        EXPECT_EQ(ReadFails(), c.code);
        EXPECT_NE(console.str().find(c.text), std::string::npos);
    }
}

// Two limits are told apart: 16001 codes overflow the work tables, 16000 fit but exceed the 10000
// zones allowed, and 10000 pass. Both failures throw 4, so only the text separates them.
TEST_F(ReadZoneGrid, SixteenThousandCodesFitTheWorkTablesButAreTooManyZones) {
    struct Case {
        int codes;
        std::string text;
    };
    for (const Case& c : {Case{16000, "too much subbasins (16000) in zone_test (max. 10000). Ende!"},
                          Case{16001, "too much zones in zonegrid_soilmodel.asc, (max. 16000!)"}, Case{10000, ""}}) {
        SCOPED_TRACE(c.codes);
        console.str("");
        // Codes from 32767 downward, so that the largest code comes first.
        std::vector<std::vector<double>> grid(1, std::vector<double>(static_cast<std::size_t>(c.codes)));
        for (int i = 0; i < c.codes; ++i) grid[0][static_cast<std::size_t>(i)] = 32767 - i;
        Setup(grid);
        // An empty text marks the case that must succeed.
        if (c.text.empty()) {
            const Zones z = Read();
            EXPECT_EQ(z.count, 10000);
            EXPECT_EQ(z.index[32767], 10000);
            // Rank 1 is the smallest code, 32767 - 9999 = 22768, although it stands last in the
            // grid.
            EXPECT_DOUBLE_EQ(z.table[1].value, 32767 - 9999);
        } else {
            EXPECT_EQ(ReadFails(), 4);
            EXPECT_NE(console.str().find(c.text), std::string::npos);
        }
    }
}

TEST_F(ReadZoneGrid, StatisticsTableOfTheZonesListsThemInCodeOrder) {
    Setup({{7, 3, 500}, {7, kNodata, kNodata}});
    Zones z = Read();
    std::string name = (dir / "st.txt").string();
    StatisticsList list;
    int error = 0;
    zonalstatistic table(error, *log, &list, 200, nullptr, rows, cols, z.table.data(), z.count, 2001, 5, name, "", 0,
                         nullptr);
    table.WriteHeader("soil_moisture", "soil_model", &list, 200);
    table.FreeMemory();
    std::ifstream in(name);
    std::string line1, line2, line3;
    std::getline(in, line1);
    std::getline(in, line2);
    std::getline(in, line3);
    EXPECT_EQ(line1, "YY\tMM\tDD\tHH\t\"3\"\t\"7\"\t\"500\"\ttot_average");
    EXPECT_EQ(line2, "soil_moisture_submodel:soil_model");
    // Shares of the four active cells: one of code 3, two of code 7, one of code 500.
    EXPECT_EQ(line3, "--\t--\t--\t--\t0.2500000\t0.5000000\t0.2500000\t1.0000");
}

TEST_F(ReadZoneGrid, MissingGridIs33) {
    // Only the zone grid is registered, so the lookup of zonegrid_soilmodel finds nothing.
    Extents(Grid(1, "zone_grid", {{1}}));
    EXPECT_EQ(ReadFails(), 33);
    EXPECT_NE(console.str().find("zonegrid_soilmodel not found in memory"), std::string::npos);
}

}  // namespace
