// Finding sections and reading positional values of the control file.
#include <string>

#include "model_object_probe.h"

namespace {

using probe::ProbeTest;

// Adds nothing to ProbeTest. The tests share its model object, its captured console text,
// Elements() for the entries of the diagnostics file, and CodeOf(), which gives the code with
// which a call ended the run.
class ControlReads : public ProbeTest {};

// A header may be indented and may have text after it, but it has to be the first thing on its
// line and match in case: "[Snow_model]" is passed over.
TEST_F(ControlReads, SectionIsFoundAtTheStartOfItsLineOnly) {
    UseControlFile(
        "[output_interval]\n"
        "24 [snow_model] a header behind a value\n"
        "\n"
        "   [Snow_model]\n"
        "  [snow_model]   rest of the header line\n"
        "7\n"
        "[snow_model]\n"
        "8\n");
    // A successful search leaves the file behind the header line, so the next value read is the 7
    // and not the text after the header.
    EXPECT_EQ(object.FindSection("[snow_model]", false), 1);
    int value = 0;
    object.ReadControlValue(value, "value in ");
    EXPECT_EQ(value, 7);  // the first matching line wins, not the one behind a value
    // An optional section that is absent gives 0 instead of ending the run.
    EXPECT_EQ(object.FindSection("[routing_model]", false), 0);
    // The failed search before this has run through the file, yet the header on the first line is
    // found: a search does not depend on where the last one stopped.
    EXPECT_EQ(object.FindSection("[output_interval]", true), 1);
    object.ReadControlValue(value, "value in ");
    EXPECT_EQ(value, 24);
}

TEST_F(ControlReads, HeaderOnLastLineWithoutLineEndIsNotFound) {
    UseControlFile("1\n[snow_model]");
    EXPECT_EQ(object.FindSection("[snow_model]", false), 0);
    object.Control().Close();
    UseControlFile("1\n[snow_model]\n");
    EXPECT_EQ(object.FindSection("[snow_model]", false), 1);
    object.Control().Close();
    // Text behind the header does not stand in for the missing line end.
    UseControlFile("1\n[snow_model]  comment");
    EXPECT_EQ(object.FindSection("[snow_model]", false), 0);
}

TEST_F(ControlReads, MissingMandatorySectionEndsTheRun) {
    UseControlFile("[a]\n1\n");
    // Code 17 stands for a fault of the control file throughout these tests.
    EXPECT_EQ(CodeOf([&] { object.FindSection("[snow_model]", true); }), 17);
    EXPECT_EQ(console.str(), "error in control file, [snow_model]; (EOF)not found!\n");
    ASSERT_EQ(Elements().size(), 1u);
    // The diagnostics entry repeats the console text at level 0, without the line end.
    EXPECT_EQ(Elements()[0],
              "\t<line level=\"0\" description= \"error in control file, [snow_model]; (EOF)not found!\"/>");
    // Without an open control file a section is missing as well.
    object.Control().Close();
    EXPECT_EQ(object.FindSection("[a]", false), 0);
    EXPECT_EQ(CodeOf([&] { object.FindSection("[a]", true); }), 17);
}

// A single-value read skips blank lines and leading spaces, takes the first token and drops the
// rest of its line, so the values have to be read in the order of the file.
TEST_F(ControlReads, ValuesOfEachKindWithComments) {
    UseControlFile(
        "[s]\n"
        "3      flow control parameter\n"
        "\n"
        "\n"
        "   1440.5 time interval\n"
        "-2000000000000 a long\n"
        "12abc  a number followed by text\n"
        "grids/zone.asc   name of the zone grid\n"
        "010 octal as %i\n"
        "0x1A hexadecimal as %i\n"
        "1.5e3\n"
        "last");
    ASSERT_EQ(object.FindSection("[s]", true), 1);
    int i = 0;
    long l = 0;
    double d = 0;
    std::string s;
    EXPECT_EQ(object.ReadControlValue(i, "flow control parameter for "), 1);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(object.ReadControlValue(d, "time interval for "), 1);
    EXPECT_DOUBLE_EQ(d, 1440.5);
    // The value needs more than 32 bits, so this test relies on a 64-bit long.
    EXPECT_EQ(object.ReadControlValue(l, "a long in "), 1);
    EXPECT_EQ(l, -2000000000000L);
    EXPECT_EQ(object.ReadControlValue(i, "a number in "), 1);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(object.ReadControlValue(s, " Name for "), 1);
    EXPECT_EQ(s, "grids/zone.asc");
    // With 0 as the last argument the prefix of the number chooses the base, as %i does: 010 is 1
    // * 8 + 0 = 8, and 0x1A is 1 * 16 + 10 = 26.
    EXPECT_EQ(object.ReadControlValue(i, " number of tracers in ", 0), 1);
    EXPECT_EQ(i, 8);
    EXPECT_EQ(object.ReadControlValue(i, " number of tracers in ", 0), 1);
    EXPECT_EQ(i, 26);
    EXPECT_EQ(object.ReadControlValue(d, "a double in "), 1);
    EXPECT_DOUBLE_EQ(d, 1500.0);
    // Unlike a section header, a value on the last line is read without a line end.
    EXPECT_EQ(object.ReadControlValue(s, "last in "), 1);
    EXPECT_EQ(s, "last");
    // The number glued to text is read, with one warning: "1.5e3" and the
    // octal and hexadecimal numbers are whole numbers with nothing glued.
    ASSERT_EQ(Elements().size(), 1u) << console.str();
    // Only the start and the end of the entry are compared; the part between them is left open.
    EXPECT_EQ(Elements()[0].rfind("\t<line level=\"2\" description= \"control file ", 0), 0u) << Elements()[0];
    EXPECT_NE(Elements()[0].find(": the value &quot;12abc&quot; is read as 12\"/>"), std::string::npos)
        << Elements()[0];
}

TEST_F(ControlReads, NumberGluedToTextIsReadWithAWarning) {
    UseControlFile("[s]\n36,59 latitude\n2005a year\n7 8x pair\n-3.5;\n");
    ASSERT_EQ(object.FindSection("[s]", true), 1);
    double d = 0;
    long l = 0;
    int a = 0, b = 0;
    // The comma is no decimal sign: reading stops there, which gives 36 and leaves ",59" as the
    // glued text.
    object.ReadControlValue(d, "latitude in ");
    EXPECT_EQ(d, 36.0);
    object.ReadControlValue(l, "year in ");
    EXPECT_EQ(l, 2005);
    // Each value of a pair is judged by itself: the 7 passes silently, and 8x gives 8 with a
    // warning.
    object.ReadControlValues2(a, b, "pair in ");
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    object.ReadControlValue(d, "value in ");
    EXPECT_EQ(d, -3.5);
    const std::vector<std::string> e = Elements();
    ASSERT_EQ(e.size(), 4u) << console.str();
    const char* const expected[] = {"&quot;36,59&quot; is read as 36\"", "&quot;2005a&quot; is read as 2005\"",
                                    "&quot;8x&quot; is read as 8\"", "&quot;-3.5;&quot; is read as -3.5\""};
    // The entries come in the order of the reads, so entry k belongs to expected[k].
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NE(e[k].find("level=\"2\""), std::string::npos) << e[k];
        EXPECT_NE(e[k].find(expected[k]), std::string::npos) << e[k];
    }
}

TEST_F(ControlReads, UnreadableValueLogsTheNextTokenAndEndsTheRun) {
    struct Case {
        const char* file;
        const char* token;  // the token that stands where the value was expected
    };
    // A number too large for the type counts as unreadable and is not cut down: 99999999999 is
    // above the largest 32-bit int, 2147483647. At the end of the file the logged token is empty.
    const Case cases[] = {
        {"[s]\nsnow  comment\n", "snow"},
        {"[s]\n-x\n", "-x"},
        {"[s]\n99999999999\n", "99999999999"},  // does not fit an int
        {"[s]\n", ""},                          // end of the file
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        UseControlFile(k.file);
        // The console is emptied for each case so that its whole text can be compared, while the
        // diagnostics entries pile up over the cases.
        console.str("");
        ASSERT_EQ(object.FindSection("[s]", true), 1);
        int value = 0;
        EXPECT_EQ(CodeOf([&] { object.ReadControlValue(value, "flow control parameter for "); }), 17);
        EXPECT_EQ(console.str(), std::string("--> In .\n  Next line in Korva control file: \n") + k.token +
                                     "\nerror in control file, flow control parameter for ; probe_modelnot found!\n");
        object.Control().Close();
    }
    const std::vector<std::string> elements = Elements();
    // Four cases with three entries each: the heading, the token and the fatal error.
    ASSERT_EQ(elements.size(), 12u);
    // The line break inside the entry, which the console shows as such, is a semicolon in the
    // file, and ">" is escaped.
    EXPECT_EQ(elements[0], "\t<line level=\"4\" description= \"--&gt; In .;  Next line in Korva control file: \"/>");
    EXPECT_EQ(elements[1], "\t<line level=\"4\" description= \"snow\"/>");
    EXPECT_EQ(elements[2],
              "\t<line level=\"0\" description= \"error in control file, flow control parameter for ; "
              "probe_modelnot found!\"/>");
}

TEST_F(ControlReads, UnreadableNumbersOfOtherKinds) {
    // Both lines hold the same text, so the second read fails whichever of them it meets.
    UseControlFile("abc\nabc\n");
    long l = 0;
    double d = 0;
    EXPECT_EQ(CodeOf([&] { object.ReadControlValue(l, "starting hour in "); }), 17);
    EXPECT_EQ(CodeOf([&] { object.ReadControlValue(d, "time interval for "); }), 17);
}

TEST_F(ControlReads, RealValueThatIsNotFiniteEndsTheRun) {
    // Spelled-out values are refused in either case and with a sign, and so are numbers that
    // overflow a double, whose largest value is about 1.8e308.
    for (const char* token : {"nan", "-nan", "NAN(1)", "inf", "-Infinity", "1e999", "-2e308"}) {
        SCOPED_TRACE(token);
        // The token stands alone for the single read, then a good pair follows, then the token
        // again as the first value of a pair.
        UseControlFile(std::string("[s]\n") + token + "  comment\n0.5 0.5\n" + token + " 1\n");
        console.str("");
        ASSERT_EQ(object.FindSection("[s]", true), 1);
        double d = 7, e = 7;
        EXPECT_EQ(CodeOf([&] { object.ReadControlValue(d, "scaling factor for "); }), 17);
        EXPECT_EQ(console.str(), std::string("--> In .\n  Next line in Korva control file: \n") + token +
                                     "\nerror in control file, scaling factor for ; probe_modelnot found!\n");
        // A refused value leaves the variable as it was.
        EXPECT_EQ(d, 7.0);
        // The failed read did not use up its line. Without this step the pair below would meet the
        // bad token instead of 0.5 0.5.
        object.Control().DropRestOfLine();
        EXPECT_EQ(object.ReadControlValues2(d, e, "pair in "), 2);
        EXPECT_EQ(CodeOf([&] { object.ReadControlValues2(d, e, "pair in "); }), 17);
        double direct = 7;
        object.Control().Rewind();
        // Skips the "[s]" line, so that the direct read starts at the token.
        object.Control().DropRestOfLine();
        EXPECT_FALSE(object.Control().ReadDouble(direct));
        EXPECT_EQ(direct, 7.0);
        // The file stays at the token, as for any value that is no number.
        std::string next;
        object.Control().ReadToken(next);
        EXPECT_EQ(next, token);
        object.Control().Close();
    }
    // The smallest magnitudes are values.
    UseControlFile("1e-320\n");
    // 1e-320 lies below the smallest normal double, about 2.2e-308. It is stored with reduced
    // precision but is not zero, and must not be taken for a range error.
    double tiny = 7;
    EXPECT_EQ(object.ReadControlValue(tiny, "value in "), 1);
    EXPECT_GT(tiny, 0.0);
}

TEST_F(ControlReads, TextLongerThanItsLimitEndsTheRun) {
    // The first text is one character over the limit of 1200 and the last one exactly on it, so
    // both sides of the limit are checked.
    UseControlFile(std::string(1201, 'x') + "\nabcdef\n" + std::string(1200, 'y') + "\n");
    std::string s;
    EXPECT_EQ(CodeOf([&] { object.ReadControlValue(s, " Name for "); }), 17);
    // Only the beginning is compared, as the message goes on with the long text itself.
    EXPECT_EQ(console.str().rfind("error in control file,  Name for ; probe_model: the text is longer than 1200 "
                                  "characters: xxx",
                                  0),
              0u);
    EXPECT_TRUE(s.empty());
    console.str("");
    // The refused text still stands on its line and has to be dropped before the next one can be
    // read.
    object.Control().DropRestOfLine();
    // The last argument sets a limit of its own: "abcdef" has 6 characters, one more than 5.
    EXPECT_EQ(CodeOf([&] { object.ReadControlValue(s, "grid name in ", 5); }), 17);
    EXPECT_EQ(console.str(),
              "error in control file, grid name in ; probe_model: the text is longer than 5 characters: abcdef\n");
    object.Control().DropRestOfLine();
    EXPECT_EQ(object.ReadControlValue(s, " Name for "), 1);
    EXPECT_EQ(s.size(), 1200u);
}

TEST_F(ControlReads, TwoValuesMayStandOnOneLine) {
    UseControlFile("3 4 comment\n2.5\n7.5\nname1 name2 comment\n");
    int a = 0, b = 0;
    double x = 0, y = 0;
    std::string s, t;
    // What follows the second value on the line is dropped, as after a single value; otherwise the
    // next read would meet "comment".
    EXPECT_EQ(object.ReadControlValues2(a, b, "two ints in "), 2);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_EQ(object.ReadControlValues2(x, y, "two doubles in "), 2);  // as a scan, across the line end
    EXPECT_DOUBLE_EQ(x, 2.5);
    EXPECT_DOUBLE_EQ(y, 7.5);
    EXPECT_EQ(object.ReadControlValues2(s, t, "two names in "), 2);
    EXPECT_EQ(s, "name1");
    EXPECT_EQ(t, "name2");
    // Values parted by blanks or a line end have nothing glued to them, so no warning is logged.
    EXPECT_TRUE(Elements().empty());
}

TEST_F(ControlReads, TwoValuesNotReadableLogOnlyTheFatalEntry) {
    UseControlFile("3,4\n");
    int a = 0, b = 0;
    // The comma does not part two values, so the pair fails. Unlike the single read, this logs
    // neither the next token nor a warning about the 3.
    EXPECT_EQ(CodeOf([&] { object.ReadControlValues2(a, b, "x and y of "); }), 17);
    EXPECT_EQ(console.str(), "error in control file, x and y of ; probe_modelnot found!\n");
    ASSERT_EQ(Elements().size(), 1u);
}

TEST_F(ControlReads, WriteAndReadErrors) {
    // A write error ends the run with 18 and a read error with 19; the number passed in appears in
    // brackets after the file name.
    EXPECT_EQ(CodeOf([&] { object.WriteError("out/grid.asc", 3); }), 18);
    EXPECT_EQ(CodeOf([&] { object.ReadError("in/grid.asc", 4); }), 19);
    EXPECT_EQ(console.str(), "write error out/grid.asc ! (3)\nread error in/grid.asc ! (4)\n");
    const std::vector<std::string> elements = Elements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0], "\t<line level=\"0\" description= \"write error out/grid.asc ! (3)\"/>");
}

}  // namespace
