// A small run for the unit tests of the sub-model classes: a control file of
// the test's own, a grid pool whose record 1 is a 3 x 4 zone grid, and the
// run-wide context that the driver hands to every sub-model.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "gridpool.h"
#include "model_context.h"
#include "model_types.h"
#include "statistics_list.h"
#include "thrown_code.h"

namespace fixture {

// Grid storage owned by the test, rows 1..rows and columns 0..columns.
class GridStore {
public:
    Matrix Make(int rows, int columns, double value) {
        auto cells = std::make_unique<std::vector<double>>(static_cast<std::size_t>(rows + 1) * (columns + 1), value);
        auto rowPointers = std::make_unique<std::vector<double*>>(static_cast<std::size_t>(rows + 1), nullptr);
        for (int r = 1; r <= rows; ++r)
            (*rowPointers)[static_cast<std::size_t>(r)] = cells->data() + static_cast<std::size_t>(r) * (columns + 1);
        Matrix m = rowPointers->data();
        cells_.push_back(std::move(cells));
        rows_.push_back(std::move(rowPointers));
        return m;
    }

private:
    std::vector<std::unique_ptr<std::vector<double>>> cells_;
    std::vector<std::unique_ptr<std::vector<double*>>> rows_;
};

class SubmodelTest : public ::testing::Test {
protected:
    static constexpr int kRows = 3;
    static constexpr int kColumns = 4;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(::testing::TempDir()) /
              (std::string("submodel_") + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        diagnosticsFile = (dir / "diag.xml").string();
        log = std::make_unique<DiagLog>(console, diagnosticsFile, 4);

        // Zones 1 and 2; the corner cells lie outside the catchment.
        Matrix zones = grids.Make(kRows, kColumns, 1);
        zones[1][1] = zones[3][4] = -9999;
        zones[2][3] = zones[2][4] = zones[3][3] = 2;
        AddGrid("[zone_grid]", zones);
        zoneIndex = {0, 1, 2};
        zoneTable.resize(3);
        extents.resize(kRows + 1);
        extents[1] = {2, 4};
        extents[2] = {1, 4};
        extents[3] = {1, 3};

        context.controlFileName = (dir / "run.ctl").string();
        context.pool = &pool;
        context.zoneIndex = zoneIndex.data();
        context.zoneTable = zoneTable.data();
        context.rowExtents = extents.data();
        context.numberOfZones = 2;
        context.largestZoneCode = 2;
        context.ncols = kColumns;
        context.nrows = kRows;
        context.firstRow = 1;
        context.lastRow = kRows;
        context.cellsize = 100;
        context.nodata = -9999;
        context.start = ModelDate{2005, 1, 1, 0};
        context.end = ModelDate{2005, 12, 31, 24};
        context.statisticsList = &statistics;
    }

    void TearDown() override {
        log.reset();
        std::filesystem::remove_all(dir);
    }

    void WriteControl(const std::string& text) { std::ofstream(context.controlFileName, std::ios::binary) << text; }

    // Registers a matrix under a name in the next free pool record.
    int AddGrid(const std::string& name, Matrix matrix) {
        const int index = pool.FirstFreeIndex();
        GridPoolRecord& record = pool[index];
        record.hasInternalName = true;
        record.internalName = name;
        record.hasFileName = true;
        record.fileName = name + ".asc";
        record.matrix = matrix;
        record.firstRow = 1;
        record.lastRow = kRows;
        return index;
    }
    Matrix AddGrid(const std::string& name, double value) {
        Matrix m = grids.Make(kRows, kColumns, value);
        AddGrid(name, m);
        return m;
    }

    std::string Console() const { return console.str(); }
    std::string Diagnostics() const {
        std::ifstream in(diagnosticsFile);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Logged(const std::string& text) const { return Console().find(text) != std::string::npos; }

    // The integer code that body throws, 0 when it throws none.
    template <class Body>
    static int CodeOf(Body body) {
        return ThrownCode(body);
    }

    std::filesystem::path dir;
    std::string diagnosticsFile;
    std::ostringstream console;
    std::unique_ptr<DiagLog> log;
    GridStore grids;
    GridPool pool;
    StatisticsList statistics;
    std::vector<int> zoneIndex;
    std::vector<ZoneRecord> zoneTable;
    std::vector<RowExtent> extents;
    ModelContext context;
};

// The section of a sub-model: flow control parameter, time interval and
// whatever follows.
inline std::string Section(const std::string& name, int flowControl, const std::string& rest = "") {
    return "[" + name + "]\n" + std::to_string(flowControl) + "\n60\n" + rest + "\n";
}

}  // namespace fixture
