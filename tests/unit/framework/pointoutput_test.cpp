// The special output: its section, its parsers, the values it takes from
// the pool per step and the files it writes. The run has 4 x 3 cells of
// 100 m from (0, 0); cells (1, 1) and (3, 4) lie outside the catchment.
#include "pointoutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sigint_probe.h"
#include "step_rows.h"
#include "submodel_fixture.h"
#include "unwritable.h"

using fixture::Section;

namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(SpecialOutputParsers, KeysAndValues) {
    int n = 0;
    ParseKeyValueInt("numfiles = 2;", "numfiles", n);
    EXPECT_EQ(n, 2);
    ParseKeyValueInt("numfiles=  -7 ; numfiles = 3;", "numfiles", n);
    EXPECT_EQ(n, -7);
    EXPECT_EQ(ThrownCode([&] { ParseKeyValueInt("files = 2;", "numfiles", n); }), 104);
    EXPECT_EQ(ThrownCode([&] { ParseKeyValueInt("numfiles = two;", "numfiles", n); }), 104);

    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    for (const Case& c : {Case{"header = station points;", "header", "station"},
                          Case{"ID = temperature; ID = precipitation;", "ID", "temperature"},  // the first counts
                          Case{"Symbol=T", "Symbol", "T"},                                     // no ";": to the end
                          Case{"ID temperature;", "ID", "ID"},    // no "=": from the key itself
                          Case{"IDENT = x; ID = y;", "ID", "x"},  // a plain substring search
                          Case{"filename = ;", "filename", ""}}) {
        SCOPED_TRACE(c.text);
        std::string value = "?";
        ParseKeyValueString(c.text, c.key, value);
        EXPECT_EQ(value, c.value);
    }
    std::string s;
    EXPECT_EQ(ThrownCode([&] { ParseKeyValueString("Symbol = T;", "ID", s); }), 104);

    std::vector<double> x;
    EXPECT_EQ(ParseKeyValueDoubleList("Xcoords = 1 2; Xcoords = 600050,\t600150 ;", "Xcoords", x), 2);
    EXPECT_EQ(x, (std::vector<double>{600050, 600150}));  // the last occurrence counts
    std::vector<int> levels;
    EXPECT_EQ(ParseKeyValueIntList("Xcoords = 1;", "Level", levels), 0);
    EXPECT_EQ(ParseKeyValueIntList("Level = 3 , 4;", "Level", levels), 2);
    EXPECT_EQ(levels, (std::vector<int>{3, 4}));

    std::string text = "{ a = 1; entity = { ID = T; }\n entity = { ID = S; } }";
    EXPECT_EQ(ParseBracedBlock(text), " a = 1; entity = { ID = T; }");
    EXPECT_EQ(text, "\n entity = { ID = S; } }");
    EXPECT_EQ(ParseBracedBlock(text), " ID = S; }");
    EXPECT_EQ(text, " }");
    EXPECT_EQ(ThrownCode([&] { ParseBracedBlock(text); }), 104);
}

class SpecialOutput : public fixture::SubmodelTest {
protected:
    void SetUp() override {
        SubmodelTest::SetUp();
        context.defaultOutputDirectory = dir.string() + "/";
        // The region grid of a one-process run: 0 at active cells.
        regions = AddGrid("MPIRegions", 0.0);
        regions[1][1] = regions[3][4] = -9999;
        temperature = AddGrid("temperature", 0.0);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) temperature[r][c] = 10 * r + c;
    }
    void TearDown() override {
        output.reset();
        SubmodelTest::TearDown();
    }
    // Builds the special output of the section body; returns the code it
    // hands back.
    int Build(const std::string& body) {
        WriteControl(Section("special_output", 1, body));
        int error = -1;
        const int thrown =
            CodeOf([&] { output = std::make_unique<SpecialOutputClass>(error, *log, "special_output", context, 1); });
        EXPECT_EQ(thrown, error);
        return error;
    }
    static std::string OneFile(const std::string& entities, const std::string& name = "points.txt") {
        return "numfiles = 1;\n{\n  filename = " + name + "; header = station_points;\n" + entities + "}\n";
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }

    Matrix regions = nullptr;
    Matrix temperature = nullptr;
    std::unique_ptr<SpecialOutputClass> output;
};

TEST_F(SpecialOutput, MissingSectionLeavesItOff) {
    WriteControl(Section("snow_model", 0));
    int error = -1;
    SpecialOutputClass off(error, *log, "special_output", context, 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(off.GetFlowControlParameter(), 0);
    EXPECT_EQ(off.NumberOfFiles(), 0);
    off.WriteStep(ModelDate{2005, 1, 1, 24}, false, 0);
    off.FlushAll();
    const std::string before = Console();
    off.DeleteModule();
    // Its release logs nothing.
    EXPECT_EQ(Console(), before);
}

TEST_F(SpecialOutput, FileBlocksEntitiesAndHeader) {
    // The example layout: the first braced block reaches from the file's
    // opening brace to the first closing one.
    AddGrid("snow_storage_total", 1.5);
    ASSERT_EQ(Build("numfiles = 2;\n"
                    "{\n"
                    "  filename = points.txt; header = station points;\n"
                    "  entity = { ID = temperature; Symbol = T; Xcoords = 50 150; Ycoords = 250 250; }\n"
                    "  entity = { ID = snow_storage_total; Symbol = SWE; Xcoords = 50.5; Ycoords = 0; Level = 3; }\n"
                    "}\n"
                    "{ filename = empty.txt; header = nothing;\n"
                    "}\n"),
              0)
        << Console();
    ASSERT_EQ(output->NumberOfFiles(), 2);
    const SpecialOutputFile& file = *output->Files()[0];
    EXPECT_EQ(file.FileName(), Path("points.txt"));
    EXPECT_EQ(file.Header(), "station");
    ASSERT_EQ(file.Entities().size(), 2u);
    const SpecialOutputEntity& t = *file.Entities()[0];
    EXPECT_EQ(t.ID, "temperature");
    EXPECT_EQ(t.columns, (std::vector<int>{1, 2}));
    EXPECT_EQ(t.rows, (std::vector<int>{1, 1}));
    EXPECT_EQ(t.gridIndex, 3);
    EXPECT_EQ(file.ValueColumns(), 3);
    EXPECT_EQ(Lines(Path("points.txt")),
              (std::vector<std::string>{"YY\tMM\tDD\tHH\tT/1/1\tT/2/1\tSWE/1/3/3", "station",
                                        "YY\tMM\tDD\tHH\tT/50/250\tT/150/250\tSWE/50.5/0/3"}));
    // A file block without entities still has its three header lines.
    EXPECT_EQ(output->Files()[1]->ValueColumns(), 0);
    EXPECT_EQ(Lines(Path("empty.txt")), (std::vector<std::string>{"YY\tMM\tDD\tHH", "nothing", "YY\tMM\tDD\tHH"}));
    EXPECT_EQ(output->Files()[1]->RowsPerBuffer(), 52428);  // 2097152 / 40
}

TEST_F(SpecialOutput, PointsBecomeCells) {
    struct Case {
        double x, y;
        int column, row, code;
    };
    // Columns: ceil(x / 100); rows: 3 - floor(y / 100).
    for (const Case& c : {Case{0.5, 0, 1, 3, 0}, Case{100, 99.9, 1, 3, 0}, Case{100.5, 100, 2, 2, 0},
                          Case{400, 299.9, 4, 1, 0}, Case{0, 50, 0, 0, 1008}, Case{400.5, 50, 0, 0, 1008},
                          Case{50, 300, 0, 0, 1008}, Case{50, -0.1, 0, 0, 1008}}) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
        std::ostringstream entity;
        entity << "entity = { ID = temperature; Symbol = T; Xcoords = " << c.x << "; Ycoords = " << c.y << "; }\n";
        ASSERT_EQ(Build(OneFile(entity.str())), c.code);
        if (c.code != 0) continue;
        const SpecialOutputEntity& e = *output->Files()[0]->Entities()[0];
        EXPECT_EQ(e.columns[0], c.column);
        EXPECT_EQ(e.rows[0], c.row);
    }
}

TEST_F(SpecialOutput, FaultsOfTheSection) {
    struct Case {
        const char* what;
        std::string body;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"x and y counts", OneFile("entity = { ID = temperature; Symbol = T; Xcoords = 50 150; Ycoords = 50; }\n"),
         1006,
         "Error in section [special_output]: count of X coordinates dos not match the number of Y "
         "coordinates for entity temperature\n"},
        {"one level for two points",
         OneFile("entity = { ID = temperature; Symbol = T; Xcoords = 50 150; Ycoords = 50 50; Level = 1; }\n"), 1007,
         "Error in section [special_output]: number of levels dos not match the number of X and Y "
         "coordinates for entity temperature. EIther each point has a level or none has.\n"},
        {"second point outside",
         OneFile("entity = { ID = temperature; Symbol = T; Xcoords = 50 450; Ycoords = 50 50; }\n"), 1008,
         "Error in section [special_output]: x-coordinate 450, defined as point 1 for entity temperature, "
         "is located outside the actual grid.\n"},
        {"y outside", OneFile("entity = { ID = temperature; Symbol = T; Xcoords = 50; Ycoords = 350; }\n"), 1008,
         "Error in section [special_output]: y-coordinate 350, defined as point 0 for entity temperature, "
         "is located outside the actual grid.\n"},
        {"no numfiles", "files = 1;\n{ filename = a.txt; header = h; }\n", 104, ""},
        {"no ID", OneFile("entity = { Symbol = T; Xcoords = 50; Ycoords = 50; }\n"), 104, ""},
        {"no header", "numfiles = 1;\n{ filename = a.txt;\n}\n", 104, ""},
        {"entity but no brace", "numfiles = 1;\nfilename = a.txt; header = h; entity = x;\n}\n", 104, ""},
        {"end of file inside a block", "numfiles = 2;\n{ filename = a.txt; header = h;\n}\n{ filename = b.txt;\n", 104,
         ""},
        {"file cannot be created", OneFile("", "missing/points.txt"), 1007,
         "error opening file for special output of file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = Console().size();
        EXPECT_EQ(Build(c.body), c.code);
        EXPECT_NE(Console().find(c.text, before), std::string::npos) << Console().substr(before);
    }
}

TEST_F(SpecialOutput, ValuesOfAStep) {
    // A stack of levels 0..2 in a record without a matrix, registered before
    // a grid that must still be found.
    std::vector<std::vector<double>> cells((kRows + 1) * (kColumns + 1), std::vector<double>(3));
    std::vector<double*> rowPointers((kRows + 1) * (kColumns + 1));
    std::vector<double**> stackRows(kRows + 1);
    for (int r = 1; r <= kRows; ++r) {
        stackRows[r] = &rowPointers[static_cast<std::size_t>(r * (kColumns + 1))];
        for (int c = 0; c <= kColumns; ++c) {
            std::vector<double>& v = cells[static_cast<std::size_t>(r * (kColumns + 1) + c)];
            for (int k = 0; k < 3; ++k) v[static_cast<std::size_t>(k)] = 100 * k + 10 * r + c;
            stackRows[r][c] = v.data();
        }
    }
    const int stackIndex = pool.FirstFreeIndex();
    GridPoolRecord& stackRecord = pool[stackIndex];
    stackRecord.hasInternalName = stackRecord.hasFileName = true;
    stackRecord.internalName = "layers";
    stackRecord.stack = stackRows.data();
    stackRecord.levels = 2;
    Matrix later = AddGrid("after_the_stack", 7.0);
    later[2][2] = 8;

    ASSERT_EQ(Build(OneFile(
                  "entity = { ID = temperature; Symbol = T; Xcoords = 150 50 250; Ycoords = 250 250 150; }\n"
                  "entity = { ID = absent; Symbol = A; Xcoords = 150; Ycoords = 150; }\n"
                  "entity = { ID = layers; Symbol = L; Xcoords = 150 150 150; Ycoords = 150 150 150; Level = 0 2 3; }\n"
                  "entity = { ID = layers; Symbol = M; Xcoords = 150; Ycoords = 150; }\n"
                  "entity = { ID = after_the_stack; Symbol = S; Xcoords = 150; Ycoords = 150; }\n")),
              0)
        << Console();
    output->WriteStep(ModelDate{2005, 1, 1, 24}, false, 0);
    temperature[1][2] = 99.5;
    output->WriteStep(ModelDate{2005, 1, 2, 24}, false, 0);
    output->FlushAll();
    const std::vector<std::string> lines = Lines(Path("points.txt"));
    ASSERT_EQ(lines.size(), 5u);
    // T at (1, 2), (1, 1) outside the catchment and (2, 3); A unknown; L at
    // (2, 2) on levels 0 and 2, level 3 beyond the stack's; M without levels
    // on a record without a matrix; S found behind the stack.
    EXPECT_EQ(lines[3], "2005\t1\t1\t24\t12\t-9999\t23\t-9999\t22\t222\t-9999\t-9999\t8");
    EXPECT_EQ(lines[4], "2005\t1\t2\t24\t99.5\t-9999\t23\t-9999\t22\t222\t-9999\t-9999\t8");
    EXPECT_NE(Console().find("write " + Path("points.txt") + "\n(" + std::to_string(2 * (32 + 8 * 9)) +
                             " of 2097152 buffer-bytes)\n"),
              std::string::npos)
        << Console();
}

TEST_F(SpecialOutput, BuffersAreWrittenWhenFullAndOnFlush) {
    // 10 columns: 2097152 / (11 * 8 + 32) = 17476 rows per buffer.
    ASSERT_EQ(Build(OneFile("entity = { ID = temperature; Symbol = T; Xcoords = 150 150 150 150 150 250 250 250 "
                            "250 250; Ycoords = 150 150 150 150 150 150 150 150 150 150; }\n")),
              0);
    SpecialOutputFile& file = *output->Files()[0];
    ASSERT_EQ(file.RowsPerBuffer(), 17476);
    for (int step = 1; step <= 17476; ++step) output->WriteStep(ModelDate{2005, 1, 1, step % 24}, false, 0);
    // A full buffer waits for the next row: a step that fails before it
    // leaves its own row unwritten.
    EXPECT_EQ(file.RowsUsed(), 17476);
    EXPECT_EQ(Lines(Path("points.txt")).size(), 3u);
    output->WriteStep(ModelDate{2005, 1, 2, 1}, false, 0);
    EXPECT_EQ(file.RowsUsed(), 1);
    EXPECT_EQ(Lines(Path("points.txt")).size(), 3u + 17476);
    // A flush in between leaves the file as it would be without it.
    output->FlushAll();
    output->WriteStep(ModelDate{2005, 1, 2, 2}, false, 0);
    output->FlushAll();
    output->FlushAll();  // nothing buffered: nothing written
    const std::vector<std::string> lines = Lines(Path("points.txt"));
    ASSERT_EQ(lines.size(), 3u + 17478);
    EXPECT_EQ(lines[3 + 17476], "2005\t1\t2\t1\t22\t22\t22\t22\t22\t23\t23\t23\t23\t23");
    EXPECT_EQ(lines.back(), "2005\t1\t2\t2\t22\t22\t22\t22\t22\t23\t23\t23\t23\t23");
}

// Two files whose buffers fill in the same step: when the second cannot be
// appended (a full disk, a folder in its place), the step fails, and the
// first file ends with the step before, as every other table does. The
// failure is logged once: the flush after it does not try again.
TEST_F(SpecialOutput, AFileThatCannotBeAppendedEndsEveryFileAtTheStepBefore) {
    const std::string points =
        "entity = { ID = temperature; Symbol = T; Xcoords = 150 150 150 150 150 250 250 250 "
        "250 250; Ycoords = 150 150 150 150 150 150 150 150 150 150; }\n";
    const struct {
        bool folder;
        int code;
        std::string entry;
    } cases[] = {{false, 18, "write error " + Path("points2.txt") + " ! (18)"},
                 {true, 65, "error opening file " + Path("points2.txt")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::filesystem::remove_all(Path("points2.txt"));
        console.str("");
        ASSERT_EQ(Build("numfiles = 2;\n{\n  filename = points.txt; header = first;\n" + points +
                        "}\n{\n  filename = points2.txt; header = second;\n" + points + "}\n"),
                  0)
            << Console();
        const long full = output->Files()[0]->RowsPerBuffer();
        ASSERT_EQ(output->Files()[1]->RowsPerBuffer(), full);
        const auto date = [](long step) { return ModelDate{2005, 1, 1 + step / 24, step % 24}; };
        steprows::StartLoop();
        for (long step = 1; step <= full; ++step) {
            steprows::BeginStep();
            output->WriteStep(date(step), false, 0);
            steprows::FinishStep();
        }
        std::filesystem::remove(Path("points2.txt"));
        if (c.folder)
            std::filesystem::create_directory(Path("points2.txt"));
        else
            std::filesystem::create_symlink("/dev/full", Path("points2.txt"));
        steprows::BeginStep();
        EXPECT_EQ(CodeOf([&] { output->WriteStep(date(full + 1), false, 0); }), c.code);
        // The flush after the failure.
        steprows::FailStep();
        output->FlushAll();
        steprows::StartLoop();
        const std::string text = Console();
        EXPECT_NE(text.find(c.entry), std::string::npos) << text;
        EXPECT_EQ(text.find(c.entry), text.rfind(c.entry)) << text;
        const std::vector<std::string> lines = Lines(Path("points.txt"));
        ASSERT_EQ(lines.size(), 3u + static_cast<std::size_t>(full));
        const ModelDate last = date(full);
        EXPECT_EQ(lines.back().rfind(std::to_string(last.year) + "\t" + std::to_string(last.month) + "\t" +
                                         std::to_string(last.day) + "\t" + std::to_string(last.hour) + "\t",
                                     0),
                  0u)
            << lines.back();
    }
}

// A file that cannot be appended, full or not there to open, leaves the
// run's Ctrl-C handler armed, as a file written in full does.
TEST_F(SpecialOutput, CtrlCIsHandledAgainAfterAFileThatFails) {
    for (const unwritable::Way way : {unwritable::Way{false, 18}, unwritable::Way{true, 65}}) {
        SCOPED_TRACE(way.Name());
        std::filesystem::remove_all(Path("points.txt"));
        ASSERT_EQ(Build(OneFile("entity = { ID = temperature; Symbol = T; Xcoords = 150; Ycoords = 150; }\n")), 0);
        output->WriteStep(ModelDate{2005, 1, 1, 24}, false, 0);
        unwritable::Put(Path("points.txt"), way);
        const sigintprobe::Armed armed;
        EXPECT_EQ(CodeOf([&] { output->FlushAll(); }), way.code);
        EXPECT_EQ(sigintprobe::Now(), &sigintprobe::RunHandler);
    }
}

TEST_F(SpecialOutput, FailedWriteEndsTheRunWithCode18) {
    ASSERT_EQ(Build(OneFile("entity = { ID = temperature; Symbol = T; Xcoords = 150; Ycoords = 150; }\n")), 0);
    output->WriteStep(ModelDate{2005, 1, 1, 24}, false, 0);
    // The disk is full by now.
    std::filesystem::remove(Path("points.txt"));
    std::filesystem::create_symlink("/dev/full", Path("points.txt"));
    EXPECT_EQ(CodeOf([&] { output->FlushAll(); }), 18);
    EXPECT_NE(Console().find("write error " + Path("points.txt") + " ! (18)"), std::string::npos);
    // The row went out before the close failed: the flush after the
    // failure does not write it again.
    EXPECT_EQ(output->Files()[0]->RowsUsed(), 0);

    // The header as well.
    EXPECT_EQ(Build(OneFile("", "/dev/full")), 18);
}

}  // namespace
