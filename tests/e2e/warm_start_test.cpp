// Warm starts of the example: the whole period against its first half and a
// warm start (start mode 1) of the second half from the first half's state
// file; the soil model's method 2; broken state files; a run that dies while
// it writes the state file.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The example in folder `name` of dir, for the days from..to (day.month),
// start mode 1 when the state file of folder `from` is given.
class ExampleRuns : public ::testing::Test {
protected:
    std::string Prepare(const std::string& name, const std::string& from, const std::string& to,
                        const std::string& stateOf = "", const std::string& soilMethod = "1") {
        const std::string folder = dir / name;
        fs::create_directories(folder);
        fs::copy(KORVA_EXAMPLES, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::string text = ReadFile(folder + "/jacksboro.ctl");
        const auto day = [](const std::string& d) { return d.substr(0, d.find('.')); };
        const auto month = [](const std::string& d) { return d.substr(d.find('.') + 1); };
        text = Replaced(text, "1     # start day\n1     # start month",
                        day(from) + "     # start day\n" + month(from) + "     # start month");
        text = Replaced(text, "31    # end day\n3     # end month",
                        day(to) + "    # end day\n" + month(to) + "     # end month");
        text = Replaced(text, "1       # method: 2 would add", soilMethod + "       # method: 2 would add");
        text = Replaced(text, "soil_qbb.stat 0", "soil_qbb.stat 2001");
        if (!stateOf.empty()) {
            text = Replaced(text, "0        # start mode", "1        # start mode");
            fs::copy_file(dir / stateOf + "/soil_state.txt", folder + "/soil_state.txt",
                          fs::copy_options::overwrite_existing);
        }
        WriteFile(folder + "/jacksboro.ctl", text);
        return folder;
    }
    static RunResult Run(const std::string& folder, FileSizeLimit limit = FileSizeLimit{}) {
        return RunKorva(folder, {"jacksboro.ctl", "-diagfile:diag.xml"}, "", limit);
    }
    // The dated rows of a table (its goodness-of-fit block holds measures of
    // its own run).
    static std::vector<std::string> DatedRows(const std::string& path) {
        std::vector<std::string> rows;
        for (const std::string& line : ReadLines(path))
            if (line.rfind("2005\t", 0) == 0) rows.push_back(line);
        return rows;
    }
    // Every table row of the second run equals the row of the whole run of
    // the same date; returns the tables compared.
    int CompareTables(const std::string& whole, const std::string& second) {
        int compared = 0;
        for (const auto& e : fs::directory_iterator(second)) {
            const std::string name = e.path().filename().string();
            const std::string ext = e.path().extension().string();
            const bool reservoirTable = name.rfind("reservoir_", 0) == 0 && ext == ".txt";
            if (ext != ".stat" && ext != ".sta" && !reservoirTable) continue;
            const auto all = DatedRows(whole + "/" + name);
            const auto part = DatedRows(second + "/" + name);
            EXPECT_FALSE(part.empty()) << name;
            EXPECT_LE(part.size(), all.size()) << name;
            if (part.empty() || part.size() > all.size()) continue;
            for (std::size_t i = 0; i < part.size(); ++i)
                EXPECT_EQ(part[i], all[all.size() - part.size() + i]) << name << " row " << i;
            ++compared;
        }
        return compared;
    }
    TempDir dir;
};

TEST_F(ExampleRuns, TheSecondHalfOfAWarmStartEqualsTheWholeRun) {
#ifdef KORVA_SANITIZED
    // some ten times slower: February, split in the middle, is enough to
    // look for memory faults
    const char* const begin = "1.2";
    const char* const end = "28.2";
    const int endGrids = 3;  // only those written at the end
#else
    const char* const begin = "1.1";  // the example's whole period
    const char* const end = "31.3";
    const int endGrids = 10;  // and the sums and means of March
#endif
    const std::string whole = Prepare("whole", begin, end);
    const std::string first = Prepare("first", begin, "14.2");
    auto wholeRun = std::async(std::launch::async, [&] { return Run(whole); });
    RunResult r = Run(first);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string second = Prepare("second", "15.2", end, "first");
    r = Run(second);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(Contains(r.output, "the state file has no")) << r.output;
    r = wholeRun.get();
    ASSERT_EQ(r.exitCode, 0) << r.output;

    EXPECT_GE(CompareTables(whole, second), 20);
    // Every result grid of the second half, but those that began in the
    // first: the February sums and means, and the sums over the run.
    const std::set<std::string> ownPeriod = {"snow_days.sum", "infex.sum"};
    std::set<std::string> inputs;
    for (const auto& e : fs::directory_iterator(KORVA_EXAMPLES)) inputs.insert(e.path().filename().string());
    int grids = 0;
    for (const auto& e : fs::directory_iterator(second)) {
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (inputs.count(name) || (ext != ".asc" && ext != ".sum" && ext != ".mit")) continue;
        if (ownPeriod.count(name) || Contains(name, "_0502")) continue;
        EXPECT_EQ(ReadFile(second + "/" + name), ReadFile(whole + "/" + name)) << name;
        ++grids;
    }
    EXPECT_GE(grids, endGrids);
    // The split lies in the snow, in the phenology's forcing period and after
    // a February thaw with water in every storage.
    const std::string state = ReadFile(first + "/soil_state.txt");
    for (const char* block : {"[routing_model]\n", "\n[soil_model]\n", "\n[interception_model]\n", "\n[snow_model]\n",
                              "\n[evapotranspiration]\n", "\n[landuse_parameters]\n"})
        EXPECT_TRUE(Contains(state, block)) << block;
}

TEST_F(ExampleRuns, MethodTwoContinuesTheDelayedBaseFlow) {
    const std::string whole = Prepare("whole", "1.1", "6.1", "", "2");
    const std::string first = Prepare("first", "1.1", "3.1", "", "2");
    auto wholeRun = std::async(std::launch::async, [&] { return Run(whole); });
    RunResult r = Run(first);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string second = Prepare("second", "4.1", "6.1", "first", "2");
    r = Run(second);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = wholeRun.get();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_GE(CompareTables(whole, second), 20);
    // QBB flows (alpha 0.01 mm per hour from QBBini 0).
    const auto qbb = TableRows(second + "/soil_qbb.stat");
    ASSERT_FALSE(qbb.empty());
    EXPECT_GT(qbb.front()[4], 0);
}

TEST_F(ExampleRuns, EveryBlockGoesToTheStateFileInTheOutputDirectory) {
    const std::string folder = Prepare("out", "1.1", "1.1");
    WriteFile(folder + "/jacksboro.ctl", Replaced(ReadFile(folder + "/jacksboro.ctl"), "WriteAsciiGrids = 1\n",
                                                  "WriteAsciiGrids = 1\nDefaultOutputDirectory = results/\n"));
    fs::create_directories(folder + "/results");
    const RunResult r = Run(folder);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(FileExists(folder + "/soil_state.txt"));
    const std::string state = ReadFile(folder + "/results/soil_state.txt");
    std::size_t at = 0;
    for (const char* block : {"[routing_model]\n", "\n[soil_model]\n", "\n[interception_model]\n", "\n[snow_model]\n",
                              "\n[evapotranspiration]\n", "\n[landuse_parameters]\n"}) {
        at = state.find(block, at);
        EXPECT_NE(at, std::string::npos) << block;
    }
}

// One day written, then warm starts from broken copies of its state file.
class BrokenState : public ExampleRuns {
protected:
    void SetUp() override {
        const RunResult r = Run(Prepare("first", "1.1", "1.1"));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        state = ReadFile(dir / "first/soil_state.txt");
    }
    // A warm start of the next day from the text; the file must be left as
    // it was.
    RunResult WarmStart(const std::string& text) {
        const std::string folder = Prepare("warm", "2.1", "2.1", "first");
        WriteFile(folder + "/soil_state.txt", text);
        RunResult r = Run(folder);
        EXPECT_EQ(ReadFile(folder + "/soil_state.txt"), text);
        return r;
    }
    // The text up to (without) the line that begins at the n-th occurrence
    // of `mark` (counted from 1).
    std::string CutAt(const std::string& mark, int n = 1) const {
        std::size_t at = std::string::npos;
        for (int i = 0; i < n; ++i) at = state.find(mark, at == std::string::npos ? 0 : at + 1);
        EXPECT_NE(at, std::string::npos) << mark;
        return state.substr(0, state.rfind('\n', at) + 1);
    }
    std::string state;
};

TEST_F(BrokenState, CutOffOrChangedFilesEndTheRunNamingTheLabel) {
    struct Case {
        std::string text;
        int code;
        const char* entry;
    };
    const std::vector<Case> cases = {
        // the soil model reads first: a file cut in the routing block has no soil block
        {CutAt("(tracer/flow index and tributary subbasin)", 3), 71,
         "error locking for the section soil_model in soil_state.txt"},
        {CutAt("(Pgrenz:"), 71, "error in storage file content reading Pgrenz:"},
        {CutAt("(zone 4 and maxzeit)"), 71, "error in storage file content reading actual zone:"},
        {CutAt("(SDmean:"), 71, "error in storage file content reading SDmean:"},
        {CutAt("(SB_old[1]:"), 71, "error in storage file content reading SB_old"},
        {CutAt("(ponding[100]:"), 71, "error in storage file content reading ponding[100]"},
        {CutAt("(storage_1[20]:"), 71, "error in storage file content reading [interception_model]: the block ends"},
        {CutAt("(solid[1]:"), 71, "(snow model) error in storage file content reading solid"},
        {CutAt("(sunshine_mean[1]:"), 71, "error in storage file content reading [evapotranspiration]: the block ends"},
        {state.substr(0, state.size() - 1), 71,
         "error in storage file content reading [landuse_parameters]: the block"},
        {Replaced(state, "1\t2\t3\t4\t5\t6\t7\t(code)", "1\t2\t3\t4\t5\t6\t8\t(code)"), 71,
         "error in storage file content reading subbasin code:"},
        {Replaced(state, "7 (routing subbasin", "8 (routing subbasin"), 71,
         "error reading subbasin code in file soil_state.txt (position 1)"},
        {Replaced(state, "1e-07\t1e-07\t1e-07", "2e-07\t1e-07\t1e-07"), 71,
         "error in storage file content reading Tkorr:"},
    };
    for (const Case& c : cases) {
        const RunResult r = WarmStart(c.text);
        EXPECT_EQ(r.exitCode, c.code) << c.entry << "\n"
                                      << r.output.substr(r.output.size() > 3000 ? r.output.size() - 3000 : 0);
        EXPECT_TRUE(Contains(r.output, c.entry))
            << c.entry << "\n"
            << r.output.substr(r.output.size() > 3000 ? r.output.size() - 3000 : 0);
    }
    // a control file that changed a parameter
    const std::string folder = Prepare("warm", "2.1", "2.1", "first");
    WriteFile(folder + "/jacksboro.ctl",
              Replaced(ReadFile(folder + "/jacksboro.ctl"), "0.1   0.1     # Rrueck", "0.2   0.1     # Rrueck"));
    const RunResult r = Run(folder);
    EXPECT_EQ(r.exitCode, 71);
    EXPECT_TRUE(Contains(r.output, "error in storage file content reading rueck:")) << r.output;
    EXPECT_EQ(ReadFile(folder + "/soil_state.txt"), state);
}

// The text with the values in front of `label` on its line replaced.
std::string WithValues(std::string text, const std::string& label, const std::string& values) {
    const std::size_t at = text.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    if (at == std::string::npos) return text;
    const std::size_t begin = text.rfind('\n', at) + 1;
    return text.replace(begin, at - begin, values);
}

// The text with the first value of the line that holds `label` replaced.
std::string WithFirstValue(std::string text, const std::string& label, const std::string& value) {
    const std::size_t at = text.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    if (at == std::string::npos) return text;
    const std::size_t begin = text.rfind('\n', at) + 1;
    return text.replace(begin, text.find('\t', begin) - begin, value);
}

TEST_F(BrokenState, ValuesThatAreNoStoragesEndTheRun) {
    const std::size_t queue = state.find("0 1 (tracer/flow index and tributary subbasin)\n");
    ASSERT_NE(queue, std::string::npos);
    std::string negativeQueue = state;
    const std::size_t value = state.find('\n', queue) + 1;
    negativeQueue.replace(value, state.find(' ', value) - value, "-5");
    struct Case {
        std::string text;
        const char* entry;
    };
    const std::vector<Case> cases = {
        {WithValues(state, "(QD[1])", "nan "), "error in storage file content reading QD of subbasin 1"},
        {WithValues(state, "(QD[1])", "-1.000000 "), "error in storage file content reading QD of subbasin 1"},
        {WithValues(state, "(SDmean:", "1e308\t1\t1\t1\t1\t1\t1\t"), "error in storage file content reading SDmean:"},
        {negativeQueue, "error reading a storage of at least 0 in the routing block"},
        {WithFirstValue(state, "(SUZ[20]:", "-0.001"), "error in storage file content reading SUZ[20]:\nthe line"},
        {WithFirstValue(state, "(storage_1[20]:", "-1"),
         "error in storage file content reading storage_1[20]:\nthe line"},
        {WithFirstValue(state, "(sunshine_mean[20]:", "-1"),
         "error in storage file content reading sunshine_mean[20]:"},
        {WithFirstValue(state, "(sunshine_day:", "-1"), "error in storage file content reading sunshine_day:"},
        {WithFirstValue(state, "(solid[20]:", "-1"),
         "(snow model) error in storage file content reading solid[20]: the"},
    };
    for (const Case& c : cases) {
        const RunResult r = WarmStart(c.text);
        EXPECT_EQ(r.exitCode, 71) << c.entry;
        EXPECT_TRUE(Contains(r.output, c.entry)) << c.entry << "\n" << r.output;
    }
}

TEST_F(BrokenState, ARunThatDiesWhileWritingLeavesTheOldFileWhole) {
    // The state file is the largest file of a run of one day: a limit of
    // 1 MB stops the run in its writing.
    for (const bool fail : {false, true}) {
        const std::string folder = Prepare("again", "2.1", "2.1", "first");
        const RunResult r = Run(folder, FileSizeLimit{1 << 20, fail});
        if (fail) {
            EXPECT_EQ(r.exitCode, 72) << r.output;
            EXPECT_TRUE(Contains(r.output,
                                 "\nerror writing the state file soil_state.txt (File too large); the "
                                 "previous state file is left as it was\n"))
                << r.output;
        } else {
            EXPECT_EQ(r.exitCode, 128 + SIGXFSZ) << r.output;
        }
        EXPECT_EQ(ReadFile(folder + "/soil_state.txt"), state);
    }
}

}  // namespace
