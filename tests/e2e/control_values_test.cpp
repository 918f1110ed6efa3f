// Values of the control file that no run can use, in the example catchment
// cut to two days: each ends the run at set-up with its code and an entry
// that names the value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "short_example.h"

using namespace e2e;

namespace {

// Edits single values in the text of a working control file, runs the model on the result and
// checks the exit code and the console text. The first test proves that the unedited text runs
// without a warning, which the others build on: a refusal or warning then comes from the edit. Two
// tables list values that end the run, and the later tests take values that must not. All of them
// work on the fixture's `control` string, so a test that makes several runs with different edits
// has to put the saved text back before it edits again.
class ControlValues : public ShortExample {};

// The baseline of the other tests. If it fails, look here first, because their edits assume an
// example that runs cleanly.
TEST_F(ControlValues, TheExampleRunsItsTwoDays) {
    const RunResult r = Run("", "");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Two days of hourly steps give 2 * 24 = 48 rows, so a run that stops early with code 0 is
    // caught as well.
    EXPECT_EQ(DataRows("routed_discharge.stat"), 48u);
    EXPECT_FALSE(Contains(r.output, "WARNING")) << r.output;
}

// These need cases of their own next to the range limits: a nan compares false with every number,
// so a check of the form x < 0 || x > 1 would let it pass.
TEST_F(ControlValues, RealValuesThatAreNotFiniteEndTheRun) {
    // Each row holds a name for the case, the text to replace, its replacement, the exit code and
    // a part of the expected output. The rows go through different kinds of input: plain lines,
    // tables, the routing header and a grid default. Infinity comes in two ways, written as inf
    // and as 1e999, which is beyond the largest double (about 1.8e308) and is reported as inf. In
    // the two-column Rrueck line the second value is edited, so the entry names index 7, the
    // subbasin of that column, and not 2.
    ExpectEachEndsTheRun({
        {"latitude", "36.59   # geographic latitude", "nan     # geographic latitude", 17,
         "error in control file, geographic latitude; not found!\n"},
        {"scaling factor of an interpolated variable", "1                        # scaling factor\ntemperature.sta",
         "inf                      # scaling factor\ntemperature.sta", 17,
         "  Next line in Korva control file: \ninf\nerror in control file, scaling factor for ; temperaturenot "
         "found!\n"},
        {"snow model", "0.1     # CWH", "-nan    # CWH", 17, "error in control file, CWH for ; snow_modelnot found!\n"},
        {"soil parameter table", "0.1   0.1     # Rrueck", "0.1   nan     # Rrueck", 10, "error reading Rrueck[7]"},
        {"plain line of the evapotranspiration", "0.23 0.77 0 0 ", "0.23 0.77 nan 0 ", 17,
         "error in control file, coefficients a0..a3 of the global radiation for ; evapotranspirationnot found!\n"},
        {"routing header", "1 2000 20 1  ", "1 1e999 20 1  ", 17, "(found 1, inf, 20, 1)\n"},
        {"default value of a standard grid", "readcode = 0 defaultValue = 1 ", "readcode = 0 defaultValue = nan ", 17,
         "error in control file, [standard_grids]; the defaultValue of standard grid 5 is no finite number: nan\n"},
        {"land-use table", "IntercepCap = 0.45;", "IntercepCap = nan;", 29,
         "landuse table code 1: some values could not be read\n"},
    });
}

// The values here are finite and readable, so only a comparison with a limit can refuse them. The
// expected entry gives the section, the line within it, the value and the permitted range.
TEST_F(ControlValues, ValuesOutsideTheirPhysicalRangeEndTheRun) {
    // Where a limit depends on another value, the entry names the value checked, which need not be
    // the edited one: raising the lower limit from -60 to 80 refuses the upper limit 60, and
    // raising FCap from 18 to 40 refuses mSB 35. QDsnow is tried on both sides of its range, at -1
    // and at 1.01. The exit code depends on the section: 10 for the soil model, 29 for the
    // land-use and soil tables, 41 for the routing description and 17 for the rest.
    ExpectEachEndsTheRun({
        {"interpolation limits out of order", "-60                      # lower limit",
         "80                       # lower limit", 17,
         "error in control file, upper limit of results in [temperature] (line 16 of the section): 60 is out of "
         "range; it must be at least the lower limit of line 14\n"},
        {"time shift", "0       # time shift", "1e308   # time shift", 17,
         "error in control file, time shift of data time to lokal time in [coordinates] (line 4 of the section): "
         "1e+308 is out of range; it must be from -24 to 24 hours\n"},
        {"reinfiltration factor", "0.1   0.1     # Rrueck", "0.1   1e6     # Rrueck", 10,
         "error in control file, Rrueck of subbasin 7 in [soil_model] (line 43 of the section): 1e+06 is out of "
         "range; it must be from 0 to 1 where SHmax (line 35) gives an interflow storage\n"},
        {"snow share of direct flow", "0.5   0.5     # QDsnow", "-1    0.5     # QDsnow", 10,
         "error in control file, QDsnow of subbasin 1 in [soil_model] (line 44 of the section): -1 is out of range; "
         "it must be from 0 to 1\n"},
        {"snow share of direct flow above 1", "0.5   0.5     # QDsnow", "0.5   1.01    # QDsnow", 10,
         "error in control file, QDsnow of subbasin 7 in [soil_model] (line 44 of the section): 1.01 is out of "
         "range; it must be from 0 to 1\n"},
        {"recharge of the delayed base flow", "0.01  0.01    # alpha", "-0.01 0.01    # alpha", 10,
         "error in control file, alpha of subbasin 1 in [soil_model] (line 38 of the section): -0.01 is out of "
         "range; it must be at least 0\n"},
        {"macropore fraction", "0.3                # macropore", "1e6                # macropore", 17,
         "error in control file, Durch Makroporen versickernder Anteil P fuer [infiltration_model] (line 8 of the "
         "section): 1e+06 is out of range; it must be from 0 to 1\n"},
        {"infiltration switch", "1                  # switch", "-1                 # switch", 17,
         "error in control file, ignoranzparameter fuer Infiltrationsmodell, dem Vorfahr vom [infiltration_model] "
         "(line 1 of the section): -1 is out of range; it must be at least 0 (0 off, 1 on)\n"},
        {"liquid water of the snow pack", "0.1     # CWH", "1.5     # CWH", 17,
         "error in control file, CWH for [snow_model] (line 7 of the section): 1.5 is out of range; it must be from "
         "0 to 1\n"},
        {"snow albedo limits out of order", "0.9     # ALBsnow_max", "0.4     # ALBsnow_max", 17,
         "error in control file, ALBsnow_max for [snow_model] (line 16 of the section): 0.4 is out of range; it "
         "must be from ALBsnow_min (line 15) to 1\n"},
        {"interception capacity", "0.2     # h_max", "-0.2    # h_max", 17,
         "error in control file, parameter interception storage maximum water layer thickness for "
         "[interception_model] (line 13 of the section): -0.2 is out of range; it must be at least 0\n"},
        // Land-use rows without a limit in the parameter grids: line 1 of the
        // section is the count, forest starts on line 2, grassland on 15,
        // cropland on 31, settlement on 44.
        {"albedo", "Albedo          = 0.20  0.20  0.22", "Albedo          = 0.20  0.20  1e308", 29,
         "error in control file, Albedo of land use 2 in [landuse_table] (line 21 of the section): 1e+308 is out of "
         "range; it must be from 0 to 1\n"},
        {"soil evaporation resistance", "rs_evaporation  = 200 ", "rs_evaporation  = -1e308", 29,
         "error in control file, rs_evaporation of land use 3 in [landuse_table] (line 37 of the section): -1e+308 "
         "is out of range; it must be at least 0 s/m\n"},
        // The soil table: line 1 of the section is the count.
        {"field capacity", "1 gentle_slope_silt_loam  32 45", "1 gentle_slope_silt_loam  1e17 45", 29,
         "error in control file, FCap of soil type 1 in [soil_table] (line 2 of the section): 1e+17 is out of range; "
         "it must be from 0 to 100 vol. %\n"},
        {"water content at saturation", "2 moderate_slope_loam     25 40", "2 moderate_slope_loam     25 3e9", 29,
         "error in control file, mSB of soil type 2 in [soil_table] (line 3 of the section): 3e+09 is out of range; "
         "it must be from the field capacity FCap to 100 vol. %\n"},
        {"drainable porosity below 0", "3 steep_slope_stony_loam  18 35", "3 steep_slope_stony_loam  40 35", 29,
         "error in control file, mSB of soil type 3 in [soil_table] (line 4 of the section): 35 is out of range; "
         "it must be from the field capacity FCap to 100 vol. %\n"},
        {"soil suction", "25 40 1.5e-5 110", "25 40 1.5e-5 -110", 29,
         "error in control file, suction of soil type 2 in [soil_table] (line 3 of the section): -110 is out of "
         "range; it must be at least 0 mm\n"},
        {"maximum distance of the inverse distance weighting", "30000                    # maximum distance",
         "-30000                   # maximum distance", 17,
         "error in control file, maximum distance in [precipitation] (line 11 of the section): -30000 is out of "
         "range; it must be above 0 (map units)\n"},
        {"sub-basin area", "TG 6 (AE=120.29, AG=1)", "TG 6 (AE=0, AG=1)", 41,
         "routing description 4 (subbasin 6), TG 6: the catchment area AE=0 is out of range; it must be above 0 "
         "km2\n"},
    });
}

// Values that the processes give a meaning run: a conductivity of 0, a
// recession constant below 0.001 hours (one hour, with a warning), a water
// table above the surface at the start, a maximum distance of 0 where
// inverse distance weighting is only a fallback.
TEST_F(ControlValues, ValuesWithAMeaningRun) {
    // The method line with its trailing remark, long enough to tell it from other lines that also
    // begin with 1. The case with method 2 replaces it to bring k_ELS_QBB into use.
    const std::string method = "1       # method: 2 would add the delayed base flow QBB";
    // The lines of [temperature] from its method to its maximum distance.
    const std::string temperature =
        "[temperature]\n1                        # method: inverse distance weighting\ntemperature.dat          # "
        "station file\nnone                     # regression file (not used by method 1)\ntemperature.asc          # "
        "result grid\n70                       # write code: means per month\n1                        # scaling "
        "factor\ntemperature.sta 2024     # statistics: daily means (24 steps) per sub-basin\n9999                 "
        "    # nodata bound\n2                        # idw weight\n0                        # IDW fraction (used "
        "by methods 3 and 11 only)\n30000 ";
    // The cases come partly in pairs that show when a value counts: k_ELS_QBB below 0.001 hours
    // warns with method 2 and stays silent with method 1. The case of impermeable rock needs three
    // edits that belong together, since dropping the conductivity grid also lowers the number
    // before the grid list from 13 to 12. The last case replaces the whole start of [temperature],
    // because its distance of 30000 also occurs in [precipitation] and a short text could hit the
    // wrong section.
    const struct {
        const char* what;
        // Pairs of old and new text, applied in the order given.
        std::vector<std::pair<std::string, std::string>> edits;
        std::string warning;  // none: ""
    } cases[] = {
        {"the soil table's conductivity where a grid gives the conductivity",
         {{"32 45 5.0e-6 170", "32 45 -5.0e-6 170"}},
         ""},
        {"a soil type of impermeable rock that makes the conductivity grid",
         {{"13\nlanduse.asc", "12\nlanduse.asc"},
          {"ksat.asc hydraulic_conductivity fillcode = 0 ", "# no conductivity grid "},
          {"32 45 5.0e-6 170", "32 45 0 170"}},
         ""},
        {"a negative recession constant of direct flow",
         {{"4     4       # k_ELS_QD", "-1    4       # k_ELS_QD"}},
         "k_ELS_QD of subbasin 1 in [soil_model] (line 34 of the section): -1 is below 0.001 hours; the recession "
         "constant is taken as 1 hour (60 minutes)\n"},
        {"an interflow recession constant of 0",
         {{"60    60      # k_ELS_QI", "60    0       # k_ELS_QI"}},
         "k_ELS_QI of subbasin 7 in [soil_model] (line 36 of the section): 0 is below 0.001 hours; the recession "
         "constant is taken as 1 hour (60 minutes)\n"},
        {"a delayed base-flow recession constant below 0.001 hours with method 2",
         {{method, "2       # method"}, {"500   500     # k_ELS_QBB", "500   0.0009  # k_ELS_QBB"}},
         "k_ELS_QBB of subbasin 7 in [soil_model] (line 37 of the section): 0.0009 is below 0.001 hours; the "
         "recession constant is taken as 1 hour (60 minutes)\n"},
        {"a delayed base-flow recession constant that method 1 never uses",
         {{"500   500     # k_ELS_QBB", "-1    500     # k_ELS_QBB"}},
         ""},
        {"a water table above the surface at the start", {{"0.3   0.3     # SDini", "-0.1  0.3     # SDini"}}, ""},
        {"a maximum distance of 0 where the weighting is a fallback (bilinear interpolation)",
         {{temperature, Replaced(Replaced(temperature, "1                        # method: inverse distance",
                                          "5                        # method: bilinear, not inverse distance"),
                                 "30000 ", "0     ")}},
         ""},
    };
    // Kept unedited, since every case overwrites `control`.
    const std::string example = control;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the edits of earlier cases would add up, and a warning could come from a
        // case already done.
        control = example;
        // Each edit works on the result of the one before, so a later pair must still find its
        // text after the earlier ones.
        for (const auto& [from, to] : c.edits) control = Replaced(control, from, to);
        const RunResult r = Run("", "");
        // A failure here leaves the whole test, so the cases after it are not run.
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(DataRows("routed_discharge.stat"), 48u);
        // The baseline run prints no warning, so any WARNING found here was caused by the edit.
        if (c.warning.empty()) {
            EXPECT_FALSE(Contains(r.output, "WARNING")) << r.output;
        } else {
            EXPECT_TRUE(Contains(r.output, c.warning)) << r.output;
        }
    }
}

// A recession constant below 0.001 hours is one of one hour: the run gives
// the tables of a run with 1.
TEST_F(ControlValues, RecessionConstantBelowAThousandthOfAnHourIsOneHour) {
    // Sets k_ELS_QD of subbasin 1 and k_ELS_QI of subbasin 7, runs, and returns both result tables
    // as one string. It searches for the example's own values 4 and 60, so `control` must be
    // restored before each call.
    const auto tables = [this](const std::string& qd, const std::string& qi) {
        control = Replaced(Replaced(control, "4     4       # k_ELS_QD", qd + "    4       # k_ELS_QD"),
                           "60    60      # k_ELS_QI", "60    " + qi + "      # k_ELS_QI");
        const RunResult r = Run("", "");
        // EXPECT and not ASSERT: the lambda returns a string, and a fatal assertion can only stand
        // in a function returning void.
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Read straight after the run, before the next call produces tables of the same names.
        return ReadFile(dir / "soil_qd.stat") + ReadFile(dir / "soil_qi.stat");
    };
    const std::string example = control;
    const std::string oneHour = tables("1 ", "1 ");
    control = example;
    // Covers a negative constant and a constant of 0 in one run, each below the limit of 0.001
    // hours.
    const std::string below = tables("-1", "0 ");
    control = example;
    EXPECT_EQ(below, oneHour);
    // Guards the comparison above: if the constants had no effect on these tables, -1 and 1 would
    // agree for the wrong reason.
    EXPECT_NE(tables("2 ", "2 "), oneHour);
}

// Land-use rows that the parameter grids limit are read: the run warns,
// naming the class, the key and the line, and goes on with the limited grids.
TEST_F(ControlValues, LandUseRowsThatTheGridsLimitWarnAndRun) {
    // One bad value in a row is enough for the warning, wherever it stands: the first for LAI, the
    // third for VCF, the last of six for RootDepth. The text for rs_interception runs on into the
    // following rs_evaporation line with 250, which ties the edit to the block of land use 2.
    const struct {
        const char* what;
        std::string from, to, warning;
    } cases[] = {
        {"leaf area index", "LAI             = 0.3 ", "LAI             = -1 ",
         "LAI of land use 3 in [landuse_table] (line 38 of the section): -1 is out of range (at least 0); the "
         "parameter grids are limited to that range\n"},
        {"vegetation cover", "VCF             = 0.3   0.3   0.4", "VCF             = 0.3   0.3   1.4",
         "VCF of land use 4 in [landuse_table] (line 53 of the section): 1.4 is out of range (from 0 to 1); the "
         "parameter grids are limited to that range\n"},
        {"canopy resistance", "rsc             = 100   100", "rsc             = -100  100",
         "rsc of land use 1 in [landuse_table] (line 6 of the section): -100 is out of range (at least 0 s/m); the "
         "parameter grids are limited to that range\n"},
        {"roughness length", "Z0              = 0.5   0.5   0.6", "Z0              = 0.5   0     0.6",
         "Z0 of land use 4 in [landuse_table] (line 52 of the section): 0 is out of range (at least 0.01 m); the "
         "parameter grids are limited to that range\n"},
        {"root depth", "RootDepth       = 1.2   1.2   1.2   1.2   1.2   1.2",
         "RootDepth       = 1.2   1.2   1.2   1.2   1.2   -1",
         "RootDepth of land use 1 in [landuse_table] (line 12 of the section): -1 is out of range (at least 0.01 "
         "m); the parameter grids are limited to that range\n"},
        {"interception resistance", "rs_interception = 20    20    20    20    20    20;\n   rs_evaporation  = 250",
         "rs_interception = 20    -20   20    20    20    20;\n   rs_evaporation  = 250",
         "rs_interception of land use 2 in [landuse_table] (line 23 of the section): -20 is out of range (at least "
         "0 s/m); the parameter grids are limited to that range\n"},
    };
    // All in one run of the first day.
    control = Replaced(control, "2     # end day", "1     # end day");
    // The edits touch six different rows, so none disturbs the text that another looks for.
    for (const auto& c : cases) control = Replaced(control, c.from, c.to);
    const RunResult r = Run("", "");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // All six warnings must stand in the one output, which shows that reading goes on after the
    // first.
    for (const auto& c : cases) EXPECT_TRUE(Contains(r.output, c.warning)) << c.what << "\n" << r.output;
    // One day of hourly steps: 24 rows, half of the baseline's 48.
    EXPECT_EQ(DataRows("routed_discharge.stat"), 24u);
}

}  // namespace
