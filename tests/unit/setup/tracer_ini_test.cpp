/*
 * Runs the substance set-up on small control files and checks the error code, the count and table
 * it hands back, and what it logs. Line builds the text of one substance, and Run writes the file,
 * constructs the set-up object on it, copies the table into read and returns the code. The tests
 * then look at the fixture's members, which keep the results after the set-up object is gone. Good
 * input is checked field by field, faulty input by its code and a piece of the console text.
 */
#include "tracer_ini.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"

namespace {

// Holds valid values for the keywords that follow the radioactive and evaporating ones. It begins
// with a blank because Line joins it directly to the keys.
const std::string kTail =
    " min_conc = 0.5 max_conc = 5 mg/l soilini = 1.5 gwini = 2.5 statcode = 2001 gridcode = 3 path = out/ "
    "statext = ctx gridext = cgr";

// A tracer line: name, then the keywords, then kTail unless tail is given.
std::string Line(const std::string& name, const std::string& keys, const std::string& tail = kTail) {
    return name + " " + keys + tail + "\n";
}

class TracerIni : public ::testing::Test {
protected:
    // The test's name is part of the path, so different tests do not share files. The initializer
    // of log calls this too, while the fixture is still being built.
    std::string Name(const std::string& what) const {
        return ::testing::TempDir() + "tracer_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               what;
    }

    // Runs the set-up on a control file holding text; returns the error.
    int Run(const std::string& text) {
        const std::string file = Name(".ctl");
        // The unnamed stream closes at the end of this statement, so the text is complete before
        // the set-up opens the file. A foreign section comes first, so the wanted one has to be
        // searched for.
        std::ofstream(file) << "[output_interval]\n1\n" << text;
        // Values that no successful run hands back as a count: if -1 is still there afterwards,
        // the set-up did not set it.
        count = -1;
        table = nullptr;
        int error = -1;
        tracer_ini_class tracers(error, log, file, false, false, "", "", nullptr, count, table);
        // Copied before DeleteModule, so that the fields can be checked after the object is gone.
        // After an error, read keeps what an earlier run left in it.
        if (error == 0) read = tracers.Table();
        tracers.DeleteModule();
        std::remove(file.c_str());
        return error;
    }

    std::ostringstream console;
    // Declared after console, which it writes to, so it is built later and destroyed first.
    DiagLog log{console, Name(".xml"), 4};
    int count = -1;
    tracer_info* table = nullptr;
    std::vector<tracer_info> read;
};

TEST_F(TracerIni, ReadsEveryFieldOfEachSubstance) {
    // The three lines differ in form on purpose: the count is hexadecimal, the keywords come in
    // different orders, and the half time is written both as "= 30 d" and as "=2.5d" without
    // blanks.
    ASSERT_EQ(Run("[substance_transport]\n0x3 substances (hexadecimal)\n" +
                  Line("Chloride", "non_radioactive non_evaporating") +
                  Line("O", "radioactive half_time = 30 d evaporating",
                       " min_conc = 0 soilini = 0 gwini = 0 statcode = 4024 gridcode = 1 "
                       "path = /tmp/x statext = abc gridext = def max_conc = 5") +
                  Line("Tri", "half_time=2.5d radioactive evaporating",
                       " min_conc = 0 max_conc = 7 Kg/Kg soilini = 0 gwini = 0 statcode = 0 gridcode = 0 "
                       "path = p statext = s gridext = g")),
              0);
    ASSERT_EQ(count, 3);
    ASSERT_NE(table, nullptr);
    // Three substances give four entries, because the first one stands at index 1.
    ASSERT_EQ(read.size(), 4u);
    const tracer_info& a = read[1];
    // Names are cut to three characters and put in lower case; a shorter one is filled up with
    // underscores, so "O" becomes "o__" below.
    EXPECT_EQ(a.Name, "chl");
    EXPECT_EQ(a.Radioactive, 0);
    EXPECT_EQ(a.Evaporating, 0);
    // Without radioactivity no half time is read, and the field holds -9999.
    EXPECT_EQ(a.half_time, -9999);
    EXPECT_EQ(a.min_conc, 0.5);
    EXPECT_EQ(a.max_conc, 5);
    EXPECT_EQ(a.soilini, 1.5);
    EXPECT_EQ(a.gwini, 2.5);
    EXPECT_EQ(a.statcode, 2001);
    EXPECT_EQ(a.gridcode, 3);
    EXPECT_EQ(a.path, "out/");
    EXPECT_EQ(a.statext, "ctx");
    EXPECT_EQ(a.gridext, "cgr");
    const tracer_info& b = read[2];
    EXPECT_EQ(b.Name, "o__");
    EXPECT_EQ(b.Radioactive, 1);
    EXPECT_EQ(b.Evaporating, 1);
    EXPECT_EQ(b.half_time, 30);
    EXPECT_EQ(b.max_conc, 5);  // alone at the end of its pair: kg/kg
    EXPECT_EQ(b.statcode, 4024);
    EXPECT_EQ(b.path, "/tmp/x");
    EXPECT_EQ(read[3].Name, "tri");
    EXPECT_EQ(read[3].half_time, 2.5);
    EXPECT_NE(console.str().find("reading parameters for tracer 3 ...\ndone.\n"), std::string::npos);
}

// Zero substances is a valid set-up, not an error: the count moves from -1 to 0, while the table
// pointer stays null.
TEST_F(TracerIni, NoSubstanceGivesCountZeroAndNoTable) {
    EXPECT_EQ(Run("[substance_transport]\n0\n"), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(table, nullptr);
}

// Code 17 stands for a missing section, an unusable count or an overlong word, 58 for too many
// substances, 59 for names that agree in their first three characters, and 56 for a fault in the
// parameters of one substance.
TEST_F(TracerIni, FaultySectionsFailWithTheirCodes) {
    const std::string good = "non_radioactive non_evaporating";
    // The text need only occur somewhere in the console output, so a case may give just the
    // telling part of a message.
    struct Case {
        std::string section;
        int code;
        std::string text;
    };
    // Several cases sit right at a limit: 10 substances where 9 are allowed, a half time of 0, and
    // a path of 300 characters where 299 fit. Others show how words are split: "mg/l;" is refused
    // because the semicolon belongs to the word, "soilini" is taken for the measure when none
    // follows the value of max_conc, and "statcode= 2001" is not found for want of a blank before
    // the equals sign.
    const std::vector<Case> cases = {
        {"[other]\n0\n", 17, "error in control file, [substance_transport]; (EOF)not found!"},
        {"[substance_transport]\nnone\n", 17, "error in control file,  number of tracers in ; tracer_ininot found!"},
        {"[substance_transport]\n-1\n", 17,
         "error in control file, [substance_transport]: the number of tracers must be 0 or more, not -1"},
        {"[substance_transport]\n10\n", 58,
         "not more than 9 tracer species are allowed at one time (they need a very lot of memory!)"},
        {"[substance_transport]\n2\n" + Line("Chloride", good) + Line("chlorine", good), 59,
         "\n----------- ERROR in substance_transport ---------\n\nsubstance #2 and substance #1 have the same\n"
         "first 3 chars (lowercase) in its name (chl <-> chl)\n\n--------------------------------------------------\n"},
        // The third name is compared with the second as well as the first.
        {"[substance_transport]\n3\n" + Line("Chloride", good) + Line("Nitrate", good) + Line("nitrite", good), 59,
         "\n----------- ERROR in substance_transport ---------\n\nsubstance #3 and substance #2 have the same\n"
         "first 3 chars (lowercase) in its name (nit <-> nit)\n\n--------------------------------------------------\n"},
        {"[substance_transport]\n2\n" + Line("Chloride", good), 56,
         "error reading parameters for tracer 2:\n need a key word \"radioactive\" or \"non_radioactive\"\n"
         "(may be, the number of tracers (2) is wrong?\n"},
        {"[substance_transport]\n1\n" + Line("x", "non_evaporating"), 56,
         "error reading parameters for tracer 1:\n need a key word \"radioactive\" or \"non_radioactive\""},
        {"[substance_transport]\n1\n" + Line("x", "radioactive non_evaporating"), 56,
         "error in tracer_info_table tracer 1: need a \"half_time = xxxx d\" sequence!"},
        {"[substance_transport]\n1\n" + Line("x", "radioactive half_time 3 d non_evaporating", ""), 56,
         "error reading half_time for tracer 1: no \"half_time =\" found!"},
        {"[substance_transport]\n1\n" + Line("x", "radioactive non_evaporating half_time = 30", ""), 56,
         "error reading half_time for tracer 1\n"},
        {"[substance_transport]\n1\n" + Line("x", "radioactive half_time = 30 days non_evaporating"), 56,
         "error reading half_time for tracer 1: no \"d\" for measure found!"},
        {"[substance_transport]\n1\n" + Line("x", "radioactive half_time = 0 d non_evaporating"), 56,
         "error in half_time for tracer 1: must be greater than 0!"},
        {"[substance_transport]\n1\n" + Line("x", "radioactive half_time = -1 d non_evaporating"), 56,
         "must be greater than 0!"},
        {"[substance_transport]\n1\n" + Line("x", "non_radioactive"), 56,
         "error reading parameters for tracer 1:\n need a key word \"evaporating\" or \"non_evaporating\"\n"
         "(may be, the number of tracers (1) is wrong?\n"},
        {"[substance_transport]\n1\n" + Line("x", good, " max_conc = 5"), 56,
         "error reading parameters for tracer 1:\nneed a key word \"min_conc = xxxx\""},
        {"[substance_transport]\n1\n" + Line("x", good, " max_conc = 5 min_conc 1"), 56,
         "error reading min_conc for tracer 1: no \"min_conc =\" found!"},
        {"[substance_transport]\n1\n" + Line("x", good, " min_conc = a max_conc = 5"), 56,
         "error reading min_conc for tracer 1\n"},
        {"[substance_transport]\n1\n" + Line("x", good, " min_conc = 1 max_conc = 5 mg/l; soilini = 1"), 56,
         "error reading max_conc for tracer 1:\nwrong measure (only mg/l, g/l or kg/kg resp. no measure are "
         "allowed!)\nread here: mg/l;\n"},
        {"[substance_transport]\n1\n" + Line("x", good, " min_conc = 1 max_conc = 5 soilini = 1"), 56,
         "read here: soilini\n"},
        {"[substance_transport]\n1\n" + Line("x", good, " min_conc = 1 soilini = b gwini = 1 max_conc = 5"), 56,
         "error reading soilini for tracer 1!"},
        {"[substance_transport]\n1\n" +
             Line("x", good, " min_conc = 1 max_conc = 5 mg/l soilini = 1 gwini = 2 statcode= 2001"),
         56, "error reading statcode for tracer 1:\nneed a key word \"statcode = xxxx\""},
        {"[substance_transport]\n1\n" +
             Line("x", good, " min_conc = 1 max_conc = 5 mg/l soilini = 1 gwini = 2 statcode = x"),
         56, "error reading statcode for tracer 1!"},
        {"[substance_transport]\n1\n" +
             Line("x", good,
                  " min_conc = 1 max_conc = 5 mg/l soilini = 1 gwini = 2 statcode = 1 gridcode = 1 path = p "
                  "gridext = g"),
         56, "error reading statext for tracer 1:\nneed a key word \"statext = xxxx\""},
        {"[substance_transport]\n1\n" +
             Line("x", good,
                  " min_conc = 1 max_conc = 5 mg/l soilini = 1 gwini = 2 statcode = 1 gridcode = 1 path = " +
                      std::string(300, 'p') + " statext = s gridext = g"),
         17, "error reading path for tracer 1: the word is longer than 299 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // One log serves all cases, so without this a message from an earlier case could satisfy
        // the search below.
        console.str("");
        EXPECT_EQ(Run(c.section), c.code);
        EXPECT_EQ(count, -1);  // nothing handed back
        EXPECT_NE(console.str().find(c.text), std::string::npos) << console.str();
    }
}

TEST_F(TracerIni, MeasuresOfMaxConc) {
    // The measure stands at the very end of the line, so that it can also be left out. Case does
    // not matter for kg/kg, and the value stays 5 with each measure, so no conversion takes place
    // here.
    for (const char* measure : {"mg/l ", "g/l", "kg/kg", "Kg/Kg", ""}) {
        SCOPED_TRACE(measure);
        EXPECT_EQ(Run("[substance_transport]\n1\n" +
                      Line("x", "non_radioactive non_evaporating",
                           " statcode = 1 gridcode = 1 path = p statext = s gridext = g min_conc = 1 soilini = 1 "
                           "gwini = 2 max_conc = 5 " +
                               std::string(measure))),
                  0);
        EXPECT_EQ(read[1].max_conc, 5);
    }
    // A value that is no number is taken as 0 in kg/kg.
    EXPECT_EQ(Run("[substance_transport]\n1\n" +
                  Line("x", "non_radioactive non_evaporating",
                       " statcode = 1 gridcode = 1 path = p statext = s gridext = g min_conc = 1 soilini = 1 "
                       "gwini = 2 max_conc = none")),
              0);
    // This differs from min_conc, where a word in place of the number ends the set-up with 56.
    EXPECT_EQ(read[1].max_conc, 0);
}

}  // namespace
