// The meteorological objects as the driver builds them: the interpolator,
// the precipitation correction and the regional superposition.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "meteoint.h"
#include "precicorr.h"
#include "submodel_fixture.h"
#include "superposition.h"

using fixture::Section;

namespace {

// Constructs the precipitation correction and the regional superposition from short control texts,
// mostly switched off. It checks the values they keep, the codes they throw and what reaches the
// log.
class Meteo : public fixture::SubmodelTest {
protected:
    precicorrclass::Interpolators interpolators = precicorrclass::Interpolators(1);
    std::vector<std::string> names{""};
};

TEST_F(Meteo, PrecipitationCorrectionReadsAllSixValues) {
    // The text behind the switch, do_it, does not disturb the reading of the five numbers after
    // it.
    WriteControl("[precipitation_correction]\n0 do_it\n0.5\n1.1\n0.02\n1.3\n0.04\n");
    int error = -1;
    precicorrclass correction(error, *log, interpolators, names, 0, context);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(correction.IsOn());
    // The elevation can be set and read back even though the correction is off.
    correction.SetTopElevation(985.3);
    EXPECT_DOUBLE_EQ(correction.TopElevation(), 985.3);
    correction.DeleteModule();
    EXPECT_TRUE(Logged("deleting module precipitation_correction\n"));
}

TEST_F(Meteo, PrecipitationCorrectionFailures) {
    struct Case {
        std::string text;
        int code;
        std::string entry;
    };
    // The first text is switched off but lacks its sixth value, and that is still fatal: the whole
    // section is read whatever the switch says. The third is complete and switched on, so it fails
    // only later, for want of the precipitation grid.
    const std::vector<Case> cases = {
        {"[precipitation_correction]\n0\n0.5\n1.1\n0.02\n1.3\n", 17,
         "error in control file, Anstieg Schnee fuer ; precipitation_correctionnot found!"},
        {"[snow_model]\n0\n", 17, "error in control file, [precipitation_correction]; (EOF)not found!"},
        {"[precipitation_correction]\n1\n0.5\n1.1\n0.02\n1.3\n0.04\n", 33,
         "precipitation not found in memory,\nThese data are needed within precipitation_correction"},
    };
    for (const Case& c : cases) {
        WriteControl(c.text);
        int error = 0;
        EXPECT_EQ(CodeOf([&] { precicorrclass(error, *log, interpolators, names, 0, context); }), c.code) << c.text;
        // The reference argument must carry the same code as the exception.
        EXPECT_EQ(error, c.code);
        EXPECT_TRUE(Logged(c.entry)) << Console();
    }
}

TEST_F(Meteo, SwitchedOffSuperpositionKeepsTheDateWithoutADateLine) {
    WriteControl(Section("RegionalSuperposition", 0));
    int error = -1;
    int regionIndex[2] = {0, 1};
    RegionalSuperposition superposition(error, *log, "RegionalSuperposition", context, 1, 1, regionIndex);
    EXPECT_EQ(error, 0);
    // Hour 24 of 3 February must come back as given, not turned into hour 0 of the next day.
    superposition.RunTimeStep(ModelDate{2005, 2, 3, 24});
    EXPECT_EQ(superposition.CurrentDate().day, 3);
    EXPECT_EQ(superposition.CurrentDate().hour, 24);
    EXPECT_FALSE(Logged("(time of meteo data)"));
    // The superposition logs no build line.
    EXPECT_FALSE(Logged("compiled at"));
}

}  // namespace
