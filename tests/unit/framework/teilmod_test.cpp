/*
 * Checks the common head of the sub-models through two small subclasses: how it reads flow control
 * and time interval from a control file section, and which codes it throws when that fails. A
 * fixture gives each test its own directory, console stream, log and run context. The tests write
 * a control file, adjust the context where needed, build a model and then compare its getters, the
 * console text or the thrown code. Once a model exists, RunTimeStep comes before SunshineFraction,
 * because the light of a step is worked out for the date last passed in. The sun results are held
 * against direct calls of the sungeometry functions with the same coordinates and meridian.
 */
#include "teilmod.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "diaglog.h"
#include "gridpool.h"
#include "model_context.h"
#include "sungeometry.h"
#include "thrown_code.h"

namespace {

// A sub-model with one value of its own behind the common head.
class TestModel : public teilmodellklasse {
public:
    // The base constructor runs first and reads flow control and time interval; what follows in
    // the section is left to this body. sectionRequired decides whether a missing section throws
    // or just leaves the model switched off.
    TestModel(DiagLog& diagLog, const std::string& name, const ModelContext& context, bool sectionRequired = true)
        : teilmodellklasse(diagLog, name, context, 1, sectionRequired) {
        // A flow control of 0 covers a switched-off section, a missing optional section and a run
        // without zones. The file is not open in these cases, so nothing may be read from it and
        // ownValue keeps its 0.
        if (flowControlParameter == 0) return;
        ReadControlValue(ownValue, "own value of ");
        // The head leaves the file open for the subclass, so a switched-on model has to close it
        // after its last value.
        CloseControlFile();
    }
    bool FileOpen() const { return controlFile.IsOpen(); }
    // ReportFPE prints only after this flag has been raised, and the tests have no other way to
    // reach the protected field.
    void SetFpeFlag(int flag) { fpeReportFlag = flag; }
    int FpeFlag() const { return fpeReportFlag; }
    int ownValue = 0;
};

// The head alone, so that a test can look at the file it leaves open.
class HeadOnly : public teilmodellklasse {
public:
    // Adds no reading of its own, so the control file stays where the head stopped.
    HeadOnly(DiagLog& diagLog, const std::string& name, const ModelContext& context)
        : teilmodellklasse(diagLog, name, context, 1, true) {}
    bool FileOpen() const { return controlFile.IsOpen(); }
    // Reads on from the current position, which shows how far the head has read.
    std::string NextToken() {
        std::string token;
        controlFile.ReadToken(token);
        return token;
    }
};

// Holds the surroundings of a model. A test may change the context after SetUp, but does so before
// it builds the model that is to see the change.
class SubModelBase : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test name in the path keeps the files of different tests apart.
        dir = std::filesystem::path(::testing::TempDir()) / ("teilmod_" + test);
        // Leftovers of an aborted run are removed, so that a test sees only files it wrote itself.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        log = std::make_unique<DiagLog>(console, (dir / "diag.xml").string(), 4);
        context.controlFileName = (dir / "control.txt").string();
        context.pool = &pool;
        // A non-null zone index is what lets a model read its section; with nullptr it stays off.
        context.zoneIndex = zoneIndex;
        context.latitude = 50.0;
        context.longitude = 10.0;
        // The meridian lies 5 degrees east of the longitude, which shifts clock time by 20
        // minutes, so a mix-up of the two would show in the sun tests.
        context.referenceMeridian = 15.0;
    }
    void TearDown() override {
        // The log goes first, so that it no longer holds diag.xml when the directory is deleted.
        log.reset();
        std::filesystem::remove_all(dir);
    }
    // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
    // text is on disk before a model opens it.
    void WriteControl(const std::string& text) { std::ofstream(context.controlFileName) << text; }
    std::string Console() const { return console.str(); }
    // The search resumes one character after each hit, so overlapping matches count too.
    static int Count(const std::string& text, const std::string& pattern) {
        int n = 0;
        for (std::size_t p = text.find(pattern); p != std::string::npos; p = text.find(pattern, p + 1)) ++n;
        return n;
    }
    // Gives the code thrown by the body, or 0 when it runs through, as the time offset test relies
    // on.
    template <class Body>
    int CodeOf(Body body) {
        return ThrownCode(body);
    }

    std::filesystem::path dir;
    // Declared before the log that writes to it, since members are destroyed in reverse order.
    std::ostringstream console;
    std::unique_ptr<DiagLog> log;
    GridPool pool;
    int zoneIndex[2] = {0, 1};
    ModelContext context;
};

TEST_F(SubModelBase, SwitchedOffSubModelClosesItsFileAndIgnoresSteps) {
    // Text behind a value on its line is comment. The 99 stands where the own value would be, so
    // an ownValue of 0 shows that reading stopped after the head.
    WriteControl("[output_interval]\n24\n[snow_model]\n0     flow control\n1440  minutes\n99\n");
    TestModel model(*log, "snow_model", context);
    EXPECT_EQ(model.GetFlowControlParameter(), 0);
    EXPECT_EQ(model.GetTimeStep(), 1440);
    EXPECT_DOUBLE_EQ(model.StepsPerDay(), 1.0);
    EXPECT_FALSE(model.FileOpen());
    EXPECT_EQ(model.ownValue, 0);
    EXPECT_EQ(model.ObjectName(), "snow_model");
    EXPECT_NE(Console().find("initializing module snow_model\n"), std::string::npos);

    // A switched-off model does not even take over the date, so its fields keep their initial 0
    // and no date line is printed.
    model.RunTimeStep(ModelDate{2005, 3, 1, 24});
    EXPECT_EQ(model.CurrentDate().year, 0);
    EXPECT_EQ(model.CurrentDate().hour, 0);
    EXPECT_EQ(Count(Console(), "(time of meteo data)"), 0);
}

TEST_F(SubModelBase, SwitchedOnSubModelGoesOnReadingItsSection) {
    WriteControl("[snow_model]\n2\n90.7\n42  own value\n");
    TestModel model(*log, "snow_model", context);
    EXPECT_EQ(model.GetFlowControlParameter(), 2);
    // The interval is kept as a fraction. GetTimeStep cuts it to 90, where rounding would give 91,
    // while StepsPerDay divides 1440 by the full 90.7.
    EXPECT_DOUBLE_EQ(model.TimeStepMinutes(), 90.7);
    EXPECT_EQ(model.GetTimeStep(), 90);
    EXPECT_DOUBLE_EQ(model.StepsPerDay(), 1440.0 / 90.7);
    EXPECT_EQ(model.ownValue, 42);
    EXPECT_FALSE(model.FileOpen());
    EXPECT_EQ(model.GetStateFlag(), 1);
    model.SetStateFlag(5);
    EXPECT_EQ(model.GetStateFlag(), 5);
}

TEST_F(SubModelBase, HeadLeavesTheFileOpenBehindTheTimeInterval) {
    // The numbers inside the comments would be taken for values if the head did not skip the rest
    // of each line.
    WriteControl("[routing_model]\n1 comment 7\n60 comment 8\nnext\n");
    HeadOnly model(*log, "routing_model", context);
    EXPECT_TRUE(model.FileOpen());
    EXPECT_EQ(model.NextToken(), "next");
}

TEST_F(SubModelBase, TimeIntervalMayNotBeShorterThanTheTimeOffset) {
    WriteControl("[snow_model]\n1\n60\n7\n");
    // An offset equal to the interval is still allowed: 60 against 60 passes, 61 against 60 throws
    // 63.
    context.timeOffsetMinutes = 60;
    EXPECT_EQ(CodeOf([&] { TestModel model(*log, "snow_model", context); }), 0);
    EXPECT_EQ(Count(Console(), "error --------"), 0);

    context.timeOffsetMinutes = 61;
    EXPECT_EQ(CodeOf([&] { TestModel model(*log, "snow_model", context); }), 63);
    const std::string expected =
        "\n-------- error --------\n\nthe time step 60 minutes as given in the section for the module snow_model \nis "
        "shorter than the parameter min_to_int_end with 61 minutes\nfrom the [program_output]-section which gives the "
        "shift from \nthe hour entry of meteo-data to the time step end\nthis parameter (the 4-th in the section "
        "[program_output])\nshould be set to 0 if the hour markes the end of the time step\ne.g. like in \"1984 01 01 "
        "24\" for daily time steps -> parameter set to 0\nand it should set to the variable $time, if the hour marks "
        "the time step start\ne.g. like in \"1984 01 01 00\" for daily time steps -> parameter set to 1440 or "
        "$time\n\n-------- error --------\n";
    EXPECT_NE(Console().find(expected), std::string::npos) << Console();
    // The log is still open here, so the message must already have reached the file.
    std::ifstream diag(dir / "diag.xml");
    const std::string file((std::istreambuf_iterator<char>(diag)), std::istreambuf_iterator<char>());
    // In the file each line break of the message appears as a semicolon and the eight dashes
    // around "error" shrink to two.
    EXPECT_NE(file.find("<line level=\"0\" description= \";-- error --;;the time step 60 minutes"), std::string::npos);
}

TEST_F(SubModelBase, TimeIntervalMustBeAboveZero) {
    // A negative interval would otherwise pass for shorter than the offset.
    context.timeOffsetMinutes = 0;
    // The first two values are numbers and fail the range check; the last two already fail as
    // numbers. Both ways end in code 17, so only the message tells them apart.
    for (const char* interval : {"0", "-60", "nan", "inf"}) {
        // Clears the output of the previous round, which could otherwise satisfy the searches
        // below.
        console.str("");
        WriteControl(std::string("[snow_model]\n1\n") + interval + "\n7\n");
        EXPECT_EQ(CodeOf([&] { TestModel model(*log, "snow_model", context); }), 17) << interval;
        // A value that is not finite is no number at all.
        const std::string entry = std::isdigit(static_cast<unsigned char>(interval[0])) || interval[0] == '-'
                                      ? std::string("the time interval ") + interval +
                                            " minutes in the section [snow_model] must be a number of minutes above 0\n"
                                      : std::string("Next line in Korva control file: \n") + interval +
                                            "\nerror in control file, time interval for ; snow_modelnot found!\n";
        EXPECT_NE(Console().find(entry), std::string::npos) << Console();
        // The banner belongs to the offset error, so its absence shows that -60 was not reported
        // as shorter than the offset of 0.
        EXPECT_EQ(Count(Console(), "error --------"), 0) << interval;
    }
    WriteControl("[snow_model]\n1\n0.5\n7\n");
    TestModel model(*log, "snow_model", context);
    // Intervals below one minute are valid: 1440 / 0.5 = 2880 steps.
    EXPECT_DOUBLE_EQ(model.StepsPerDay(), 2880.0);
}

TEST_F(SubModelBase, MissingSectionIsFatalOnlyWhenRequired) {
    WriteControl("[snow_model]\n1\n60\n7\n");
    {
        // With sectionRequired false the missing section acts like a flow control of 0; the same
        // call with true throws 17 further down.
        TestModel model(*log, "special_output", context, false);
        EXPECT_EQ(model.GetFlowControlParameter(), 0);
        EXPECT_FALSE(model.FileOpen());
        model.RunTimeStep(ModelDate{2000, 1, 1, 1});
        EXPECT_EQ(model.CurrentDate().year, 0);
    }
    EXPECT_EQ(CodeOf([&] { TestModel model(*log, "special_output", context, true); }), 17);
    EXPECT_NE(Console().find("error in control file, [special_output]; (EOF)not found!"), std::string::npos);
}

TEST_F(SubModelBase, MissingHeadValuesAreFatal) {
    // Flow control is present but the file ends before the time interval, so the message names the
    // interval.
    WriteControl("[snow_model]\n1\n");
    EXPECT_EQ(CodeOf([&] { TestModel model(*log, "snow_model", context); }), 17);
    EXPECT_NE(Console().find("time interval for ; snow_modelnot found!"), std::string::npos);
}

TEST_F(SubModelBase, ControlFileThatCannotBeOpened) {
    context.controlFileName = (dir / "absent.txt").string();
    EXPECT_EQ(CodeOf([&] { TestModel model(*log, "snow_model", context); }), 28);
    EXPECT_NE(Console().find("error opening " + context.controlFileName + "\n"), std::string::npos);
}

TEST_F(SubModelBase, WithoutZonesTheObjectStaysOffAndReadsNothing) {
    // The file named below does not exist and would throw 28 if opened. That the model is built at
    // all shows that the zone check comes first.
    context.zoneIndex = nullptr;
    context.controlFileName = (dir / "absent.txt").string();
    TestModel model(*log, "snow_model", context);
    EXPECT_EQ(model.GetFlowControlParameter(), 0);
    EXPECT_EQ(Console().find("initializing"), std::string::npos);
}

TEST_F(SubModelBase, DateLineIsTheNameRightAlignedThenTheDate) {
    // The name is padded on the left to 20 characters, here 10 blanks and 10 letters. The 23
    // characters of the longer name below are kept whole.
    EXPECT_EQ(teilmodellklasse::DateLine("snow_model", ModelDate{2005, 3, 1, 24}),
              "          snow_model 1.3.2005 24. h (time of meteo data)");
    EXPECT_EQ(teilmodellklasse::DateLine("a_very_long_module_name", ModelDate{1999, 11, 12, 7}),
              "a_very_long_module_name 12.11.1999 7. h (time of meteo data)");

    WriteControl("[snow_model]\n1\n60\n7\n");
    TestModel model(*log, "snow_model", context);
    model.RunTimeStep(ModelDate{2005, 3, 1, 24});
    EXPECT_NE(Console().find("\n          snow_model 1.3.2005 24. h (time of meteo data)\n"), std::string::npos);
    EXPECT_EQ(model.CurrentDate().year, 2005);
    EXPECT_EQ(model.CurrentDate().month, 3);
    EXPECT_EQ(model.CurrentDate().day, 1);
    EXPECT_EQ(model.CurrentDate().hour, 24);
}

TEST_F(SubModelBase, DateLineFollowsTheMessageInterval) {
    WriteControl("[snow_model]\n1\n60\n7\n");
    // A line appears when the hour plus the offset in hours is a multiple of the interval: 6 gives
    // hours 6, 12, 18 and 24, and 24 with an offset of 60 minutes gives hour 23, as 23 + 1 = 24.
    // An interval of 0 or below logs each hour.
    struct Case {
        int interval;
        double offsetMinutes;
        int expectedLines;
        int hourLogged;  // one hour that must appear
    } cases[] = {
        {24, 0, 1, 24}, {1, 0, 24, 1}, {0, 0, 24, 5}, {-3, 0, 24, 5}, {6, 0, 4, 18}, {24, 60, 1, 23},
    };
    for (const Case& c : cases) {
        console.str("");
        context.messageInterval = c.interval;
        context.timeOffsetMinutes = c.offsetMinutes;
        TestModel model(*log, "snow_model", context);
        for (int hour = 1; hour <= 24; ++hour) model.RunTimeStep(ModelDate{2000, 1, 2, hour});
        EXPECT_EQ(Count(Console(), "(time of meteo data)"), c.expectedLines) << c.interval;
        EXPECT_NE(Console().find(" 2.1.2000 " + std::to_string(c.hourLogged) + ". h"), std::string::npos) << c.interval;
        // The date moves on with each step, whether or not a line was printed for it.
        EXPECT_EQ(model.CurrentDate().hour, 24);
    }
}

TEST_F(SubModelBase, ArithmeticHelpers) {
    WriteControl("[snow_model]\n0\n60\n");
    TestModel model(*log, "snow_model", context);
    EXPECT_DOUBLE_EQ(model.WeightedMean(1, 3, 1, 1), 2.0);
    // (1 x 3 + 3 x 1) / (3 + 1) = 1.5. Weights that add up to 0 give 0 instead of a division by
    // zero, even when they are not 0 themselves, as with 2 and -2.
    EXPECT_DOUBLE_EQ(model.WeightedMean(1, 3, 3, 1), 1.5);
    EXPECT_DOUBLE_EQ(model.WeightedMean(1, 3, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(model.WeightedMean(1, 3, 2, -2), 0.0);
    EXPECT_DOUBLE_EQ(model.ConcentrationAfterLoss(2, 3, 1), 3.0);
    // The result stops at 0 when the third argument exceeds the first.
    EXPECT_DOUBLE_EQ(model.ConcentrationAfterLoss(2, 3, 3), 0.0);
    EXPECT_DOUBLE_EQ(model.Multiply(2.5, 4), 10.0);
}

TEST_F(SubModelBase, FloatingPointReport) {
    WriteControl("[snow_model]\n0\n60\n");
    TestModel model(*log, "snow_model", context);
    // With the flag at 0 the call prints nothing and leaves the flag alone. At 1 it prints its
    // arguments and moves the flag to 2.
    model.ReportFPE(1, 2, 3, 4, 0.5, 1.5, 2.5, 3.5, 4.5);
    EXPECT_EQ(model.FpeFlag(), 0);
    EXPECT_EQ(Console().find("fpe in"), std::string::npos);
    model.SetFpeFlag(1);
    model.ReportFPE(1, 2, 3, 4, 0.5, 1.5, 2.5, 3.5, 4.5);
    EXPECT_EQ(model.FpeFlag(), 2);
    EXPECT_NE(Console().find("fpe in i1: 1, i2: 2, i3: 3, i4: 4\na1: 0.5 a2: 1.5 a3: 2.5 a4: 3.5 a5: 4.5 \n"),
              std::string::npos);
}

TEST_F(SubModelBase, NoSubstancesMeansNoTracerRecordsOrGrids) {
    WriteControl("[snow_model]\n1\n60\n7\n");
    TestModel model(*log, "snow_model", context);
    const int freeBefore = pool.FirstFreeIndex();
    // Starts at a value other than 0, so that the 0 below must come from the call.
    int error = -1;
    // With a count of 0 the null pointers are acceptable, and the pool's first free index stays
    // put because no grid is taken.
    model.InitTracers(error, 0, nullptr, nullptr, 200);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(model.TracerCount(), 0);
    EXPECT_EQ(pool.FirstFreeIndex(), freeBefore);
    // Deleting must also work when no tracers were set up, without giving back grids of others.
    model.DeleteTracers();
    EXPECT_EQ(pool.FirstFreeIndex(), freeBefore);
}

TEST_F(SubModelBase, SunOperationsUseTheRunCoordinatesAndTheStepDate) {
    WriteControl("[snow_model]\n1\n1440\n7\n");
    TestModel model(*log, "snow_model", context);
    double rise = 0, set = 0;
    // The model's sun methods take no meridian; they add the 15 degrees of the context, which the
    // direct calls have to pass themselves.
    model.SunriseSunset(15, 5, rise, set, 50.0, 10.0);
    double expectedRise = 0, expectedSet = 0;
    sungeometry::SunriseSunset(15, 5, expectedRise, expectedSet, 50.0, 10.0, 15.0);
    EXPECT_DOUBLE_EQ(rise, expectedRise);
    EXPECT_DOUBLE_EQ(set, expectedSet);

    double azimuth = 0, elevation = 0;
    model.SunPosition(15, 5, azimuth, elevation, 50.0, 10.0, 13.0);
    double expectedAzimuth = 0, expectedElevation = 0;
    sungeometry::SunPosition(15, 5, expectedAzimuth, expectedElevation, 50.0, 10.0, 15.0, 13.0);
    EXPECT_DOUBLE_EQ(azimuth, expectedAzimuth);
    EXPECT_DOUBLE_EQ(elevation, expectedElevation);
    EXPECT_DOUBLE_EQ(model.SunElevation(15, 5, 50.0, 10.0, 13.0),
                     sungeometry::SunElevation(15, 5, 50.0, 10.0, 15.0, 13.0));

    // Daily step ending at hour 24: the night is sunset to sunrise.
    model.RunTimeStep(ModelDate{2005, 5, 15, 24});
    // Stores its results in the model, where the getters below read them. Sunrise and sunset match
    // the values computed above for 15 May because RunTimeStep has set that date.
    model.SunshineFraction();
    EXPECT_DOUBLE_EQ(model.Sunrise(), expectedRise);
    EXPECT_DOUBLE_EQ(model.Sunset(), expectedSet);
    // The day lasts about 15.17 h at 50 N with a declination near 18.7 degrees, so the night share
    // is about 8.83 / 24 = 0.368.
    EXPECT_NEAR(model.NightFraction(), (expectedRise + 24.0 - expectedSet) / 24.0, 1e-12);
    EXPECT_NEAR(model.SunFraction() + model.NightFraction(), 1.0, 1e-12);
    EXPECT_EQ(model.NightFlag(), 0);
}

TEST_F(SubModelBase, HourlyStepBeforeASummerSunriseIsWholeNight) {
    // Latitude 60 on 21 June (day 172): declination -23.4 cos(182 / 58.09155423)
    // = 23.3996 degrees, tan 60 x tan 23.3996 = 0.74952, so sunrise at
    // 12 / pi x acos(0.74952) = 2.763 h solar time; 10 degrees east with the
    // meridian at 15 adds 20 minutes and the equation of time about a minute:
    // the sun rises after 3 h clock time and the step from 2 to 3 h is dark,
    // counted as a whole step after sunset (sunset > sunrise, step end before
    // sunrise).
    WriteControl("[snow_model]\n1\n60\n7\n");
    context.latitude = 60.0;
    TestModel model(*log, "snow_model", context);
    model.RunTimeStep(ModelDate{2005, 6, 21, 3});
    model.SunshineFraction();
    EXPECT_GT(model.Sunrise(), 3.0);
    // 2.763 h and the 20 minutes make about 3.10 h, which leaves room for the small equation of
    // time.
    EXPECT_LT(model.Sunrise(), 3.2);
    EXPECT_GT(model.Sunset(), model.Sunrise());
    // The dark times are in hours, so a dark hourly step gives 1.0 here, and NightFraction is the
    // same 1.0 as a share of the step.
    EXPECT_DOUBLE_EQ(model.DarkAfterSunset(), 1.0);
    EXPECT_DOUBLE_EQ(model.DarkBeforeSunrise(), 0.0);
    EXPECT_DOUBLE_EQ(model.NightFraction(), 1.0);
    EXPECT_DOUBLE_EQ(model.SunFraction(), 0.0);
    EXPECT_EQ(model.NightFlag(), 1);
}

TEST_F(SubModelBase, SunshineFractionCountsTheTimeOffset) {
    WriteControl("[snow_model]\n1\n60\n7\n");
    context.timeOffsetMinutes = 60;  // hour stamps mark the start of the step
    TestModel model(*log, "snow_model", context);
    model.RunTimeStep(ModelDate{2005, 5, 15, 12});
    model.SunshineFraction();
    // Stamp 12 plus the offset of 60 minutes puts the step end at 13 h, so the direct call gets
    // 13.0.
    const sungeometry::StepLight light = sungeometry::LightOfStep(15, 5, 13.0, 60, 50.0, 10.0, 15.0);
    EXPECT_DOUBLE_EQ(model.SunFraction(), light.sunFraction);
    // The same shift moves the end to 24 h. SunshineFraction has to be called again, since it
    // works out the light for the new date.
    model.RunTimeStep(ModelDate{2005, 5, 15, 23});  // 23..24 is night
    model.SunshineFraction();
    EXPECT_EQ(model.NightFlag(), 1);
    EXPECT_DOUBLE_EQ(model.NightFraction(), 1.0);
}

}  // namespace
