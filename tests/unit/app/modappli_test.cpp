// A run without station data: construction, one pass and the tear-down.
#include "modappli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <new>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "defltuzr.h"
#include "run_fixture.h"
#include "watched_console.h"

namespace {

class Run : public fixture::RunTest {};

// An answer of the Ctrl-C menu that cannot be read: the reading throws.
template <class Failure>
class FailingInput : public std::streambuf {
protected:
    int underflow() override { throw Failure(); }
};

struct OutOfMemory : std::bad_alloc {};
struct LibraryFault : std::runtime_error {
    LibraryFault() : std::runtime_error("a fault of a library") {}
};

// Any failure in the time loop, not only a fault of the model, keeps the
// rows of the steps before it: a run of four hourly station records whose
// third step fails (the menu of a Ctrl-C recorded in the second cannot read
// its answer) ends with the rows of the first two steps in its table, once.
TEST_F(Run, EveryKindOfFailureInTheTimeLoopKeepsTheRowsOfTheStepsBefore) {
    std::string text = fixture::MinimalControlFile(dir.string());
    const auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("[meteo_data_count]\n0\n\n[meteo_names]\n\n", "[meteo_data_count]\n1\n\n[meteo_names]\ntemperature\n\n");
    replace("[model_time]\n0\n1\n1\n2005\n24\n31\n12\n2005\n",
            "[model_time]\n0\n1\n1\n2005\n3\n1\n1\n2005\n\n[temperature]\n1\n" + dir.string() +
                "/stations.dat\nnone\ntemperature.asc\n0\n1\ntemperature.sta 2001\n9999\n2\n0\n10000\n0\n1\n"
                "-1000\n-1000\n1000\n1000\n0\n");
    std::ofstream(controlFile) << text;
    std::ofstream(dir / "stations.dat") << "temperature at two stations\nH  -  -  -  100   200\n"
                                           "X  -  -  -  1100  1300\nY  -  -  -  2100  2200\nYY MM DD HH A     B\n"
                                           "2005 1 1 0  10    20\n2005 1 1 1  11    21\n2005 1 1 2  12    22\n"
                                           "2005 1 1 3  13    23\n";
    const auto runUntilFailure = [&](std::streambuf& input, auto failure) {
        ModellApplication* current = nullptr;
        fixture::WatchedConsole watched("temperature 1.1.2005 1. h", [&] { current->CtrlCState = 1; });
        std::ostream watchedStream(&watched);
        log = std::make_unique<DiagLog>(watchedStream, diagnosticsFile, 4);
        ModellApplication& a = Build();
        current = &a;
        std::istream answer(&input);
        answer.exceptions(std::ios::badbit);
        a.SetMenuInput(answer);
        EXPECT_THROW(a.run(), decltype(failure));
        EXPECT_NE(watched.Text().find("Exception in Modellapplication::run() caught!"), std::string::npos);
        EXPECT_EQ(watched.Text().find("temperature 1.1.2005 2. h"), std::string::npos) << "the third step failed";
        const auto table = [&] {
            std::ifstream in(dir / "temperature.sta");
            std::vector<std::string> lines;
            for (std::string l; std::getline(in, l);) lines.push_back(l);
            return lines;
        };
        const std::vector<std::string> lines = table();
        a.ClearMemory();  // only to give the memory back: it writes nothing more
        app.reset();
        log.reset();
        ASSERT_EQ(lines.size(), 3u + 2u) << watched.Text();
        EXPECT_EQ(lines[3].rfind("2005\t 1\t 1\t 0\t", 0), 0u) << lines[3];
        EXPECT_EQ(lines[4].rfind("2005\t 1\t 1\t 1\t", 0), 0u) << lines[4];
        EXPECT_EQ(table(), lines);
    };
    FailingInput<OutOfMemory> noMemory;
    runUntilFailure(noMemory, OutOfMemory());
    FailingInput<LibraryFault> library;
    runUntilFailure(library, LibraryFault());
}

TEST_F(Run, WithoutStationDataTheRunIsOnePassAtDateMinus9999) {
    ModellApplication& a = Build();
    EXPECT_TRUE(a.ConstructionComplete());
    EXPECT_EQ(a.InterpolatorCount(), 0);
    EXPECT_FALSE(a.InterceptionBeforeSnow());
    EXPECT_EQ(a.PreprocessedControlFileName(), controlFile + "_0.$$$");
    EXPECT_TRUE(std::filesystem::exists(controlFile + "_0.$$$"));
    EXPECT_EQ(a.run(), 0);
    EXPECT_EQ(a.StepDate().year, -9999);
    EXPECT_EQ(a.StepDate().hour, -9999);
    a.ClearMemory();
    EXPECT_FALSE(a.ConstructionComplete());
    EXPECT_TRUE(
        Logged("end of simulation reached successfully!\nfree memory ...\nmeteointerpolators are freed...\n"
               "deleting module routing_model\n"));
    EXPECT_TRUE(Logged("deleting module defaults\no.k.\nnow removing modules...o.k.\n\nthe end.\n"));
}

}  // namespace
