// Faults in a control file end the run with their code and message.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

using namespace e2e;

namespace {

// Puts one fault at a time into the control file of a small case and checks that the run ends with
// the right exit code and message. Each case is a single text replacement; the land-use and soil
// entries below are the material for the table faults, used whole or altered by Without and With.
// The loop applies the change, runs the program and looks for the message and the abort line in
// its output. A last test makes the opposite check, with a periodic grid that must not stop the
// run.
const std::string kMeadow =
    "7 meadow { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = 1 120 240 366; "
    "Albedo = 0.2 0.25 0.25 0.2; rsc = 80 60 60 80; LAI = 1 3 3 1; Z0 = 0.02 0.05 0.05 0.02; "
    "VCF = 0.5 0.9 0.9 0.5; RootDepth = 0.2 0.4 0.4 0.2; AltDep = 0 0 0 0; }\n";

const std::string kLoam =
    "4 loam { method = MultipleHorizons; layers = 2 3; ksat_topmodel = 2e-5;\n"
    "  ksat = 1e-5 4e-6; theta_sat = 0.45; theta_res = 0.05 0.04;\n"
    "  alpha = 2 1.5; Par_n = 1.5 1.4; thickness = 0.1 0.2;\n"
    "}\n";

// Works on a copy, so the shared entry stays whole for the other cases. `part` must occur exactly
// as written, spaces and semicolon included: for a text not found, erase throws std::out_of_range.
std::string Without(std::string text, const std::string& part) {
    text.erase(text.find(part), part.size());
    return text;
}

// Changes the first occurrence only and, like Without, throws when `from` is not found.
std::string With(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// `from` must stand in the run.ctl of the "minimal" case; its first occurrence is replaced. Where
// it ends in the count 0 of an empty section, `to` brings the new count and the entries.
struct Change {
    std::string from;
    std::string to;
};

struct Case {
    const char* name;
    Change change;
    int exitCode;
    // Any part of the console output; an empty text is found in every output, which leaves the
    // exit code and the abort line to decide.
    std::string message;
};

TEST(ControlErrors, FaultsEndTheRunWithTheirCodes) {
    // The large numbers are chosen for how they overflow. 4294967297 is 2^32 + 1: cut to 32 bits
    // it would be 1, which fits the one entry that follows, so a reader that cuts would take the
    // table as valid. 2000000000 fits a 32-bit int and must fail on the bound of 100000 instead.
    // In "layers = 2000000000 2000000000" each number fits as well, but their sum of 4000000000 is
    // beyond the largest int, 2147483647.
    const Case cases[] = {
        {"undefined symbol",
         {"[zone_grid]\nzones.asc", "[zone_grid]\n$nowhere/zones.asc"},
         17,
         "undefined symbol at line "},
        {"output list not ascending",
         {"[output_list]\n0", "[output_list]\n2\n7\n3"},
         97,
         "Error in control file: order of subbasin codes in output_list!"},
        {"model time missing",
         {"[model_time]\n", "[model_period]\n"},
         17,
         "error in control file, [model_time]; (EOF)not found!"},
        {"zone grid missing",
         {"[zone_grid]\nzones.asc", "[zone_grid]\nnozones.asc"},
         21,
         "\nerror opening nozones.asc\n"},
        {"section header in the meteorological names",
         {"[meteo_data_count]\n0", "[meteo_data_count]\n2"},
         17,
         "error in control file, [meteo_names]: 2 names of meteorological variables are given in "
         "[meteo_data_count], but only 0 stand before [zone_grid]\n"},
        {"end before the start",
         {"2005  # end year", "2004  # end year"},
         17,
         "error in control file, [model_time]: the end (31.12.2004, hour 24) lies before the start (1.1.2005, hour 0)"},
        {"periodic grid in a run without dates",
         {"[standard_grids]\n0", "[standard_grids]\n1\nzones.asc lai fillcode = 0 periodicity = 1 M 1"},
         17,
         "the standard grid lai (zones.asc) has a periodicity, but the steps of this run have no date (no "
         "meteorological variable is interpolated): a periodic grid needs dated steps\n"},
        {"land-use entry count beyond 32 bits",
         {"[landuse_table]\n0", "[landuse_table]\n4294967297\n" + kMeadow},
         17,
         "error in control file, [landuse_table]: the number of entries must be at most 100000, not 4294967297"},
        {"soil entry count beyond the bound",
         {"[soil_table]\n0", "[soil_table]\n2000000000\n" + kLoam},
         17,
         "error in control file, [soil_table]: the number of entries must be at most 100000, not 2000000000"},
        {"soil layers beyond an int",
         {"[soil_table]\n0", "[soil_table]\n1\n" + With(kLoam, "layers = 2 3;", "layers = 2000000000 2000000000;")},
         29,
         "Soil table code 4: some values could not be read"},
        {"standard grid without fillcode",
         {"[standard_grids]\n0", "[standard_grids]\n1\nfive.asc five readcode = 0"},
         17,
         "error reading the fillcode for standard grid 1"},
        {"land-use entry without HReduDry",
         {"[landuse_table]\n0", "[landuse_table]\n1\n" + Without(kMeadow, " HReduDry = 3;")},
         29,
         "landuse table code 7: some values could not be read"},
        {"multilayer entries of 2 and 3 layers",
         {"[landuse_table]",
          "[multilayer_landuse]\n2\n1 a { Landuse_Layers = 12, 13; }\n"
          "2 b { Landuse_Layers = 12, 13, 14; }\n\n[landuse_table]"},
         111,
         ""},
        {"old soil entry before a horizon entry",
         {"[soil_table]\n0", "[soil_table]\n2\n3 sandy 20 40 2e-5 250 old format\n" + kLoam},
         30,
         "the numbers of soil layers has to be equal for all soil types"},
    };
    for (const Case& c : cases) {
        // A new directory and a new copy for each case keep the faults from piling up in one
        // control file.
        TempDir dir;
        CopyCase("minimal", dir.path());
        std::string text = ReadFile(dir / "run.ctl");
        const std::size_t at = text.find(c.change.from);
        // A text not found ends the whole test here, while the EXPECT checks below let the
        // remaining cases run.
        ASSERT_NE(at, std::string::npos) << c.name;
        text.replace(at, c.change.from.size(), c.change.to);
        WriteFile(dir / "run.ctl", text);
        const RunResult r = RunKorva(dir.path(), {"run.ctl"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find("Program aborted with exit code " + std::to_string(c.exitCode)), std::string::npos)
            << c.name;
        // Each fault is told once: no file is tried again.
        EXPECT_EQ(r.output.find("Will try again"), std::string::npos) << c.name << "\n" << r.output;
    }
}

// A unit that names no period never reads its grid anew, so it needs no
// dated steps.
TEST(ControlErrors, AGridNeverReadAnewNeedsNoDatedSteps) {
    TempDir dir;
    CopyCase("minimal", dir.path());
    // Differs from the periodic case in the table above only in the unit, X in place of M; there
    // the run ends with code 17.
    WriteFile(dir / "run.ctl", Replaced(ReadFile(dir / "run.ctl"), "[standard_grids]\n0",
                                        "[standard_grids]\n1\nzones.asc lai fillcode = 0 periodicity = 1 X 1"));
    const RunResult r = RunKorva(dir.path(), {"run.ctl"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Exit code 0 alone would not show that the simulation was run to its end, so the closing
    // message is checked too.
    EXPECT_NE(r.output.find("end of simulation reached successfully"), std::string::npos) << r.output;
}

}  // namespace
