// Every failure that reaches the top level ends with its FATAL entries, its
// exit code and a closed diagnostics file.
#include "toplevel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "diaglog.h"
#include "model_error.h"

namespace {

// Throws four kinds of exception past a log with an unfinished entry and compares what
// ReportTopLevelFailure leaves behind. Report handles one throwing function and hands back the
// exit code, the console text and the lines of the diagnostics file, and the test checks these
// against a table of cases.
struct Outcome {
    // Stays -1 if nothing was thrown, a code that no case expects.
    int code = -1;
    std::string console;
    std::vector<std::string> file;
};

Outcome Report(const std::function<void()>& fail) {
    const std::string path =
        ::testing::TempDir() + "toplevel_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml";
    Outcome o;
    std::ostringstream console;
    {
        // The inner block destroys the log before the file is read back below.
        DiagLog log(console, path, 4);
        log << "INFO: still open";  // an entry the failure interrupts
        try {
            fail();
        } catch (...) {
            // Only the log is passed, so the call has to stand inside the handler, where the
            // exception is still the current one.
            o.code = ReportTopLevelFailure(log);
        }
    }
    o.console = console.str();
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) o.file.push_back(l);
    std::remove(path.c_str());
    return o;
}

TEST(TopLevel, EveryFailureEndsWithItsEntriesCodeAndAClosedFile) {
    struct Case {
        std::function<void()> fail;
        int code;
        std::string entry;
    };
    const Case cases[] = {
        // A model fault is also a std::exception: its code, not 1, ends the run.
        {[] { throw ModelError(24); }, 24, "Execption 24 caught at top level!"},
        {[] { throw std::bad_alloc(); }, 81, "memory allocation error in main (81)"},
        {[] { throw std::runtime_error("vector::_M_range_check <n>"); }, 1,
         "exception caught at top level: vector::_M_range_check <n>"},
        {[] { throw 2.5; }, 1, "unknown exception caught at top level!"},
    };
    for (const Case& c : cases) {
        const Outcome o = Report(c.fail);
        EXPECT_EQ(o.code, c.code) << c.entry;
        // The open entry has no line break, so the failure's text follows it directly on the
        // console.
        EXPECT_EQ(o.console,
                  "still open" + c.entry + "\nProgram aborted with exit code " + std::to_string(c.code) + "\n");
        // Stops here on a shorter file, before the fixed indexes below reach past its end.
        ASSERT_EQ(o.file.size(), 10u) << c.entry;
        EXPECT_EQ(o.file[5], "\t<line level=\"3\" description= \"still open\"/>");
        std::string escaped = c.entry;
        // The file holds the text escaped, the console as thrown: "<n>" becomes "&lt;n&gt;". The
        // replacement contains no "<", so the search moves on and ends.
        for (std::size_t p = 0; (p = escaped.find('<', p)) != std::string::npos;) escaped.replace(p, 1, "&lt;");
        for (std::size_t p = 0; (p = escaped.find('>', p)) != std::string::npos;) escaped.replace(p, 1, "&gt;");
        EXPECT_EQ(o.file[6], "\t<line level=\"0\" description= \"" + escaped + "\"/>");
        EXPECT_EQ(o.file[7], "\t<line level=\"0\" description= \"Program aborted with exit code " +
                                 std::to_string(c.code) + "\"/>");
        EXPECT_EQ(o.file[9], "</Diag>");
    }
}

}  // namespace
