/*
 * Checks a log that sends each entry as plain text to a console stream and as an escaped line
 * element to an XML diagnostics file. A prefix such as "ERROR: " opens an entry and sets its
 * level, further insertions add to it, and "[end-entry]" closes it; the chosen level limits the
 * file but not the console. The destructor completes the file, so each test lets the log go out of
 * scope before it reads the file back. Capture does this for tests that look at entries only,
 * while tests of the frame, of special paths or of locking build the log themselves.
 */
#include "diaglog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Gives the lines without their line ends, and an empty list when the file cannot be opened.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Runs `body` against a log at `level`, returns the element lines (between
// the start and the finish line) and the console text.
struct Captured {
    // The text of each element line as it stands in the file, with the leading tab and the
    // escapes.
    std::vector<std::string> elements;
    std::string console;
};

// The body gets the log by reference and may leave an entry open. A test can call this repeatedly
// under the same file name, because the file is removed after each run.
template <class Body>
Captured Capture(int level, Body body) {
    // One file per test: ctest runs the tests of this file in parallel.
    const std::string path =
        ::testing::TempDir() + "diaglog_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml";
    // Declared outside the block because the log writes to it until its destructor has run.
    std::ostringstream console;
    {
        DiagLog log(console, path, level);
        body(log);
    }
    // Read only after the block, when the finish line and the end tag are written. A file without
    // entries has 7 lines, and 5 + 2 < 7 is false, so nothing is taken; with 9 lines, indices 5
    // and 6 are the entries. Adding 2 to i, rather than subtracting it from the size, avoids
    // unsigned wrap-around for a short file.
    std::vector<std::string> lines = Lines(path);
    std::remove(path.c_str());
    Captured c;
    c.console = console.str();
    // lines: 4 header lines, start line, elements..., finish line, </Diag>
    for (std::size_t i = 5; i + 2 < lines.size(); ++i) c.elements.push_back(lines[i]);
    return c;
}

TEST(DiagLog, FileFrameIsTheDiagnosticsFormat) {
    const std::string path = ::testing::TempDir() + "diaglog_frame.xml";
    std::ostringstream console;
    { DiagLog log(console, path, 4); }
    const std::vector<std::string> lines = Lines(path);
    // Four header lines, the start line, the finish line and the end tag.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "<?xml version='1.0' encoding='UTF-8'?>");
    EXPECT_EQ(lines[1], "<Diag version=\"1.2\" xmlns=\"http://www.wldelft.nl/fews/PI\" ");
    EXPECT_EQ(lines[2], "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" ");
    EXPECT_EQ(lines[3],
              "xsi:schemaLocation=\"http://www.wldelft.nl/fews/PI "
              "http://fews.wldelft.nl/schemas/version1.0/pi-schemas/pi_diag.xsd\">");
    EXPECT_TRUE(lines[4].rfind("\t<line level=\"3\" description= \"Korva start at ", 0) == 0);
    // The time stamp has 19 characters, as in 2000-01-31T12:00:00, and the closing quote, slash
    // and bracket are 3 more, so it begins 22 characters before the end of the line.
    const std::string stamp = lines[4].substr(lines[4].size() - 22, 19);
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[13], ':');
    EXPECT_TRUE(lines[5].rfind("\t<line level=\"3\" description= \"Korva finished at ", 0) == 0);
    EXPECT_EQ(lines[6], "</Diag>");
    std::remove(path.c_str());
}

TEST(DiagLog, EntryFromSeveralInsertions) {
    const Captured c = Capture(4, [](DiagLog& log) {
        // The prefix becomes level 1 and is left out of both outputs.
        log << "ERROR: grid " << std::string("snow_storage") << " missing"
            << "[end-entry]";
    });
    ASSERT_EQ(c.elements.size(), 1u);
    EXPECT_EQ(c.elements[0], "\t<line level=\"1\" description= \"grid snow_storage missing\"/>");
    EXPECT_EQ(c.console, "grid snow_storage missing\n");
}

TEST(DiagLog, EscapingTable) {
    struct Case {
        const char* text;
        const char* file;
    };
    // Runs of three or more hyphens shrink to two, while shorter ones stay. Text that looks
    // escaped is escaped once more, since the input counts as plain text. Invalid UTF-8 is
    // replaced byte by byte, so a refused sequence of four bytes gives four U+FFFD.
    const Case cases[] = {
        {"& < > ' \"", "&amp; &lt; &gt; &apos; &quot;"},
        {"a\nb", "a;b"},
        {"------", "--"},
        {"a---b--c-d", "a--b--c-d"},
        {"&amp;", "&amp;amp;"},
        // Control bytes: a tab stays, a carriage return becomes a character
        // reference, the others (which XML 1.0 cannot hold) a visible form.
        {"a\tb\rc", "a\tb&#13;c"},
        {"x\x01y\x1b[0m\x1f", "x\\x01y\\x1b[0m\\x1f"},
        // Valid UTF-8 stays, of every length.
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8A", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\x8A"},
        // A Latin-1 byte, and every other byte that begins no valid UTF-8
        // character, becomes U+FFFD.
        {"caf\xE9.dat", "caf\xEF\xBF\xBD.dat"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // U+FFFE, no XML character
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},                                // cut at the end
    };
    for (const Case& k : cases) EXPECT_EQ(DiagLog::EscapeText(k.text), k.file) << k.text;

    // The line break reaches the console unchanged; only the file gets the semicolon.
    const Captured c = Capture(4, [](DiagLog& log) { log << "INFO: line1\nline2[end-entry]"; });
    EXPECT_EQ(c.console, "line1\nline2\n");
    ASSERT_EQ(c.elements.size(), 1u);
    EXPECT_EQ(c.elements[0], "\t<line level=\"3\" description= \"line1;line2\"/>");

    // Every kind of insertion is escaped so: a file name in Latin-1 with a
    // control byte, a single character. The console gets the bytes as they are.
    const Captured named = Capture(4, [](DiagLog& log) {
        log << "FATAL: error opening " << std::string("st\xE9\x01.dat") << '\x02' << "[end-entry]";
    });
    ASSERT_EQ(named.elements.size(), 1u);
    EXPECT_EQ(named.elements[0], "\t<line level=\"0\" description= \"error opening st\xEF\xBF\xBD\\x01.dat\\x02\"/>");
    EXPECT_EQ(named.console, "error opening st\xE9\x01.dat\x02\n");
}

TEST(DiagLog, LevelFiltering) {
    // Level 2 lets levels 0 to 2 into the file, so INFO at 3 and text without a prefix at 4 stay
    // out. The start and finish lines are written all the same, though their own level is 3;
    // Capture counts on that when it skips them.
    const Captured c = Capture(2, [](DiagLog& log) {
        log << "INFO: not in file[end-entry]";
        log << "WARNING: in file[end-entry]";
        log << "no prefix is debug[end-entry]";
        log << "SKIP: console only[end-entry]";
        log << "FATAL: fatal[end-entry]";
    });
    EXPECT_EQ(c.console, "not in file\nin file\nno prefix is debug\nconsole only\nfatal\n");
    ASSERT_EQ(c.elements.size(), 2u);
    EXPECT_EQ(c.elements[0], "\t<line level=\"2\" description= \"in file\"/>");
    EXPECT_EQ(c.elements[1], "\t<line level=\"0\" description= \"fatal\"/>");
}

TEST(DiagLog, PrefixInTheMiddleEndsTheOpenEntry) {
    const Captured c = Capture(4, [](DiagLog& log) {
        // This entry has no end mark; the prefix of the next insertion closes it.
        log << "INFO: first " << 7;
        log << "WARNING: second[end-entry]";
    });
    ASSERT_EQ(c.elements.size(), 2u);
    EXPECT_EQ(c.elements[0], "\t<line level=\"3\" description= \"first 7\"/>");
    EXPECT_EQ(c.elements[1], "\t<line level=\"2\" description= \"second\"/>");
    // Closing an entry this way adds no line break on the console, so the two texts run together
    // there, though the file holds two elements.
    EXPECT_EQ(c.console, "first 7second\n");
}

TEST(DiagLog, NumbersAndEmptyEntriesAreDebug) {
    const Captured c = Capture(4, [](DiagLog& log) {
        log << 42 << " cells, " << 2.5 << "[end-entry]";
        // An end mark with no text before it still makes an element, with an empty description.
        log << "[end-entry]";
    });
    ASSERT_EQ(c.elements.size(), 2u);
    EXPECT_EQ(c.elements[0], "\t<line level=\"4\" description= \"42 cells, 2.5\"/>");
    EXPECT_EQ(c.elements[1], "\t<line level=\"4\" description= \"\"/>");
    // Level 3 is just below debug, so the same kind of entry is dropped.
    const Captured filtered = Capture(3, [](DiagLog& log) { log << 42 << "[end-entry]"; });
    EXPECT_TRUE(filtered.elements.empty());
}

TEST(DiagLog, OpenEntryIsClosedAtDestruction) {
    // The end mark is left out on purpose: the destructor has to close the element before it
    // writes the finish line.
    const Captured c = Capture(4, [](DiagLog& log) { log << "INFO: unfinished"; });
    ASSERT_EQ(c.elements.size(), 1u);
    EXPECT_EQ(c.elements[0], "\t<line level=\"3\" description= \"unfinished\"/>");
}

TEST(DiagLog, OpenEntryOfAnyInsertionLeavesAWellFormedFile) {
    const std::string path = ::testing::TempDir() + "diaglog_open_entry.xml";
    std::ostringstream console;
    {
        DiagLog log(console, path, 4);
        log << "WARNING: done[end-entry]";
        // A literal, a string, a number and a single character go into one entry that is never
        // ended, so every kind of insertion has to leave the element in a state the destructor can
        // close.
        log << "ERROR: half " << std::string("a<b & \"c\"") << 3 << '>';
    }
    const std::vector<std::string> lines = Lines(path);
    // The 7 lines of the frame and two entries.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[5], "\t<line level=\"2\" description= \"done\"/>");
    EXPECT_EQ(lines[6], "\t<line level=\"1\" description= \"half a&lt;b &amp; &quot;c&quot;3&gt;\"/>");
    EXPECT_TRUE(lines[7].rfind("\t<line level=\"3\" description= \"Korva finished at ", 0) == 0);
    EXPECT_EQ(lines[8], "</Diag>");
    std::remove(path.c_str());

    // An open entry below the chosen level leaves nothing half written.
    const Captured hidden = Capture(1, [](DiagLog& log) { log << "DEBUG: detail " << 7; });
    EXPECT_TRUE(hidden.elements.empty());
}

TEST(DiagLog, WriteFailureIsReportedOnceOnTheConsole) {
    // On Linux this device can be opened, but every write to it fails for lack of space. Systems
    // without it skip the test.
    std::FILE* probe = std::fopen("/dev/full", "w");
    if (!probe) GTEST_SKIP() << "no /dev/full";
    std::fclose(probe);
    std::ostringstream console;
    {
        DiagLog log(console, "/dev/full", 4);
        log << "ERROR: first[end-entry]";
        log << "ERROR: second[end-entry]";
    }
    const std::string warning =
        "WARNING: cannot write to the diagnostics file /dev/full (disk full?); later entries reach the console only\n";
    const std::string text = console.str();
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    // The first and the last occurrence are the same, so the warning appears once although two
    // entries failed.
    EXPECT_EQ(text.find(warning), text.rfind(warning));
    // Both entries still reach the console, one straight after the other with no warning between
    // them.
    EXPECT_NE(text.find("first\nsecond\n"), std::string::npos) << text;
}

TEST(DiagLog, FieldWidthReachesConsoleAndFile) {
    const Captured c = Capture(4, [](DiagLog& log) {
        // Width 6 puts four blanks before "ab". It holds for one insertion only, as with a
        // standard stream, so the bar is not padded.
        log << std::setw(6) << "ab"
            << "|[end-entry]";
    });
    EXPECT_EQ(c.console, "    ab|\n");
    ASSERT_EQ(c.elements.size(), 1u);
    EXPECT_EQ(c.elements[0], "\t<line level=\"4\" description= \"    ab|\"/>");
}

TEST(DiagLog, UnopenableFileFallsBackToDefault) {
    std::ostringstream console;
    {
        DiagLog log(console, "/nonexistent-dir/x.xml", 4);
        // The name is that of the file really in use, not the one asked for.
        EXPECT_EQ(log.FileName(), "Korva_Diag.xml");
    }
    EXPECT_NE(console.str().find("error opening diagnostics output file /nonexistent-dir/x.xml"), std::string::npos);
    EXPECT_NE(console.str().find("using default name Korva_Diag.xml in actual working directory"), std::string::npos);
    // The fallback file lies in the working directory, outside the temporary directory of the
    // other tests, and has to be removed here.
    std::remove("Korva_Diag.xml");
}

TEST(DiagLog, FileOfAnotherRunningLogIsLeftAsItIs) {
    const std::string path = ::testing::TempDir() + "diaglog_held.xml";
    const std::string held = "<?xml version='1.0' encoding='UTF-8'?>\nentries of the other run\n";
    { std::ofstream(path) << held; }
    // The lock another run's log holds on its file for as long as it runs.
    const int other = open(path.c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    // Such a lock belongs to the open file and not to the process, so one taken here conflicts
    // with the log's own attempt even within one program. LOCK_NB makes the call return at once
    // instead of waiting.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    std::ostringstream console;
    {
        DiagLog log(console, path, 4);
        EXPECT_TRUE(log.FileInUse());
        log << "ERROR: only on the console[end-entry]";
    }
    // The whole text is compared rather than its lines, so a file that was emptied, overwritten or
    // added to would show.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), held);
    EXPECT_EQ(console.str(), "WARNING: the diagnostics file " + path +
                                 " is written by another run; the entries of this run reach the console only\n"
                                 "only on the console\n");
    // Closing the only descriptor of this open file releases the lock.
    close(other);
    // Once the other log is gone the file is this run's.
    {
        DiagLog log(console, path, 4);
        EXPECT_FALSE(log.FileInUse());
    }
    // The first line alone would also fit the held text, which begins the same way; the end tag on
    // the last line shows that this log has written the file.
    EXPECT_EQ(Lines(path).at(0), "<?xml version='1.0' encoding='UTF-8'?>");
    EXPECT_EQ(Lines(path).back(), "</Diag>");
    std::remove(path.c_str());
}

}  // namespace
