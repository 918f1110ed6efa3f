// Inflows and abstractions in a whole run: the routed case (soil model on two
// sub-basins, six dated hourly steps, zone 1 routed into zone 2) with items
// added to its routing description.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

// Runs the program on the routed case with changed routing descriptions and reads the effect from
// its tables, its log and its exit status. A run without extra items gives the baseline, and the
// tests of working items compare the routed discharge with it step by step; the fault tests look
// for a code and a message. Run edits run.ctl on disk, so once items have been added, a fresh copy
// of the case has to come before the next run.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kChannel = " (km=1, kf=10, Bm=5, Bf=50, hb=100, Mm=25, Mf=15, I=0.001, L=400, A=0.05)";
// Has to equal the text in the case's run.ctl, since Run searches for it. It ends in a newline and
// holds only TG 2, so an item appended to it belongs to TG 2, while a block for TG 1 goes in
// front.
const std::string kDescription = "TG 2 (AE=0.09, AG=1)\n OL 1" + kChannel + "\n";

class InflowRun : public ::testing::Test {
protected:
    void SetUp() override { CopyCase("routed", dir.path()); }

    // The routed case with `descriptions` in place of its own.
    RunResult Run(const std::string& descriptions) {
        // After a run with kDescription plus an item, the file still contains kDescription, so a
        // second Run on it would leave the old item standing behind the new text.
        WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), kDescription, descriptions));
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }
    // Hourly records of q m³/s from 2005-01-01 00 on, leaving out hour `gap`.
    void WriteInflow(int records, double q, int gap = -1) {
        std::string text = "inflow of the run\nYY MM DD HH q\n";
        // The default gap of -1 matches no hour. A gap is taken out of the records, not added to
        // them: 6 records with gap 3 give the hours 0, 1, 2, 4 and 5. The date stays the same, so
        // more than 24 records would run past hour 23.
        for (int h = 0; h < records; ++h)
            if (h != gap) text += "2005 1 1 " + std::to_string(h) + " " + std::to_string(q) + "\n";
        WriteFile(dir / "inflow1.txt", text);
    }
    // Column `column` of the rows of the routed-discharge table.
    std::vector<double> Routed(int column) {
        std::vector<double> values;
        const auto lines = ReadLines(dir / "qstat.txt");
        // The first three lines are the head of the table; a table without rows gives an empty
        // vector.
        for (std::size_t i = 3; i < lines.size(); ++i) {
            std::istringstream in(lines[i]);
            double v = 0;
            // Columns count from 0. Each read overwrites v, so the value of the wanted column is
            // what remains.
            for (int c = 0; c <= column; ++c) in >> v;
            values.push_back(v);
        }
        return values;
    }

    TempDir dir;
};

TEST_F(InflowRun, ConstantOrFileRaisesTheOutletByItsDischarge) {
    const RunResult base = Run(kDescription);
    ASSERT_EQ(base.exitCode, 0) << base.output;
    // Column 5 is the outlet, which the added items change; column 4 is the sub-basin that flows
    // into it.
    const std::vector<double> without = Routed(5);
    const std::vector<double> tributary = Routed(4);
    ASSERT_EQ(without.size(), 6u);
    for (const std::string item : {"ZL 1 (=constant 5)", "ZL 1 (=extern inflow1.txt 1 5)"}) {
        CopyCase("routed", dir.path());
        WriteInflow(6, 5);
        const RunResult r = Run(kDescription + " " + item + kChannel + "\n");
        ASSERT_EQ(r.exitCode, 0) << item << "\n" << r.output;
        const std::vector<double> with = Routed(5);
        ASSERT_EQ(with.size(), without.size()) << item;
        // Both values were read back from a text table, so the tolerance leaves room for their
        // rounding.
        for (std::size_t k = 0; k < with.size(); ++k) EXPECT_NEAR(with[k] - without[k], 5, 2e-5) << item << " " << k;
        // The sub-basin behind the outlet is not touched.
        EXPECT_EQ(Routed(4), tributary) << item;
    }
}

TEST_F(InflowRun, FaultsOfTheInflowFileEndTheRun) {
    struct Case {
        const char* what;
        int records, gap;
        int code;
        std::string message;
    };
    // The run needs the hours 0 to 5. With hour 3 left out, the reader meets hour 4 in its place;
    // with 4 records the file ends after hour 3; with hour 0 left out, the first row is already
    // later than the start.
    const std::vector<Case> cases = {
        {"missing hour", 6, 3, 36,
         "error comparing dates in inflow1.txt:\n     read: 2005.1.1, 4. h,\nshould be: 2005.1.1, 3. h.\n"},
        {"file ends early", 4, -1, 39,
         "error reading from inflow1.txt (or from its buffer) for inflow 1\nreached end of file!"},
        {"start date missing", 6, 0, 38,
         "starting date 1.1.2005, 0. h in inflow1.txt not found (search started at row 1)"},
    };
    for (const Case& c : cases) {
        CopyCase("routed", dir.path());
        WriteInflow(c.records, 5, c.gap);
        const RunResult r = Run(kDescription + " ZL 1 (=extern inflow1.txt 1 5)" + kChannel + "\n");
        EXPECT_EQ(r.exitCode, c.code) << c.what << "\n" << r.output;
        EXPECT_TRUE(Contains(r.output, c.message)) << c.what << "\n" << r.output;
        // The first 20 characters of each message lie before any line break in it, so the search
        // stays within one line of the diagnosis file.
        EXPECT_TRUE(Contains(ReadFile(dir / "diag.xml"), "<line level=\"0\" description= \"" + c.message.substr(0, 20)))
            << c.what;
    }
}

TEST_F(InflowRun, ExternalAbstractionWritesItsTable) {
    const RunResult base = Run(kDescription);
    ASSERT_EQ(base.exitCode, 0) << base.output;
    const std::vector<double> without = Routed(5);
    // About 2 mm per step reach the outlet: (2 - 0.2) * 0.5 is more than the
    // maximum of 0.3 mm, which over the 0.09 km² are 0.0075 m³/s.
    CopyCase("routed", dir.path());
    const RunResult r = Run(kDescription + " AL 1 (=extern abstraction_1.txt 0.2 0.5 0.3 mm)\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto table = ReadLines(dir / "abstraction_1.txt");
    ASSERT_EQ(table.size(), 3u + 6u);
    EXPECT_EQ(table[0], "YY\tMM\tDD\tHH\tm^3/s");
    EXPECT_EQ(table[1], "abstraction_1");
    EXPECT_EQ(table[2], "YY\tMM\tDD\tHH\tm^3/s");
    char row[64];
    // 0.3 mm on 90000 m² are 27 m³, and over 3600 s that is 0.0075 m³/s. The maximum applies in
    // each step, so the rows differ only in the hour, which is padded to two places.
    for (int h = 0; h < 6; ++h) {
        std::snprintf(row, sizeof row, "2005\t 1\t 1\t%2d\t0.0075", h);
        EXPECT_EQ(table[3 + static_cast<std::size_t>(h)], row);
    }
    EXPECT_TRUE(Contains(r.output, "flushing to disk: abstraction_1.txt (2097152 buffersize)"));
    const std::vector<double> with = Routed(5);
    ASSERT_EQ(with.size(), without.size());
    // The order is the reverse of the inflow test, because an abstraction lowers the outlet.
    for (std::size_t k = 0; k < with.size(); ++k) EXPECT_NEAR(without[k] - with[k], 0.0075, 2e-5) << k;
}

TEST_F(InflowRun, UnpairedInternalItemsEndTheRun) {
    // An internal abstraction and an internal inflow are joined by their number, here 1. The cases
    // leave out one half, give the inflow two abstractions, or put both halves into TG 2.
    const std::string intern = " AL 1 (=intern 0 0.5 100 mm)\n";
    const std::string zl = " ZL 1 (=intern)" + kChannel + "\n";
    struct Case {
        const char* what;
        std::string descriptions;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"internal ZL without AL", kDescription + zl, 302,
         "in routing description 1 for TG 2:\nInternal Inflow ZL 1 has no conenction to an internal abstraction.\n"},
        {"internal AL without ZL", "TG 1 (AE=0.05, AG=1)\n" + intern + kDescription, 303,
         "in routing description 1 for TG 1:\nInternal abstraction AL 1 is not connected to any internal inflow.\n"},
        {"two ALs for one ZL", "TG 1 (AE=0.05, AG=1)\n" + intern + intern + kDescription + zl, 300,
         "in routing description 1 for TG 1:\nInflow 1 is already connected to an internal abstraction.\n"},
        {"AL and ZL in one sub-basin", kDescription + zl + intern, 301,
         "Abstraction AL 1 from routing description 1 and inflow ZL 1 are both defined for the same "
         "routing-subbasin TG 2.\nthis is not allowed\n"},
        {"unknown mode", kDescription + " AL 1 (=sideways 0 0.5 1 mm)\n", 44,
         "the modus \"sideways\" is not supported for abstraction 1"},
    };
    for (const Case& c : cases) {
        CopyCase("routed", dir.path());
        const RunResult r = Run(c.descriptions);
        // The shell sees the code modulo 256, the log in full.
        EXPECT_EQ(r.exitCode, c.code % 256) << c.what << "\n" << r.output;
        // Code 300 leaves the status 300 - 256 = 44, the same as the unknown mode, so only this
        // line of the log tells the two apart.
        EXPECT_TRUE(Contains(r.output, "Program aborted with exit code " + std::to_string(c.code))) << c.what;
        // The unknown mode is a fault of the item itself and not of the pairing, so its message is
        // looked for without the heading.
        const std::string head =
            c.code == 44 ? "" : "\n ---> Error in connecting internal abstractions with internal inflows:\n";
        EXPECT_TRUE(Contains(r.output, head + c.message)) << c.what << "\n" << r.output;
    }
}

}  // namespace
