// The example catchment cut to two days (1 and 2 January 2005, 48 hourly
// steps) in a fresh folder: its control file edited by the test, its data
// files linked.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace e2e {

class ShortExample : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& entry : std::filesystem::directory_iterator(KORVA_EXAMPLES)) {
            const std::string name = entry.path().filename().string();
            if (name != "jacksboro.ctl") std::filesystem::create_symlink(entry.path(), dir / name);
        }
        control = Replaced(ReadFile(std::string(KORVA_EXAMPLES) + "/jacksboro.ctl"),
                           "31    # end day\n3     # end month", "2     # end day\n1     # end month");
    }

    // Runs the control file with the first `from` replaced by `to` (an
    // empty `from` changes nothing).
    RunResult Run(const std::string& from, const std::string& to) {
        WriteFile(dir / "run.ctl", from.empty() ? control : Replaced(control, from, to));
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }

    // Data rows of a table that the run wrote, behind its three header lines
    // (0 when it wrote none).
    std::size_t DataRows(const std::string& name) const {
        if (!FileExists(dir / name)) return 0;
        const std::vector<std::string> lines = ReadLines(dir / name);
        return lines.size() > 3 ? lines.size() - 3 : 0;
    }

    static bool Contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    // An edit of the control file that ends the run at set-up.
    struct Fault {
        const char* what;
        std::string from;
        std::string to;
        int code;
        std::string entry;  // the text the console must show (whole lines end with "\n")
    };

    // Each fault ends the run with its code and entry, before any table got
    // a row.
    void ExpectEachEndsTheRun(const std::vector<Fault>& faults) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(f.what);
            const RunResult r = Run(f.from, f.to);
            EXPECT_EQ(r.exitCode, f.code) << r.output;
            EXPECT_TRUE(Contains(r.output, f.entry)) << r.output;
            EXPECT_EQ(DataRows("routed_discharge.stat"), 0u);
            EXPECT_EQ(DataRows("etp.stat"), 0u);
            EXPECT_FALSE(Contains(r.output, "end of simulation reached successfully"));
        }
    }

    TempDir dir;
    std::string control;
};

}  // namespace e2e
