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

// The example channel: k_m 1, k_f 10, B_m 5, B_f 50, h_b 1.5, M_m 25, M_f 15, I 0.001, L 5000 m, A 50 km².
const std::string kChannel = " (kh=1, kv=10, Bm=5, Bf=50, Tm=1.5, Mm=25, Mf=15, I=0.001, L=5000, AE=50)";

TEST_F(RoutingRun, SetUpIsCompleteBeforeTheMissingSoilModelEndsTheRun) {
    // Zone 1 (5 cells) drains into zone 2 (4 cells) of 0.09 km² in all.
    const RunResult r =
        Run("TG 1 (AE=0.05, AG=1)\n"
            "TG 2 (AE=0.1, AG=1) OL 1" +
            kChannel +
            "\n"
            "ZL 1 (=constant 0.5)" +
            kChannel + "\n\n");
    EXPECT_EQ(r.exitCode, 43) << r.output;
    EXPECT_TRUE(Contains(r.output, "No valid discharges for discharge routing!")) << r.output;
    for (const char* line : {"number inbetween areas (routings)    : 2\n", "so the total of routingchannels is   : 1\n",
                             "number of inflows              (ZL)  : 1\n"})
        EXPECT_TRUE(Contains(r.output, line)) << line;
    // 5/9 of 0.09 km² is what TG 1 states; TG 2 drains both zones.
    EXPECT_FALSE(Contains(r.output, "Basin 1: area"));
    EXPECT_TRUE(Contains(r.output, "Basin 2: area in contr.file: 0.1 <-> zone-grid 0.09 (adjusted to the latter)"));

    // The example channel's table: nine sub-channels of 1 + 1 elements.
    const std::vector<std::string> table = ReadLines(dir / "wq_table.001");
    ASSERT_EQ(table.size(), 44u);
    EXPECT_EQ(table[0], "waterlevel-discharge-table for the channel of subbasin 1 to the outlet of subbasin 2");
    EXPECT_EQ(table[17], "number of sub-channels            :       9");
    EXPECT_EQ(table[18], "total number of storage elements  :      19  ");
    EXPECT_EQ(table[23], "  1  0.004    1.0    0.05   0.07  0.00  0.14   0.14   0.00  10.09    1   0.000");
    EXPECT_EQ(table[43], " 21  7.200 2000.0  100.00   3.67  2.16  0.80   1.03   0.75   1.73    0   0.811");
    EXPECT_EQ(ReadLines(dir / "wq_tabZL.001")[0],
              "waterlevel-discharge-table for the channel of inflow 1 to the outlet of subbasin 2");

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
