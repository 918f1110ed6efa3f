// Values of the control file that no run can use, in the example catchment
// cut to two days: each ends the run at set-up with its code and an entry
// that names the value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "short_example.h"

using namespace e2e;

namespace {

class ControlValues : public ShortExample {};

TEST_F(ControlValues, TheExampleRunsItsTwoDays) {
    const RunResult r = Run("", "");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(DataRows("routed_discharge.stat"), 48u);
    EXPECT_FALSE(Contains(r.output, "WARNING")) << r.output;
}

TEST_F(ControlValues, RealValuesThatAreNotFiniteEndTheRun) {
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

TEST_F(ControlValues, ValuesOutsideTheirPhysicalRangeEndTheRun) {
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
    });
}

}  // namespace
