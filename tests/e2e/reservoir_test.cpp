// Reservoirs in a whole run: the routed case (soil model on two sub-basins,
// six dated hourly steps, zone 1 routed into zone 2) with a reservoir at the
// outlet of sub-basin 2.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

// Runs the whole program on the routed case with a reservoir item inserted into its control file,
// then checks exit codes, log messages and the tables written. The fixture copies the case into a
// temporary directory, edits the control file there and starts the run; the tests read the results
// back from the same directory. That directory is shared by all runs of one test, so a test that
// needs an unedited control file must copy the case again first.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kChannel = " (km=1, kf=10, Bm=5, Bf=50, hb=100, Mm=25, Mf=15, I=0.001, L=400, A=0.05)";
// Serves as search text in run.ctl, so it has to match the case's routing description character
// for character.
const std::string kDescription = "TG 2 (AE=0.09, AG=1)\n OL 1" + kChannel + "\n";
// Releases 1 m³/s per 1000 m³ up to 2000 m³.
const std::string kRule = "[abstraction_rule_reservoir_1]\n2\n0 0\n2000 2\n\n";

class ReservoirRun : public ::testing::Test {
protected:
    void SetUp() override { CopyCase("routed", dir.path()); }

    // Inserts the item directly behind the description and appends the rules at the end. The edit
    // is made on the file as it stands: a second call without a new copy would add to the first
    // one's item and rules.
    RunResult Run(const std::string& item, const std::string& rules = kRule) {
        const std::string control = Replaced(ReadFile(dir / "run.ctl"), kDescription, kDescription + item + "\n");
        WriteFile(dir / "run.ctl", control + "\n" + rules);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    // The rows of the reservoir table, each split at its tabs.
    std::vector<std::vector<double>> Rows(const std::vector<std::string>& lines) {
        std::vector<std::vector<double>> rows;
        // The first three lines are headings, so data start at index 3.
        for (std::size_t i = 3; i < lines.size(); ++i) {
            std::istringstream in(lines[i]);
            std::vector<double> row;
            // Tabs count as white space for the stream; reading stops at the first field that is
            // no number, which leaves a shorter row.
            for (double v; in >> v;) row.push_back(v);
            rows.push_back(row);
        }
        return rows;
    }

    TempDir dir;
};

// Columns of the table.
constexpr std::size_t kV = 6, kQin = 7, kQout = 10, kQoutRate = 12;

TEST_F(ReservoirRun, TableHoldsOneBalancedRowPerStep) {
    const RunResult r = Run(" SP 1 (file = res1.txt, V0 = 500, C0 = 0 0 0 0 0 0 0 0 0)");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto lines = ReadLines(dir / "res1.txt");
    ASSERT_EQ(lines.size(), 3u + 6u);
    EXPECT_EQ(lines[1], "reservoir_1");
    EXPECT_EQ(lines[0], lines[2]);
    // Fixes the first eight names, and with them V at index 6 and Qin at index 7.
    EXPECT_EQ(lines[0].rfind("YY\tMM\tDD\tHH\tW[m]\tA[m2]\tV[m3]\tQin[m3]", 0), 0u);
    double volume = 500;
    for (const auto& row : Rows(lines)) {
        ASSERT_EQ(row.size(), 34u);
        EXPECT_GE(row[kV], 0.0);
        // At 500 m³ the rule asks for 0.5 m³/s, or 1800 m³ in an hour, more than is stored. The
        // release must therefore stay within the stock plus the inflow.
        EXPECT_LE(row[kQout], volume + row[kQin] + 1e-6 * volume);
        // The tolerance is relative, about 0.005 m³ at 500 m³, because the volumes are read back
        // from printed text.
        EXPECT_NEAR(row[kV], volume + row[kQin] - row[kQout], 1e-5 * (volume + row[kQin]));
        EXPECT_GT(row[kQout], 0.0);
        volume = row[kV];
    }
}

TEST_F(ReservoirRun, SubStepLongerThanTheStepReleasesNothing) {
    // The sub-step of 7200 s is twice the hourly step of 3600 s.
    const RunResult r = Run(" SP 1 (file = res1.txt, V0 = 500, C0 = 0 0 0 0 0 0 0 0 0, dTmin = 7200)");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    double volume = 500;
    const auto rows = Rows(ReadLines(dir / "res1.txt"));
    ASSERT_EQ(rows.size(), 6u);
    for (const auto& row : rows) {
        EXPECT_EQ(row[kQout], 0.0);
        EXPECT_EQ(row[kQoutRate], 0.0);
        EXPECT_NEAR(row[kV], volume + row[kQin], 1e-5 * row[kV]);
        volume = row[kV];
    }
    // The routed outlet is the reservoir's release: nothing.
    const auto routed = ReadLines(dir / "qstat.txt");
    ASSERT_EQ(routed.size(), 3u + 6u);
    std::istringstream last(routed.back());
    double v = 0;
    // Reads four date fields, then zones 1 and 2, so v ends as the value of sub-basin 2.
    for (int c = 0; c <= 5; ++c) last >> v;
    EXPECT_EQ(v, 0.0);
}

TEST_F(ReservoirRun, MissingValuesOrRulesEndTheRun) {
    const RunResult noVolume = Run(" SP 1 (file = res1.txt, C0 = 0 0 0 0 0 0 0 0 0)");
    EXPECT_EQ(noVolume.exitCode, 35);
    EXPECT_TRUE(Contains(noVolume.output, "for reservoir 1: no \"V0 =\" found!")) << noVolume.output;
    // A FATAL entry (level 0).
    EXPECT_TRUE(Contains(ReadFile(dir / "diag.xml"),
                         "<line level=\"0\" description= \"for reservoir 1: no &quot;V0 =&quot; found!\"/>"));

    // Restores the control file; otherwise the item without V0 and the rule section of the first
    // run would still be in it.
    CopyCase("routed", dir.path());
    const RunResult noRules = Run(" SP 1 (file = res1.txt, V0 = 500, C0 = 0 0 0 0 0 0 0 0 0)", "");
    EXPECT_EQ(noRules.exitCode, 34);
    EXPECT_TRUE(Contains(noRules.output, "section [abstraction_rule_reservoir_1] not found in control file"));
}

}  // namespace

namespace {

TEST_F(ReservoirRun, StateFileCarriesTheRoutingBlockToTheWarmStart) {
    const std::string item = " SP 1 (file = res1.txt, V0 = 500, C0 = 0 0 0 0 0 0 0 0 0)";
    RunResult r = Run(item);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "routing the initialization discharges"));
    // Routing creates the file; the soil model's block follows its own.
    const std::string state = ReadFile(dir / "state.txt");
    ASSERT_EQ(state.rfind("[routing_model]\n2 (routing subbasin with tributaries 1\n0 1 (tracer/flow index", 0), 0u)
        << state;
    EXPECT_TRUE(Contains(state, "\n1 (number of reservoirs)\n"));
    EXPECT_TRUE(Contains(state, "[soil_model]"));
    // Kept in memory before the warm run writes its own res1.txt.
    const auto cold = Rows(ReadLines(dir / "res1.txt"));
    ASSERT_EQ(cold.size(), 6u);

    // A warm start: the reservoir starts from the stored volume, not V0, and
    // the channels from their stored queues.
    CopyCase("routed", dir.path());
    WriteFile(dir / "state.txt", state);
    // Run() is not used here because the start mode has to change as well.
    const std::string warm = Replaced(Replaced(ReadFile(dir / "run.ctl"), kDescription, kDescription + item + "\n"),
                                      "0           # start mode", "3           # start mode");
    WriteFile(dir / "run.ctl", warm + "\n" + kRule);
    r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(Contains(r.output, "routing the initialization discharges"));
    const auto rows = Rows(ReadLines(dir / "res1.txt"));
    ASSERT_EQ(rows.size(), 6u);
    // The item still says V0 = 500, so the balance is taken from the cold run's last volume.
    EXPECT_NEAR(rows[0][kV], cold.back()[kV] + rows[0][kQin] - rows[0][kQout], 1e-5 * cold.back()[kV]);

    // A block of other descriptions ends the warm start.
    WriteFile(dir / "state.txt", Replaced(state, "2 (routing subbasin", "1 (routing subbasin"));
    // The control file is still that of the warm start; only the sub-basin code in the state file
    // differs.
    r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    EXPECT_EQ(r.exitCode, 71);
    EXPECT_TRUE(Contains(r.output, "error reading subbasin code in file state.txt (position 1)")) << r.output;
}

}  // namespace
