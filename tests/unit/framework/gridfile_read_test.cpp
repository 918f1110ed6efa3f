/*
 * Checks how ReadGrid takes in text, single and double precision files, and with which code and
 * console entry it refuses a bad one. A test sets the model geometry or keeps that of the fixture,
 * writes a file, and reads it inside CodeOf, which gives -1 when the run goes on. The header has
 * to agree with the geometry before cells are read, so a test that changes one has to change the
 * other. After a successful read with allocation the matrix is the test's to release, through Own
 * or free_matrix; after a failed one the pointer is null.
 */
#include <dirent.h>

#include <cstring>

#include "gridfile_support.h"

namespace {

using GridRead = GridFileTest;

// The size is fixed at 4 x 3. The geometry text has to bring the other four header entries and end
// in white space, or its last number would run into the first cell.
std::string TextGrid(const std::string& geometry, const std::string& rows) {
    return "ncols\t4\nnrows\t3\n" + geometry + rows;
}

// Cell (r, c) holds (r - 1) * 4 + c, so a value tells where it came from.
const std::string kRows = "1 2 3 4\n5 6 7 8\n9 10 11 12\n";

// Copies the values byte for byte as they lie in memory. A binary grid made this way is a header
// of twelve numbers followed by the cells, row by row.
std::string BinaryDoubles(const std::vector<double>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
}

// The count includes the entries "." and ".." and the descriptor of the directory scan itself.
// This surplus is the same in each call, so compare two counts and do not use one as an absolute
// number. Needs the /proc file system of Linux.
int OpenFiles() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// The first try and four repeats announce a further one, counting from 5 down to 1; the sixth
// gives up with code 21. The input directory is put before the file name as it is, so it has to
// end in a slash.
TEST_F(GridRead, MissingFileIsTriedSixTimes) {
    object_->SetDirectories("input/", "");
    Matrix m = nullptr;
    EXPECT_EQ(CodeOf([&] { object_->ReadGrid("absent.asc", m, 0, true, false, false, false, false, 0); }), 21);
    const std::vector<std::string> lines = ConsoleLines();
    ASSERT_EQ(lines.size(), 6u) << Console();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(
            lines[static_cast<std::size_t>(i)],
            "error opening input/absent.asc. Will try again in 1 ms... (retriesleft = " + std::to_string(5 - i) + ")");
    EXPECT_EQ(lines[5], "still error opening input/absent.asc - no retry.");
}

TEST_F(GridRead, GeometryCheck) {
    Build(4, 3, 1000.2, 5000, 100, -9999);
    struct Case {
        const char* geometry;
        int code;
    };
    // Corners are compared by their whole-number parts: against 1000.2, the value 1000.7 passes
    // and 999.9 fails, though it is nearer. The cell size gets no such tolerance. A nodata value
    // below the model's passes, one above it is refused.
    const Case cases[] = {
        {"xllcorner 1000.7\nyllcorner 5000\ncellsize 100\nnodata_value -9999\n", -1},
        {"xllcorner 999.9\nyllcorner 5000\ncellsize 100\nnodata_value -9999\n", 24},
        {"xllcorner 1000\nyllcorner 5000.99\ncellsize 100\nnodata_value -9999\n", -1},
        {"xllcorner 1000\nyllcorner 4999.99\ncellsize 100\nnodata_value -9999\n", 24},
        {"xllcorner 1000\nyllcorner 5000\ncellsize 100.000001\nnodata_value -9999\n", 24},
        {"xllcorner 1000\nyllcorner 5000\ncellsize 100\nnodata_value -99999\n", -1},
        {"xllcorner 1000\nyllcorner 5000\ncellsize 100\nnodata_value -9998\n", 24},
    };
    for (const Case& c : cases) {
        WriteFile("g.asc", TextGrid(c.geometry, kRows));
        Matrix m = nullptr;
        EXPECT_EQ(CodeOf([&] { object_->ReadGrid("g.asc", m, 0, true, false, false, false, false, 0); }), c.code)
            << c.geometry;
        if (m) Own(m);
    }
    // Columns and rows are compared by their whole-number parts.
    WriteFile("g.asc", "ncols 4.9 nrows 3 xllcorner 1000 yllcorner 5000 cellsize 100 nodata_value -9999 " + kRows);
    Matrix m = nullptr;
    EXPECT_EQ(CodeOf([&] { object_->ReadGrid("g.asc", m, 0, true, false, false, false, false, 0); }), -1);
    Own(m);
    // The rows hold 12 values where this header promises 15, yet the code is 24 and not 22: the
    // measures are compared before the cells are read.
    WriteFile("g.asc", "ncols 5 nrows 3 xllcorner 1000 yllcorner 5000 cellsize 100 nodata_value -9999 " + kRows);
    Matrix none = nullptr;
    EXPECT_EQ(CodeOf([&] { object_->ReadGrid("g.asc", none, 0, true, false, false, false, false, 0); }), 24);
    EXPECT_EQ(none, nullptr);
}

TEST_F(GridRead, MeasuresEntryNamesBothValues) {
    Build(4, 3, 1000.2, 5000, 100, -9999);
    WriteFile("misfit.asc", TextGrid("xllcorner 999.9\nyllcorner 5000\ncellsize 100\nnodata_value -9999\n", kRows));
    Matrix m = nullptr;
    ASSERT_EQ(CodeOf([&] { object_->ReadGrid("misfit.asc", m, 0, true, false, false, false, false, 0); }), 24);
    // Each line gives the model's value first and the file's second. The file's corner appears as
    // 999, the whole-number part of 999.9 that was compared, while the model's keeps its fraction.
    EXPECT_EQ(Console(),
              "misfit.asc has not the specified grid measures (in gridtest)!\nzones.asc misfit.asc\n4 4\n3 3\n"
              "1000.2 999\n5000 5000\n100 100\n-9999 -9999\n");
}

TEST_F(GridRead, FormatRecognition) {
    Matrix m = nullptr;
    // Always reads into the shared m with allocation, so m has to be released and set to null
    // again after a successful read.
    auto read = [&](const std::string& name) {
        return CodeOf([&] { object_->ReadGrid(name, m, 0, true, false, false, false, false, 0); });
    };
    // Header keys in capitals, or mixed case, are text grids too.
    for (const char* keys : {"NCOLS 4\nNROWS 3\nXLLCORNER", "Ncols 4\nnRows 3\nXllCorner"}) {
        WriteFile("caps.asc",
                  std::string(keys) + " 600000\nYLLCORNER 200000\nCELLSIZE 100\nNODATA_VALUE -9999\n" + kRows);
        ASSERT_EQ(read("caps.asc"), -1) << keys << "\n" << Console();
        EXPECT_EQ(m[3][4], 12);
        object_->free_matrix(m, 1, 3, 1, 4);
        m = nullptr;
    }
    // One wrong letter in the first key is enough for the file not to count as text, and it fits
    // none of the binary formats either.
    WriteFile("near.asc",
              "ncox 4\nnrows 3\nxllcorner 600000\nyllcorner 200000\ncellsize 100\nnodata_value -9999\n" + kRows);
    EXPECT_EQ(read("near.asc"), 22);
    EXPECT_TRUE(
        ConsoleHas("could not recognise file format (neither ascii, nor single, double, or GIF) for near.asc\n"));

    // The signature alone makes this a GIF. The zero bytes after it are read as a screen of 0 x 0,
    // so the entry comes from the GIF reader and not from the format recognition.
    WriteFile("image.gif", "GIF89a" + std::string(200, '\0'));
    EXPECT_EQ(read("image.gif"), 22);
    EXPECT_TRUE(ConsoleHas("error reading GIF image.gif (the logical screen of 0 x 0 pixels holds no pixel)\n"));
    EXPECT_EQ(m, nullptr);
    m = nullptr;

    // A binary file from a run whose nodata value is not -9999 carries no marker.
    object_->SetGeometry(4, 3, 600000, 200000, 100, -1);
    // The file is written under nodata -1 and read after the geometry is back at -9999. The sixth
    // header number is then not the -9999 by which binary files are recognised, and the read ends
    // with 22.
    object_->WriteGrid("other_nodata.dbl", NewMatrix(1.0), false, true);
    object_->SetGeometry(4, 3, 600000, 200000, 100, -9999);
    EXPECT_EQ(read("other_nodata.dbl"), 22);
}

TEST_F(GridRead, ShortAndUnreadableFiles) {
    struct Case {
        const char* name;
        std::string content;
        const char* entry;
    };
    // Six measures, the last of them the nodata value, and six further numbers that complete the
    // header of twelve.
    std::vector<double> header = {4, 3, 600000, 200000, 100, -9999, 0, 0, 0, 0, 0, 0};
    std::vector<double> shortRows = header;
    shortRows.insert(shortRows.end(), 7, 1.0);
    std::vector<float> floats(8, 0.0f);
    // The nodata value at the sixth place marks the file as single precision. Eight of twelve
    // header numbers are there, so the read fails at the ninth.
    floats[5] = -9999.0f;
    // Each file breaks off at a different stage: in a key and value pair, at a cell that is no
    // number, at the end of the cells, in a binary header, and in binary rows. The entries count
    // from 1: in "1 2 3 4 5 6 x" the x is the seventh value, hence row 2, col 3.
    const Case cases[] = {
        {"pair.asc", "ncols 4 nrows x", "error reading ascii value #2 from pair.asc"},
        {"value.asc", TextGrid("xllcorner 600000 yllcorner 200000 cellsize 100 nodata_value -9999\n", "1 2 3 4 5 6 x"),
         "error reading ascii grid value.asc in ASCII-Format in row 2, col 3"},
        {"few.asc", TextGrid("xllcorner 600000 yllcorner 200000 cellsize 100 nodata_value -9999\n", "1 2 3"),
         "error reading ascii grid few.asc in ASCII-Format in row 1, col 4"},
        {"head.dbl", BinaryDoubles(std::vector<double>(header.begin(), header.begin() + 8)),
         "error reading double value from the header of head.dbl"},
        {"head.flt", std::string(reinterpret_cast<const char*>(floats.data()), floats.size() * sizeof(float)),
         "error reading double value #9 from the header of head.flt"},
        {"rows.dbl", BinaryDoubles(shortRows), "error reading double grid rows.dbl"},
    };
    for (const Case& c : cases) {
        WriteFile(c.name, c.content);
        Matrix m = nullptr;
        EXPECT_EQ(CodeOf([&] { object_->ReadGrid(c.name, m, 0, true, false, false, false, false, 0); }), 22) << c.name;
        EXPECT_TRUE(ConsoleHas(std::string(c.entry) + "\n")) << c.name << "\n" << Console();
        // What the reader allocated for a failed read it releases itself.
        EXPECT_EQ(m, nullptr) << c.name;
    }
    // Without allocation the caller must hand in a matrix.
    WriteFile("ok.asc", TextGrid("xllcorner 600000 yllcorner 200000 cellsize 100 nodata_value -9999\n", kRows));
    // The fourth argument is false, so the reader does not allocate, and a null pointer is an
    // error even though the file itself is sound.
    Matrix none = nullptr;
    EXPECT_EQ(CodeOf([&] { object_->ReadGrid("ok.asc", none, 0, false, false, false, false, false, 0); }), 22);
    EXPECT_TRUE(ConsoleHas("error reading grid ok.asc no memory allocated (pointer given to function is NULL)\n"));
}

TEST_F(GridRead, UnusableHeadersAndFilesTooShortAreRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        std::string content;
        const char* entry;
    };
    const std::string tail = "\ncellsize 100\nnodata_value -9999\n" + kRows;
    // Builds a text grid that is complete except for the header value under test, so that a
    // refusal can be put down to this value.
    auto text = [&](const std::string& x, const std::string& cell = "100", const std::string& missing = "-9999") {
        return "ncols 4\nnrows 3\nxllcorner " + x + "\nyllcorner 200000\ncellsize " + cell + "\nnodata_value " +
               missing + "\n" + kRows;
    };
    std::vector<double> header = {4, 3, 600000, 200000, 100, -9999, 0, 0, 0, 0, 0, 0};
    std::vector<double> zeroSize = header;
    zeroSize[4] = 0;
    // Brings the file to its full length of 12 header numbers and 12 cells, which leaves the cell
    // size of 0 as the only reason to refuse it.
    zeroSize.resize(24, 1.0);
    std::vector<double> cut = header;
    cut.resize(23, 1.0);  // one cell missing
    // Header and 11 of 12 cells in single precision. The loop below then puts the six measures in
    // their places, so the header itself is valid.
    std::vector<float> floats(12 + 11, 1.0f);
    for (int i = 0; i < 6; ++i)
        floats[static_cast<std::size_t>(i)] = static_cast<float>(header[static_cast<std::size_t>(i)]);
    const Case cases[] = {
        {"huge.asc", text("1e300"), "invalid xllcorner 1e+300 in the header of huge.asc"},
        {"inf.asc", text("inf"), "invalid xllcorner inf in the header of inf.asc"},
        {"nan.asc", text("-nan"), "invalid xllcorner -nan in the header of nan.asc"},
        {"zero.asc", text("600000", "0"), "invalid cellsize 0 in the header of zero.asc"},
        {"negative.asc", text("600000", "-100"), "invalid cellsize -100 in the header of negative.asc"},
        {"nodata.asc", text("600000", "100", "nan"), "invalid nodata_value nan in the header of nodata.asc"},
        {"zero.dbl", BinaryDoubles(zeroSize), "invalid cellsize 0 in the header of zero.dbl"},
        {"cut.dbl", BinaryDoubles(cut), "error reading double grid cut.dbl"},
        {"cut.flt", std::string(reinterpret_cast<const char*>(floats.data()), floats.size() * sizeof(float)),
         "error reading double grid cut.flt"},
    };
    for (const Case& c : cases) {
        WriteFile(c.name, c.content);
        Matrix m = nullptr;
        EXPECT_EQ(CodeOf([&] { object_->ReadGrid(c.name, m, 0, true, false, false, false, false, 0); }), 22) << c.name;
        EXPECT_TRUE(ConsoleHas(std::string(c.entry) + "\n")) << c.name << "\n" << Console();
        EXPECT_EQ(m, nullptr) << c.name;
    }

    // A header of 10000 x 10000 cells in a file of a few bytes takes no
    // memory for them: the file needs at least two bytes per cell.
    object_->SetGeometry(10000, 10000, 600000, 200000, 100, -9999);
    WriteFile("big.asc",
              "ncols 10000\nnrows 10000\nxllcorner 600000\nyllcorner 200000\ncellsize 100\nnodata_value -9999\n1 2");
    Matrix m = nullptr;
    EXPECT_EQ(CodeOf([&] { object_->ReadGrid("big.asc", m, 0, true, false, false, false, false, 0); }), 22);
    EXPECT_EQ(m, nullptr);
    EXPECT_TRUE(ConsoleHas("error reading ascii grid big.asc: the file is too short for 10000 x 10000 values\n"));
    // So does a file of one and a half bytes per cell, header included: it
    // holds three quarters of the values.
    object_->SetGeometry(300, 300, 600000, 200000, 100, -9999);
    std::string short3 = "ncols 300\nnrows 300\nxllcorner 600000\nyllcorner 200000\ncellsize 100\nnodata_value -9999\n";
    // Writes 67450 values of two bytes each, 134900 bytes plus the header, for 90000 cells. That
    // is about 1.5 bytes per cell, which the two assertions below confirm before the file is used.
    for (int k = 0; k < 300 * 300 * 3 / 4 - 50; ++k) short3 += "1 ";
    ASSERT_GT(short3.size(), 1.4 * 300 * 300);
    ASSERT_LT(short3.size(), 2.0 * 300 * 300);
    WriteFile("short.asc", short3);
    EXPECT_EQ(CodeOf([&] { object_->ReadGrid("short.asc", m, 0, true, false, false, false, false, 0); }), 22);
    EXPECT_EQ(m, nullptr);
    EXPECT_TRUE(ConsoleHas("error reading ascii grid short.asc: the file is too short for 300 x 300 values\n"))
        << Console().substr(0, 2000);
    // Two bytes per cell are enough to get to the cells.
    object_->SetGeometry(2, 1, 600000, 200000, 100, -9999);
    // The last value has no separator after it, so the cells take three bytes for two values. The
    // length check counts the header too, and the file passes.
    std::string tight = "ncols 2 nrows 1 xllcorner 600000 yllcorner 200000 cellsize 100 nodata_value -9999\n1 2";
    WriteFile("tight.asc", tight);
    EXPECT_EQ(CodeOf([&] { object_->ReadGrid("tight.asc", m, 0, true, false, false, false, false, 0); }), -1);
    EXPECT_EQ(m[1][2], 2);
    object_->free_matrix(m, 1, 1, 1, 2);
}

TEST_F(GridRead, TextLayoutIsFreeAndVerboseNamesTheObject) {
    // Line breaks fall inside a header pair and inside rows, and there is an empty line: any white
    // space separates, and cells are taken in reading order.
    WriteFile("free.asc",
              "ncols 4 nrows\n3\nxllcorner 600000 yllcorner 200000\tcellsize 100 nodata_value -9999 1 2\n3 4 5 "
              "6 7\n8 9\n\n10 11 12");
    // Here the caller supplies the matrix and the reader fills it without allocating. The fifth
    // argument switches on the message that is compared at the end.
    Matrix m = NewMatrix(0.0);
    ASSERT_EQ(CodeOf([&] { object_->ReadGrid("free.asc", m, 0, false, true, false, false, false, 0); }), -1);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) EXPECT_EQ(m[r][c], (r - 1) * 4 + c);
    EXPECT_EQ(Console(), "reading free.asc for gridtest...\n");
}

TEST_F(GridRead, PartialBinaryReadTakesTheRowRangeAndClosesTheFile) {
    Build(4, 5, 600000, 200000, 100, -9999);
    Matrix source = NewMatrix(0.0);
    for (int r = 1; r <= 5; ++r)
        for (int c = 1; c <= 4; ++c) source[r][c] = r * 10 + c;
    // The same rows are read from a double and a single precision file. The values stay below 55
    // and are exact in both, so they can be compared with EXPECT_EQ.
    for (bool doubles : {true, false}) {
        object_->WriteGrid("part.bin", source, false, doubles);
        object_->SetRowRange(2, 3);
        for (bool halo : {false, true}) {
            // Taken just before the read, so that a file left open by a read that stops before the
            // last row shows up as a higher count.
            const int before = OpenFiles();
            Matrix m = nullptr;
            ASSERT_EQ(CodeOf([&] { object_->ReadGrid("part.bin", m, 0, true, false, false, false, halo, 0); }), -1);
            EXPECT_EQ(OpenFiles(), before);
            // With halo the read takes one more row on either side of the range 2 to 3. The matrix
            // is allocated with just these row bounds, so free_matrix has to be given the same
            // ones.
            const int first = halo ? 1 : 2, last = halo ? 4 : 3;
            for (int r = first; r <= last; ++r)
                for (int c = 1; c <= 4; ++c) EXPECT_EQ(m[r][c], source[r][c]) << r << "," << c;
            object_->free_matrix(m, first, last, 1, 4);
        }
        // Back to all rows before the next pass writes the grid again.
        object_->SetRowRange(1, 5);
    }
}

// Supplies a file in which holes and a cell outside the zones occur together, so that the two
// treatments can be told apart.
class HoleFill : public GridFileTest {
protected:
    // The 4 x 3 grid with cell (1, 1) outside the zones, holes at (2, 2) and
    // (3, 4), and a value in the file at the outside cell.
    std::string HoleFile(double fileNodata) {
        // Converted to a whole number first, because std::to_string of a double would write
        // -9999.000000.
        const std::string n = std::to_string(static_cast<long>(fileNodata));
        return "ncols 4\nnrows 3\nxllcorner 600000\nyllcorner 200000\ncellsize 100\nnodata_value " + n +
               "\n5 2 3 4\n5 " + n + " 7 8\n9 10 11 " + n + "\n";
    }
};

TEST_F(HoleFill, DefaultValueFillsHolesAndOutsideCellsBecomeNodata) {
    Build(4, 3, 600000, 200000, 100, -9999, {{1, 1}});
    struct Case {
        int fillCode;
        bool neighbourFill;
        double fileNodata;
    };
    // The last case holds a file nodata value below the model's.
    for (const Case c : {Case{2, true, -9999}, Case{1, false, -9999}, Case{2, false, -99999}}) {
        // Console and log are both emptied for each case, since the comparisons below expect the
        // text of a single read.
        console_.str("");
        std::remove("modell_0.log");
        WriteFile("holes.asc", HoleFile(c.fileNodata));
        Matrix m = nullptr;
        ASSERT_EQ(CodeOf([&] {
                      object_->ReadGrid("holes.asc", m, c.fillCode, true, false, c.neighbourFill, false, false, 7);
                  }),
                  -1)
            << Console();
        Own(m);
        // The file holds 5 here, but the cell is outside the zones and gets the model's nodata
        // value. It is not counted among the replaced ones: the report says 2, for (2, 2) and (3,
        // 4).
        EXPECT_EQ(m[1][1], -9999);
        // The default value is used in all three cases. Neighbours are searched when the fill code
        // is 1 and the neighbour flag is set together, as in the next test; either of them alone
        // is not enough.
        EXPECT_EQ(m[2][2], 7);
        EXPECT_EQ(m[3][4], 7);
        EXPECT_EQ(m[2][3], 7.0);  // a value of the file that equals the default stays
        EXPECT_EQ(m[3][1], 9);
        EXPECT_EQ(Console(), "In holes.asc: 2 nodata values replaced!\n");
        EXPECT_EQ(FileText("modell_0.log"), "in holes.asc: 2 nodata values replaced!\n\n");
    }
}

TEST_F(HoleFill, NeighbourSearchOrder) {
    // Hole at (5, 5): round 1 looks at (4, 5), (5, 4..6) and (6, 3..7), so
    // the value at (6, 3) wins over the one at (4, 4) of round 2.
    Build(9, 9, 0, 0, 10, -9999);
    Matrix values = NewMatrix(1.0);
    // Eight holes: everything round 1 looks at from (5, 5) except (6, 3), which gets its own value
    // below.
    for (const auto& rc :
         std::vector<std::pair<int, int>>{{4, 5}, {5, 4}, {5, 5}, {5, 6}, {6, 4}, {6, 5}, {6, 6}, {6, 7}})
        values[rc.first][rc.second] = -9999;
    values[6][3] = 63;
    values[4][4] = 44;
    object_->WriteGrid("neighbours.dbl", values, false, true);
    Matrix m = nullptr;
    ASSERT_EQ(CodeOf([&] { object_->ReadGrid("neighbours.dbl", m, 1, true, false, true, false, false, 0); }), -1)
        << Console();
    Own(m);
    // The hole at (4, 5) is filled with 1 and is looked at before (6, 3). That 63 wins shows that
    // a filled hole does not serve as a source for its neighbours.
    EXPECT_EQ(m[5][5], 63);
    EXPECT_EQ(m[4][5], 1);  // (3, 5) comes first for it
    // Console and log word the same event differently: the console has no space before "in" and
    // prints short numbers, the log has two spaces and six decimals. Both texts are compared as
    // they stand.
    EXPECT_TRUE(ConsoleHas("y: 5 x: 5in neighbours.dbl: -9999 replaced by 63\n")) << Console();
    EXPECT_TRUE(ConsoleHas("In neighbours.dbl: 8 nodata values replaced!\n"));
    const std::string report = FileText("modell_0.log");
    EXPECT_NE(report.find("y: 5 x: 5  in neighbours.dbl -9999.000000 replaced by 63.000000!\n"), std::string::npos);
    EXPECT_NE(report.find("in neighbours.dbl: 8 nodata values replaced!\n\n"), std::string::npos);
}

TEST_F(HoleFill, TooBigHole) {
    Build(3, 3, 0, 0, 10, -9999);
    object_->WriteGrid("empty.dbl", NewMatrix(-9999.0), false, true);
    Matrix m = nullptr;
    // No cell holds a value, so the search from the first hole at (1, 1) finds nothing and the run
    // ends with code 25 instead of leaving the hole open.
    EXPECT_EQ(CodeOf([&] { object_->ReadGrid("empty.dbl", m, 1, true, false, true, false, false, 0); }), 25);
    EXPECT_EQ(m, nullptr);
    EXPECT_TRUE(ConsoleHas("In empty.dbl is a too big hole at x/y = 1/1!\n"));
    EXPECT_EQ(FileText("modell_0.log"), "In empty.dbl is a too big hole at x/y = 1/1\n!\n");

    // Without neighbour fill the holes take the default value.
    Matrix d = nullptr;
    // The same file with the same fill code is read without trouble once the neighbour flag is
    // off, and the default value 3 takes the place of the missing cells.
    ASSERT_EQ(CodeOf([&] { object_->ReadGrid("empty.dbl", d, 1, true, false, false, false, false, 3); }), -1);
    Own(d);
    EXPECT_EQ(d[2][2], 3);
}

}  // namespace
