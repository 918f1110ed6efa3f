// The whole chain from station data through the soil model to the routed
// discharge: the routed-discharge table of a one-pass soil run, the
// goodness-of-fit block, and the example catchment with 1 and 16 threads.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// One sub-channel without flood plains: its outflow equals its inflow once
// the flow is steady.
const std::string kChannel = " (km=1, kf=10, Bm=5, Bf=50, hb=100, Mm=25, Mf=15, I=0.001, L=400, A=0.05)";

class ChainRun : public ::testing::Test {
protected:
    // The soil case (zones 1 and 2 of 5 and 4 cells, one pass) with the
    // routing of zone 1 into zone 2.
    void SetUp() override {
        CopyCase("soil", dir.path());
        control = ReadFile(dir / "run.ctl");
        Replace(control, "[routing_model]\n0\n60\n",
                "[routing_model]\n1\n60\n"
                "1 2000 20 1   # q min, q max (l/s/km2), intervals, sub-intervals\n"
                "qstat.txt 2001\n"
                "observed.txt\n"
                "1             # column descriptors\n"
                "1 1           # sub-basin 1: column 1\n"
                "0             # comparison offset\n"
                "TG 2 (AE=0.09, AG=1)\n"
                " OL 1" +
                    kChannel + "\n\n");
    }
    RunResult Run() {
        WriteFile(dir / "run.ctl", control);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    TempDir dir;
    std::string control;
};

TEST_F(ChainRun, RoutedTableHoldsTheSoilRunoffAndTheRoutedOutflow) {
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Both sub-basins give 1.99110 mm (the soil model's table): sub-basin 1
    // reports its own runoff, the outlet of 2 the steady mix of both.
    const auto qg = ReadLines(dir / "qg.stat");
    ASSERT_EQ(qg.size(), 4u);
    ASSERT_EQ(qg[3], "-9999\t-9999\t-9999\t-9999\t1.99110\t1.99110\t1.99110");
    const auto q = ReadLines(dir / "qstat.txt");
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[0], "YY\tMM\tDD\tHH\t\"1\"\t\"2\"");
    EXPECT_EQ(q[2], "--\t--\t--\t--\t0.5555556\t1.0000000");
    EXPECT_EQ(q[3], "-9999\t-9999\t-9999\t-9999\t1.99110\t1.99110");

    // As many initialisation passes as whole hours of the slowest flow.
    const auto table = ReadLines(dir / "wq_table.001");
    ASSERT_GE(table.size(), 24u);
    std::istringstream row1(table[23]);
    double column = 0, t = 0;
    for (int i = 0; i < 10; ++i) row1 >> (i == 9 ? t : column);
    const int passes = std::max(1, static_cast<int>(std::trunc(t)));
    EXPECT_TRUE(Contains(r.output, "routing the initialization discharges (" + std::to_string(passes) + " times)\n" +
                                       std::string(static_cast<std::size_t>(passes), '.') + "\n"))
        << t << "\n"
        << r.output;
    // No observed file: no comparison and no goodness-of-fit block.
    EXPECT_TRUE(Contains(r.output,
                         "error opening observed.txt\nRouting will be done without comparison to observed "
                         "discharge data!"));
}

TEST_F(ChainRun, OneComparedValueGivesMeasuresOfOne) {
    WriteFile(dir / "observed.txt", "YY MM DD HH q1\n2005 1 1 0 1.5\n2005 1 1 1 1.6\n");
    const RunResult r = Run();
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto q = ReadLines(dir / "qstat.txt");
    ASSERT_EQ(q.size(), 4u + 4 * 22 + 1);
    EXPECT_EQ(q[4], "----------------------");
    EXPECT_EQ(q[5], "lin. R-square\t-10\t1.0000\t1.0000");
    EXPECT_EQ(q[15], "LIN. R-SQUARE\t0\t1.0000\t1.0000");
    EXPECT_EQ(q[4 + 3 * 22 + 11], "COEFF.VAR.LOG\t0\t1.0000\t1.0000");
    EXPECT_EQ(q.back(), "----------------------");
}

TEST(ObservedRun, FileEndingWithTheRunIsComparedToTheLastStep) {
    // Six hourly steps, six records: the goodness of fit takes all six and
    // the console says nothing about the end of the file.
    TempDir dir;
    CopyCase("routed", dir.path());
    std::string control = ReadFile(dir / "run.ctl");
    Replace(control, "0             # column descriptors\n", "1             # column descriptors\n1 1\n");
    WriteFile(dir / "run.ctl", control);
    const std::vector<double> obs = {0.030, 0.020, 0.025, 0.015, 0.022, 0.018};
    std::string records = "YY MM DD HH q1\n";
    for (std::size_t k = 0; k < obs.size(); ++k)
        records += "2005 1 1 " + std::to_string(k) + " " + std::to_string(obs[k]) + "\n";
    WriteFile(dir / "observed.txt", records);
    const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(Contains(r.output, "end of discharge file reached!")) << r.output;
    EXPECT_FALSE(Contains(r.output, "not found (end of discharge file")) << r.output;
    // R² = 1 - sum (sim - obs)² / sum (obs - mean)² over the six rows of
    // sub-basin 1 (0.4460; 0.4227 with the last two steps left out).
    const auto q = ReadLines(dir / "qstat.txt");
    ASSERT_GE(q.size(), 3u + 6 + 1 + 11);
    double mean = 0;
    for (double o : obs) mean += o / 6;
    double squares = 0, spread = 0;
    for (std::size_t k = 0; k < 6; ++k) {
        std::istringstream row(q[3 + k]);
        double date = 0, sim = 0;
        for (int i = 0; i < 4; ++i) row >> date;
        row >> sim;
        squares += (sim - obs[k]) * (sim - obs[k]);
        spread += (obs[k] - mean) * (obs[k] - mean);
    }
    const std::string& unshifted = q[3 + 6 + 1 + 10];
    ASSERT_EQ(unshifted.rfind("LIN. R-SQUARE\t0\t", 0), 0u) << unshifted;
    EXPECT_NEAR(std::stod(unshifted.substr(16)), 1 - squares / spread, 2e-4) << unshifted;
}

// The example catchment shortened to its first three days.
class ExampleChain : public ::testing::Test {
protected:
    // schedule: OMP_SCHEDULE for the run, none when empty. Threads "" runs
    // with none of the OpenMP variables that the tests set: the program's
    // own thread count and wait policy.
    RunResult RunWithThreads(const TempDir& dir, const std::string& threads, const std::string& schedule = "") {
        std::filesystem::copy(KORVA_EXAMPLES, dir.path(), std::filesystem::copy_options::recursive);
        std::string control = ReadFile(dir / "jacksboro.ctl");
        Replace(control, "24    # end hour\n31    # end day\n3     # end month",
                "24    # end hour\n3     # end day\n1     # end month");
        WriteFile(dir / "jacksboro.ctl", control);
        const char* policy = std::getenv("OMP_WAIT_POLICY");
        const std::string waitPolicy = policy ? policy : "";
        if (threads.empty()) {
            unsetenv("OMP_NUM_THREADS");
            unsetenv("OMP_WAIT_POLICY");
        } else {
            setenv("OMP_NUM_THREADS", threads.c_str(), 1);
        }
        if (!schedule.empty()) setenv("OMP_SCHEDULE", schedule.c_str(), 1);
        RunResult r = RunKorva(dir.path(), {"jacksboro.ctl", "-diagfile:example_diag.xml"});
        unsetenv("OMP_NUM_THREADS");
        unsetenv("OMP_SCHEDULE");
        if (policy) setenv("OMP_WAIT_POLICY", waitPolicy.c_str(), 1);
        return r;
    }
    // Processor and wall seconds of a run on 8 threads with the wait policy
    // `policy` (nullptr: none, the program's own).
    struct Usage {
        double processor = 0;
        double wall = 0;
    };
    Usage Measured(const TempDir& dir, const char* policy) {
        const char* inherited = std::getenv("OMP_WAIT_POLICY");
        const std::string saved = inherited ? inherited : "";
        if (policy)
            setenv("OMP_WAIT_POLICY", policy, 1);
        else
            unsetenv("OMP_WAIT_POLICY");
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        const auto start = std::chrono::steady_clock::now();
        const RunResult r = RunWithThreads(dir, "8");
        const auto end = std::chrono::steady_clock::now();
        getrusage(RUSAGE_CHILDREN, &after);
        if (inherited)
            setenv("OMP_WAIT_POLICY", saved.c_str(), 1);
        else
            unsetenv("OMP_WAIT_POLICY");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
        Usage u;
        u.processor =
            seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
        u.wall = std::chrono::duration<double>(end - start).count();
        return u;
    }
    // Every file of `a` is in `b` with the same bytes (the log aside, which
    // holds the start time); returns how many were compared.
    static int CompareFiles(const TempDir& a, const TempDir& b) {
        int compared = 0;
        for (const auto& entry : std::filesystem::directory_iterator(a.path())) {
            const std::string name = entry.path().filename().string();
            if (name == "example_diag.xml") continue;
            EXPECT_TRUE(FileExists(b / name)) << name;
            EXPECT_TRUE(ReadFile(a / name) == ReadFile(b / name)) << name;
            ++compared;
        }
        return compared;
    }
};

TEST_F(ExampleChain, OneAndSixteenThreadsWriteIdenticalFiles) {
    TempDir one, sixteen;
    const RunResult a = RunWithThreads(one, "1");
    const RunResult b = RunWithThreads(sixteen, "16");
    ASSERT_EQ(a.exitCode, 0) << a.output;
    ASSERT_EQ(b.exitCode, 0) << b.output;
    EXPECT_EQ(a.output, b.output);
    // 72 hourly rows of the seven sub-basins.
    EXPECT_EQ(ReadLines(one / "routed_discharge.stat").size(), 3u + 72);
    // The snow model's daily rows, written by the cell loop on every thread.
    EXPECT_EQ(ReadLines(one / "snow_storage.stat").size(), 3u + 3);
    EXPECT_TRUE(FileExists(one / "snow_total.asc"));
    EXPECT_GT(CompareFiles(one, sixteen), 30);
}

// Without a thread count the run takes the processors that other work
// leaves free, a count that changes while it runs, and sets its own wait
// policy: the files are those of one thread.
TEST_F(ExampleChain, TheProgramsOwnThreadCountWritesTheFilesOfOneThread) {
    TempDir one, own;
    const RunResult a = RunWithThreads(one, "1");
    const RunResult b = RunWithThreads(own, "");
    for (const RunResult* r : {&a, &b}) ASSERT_EQ(r->exitCode, 0) << r->output;
    EXPECT_EQ(a.output, b.output);
    EXPECT_GT(CompareFiles(one, own), 30);
}

// Idle threads spin a few microseconds and then sleep. Against threads that
// sleep at once (OMP_WAIT_POLICY=PASSIVE) a run on 8 threads spends about one
// thread's worth of its wall time more, and up to three times the processor
// time where other work puts its threads aside (measured 0.9 to 1.7 threads
// and 1.7 to 3.3 times under a load of 20 to 30 on 15 processors). Threads
// that spin for the runtime's default of milliseconds take 3 to 4 threads'
// worth and 3.4 to 16 times on such a machine; on an idle one they cost
// little, and the test cannot tell them apart there.
TEST_F(ExampleChain, IdleThreadsSleepAfterAShortSpin) {
    TempDir passive, own;
    const Usage p = Measured(passive, "PASSIVE");
    const Usage o = Measured(own, nullptr);
    const std::string figures = "processor seconds " + std::to_string(o.processor) + " in " + std::to_string(o.wall) +
                                " s, sleeping at once " + std::to_string(p.processor) + " in " +
                                std::to_string(p.wall) + " s";
    EXPECT_LT(o.processor - p.processor, 2.5 * o.wall) << figures;
    EXPECT_LT(o.processor, 6 * p.processor) << figures;
    EXPECT_GT(CompareFiles(passive, own), 30);
}

// Rows go to whichever thread is free (the program's default) or in fixed
// blocks, one at a time or in fours: the files stay the same.
TEST_F(ExampleChain, RowsHandedOutInAnyOrderWriteIdenticalFiles) {
    TempDir blocks, byDefault, single;
    const RunResult a = RunWithThreads(blocks, "4", "static");
    const RunResult b = RunWithThreads(byDefault, "4");
    const RunResult c = RunWithThreads(single, "4", "dynamic,1");
    ASSERT_EQ(a.exitCode, 0) << a.output;
    ASSERT_EQ(b.exitCode, 0) << b.output;
    ASSERT_EQ(c.exitCode, 0) << c.output;
    EXPECT_EQ(a.output, b.output);
    EXPECT_EQ(a.output, c.output);
    EXPECT_GT(CompareFiles(blocks, byDefault), 30);
    EXPECT_GT(CompareFiles(blocks, single), 30);
}

}  // namespace
