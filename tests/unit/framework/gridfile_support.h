// A model object with a settable geometry for the grid-file tests, and a
// fixture that runs every test in a fresh temporary folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "gridpool.h"
#include "modelobject.h"
#include "thrown_code.h"

// Opens the model object's grid settings to tests through setters, and gives each test an object
// ready to read and write grid files. SetUp makes and enters a folder, then creates the log, the
// object and a default grid through Build. Build brings geometry, zone grid, row extents and pool
// record into agreement, and a test may call it again for another size. Matrices from NewMatrix or
// handed to Own go into one list, which TearDown frees through the object before releasing it.
class GridObject : public modelobject {
public:
    explicit GridObject(DiagLog& diagLog) : modelobject(diagLog, "", 0, false, true, "", "", nullptr, 0, nullptr) {
        objectName = "gridtest";
        openRetryWaitMilliseconds = 1;
    }

    // Also resets the row range to the whole grid, so a SetRowRange made before this call, or
    // before Build, is lost.
    void SetGeometry(int columns, int rows, double x, double y, double size, double missing) {
        ncols = columns;
        nrows = rows;
        xll = x;
        yll = y;
        cellsize = size;
        nodata = missing;
        firstRow = 1;
        lastRow = rows;
    }
    void SetRowRange(int first, int last) {
        firstRow = first;
        lastRow = last;
    }
    // The extents are passed as a bare pointer, indexed by row from 1; the array must stay alive
    // and in place while the object uses it.
    void SetZones(Matrix zone, RowExtent* extents) {
        zoneGrid = zone;
        rowExtents = extents;
    }
    void SetPool(GridPool* p) { pool = p; }
    void SetOutputFormat(bool ascii, bool doubles) {
        writeAsciiGrids = ascii;
        writeDoubleGrids = doubles;
    }
    void SetDirectories(const std::string& input, const std::string& output) {
        initialStateDirectory = input;
        defaultOutputDirectory = output;
    }
    void SetRelCellArea(Matrix m) { relCellArea = m; }
    void SetDate(const ModelDate& date) { currentDate = date; }
    void SetTimeOffsetHours(double hours) { timeOffsetHours = hours; }
    void SetRetryWait(int milliseconds) { openRetryWaitMilliseconds = milliseconds; }
};

class GridFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        std::string pattern = ::testing::TempDir() + "korva_" + suite + "_" + test + "_XXXXXX";
        // mkdtemp overwrites the six X characters in place, so it needs a writable copy that ends
        // in a null character.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        dir_ = buffer.data();
        previous_ = std::filesystem::current_path();
        // From here on, bare file names such as "small.asc" resolve inside the temporary folder.
        std::filesystem::current_path(dir_);
        log_ = std::make_unique<DiagLog>(console_, dir_ + "/diag.xml", 4);
        object_ = std::make_unique<GridObject>(*log_);
        object_->SetPool(&pool_);
        Build(4, 3, 600000, 200000, 100, -9999);
    }

    void TearDown() override {
        // Each matrix is freed with the bounds recorded for it, not the current ones, because
        // Build may have changed the size since.
        for (auto& m : matrices_) object_->free_matrix(m.first, 1, m.second.first, 1, m.second.second);
        matrices_.clear();
        object_.reset();
        log_.reset();
        // Leaves the folder before deleting it, so the process does not stay in a removed working
        // directory.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

    // Geometry of the run with a zone grid in pool record 1: every cell is
    // active unless `inactive` names it (row, column pairs).
    void Build(int columns, int rows, double x, double y, double size, double missing,
               const std::vector<std::pair<int, int>>& inactive = {}) {
        // The sizes come first because NewMatrix takes its dimensions from them.
        ncols_ = columns;
        nrows_ = rows;
        object_->SetGeometry(columns, rows, x, y, size, missing);
        zone_ = NewMatrix(1.0);
        for (const auto& rc : inactive) zone_[rc.first][rc.second] = missing;
        // One entry more than there are rows, since rows count from 1 and entry 0 stays unused.
        extents_.assign(static_cast<std::size_t>(rows) + 1, RowExtent{});
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) {
                if (zone_[r][c] == missing) continue;
                // A last below 1 means no active cell so far. With four columns, an inactive cell
                // 4 gives the extent 1 to 3, while an inactive cell 2 still gives 1 to 4: holes
                // inside an extent do not show in it.
                if (extents_[r].last < 1) extents_[r].first = c;
                extents_[r].last = c;
            }
        }
        object_->SetZones(zone_, extents_.data());
        pool_[1] = GridPoolRecord();
        pool_[1].hasFileName = true;
        pool_[1].fileName = "zones.asc";
        pool_[1].hasInternalName = true;
        pool_[1].internalName = "zones";
        // Shares the matrix with the object; its memory is released through matrices_.
        pool_[1].matrix = zone_;
        pool_[1].firstRow = 1;
        pool_[1].lastRow = rows;
    }

    // A matrix of the run's size, every cell `value`; freed after the test.
    Matrix NewMatrix(double value) {
        Matrix m = object_->matrix(1, nrows_, 1, ncols_, nrows_);
        for (int r = 1; r <= nrows_; ++r)
            for (int c = 1; c <= ncols_; ++c) m[r][c] = value;
        matrices_.push_back({m, {nrows_, ncols_}});
        return m;
    }
    // Shifts the zero-based lists to the one-based matrix. They must hold at least nrows_ rows of
    // ncols_ values, as the indexing is unchecked.
    Matrix NewMatrix(const std::vector<std::vector<double>>& rows) {
        Matrix m = NewMatrix(0.0);
        for (int r = 1; r <= nrows_; ++r)
            for (int c = 1; c <= ncols_; ++c)
                m[r][c] = rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
        return m;
    }
    // Takes over a matrix the reader allocated.
    void Own(Matrix m) { matrices_.push_back({m, {nrows_, ncols_}}); }

    // The integer code thrown by `body`, or -1 when it returns.
    static int CodeOf(const std::function<void()>& body) { return ThrownCode(body, -1); }

    std::string Console() const { return console_.str(); }
    std::vector<std::string> ConsoleLines() const {
        std::vector<std::string> lines;
        std::istringstream in(console_.str());
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    bool ConsoleHas(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

    // Binary mode keeps line ends as stored. A file that cannot be opened gives an empty string.
    static std::string FileText(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteFile(const std::string& name, const std::string& content) {
        std::ofstream out(name, std::ios::binary);
        out << content;
    }
    // Bytes beyond the last whole value are dropped: 192 bytes give 24 doubles, 20 bytes give 2.
    static std::vector<double> Doubles(const std::string& bytes) {
        std::vector<double> v(bytes.size() / sizeof(double));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
        return v;
    }
    static std::vector<float> Floats(const std::string& bytes) {
        std::vector<float> v(bytes.size() / sizeof(float));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
        return v;
    }
    static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

    std::ostringstream console_;
    std::string dir_;
    std::filesystem::path previous_;
    std::unique_ptr<DiagLog> log_;
    // Reset in TearDown rather than left to the destructor: pool_ and extents_, which it points
    // to, are declared later and would be destroyed first.
    std::unique_ptr<GridObject> object_;
    GridPool pool_;
    Matrix zone_ = nullptr;
    std::vector<RowExtent> extents_;
    int ncols_ = 0;
    int nrows_ = 0;
    // Each entry holds a matrix, then its rows and columns. A matrix listed twice would be freed
    // twice.
    std::vector<std::pair<Matrix, std::pair<int, int>>> matrices_;
};
