// Construction, context, dates and the small operations of the model object base.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "model_object_probe.h"

namespace {

class ModelObjectTest : public probe::ProbeTest {};

// Keys must order dates even where hour 24 of one day and hour 0 of the next name the same moment:
// hour 24 stays the smaller one across days, months and years.
TEST_F(ModelObjectTest, EndKeyAndDateOrder) {
    object.SetEndDate(ModelDate{2005, 3, 1, 0});
    EXPECT_EQ(object.EndKey(), 186488500);
    EXPECT_EQ(DateKey(ModelDate{2005, 3, 1, 0}), 186488500);
    for (std::int64_t year : {1999, 2000, 2004}) {
        EXPECT_LT(DateKey(ModelDate{year, 12, 31, 24}), DateKey(ModelDate{year + 1, 1, 1, 0}));
        EXPECT_LT(DateKey(ModelDate{year, 1, 31, 24}), DateKey(ModelDate{year, 2, 1, 0}));
        EXPECT_LT(DateKey(ModelDate{year, 5, 6, 24}), DateKey(ModelDate{year, 5, 7, 0}));
    }
}

TEST_F(ModelObjectTest, LinearInterpolate) {
    // Equal x values would divide by zero, so the first y is returned.
    EXPECT_DOUBLE_EQ(object.LinearInterpolate(2, 10, 2, 20, 5), 10);  // no span: y0
    EXPECT_DOUBLE_EQ(object.LinearInterpolate(0, 0, 10, 100, 2.5), 25);
    EXPECT_DOUBLE_EQ(object.LinearInterpolate(0, 0, 10, 100, 12), 120);  // extrapolated
    // The x values may also run downwards; at the first x the result is the first y.
    EXPECT_DOUBLE_EQ(object.LinearInterpolate(10, 5, 0, 1, 10), 5);
}

TEST_F(ModelObjectTest, ModelLogAppendsTimeStampedEntries) {
    const std::filesystem::path previous = std::filesystem::current_path();
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/korva_modellog_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // The log file is opened by a relative name, so the test moves into an empty directory of its
    // own to start without older entries.
    std::filesystem::current_path(pattern);
    object.WriteModelLog("first report");
    object.WriteModelLog("second report");
    const std::vector<std::string> lines = probe::FileLines("modell_0.log");
    // The old directory is restored before the checks, since a failed ASSERT leaves the test at
    // once and later tests would run in a removed directory.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);

    // Each entry takes two lines, the time stamp and then the text behind a colon; a second call
    // appends and does not overwrite.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], ": first report");
    EXPECT_EQ(lines[3], ": second report");
    for (const std::string& stamp : {lines[0], lines[2]}) {
        ASSERT_EQ(stamp.size(), 24u) << stamp;  // "Www Mmm dd hh:mm:ss yyyy"
        EXPECT_EQ(stamp[3], ' ');
        EXPECT_EQ(stamp[13], ':');
        EXPECT_EQ(stamp[16], ':');
    }
}

TEST_F(ModelObjectTest, AddDefaultPath) {
    struct Case {
        const char* directory;
        const char* name;
        const char* result;
    };
    // Names starting with a slash or a tilde stay as they are; others, even with a subdirectory,
    // get the directory in front. No separator is inserted, so the directory must bring its own
    // trailing slash.
    const Case cases[] = {
        {"/data/out/", "snow.asc", "/data/out/snow.asc"},
        {"/data/out/", "grids/snow.asc", "/data/out/grids/snow.asc"},
        {"/data/out/", "/abs/snow.asc", "/abs/snow.asc"},
        {"/data/out/", "~/snow.asc", "~/snow.asc"},
        {"", "snow.asc", "snow.asc"},
    };
    for (const Case& k : cases) {
        std::string name = k.name;
        object.AddDefaultPath(k.directory, name);
        EXPECT_EQ(name, k.result);
    }
    std::string name(1000, 'n');
    // 201 + 1000 = 1201 characters exceed the limit, and the name must be left untouched when the
    // call throws. With 200 the total is exactly 1200, which is still accepted.
    EXPECT_EQ(CodeOf([&] { object.AddDefaultPath(std::string(201, 'd'), name); }), 17);
    EXPECT_EQ(name, std::string(1000, 'n'));
    object.AddDefaultPath(std::string(200, 'd'), name);
    EXPECT_EQ(name.size(), 1200u);
}

TEST_F(ModelObjectTest, ControlFileNameBeyondItsLimitEndsTheRun) {
    // The constructor itself throws, so no object exists afterwards; 1200 characters is the
    // longest name it takes.
    EXPECT_EQ(CodeOf([&] { probe::ProbeObject tooLong(log, std::string(1201, 'c')); }), 17);
    EXPECT_NE(console.str().find("the name of the control file is longer than 1200 characters"), std::string::npos);
    probe::ProbeObject longest(log, std::string(1200, 'c'));
    EXPECT_EQ(longest.ControlFileName().size(), 1200u);
}

// The context is taken three times because the zone grid and the relative cell area are looked up
// in the pool during the call. A grid registered later stays unknown until the context is taken
// again.
TEST_F(ModelObjectTest, TakeContextCopiesTheRunSettings) {
    GridPool pool;
    Matrix zones = object.matrix(1, 2, 1, 3, 2);
    Matrix relArea = object.matrix(1, 2, 1, 3, 2);
    zones[1][1] = 5;
    zones[1][2] = -9999;
    int outputList[3] = {0, 11, 12};
    RowExtent extents[3] = {{0, -1}, {1, 3}, {0, -1}};

    ModelContext context;
    context.pool = &pool;
    context.ncols = 3;
    context.nrows = 2;
    context.lastRow = 2;
    context.nodata = -9999;
    context.outputListSize = 2;
    context.outputList = outputList;
    context.rowExtents = extents;
    context.timeOffsetMinutes = 60;
    context.messageInterval = 24;
    context.end = ModelDate{2005, 3, 1, 0};
    context.controlFileName = "run.ctl_0.$$$";
    object.TakeContext(context);
    EXPECT_EQ(object.ZoneGrid(), nullptr);  // the pool is still empty
    object.RegisterGrid(1, "zones.asc", zones, nullptr, 1, "[zone_grid]", 0, 1, 2);
    object.TakeContext(context);
    EXPECT_EQ(object.ZoneGrid(), zones);
    // Entry 0 of the list receives the number of entries, here 2; the entries themselves start at
    // index 1.
    EXPECT_EQ(outputList[0], 2);
    EXPECT_EQ(object.Columns(), 3);
    EXPECT_EQ(object.Rows(), 2);
    EXPECT_EQ(object.EndKey(), 186488500);
    EXPECT_EQ(object.GetMessageInterval(), 24);
    EXPECT_EQ(object.Pool(), &pool);
    EXPECT_EQ(object.ControlFileName(), "run.ctl_0.$$$");
    EXPECT_EQ(object.RelativeCellArea(), nullptr);
    EXPECT_TRUE(object.Active(1, 1));
    // Cell (1, 2) holds the nodata value of the context, which makes it inactive.
    EXPECT_FALSE(object.Active(1, 2));
    EXPECT_TRUE(object.Active(2, 1));  // 0 is a zone code, not nodata

    object.RegisterGrid(2, "relarea.asc", relArea, nullptr, 1, "RelCellArea", 0, 1, 2);
    object.TakeContext(context);
    EXPECT_EQ(object.RelativeCellArea(), relArea);
    EXPECT_EQ(object.ZoneGrid(), zones);

    // The grids leave the pool before their matrices are freed, so no record points to released
    // memory.
    object.ReleaseGrid(2);
    object.ReleaseGrid(1);
    object.free_matrix(zones, 1, 2, 1, 3);
    object.free_matrix(relArea, 1, 2, 1, 3);
}

TEST_F(ModelObjectTest, DeleteModuleLogsAndReleasesTheTexts) {
    // The message needs the object name, so it has to be logged before the name is cleared.
    object.DeleteModule();
    EXPECT_EQ(console.str(), "deleting module probe_model\n");
    ASSERT_EQ(Elements().size(), 1u);
    EXPECT_EQ(Elements()[0], "\t<line level=\"4\" description= \"deleting module probe_model\"/>");
    EXPECT_TRUE(object.ObjectName().empty());
}

}  // namespace
