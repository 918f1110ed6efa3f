// The routing model in a whole run: its set-up seen through exit codes, log
// entries and the files it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RoutingRun : public ::testing::Test {
protected:
    void SetUp() override { CopyCase("minimal", dir.path()); }

    // The minimal run with routing switched on and these descriptions; the
    // soil model stays off.
    // With `last` the descriptions end the file.
    RunResult Run(const std::string& descriptions, bool last = false) {
        std::string text = ReadFile(dir / "run.ctl");
        const std::string off = "[routing_model]\n0\n60\n";
        const std::size_t at = text.find(off);
        EXPECT_NE(at, std::string::npos);
        text.replace(at, off.size(),
                     "[routing_model]\n1\n60\n"
                     "1 2000 20 1   # q min, q max (l/s/km2), intervals, sub-intervals\n"
                     "qstat.txt 2001\n"
                     "observed.txt\n"
                     "0             # column descriptors\n"
                     "0             # comparison offset\n" +
                         descriptions);
        if (last) {
            const std::size_t end = text.find(descriptions) + descriptions.size();
            const std::string rest = text.substr(end);
            text.erase(end);
            text = rest + "\n" + text;  // the sections behind routing move to the front
        }
        WriteFile(dir / "run.ctl", text);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }

    TempDir dir;
};

const std::string kChannel = " (kh=1, kv=10, Bm=5, Bf=50, Tm=1.5, Mm=25, Mf=15, I=0.001, L=5000, AE=0.05)";

TEST_F(RoutingRun, RoutingWithoutTheSoilModelEndsWithCode43) {
    const RunResult r = Run("TG 2 (AE=0.09, AG=1) OL 1" + kChannel + "\n\n");
    EXPECT_EQ(r.exitCode, 43) << r.output;
    EXPECT_TRUE(Contains(r.output, "No valid discharges for discharge routing!")) << r.output;
    // The set-up was complete: the channel's table and the statistics header.
    EXPECT_TRUE(Contains(ReadFile(dir / "wq_table.001"),
                         "waterlevel-discharge-table for the channel of subbasin 1 to the outlet of subbasin 2\n"));
    const std::vector<std::string> lines = ReadLines(dir / "qstat.txt");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "YY\tMM\tDD\tHH\t\"1\"\t\"2\"");
    EXPECT_EQ(lines[1], "routed discharge [mm per subbasin] _submodel:routing_model");
}

TEST_F(RoutingRun, FaultyDescriptionsEndTheRunWithTheirCodes) {
    struct Case {
        std::string descriptions;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"TG 99 (AE=1, AG=1)\n\n", 41, "there is no subbasin with code 99"},
        {"TG 2 (AE=1, AG=1) OL 1" + kChannel + "\nOL 1" + kChannel + "\n\n", 41,
         "the tributary with code 1 is already routed into subbasin 2"},
        {"TG 2 (AE=1, AG=1) ZL 1 (=foo)" + kChannel + "\n\n", 42, "the modus \"foo\" is not supported for inflow 1"},
        {"TG 2 (AE=1, AG=1) OL 1" + kChannel + "\n", 38,
         "error reading a routing description from control file! (eof reached)."},
    };
    for (const Case& c : cases) {
        CopyCase("minimal", dir.path());
        const RunResult r = Run(c.descriptions, c.code == 38);
        EXPECT_EQ(r.exitCode, c.code) << c.message << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, c.message)) << r.output;
    }
}

}  // namespace
