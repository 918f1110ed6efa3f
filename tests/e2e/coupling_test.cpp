// The external-coupling settings of a whole run: read at the end of the
// set-up, refused with their entry and code 10 when an item is wrong.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

using namespace e2e;

namespace {

// Appends different coupling sections to the control file of a small case, runs the program and
// checks its exit code and output. Every case gets a fresh folder, so nothing carries over between
// runs. The table goes from no section and coupling switched off, through two faulty sections, to
// a complete one.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ExternalCoupling, SettingsOfARun) {
    struct Case {
        const char* section;  // empty: no section
        int exitCode;
        const char* logText;
    };
    // X is none of the modes I, H, D, M or Y. The last two cases differ only in the final line
    // "ready": without it the semaphore content is missing and the run ends with 10.
    const Case cases[] = {
        {"", 0, "GetCouplingParameters..."},
        {"[ExternalCoupling]\n0\n", 0, "GetCouplingParameters..."},
        {"[ExternalCoupling]\n1\nsemaphore.txt\n100\nX\n60\n", 10,
         "error reading Coupling Mode (I, H, D, M or Y) for external gw table grid defaults\npossible reason: "
         "parameter missing or a linefeed \nbefore the end of the parameter block"},
        {"[ExternalCoupling]\n1\nsemaphore.txt\n100\nI\n60\n0\n0\n0\ninform.txt\n", 10,
         "error reading semaphore Content for file to be written by korva defaults\npossible reason: parameter "
         "missing or a linefeed"},
        {"[ExternalCoupling]\n1\nsemaphore.txt\n100\nI\n60\n0\n0\n0\ninform.txt\nready\n", 0, "...ok"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        CopyCase("minimal", dir.path());
        WriteFile(dir / "run.ctl", ReadFile(dir / "run.ctl") + "\n" + c.section);
        const RunResult r = RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.section << r.output;
        EXPECT_TRUE(Contains(r.output, c.logText)) << c.logText << "\n" << r.output;
    }
}

}  // namespace
