// The exchange with an external program: the section "[ExternalCoupling]",
// binding its names, reading the external grids and writing the outputs.
#include "setup/setup_fixture.h"
#include "sigint_probe.h"
#include "statistics_list.h"
#include "unwritable.h"

namespace setup_test {
namespace {

// The five items every active coupling begins with: mode, semaphore file, wait interval, grid
// coupling mode and time step. Tests append the rest in the order it is read: grids to read, grids
// to write and statistics, each led by its count, then the inform file and its content.
const std::string kHead = "1\nsemaphore.txt\n250\nD\n1440\n";

class Coupling : public SetupTest {
protected:
    // The tail is joined to the line without a separator, so "defaults" follows the line's last
    // character at once.
    std::string Entry(const std::string& line) const {
        return line +
               "defaults\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter block";
    }
    // Sets every active cell of the pool grid "five" to value.
    void SetFive(double value) {
        // The matrix refers to the cells of the pool grid, so writing through this local changes
        // what the set-up accumulates next.
        Matrix m = pool_[setup_->GetGridIndex("five", false)].matrix;
        const RowExtent* x = setup_->Extents();
        for (int r = 1; r <= 4; ++r)
            for (int c = x[r].first; c <= x[r].last; ++c)
                if (setup_->ZoneMatrix()[r][c] != -9999) m[r][c] = value;
    }
    // A file that cannot be opened yields an empty text, so a missing output shows up as a failed
    // comparison.
    std::string ReadText(const std::string& name) const {
        std::ifstream in(Path(name));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(Coupling, EveryItemIsReadAndKept) {
    // The words "a comment" behind the two codes must not disturb the line after them.
    // "SumTotal_MY" is split into the kind SumTotal and the period letters, so the letters do not
    // show in the kind.
    Section("[ExternalCoupling]", kHead + "2\n" + Dir() + "/gw.asc GWTableExtern 1 1 a comment\n" + Dir() +
                                      "/recharge.asc five 0 0\n"
                                      "1\nout.asc five SumTotal_MY\n"
                                      "1\nstats.txt snow_cover Mean\n"
                                      "inform.txt\nready\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    EXPECT_TRUE(setup_->IsCouplingOn());
    EXPECT_EQ(setup_->GetSemaphoreFileName(), "semaphore.txt");
    EXPECT_EQ(setup_->GetCouplingWaitInterval(), 250);
    EXPECT_EQ(setup_->GetGridCouplingMode(), 'D');
    EXPECT_EQ(setup_->GetExternalTimeStep(), 1440);
    EXPECT_EQ(setup_->GetInformSemaphoreFileName(), "inform.txt");
    EXPECT_EQ(setup_->GetInformSemaphoreContent(), "ready");
    // Follows from the entity name GWTableExtern in the list of grids to read; a coupling without
    // that entity reports false, as the next test shows.
    EXPECT_TRUE(setup_->HasExternalGWTable());
    const CouplingSettings& s = setup_->Coupling();
    ASSERT_EQ(s.readGrids.size(), 2u);
    EXPECT_EQ(s.readGrids[1].entity, "five");
    EXPECT_EQ(s.readGrids[0].fillCode, 1);
    EXPECT_EQ(s.readGrids[0].renameCode, 1);
    ASSERT_EQ(s.writeGrids.size(), 1u);
    EXPECT_EQ(s.writeGrids[0].kind, CouplingWriteKind::SumTotal);
    ASSERT_EQ(s.statistics.size(), 1u);
    EXPECT_EQ(s.statistics[0].entity, "snow_cover");
    EXPECT_EQ(s.statistics[0].kind, CouplingWriteKind::Mean);
}

// Mode 0 stops reading at once, so the text behind it cannot fail and the getters return their
// defaults: no file name, 100 and 'I'. Mode 2 has all its items read and kept, yet the coupling
// does not count as on.
TEST_F(Coupling, ModeZeroReadsNothingMoreAndOtherModesAreNotOn) {
    Section("[ExternalCoupling]", "0\nnothing of this is read\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    EXPECT_FALSE(setup_->IsCouplingOn());
    EXPECT_EQ(setup_->GetSemaphoreFileName(), "");
    EXPECT_EQ(setup_->GetCouplingWaitInterval(), 100);
    EXPECT_EQ(setup_->GetGridCouplingMode(), 'I');
    setup_->DeleteModule();
    setup_.reset();

    Section("[ExternalCoupling]", "2\nsem.txt\n100\nI\n60\n0\n0\n0\ninform.txt\nok\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    EXPECT_FALSE(setup_->IsCouplingOn());
    EXPECT_EQ(setup_->GetSemaphoreFileName(), "sem.txt");
    EXPECT_FALSE(setup_->HasExternalGWTable());
}

// The cases walk through the section in reading order. Each one is valid up to a single item that
// is missing or malformed, so the message shows which read failed; the exit code is 10 for all of
// them.
TEST_F(Coupling, AnItemThatCannotBeReadEndsTheRunWithItsEntry) {
    // All three counts are 0, so the next item read is the name of the inform file.
    const std::string grids = kHead + "0\n0\n0\n";
    struct Case {
        std::string body;
        std::string entry;
    };
    // A count of -1 is refused like a word. The entry for the coupling mode is the one that ends
    // with an additional line feed.
    const Case cases[] = {
        {"on\n", Entry("error reading coupling mode for ") + "\n"},
        {"1\n", Entry("error reading name of the external groundwater table grid for ")},
        {"1\nsem.txt\nsoon\n", Entry("error reading of wait interval for scanning for external gw table grid ")},
        {"1\nsem.txt\n100\nX\n60\n",
         Entry("error reading Coupling Mode (I, H, D, M or Y) for external gw table grid ")},
        {"1\nsem.txt\n100\nD\nhourly\n",
         Entry("error reading time step of the external model (should be given in minutes after coupling mode) ")},
        {kHead + "some\n", Entry("error reading number of external grids to read in ")},
        {kHead + "1\ngw.asc GWTableExtern x 1\n",
         Entry("error reading external (read) grid name/entity/fill code/rename code")},
        {kHead + "0\n-1\n", Entry("error reading number of external grids to write in ")},
        {kHead + "0\n1\nout.asc five\n", Entry("error reading external (write) grid name/entity/Writecode")},
        {kHead + "0\n0\nnone\n", Entry("error reading number of external Stats to write in ")},
        {kHead + "0\n0\n1\nstats.txt\n", Entry("error reading external (write) Statfile name/entity/writecode")},
        {grids, Entry("error reading semaphore file name for file to be written by korva ")},
        {grids + "inform.txt\n", Entry("error reading semaphore Content for file to be written by korva ")},
    };
    for (const Case& c : cases) {
        // Cleared for each case, or a message of an earlier case could satisfy the search.
        console_.str("");
        Section("[ExternalCoupling]", c.body);
        EXPECT_EQ(BuildAndRun(), 10) << c.body;
        // The search includes the rule above the entry and the line feed behind it, so an entry
        // with anything added at its end does not match.
        EXPECT_NE(Console().find("-----------------error------------\n" + c.entry + "\n"), std::string::npos)
            << c.body << "\n"
            << Console();
        setup_->DeleteModule();
        setup_.reset();
    }
}

TEST_F(Coupling, APeriodNameOverTheLimitIsRefused) {
    // A written name 10 characters below the limit: its year name is 15 above it.
    const std::size_t length = 1200 - Dir().size() - 1 - 10;
    std::string relative;
    // The length is spread over directories of 199 characters, because file systems commonly limit
    // a single name to 255. Between 1 and 200 characters remain for the file name, so even with
    // the prefix of 25 it stays below that limit and only the length of the whole path can fail.
    while (length - relative.size() > 200) {
        relative += std::string(199, 'd') + "/";
        fs::create_directories(dir_ / relative);
    }
    relative += std::string(length - relative.size(), 't');
    Section("[ExternalCoupling]", kHead + "0\n1\n" + relative + " five SumTotal_Y\n0\ninform.txt\nready\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    setup_->ResolveCouplingEntities(nullptr, 0);
    setup_->AccumulateExternalOutputs();
    // Only the day flag is set and the entry asks for yearly files alone, so no period name is
    // built and the write of the plain name succeeds.
    EXPECT_EQ(ThrownCode([&] {
                  setup_->WriteExternalOutputs(ModelDate{2004, 12, 30}, true, false, false);
              }),
              0)
        << Console();
    // The year flag now asks for the long name, which ends the run with 17.
    EXPECT_EQ(ThrownCode([&] { setup_->WriteExternalOutputs(ModelDate{2004, 12, 31}, true, true, true); }), 17);
    EXPECT_NE(Console().find("SumTotal_EndOf_Year_2004_ttt"), std::string::npos);
    EXPECT_NE(Console().find("is longer than 1200 characters"), std::string::npos);
}

TEST_F(Coupling, NamesMustNamePoolGridsAndStatistics) {
    // The list holds pointers to these locals, so they have to live as long as the set-up uses it.
    // The arrays are filled from index 1, hence one element more than there are columns.
    StatisticsList list;
    std::string title = "snow cover_submodel:snow_model";
    std::int64_t columns = 2;
    double values[3] = {};
    std::int64_t codes[3] = {};
    list[3].title = &title;
    list[3].columns = &columns;
    list[3].lastValues = values;
    list[3].zoneCodes = codes;

    struct Case {
        std::string lines;
        int code;
        std::string entry;
    };
    // The title is searched for the name as a part, not compared whole: "cover_submodel:snow" is
    // found in the middle of "snow cover_submodel:snow_model". Upper and lower case matter, so
    // "Five" and "snow_Cover" fail. Each list has its own exit code: 1003 for grids to read, 1004
    // for grids to write, 1005 for statistics.
    const Case cases[] = {
        {"1\next.asc Five 0 0\n0\n0\n", 1003,
         "error looking for internal grid to read from ext.asc, with internal name \"Five\"\npossible reason: "
         "internal name of the grid is wrong (case sensitive!)"},
        {"0\n1\nout.asc fiv Sum\n0\n", 1004,
         "error looking for internal grid to write to out.asc with internal name \"fiv\"\npossible reason: internal "
         "name of the grid is wrong (case sensitive!)"},
        {"0\n0\n1\nstats.txt snow_Cover Sum\n", 1005,
         "error looking for zonal statistic with internal name \"snow_Cover\"\npossible reason: name of the statistic "
         "entity is wrong (case sensitive!)"},
        // a blank of the title counts as '_'
        {"1\next.asc five 0 0\n1\nout.asc five Sum\n1\nstats.txt cover_submodel:snow Sum\n", 0, ""},
    };
    for (const Case& c : cases) {
        console_.str("");
        Section("[ExternalCoupling]", kHead + c.lines + "inform.txt\nready\n");
        // Wrong names do not stop the set-up, since names are looked up only when
        // ResolveCouplingEntities is called.
        ASSERT_EQ(BuildAndRun(), 0) << Console();
        EXPECT_EQ(ThrownCode([&] { setup_->ResolveCouplingEntities(&list, 200); }), c.code) << c.lines;
        EXPECT_NE(Console().find(c.entry), std::string::npos) << Console();
        if (c.code == 0) {
            const CouplingSettings& s = setup_->Coupling();
            // Resolving binds to the pool's own matrix and to the caller's array of values. A grid
            // read from outside is therefore visible to the write entry of the same name, and
            // later changes of the values reach the statistics.
            EXPECT_EQ(s.readGrids[0].matrix, pool_[setup_->GetGridIndex("five", false)].matrix);
            EXPECT_EQ(s.writeGrids[0].matrix, s.readGrids[0].matrix);
            EXPECT_EQ(s.statistics[0].entry.lastValues, values);
        }
        setup_->DeleteModule();
        setup_.reset();
    }
    // Beyond the given length of the list the entry is not looked at.
    Section("[ExternalCoupling]", kHead + "0\n0\n1\nstats.txt snow_cover Sum\ninform.txt\nready\n");
    ASSERT_EQ(BuildAndRun(), 0);
    // A length of 3 covers the entries 0 to 2; the matching title stands at 3.
    EXPECT_EQ(ThrownCode([&] { setup_->ResolveCouplingEntities(&list, 3); }), 1005);
}

TEST_F(Coupling, ExternalGridsReplacePoolGridsAndAreRenamedDeletedOrKept) {
    // Cell (r, c) holds 5 * (r - 1) + c, so a shifted row or column shows at once: (2, 4) is 9 and
    // (4, 3) is 18.
    const std::string cells = "1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n16 17 18 19 20\n";
    WriteGrid("renamed.asc", 5, 4, cells);
    WriteGrid("deleted.asc", 5, 4, cells);
    WriteGrid("kept.asc", 5, 4, cells);
    WriteFile("semaphore.txt", "go\n");
    // The last number of each grid line decides what becomes of the file after reading: 1 renames
    // it, 0 deletes it and 7 leaves it. Two files feed "five" with the same cells, so the values
    // checked below do not depend on which is read last.
    Section("[ExternalCoupling]", "1\n" + Path("semaphore.txt") + "\n100\nH\n60\n3\n" + Path("renamed.asc") +
                                      " five 0 1\n" + Path("deleted.asc") + " five 0 0\n" + Path("kept.asc") +
                                      " soil_storage 0 7\n0\n0\ninform.txt\nready\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    setup_->ResolveCouplingEntities(nullptr, 0);
    ASSERT_EQ(ThrownCode([&] { setup_->ReadExternalGrids(ModelDate{2004, 1, 2, 3}); }), 0) << Console();

    Matrix five = pool_[setup_->GetGridIndex("five", false)].matrix;
    Matrix storage = pool_[setup_->GetGridIndex("soil_storage", false)].matrix;
    EXPECT_DOUBLE_EQ(five[2][4], 9);
    EXPECT_DOUBLE_EQ(storage[4][3], 18);
    EXPECT_FALSE(fs::exists(Path("renamed.asc")));
    EXPECT_FALSE(fs::exists(Path("deleted.asc")));
    EXPECT_TRUE(fs::exists(Path("kept.asc")));
    // The semaphore is used up by the read, so the partner has to write it again before the next
    // one.
    EXPECT_FALSE(fs::exists(Path("semaphore.txt")));
    int renamed = 0;
    for (const auto& f : fs::directory_iterator(dir_)) {
        const std::string name = f.path().filename().string();
        // The new name carries year, month, day and hour and then a further part that this test
        // leaves open, so files are counted by their beginning.
        if (name.rfind("renamed.asc_2004_01_02_03_", 0) == 0) ++renamed;
    }
    EXPECT_EQ(renamed, 1);

    // Without the semaphore file, and with a grid that is no grid file.
    WriteGrid("renamed.asc", 5, 4, cells);
    WriteGrid("deleted.asc", 5, 4, cells);
    // The grids are in place again, but the semaphore went with the first read. Both failures
    // below end with 1001, so only the message tells them apart.
    EXPECT_EQ(ThrownCode([&] { setup_->ReadExternalGrids(ModelDate{2004, 1, 2, 4}); }), 1001);
    EXPECT_NE(Console().find("error deleting semaphore file " + Path("semaphore.txt")), std::string::npos);
    WriteFile("renamed.asc", "no grid\n");
    WriteFile("semaphore.txt", "go\n");
    EXPECT_EQ(ThrownCode([&] { setup_->ReadExternalGrids(ModelDate{2004, 1, 2, 5}); }), 1001);
    EXPECT_NE(Console().find("error reading external grid " + Path("renamed.asc")), std::string::npos);
}

TEST_F(Coupling, SumsMeansAndRunningTotalsCountEveryStepOnce) {
    Section("[output_interval]", "1\n0\n0\n60\nWriteAsciiGrids = 1\nDefaultOutputDirectory = " + Dir() + "/\n");
    // The test creates the subdirectory itself before anything is written into it.
    fs::create_directories(dir_ / "out");
    // Four entries watch the same pool grid, so any difference between the files comes from the
    // kind of output alone.
    Section("[ExternalCoupling]", kHead +
                                      "0\n4\nsum.asc five Sum\nmean.asc five Mean\nout/total.asc five SumTotal_DMY\n"
                                      "now.asc five Current\n0\ninform.txt\nready\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    setup_->ResolveCouplingEntities(nullptr, 0);

    // three steps of 1, 2 and 6 mm: sum 9, mean 3
    for (double v : {1.0, 2.0, 6.0}) {
        // The grid must hold the step's values before the step is accumulated, as each call takes
        // the grid as it is at that moment.
        SetFive(v);
        setup_->AccumulateExternalOutputs();
    }
    // The three flags mark the end of a day, a month and a year. The month flag is off, so no
    // month file may appear although "DMY" asks for one.
    setup_->WriteExternalOutputs(ModelDate{2004, 12, 31}, true, false, true);
    auto cells = [&](const std::string& name) { return ReadAsciiCells(Path(name), 5, 4); };
    // These cells are counted from 0, unlike the matrices: [3][2] is the active cell (4, 3) and
    // [0][0] the inactive cell (1, 1).
    EXPECT_DOUBLE_EQ(cells("sum.asc")[3][2], 9);
    EXPECT_DOUBLE_EQ(cells("mean.asc")[3][2], 3);
    EXPECT_DOUBLE_EQ(cells("mean.asc")[1][4] * 3, cells("sum.asc")[1][4]);
    EXPECT_DOUBLE_EQ(cells("sum.asc")[0][0], -9999);  // outside the zones
    EXPECT_DOUBLE_EQ(cells("out/total.asc")[0][1], 9);
    EXPECT_DOUBLE_EQ(cells("now.asc")[0][1], 6);
    // The period prefix goes between the directory and the file name, not in front of the whole
    // path.
    EXPECT_DOUBLE_EQ(cells("out/SumTotal_EndOf_Day_2004_12_31_total.asc")[0][1], 9);
    EXPECT_DOUBLE_EQ(cells("out/SumTotal_EndOf_Year_2004_total.asc")[0][1], 9);
    EXPECT_FALSE(fs::exists(Path("out/SumTotal_EndOf_Month_2004_12_total.asc")));

    // after the write, sums and means start again; the running total goes on
    SetFive(4);
    setup_->AccumulateExternalOutputs();
    // Only one step of 4 mm came since the last write. The mean is 4 / 1; had the step count gone
    // on it would be divided by 4. The running total is 9 + 4 = 13.
    setup_->WriteExternalOutputs(ModelDate{2005, 1, 1}, false, true, false);
    EXPECT_DOUBLE_EQ(cells("sum.asc")[3][2], 4);
    EXPECT_DOUBLE_EQ(cells("mean.asc")[3][2], 4);
    EXPECT_DOUBLE_EQ(cells("out/total.asc")[3][2], 13);
    EXPECT_DOUBLE_EQ(cells("out/SumTotal_EndOf_Month_2005_01_total.asc")[3][2], 13);
}

// A statistic that cannot be written ends the run and leaves the run's
// Ctrl-C handler armed, as one written in full does.
TEST_F(Coupling, AStatisticThatCannotBeWrittenEndsTheRunWithTheHandlerArmed) {
    // Writes to this Linux device fail as on a full disk; systems without it skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    StatisticsList list;
    std::string title = "snow cover_submodel:snow_model";
    // Two columns are one zone, with code 3 at index 1, and the total.
    std::int64_t columns = 2;
    double values[3] = {0, 1, 1};
    std::int64_t codes[3] = {0, 3, 0};
    list[0].title = &title;
    list[0].columns = &columns;
    list[0].lastValues = values;
    list[0].zoneCodes = codes;
    Section("[ExternalCoupling]", kHead + "0\n0\n1\nnow.txt snow_cover Latest\ninform.txt\nready\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    setup_->ResolveCouplingEntities(&list, 200);
    for (const unwritable::Way way : {unwritable::Way{false, 18}, unwritable::Way{true, 28}}) {
        SCOPED_TRACE(way.Name());
        unwritable::Put(Path("now.txt"), way);
        // Made anew in each pass and alive until its end, so the handler is checked while it
        // should still be armed, after the failed write was caught.
        const sigintprobe::Armed armed;
        EXPECT_EQ(ThrownCode([&] {
                      setup_->WriteExternalOutputs(ModelDate{2004, 1, 2}, false, false, false);
                  }),
                  way.code);
        EXPECT_EQ(sigintprobe::Now(), &sigintprobe::RunHandler);
    }
}

TEST_F(Coupling, StatisticsAreWrittenPerZoneWithTheirTitle) {
    StatisticsList list;
    std::string title = "snow cover_submodel:snow_model";
    std::int64_t columns = 4;  // three zones and the total
    double values[5] = {0, 1, 2, 3, 10};
    std::int64_t codes[5] = {0, 3, 7, 500, 0};
    list[0].title = &title;
    list[0].columns = &columns;
    list[0].lastValues = values;
    list[0].zoneCodes = codes;

    Section("[ExternalCoupling]", kHead +
                                      "0\n0\n4\nsum.txt snow_cover Sum\nmean.txt snow_cover Mean\n"
                                      "total.txt snow_cover SumTotal\nnow.txt snow_cover Latest\ninform.txt\nready\n");
    ASSERT_EQ(BuildAndRun(), 0) << Console();
    setup_->ResolveCouplingEntities(&list, 200);
    for (double step : {1.0, 2.0, 3.0}) {
        // Column 4 is the total and gets a value too, but the files below list the three zones
        // only.
        for (int c = 1; c <= 4; ++c) values[c] = step * c;
        setup_->AccumulateExternalOutputs();
    }
    setup_->WriteExternalOutputs(ModelDate{2004, 1, 2}, false, false, false);
    // zone c holds c, 2c and 3c: a sum of 6c and a mean of 2c
    const std::string head = "snow cover_submodel:snow_model; 3 zones\n";
    EXPECT_EQ(ReadText("sum.txt"), head + "3\t6.000000\n7\t12.000000\n500\t18.000000\n");
    EXPECT_EQ(ReadText("mean.txt"), head + "3\t2.000000\n7\t4.000000\n500\t6.000000\n");
    EXPECT_EQ(ReadText("total.txt"), head + "3\t6.000000\n7\t12.000000\n500\t18.000000\n");
    // Latest takes the values of the last step alone: 3 * 1, 3 * 2 and 3 * 3.
    EXPECT_EQ(ReadText("now.txt"), head + "3\t3.000000\n7\t6.000000\n500\t9.000000\n");

    // With 1 in every zone, Sum starts again at 1, while SumTotal goes on from the first write: 6
    // + 1, 12 + 1 and 18 + 1.
    for (int c = 1; c <= 4; ++c) values[c] = 1;
    setup_->AccumulateExternalOutputs();
    setup_->WriteExternalOutputs(ModelDate{2004, 1, 3}, false, false, false);
    EXPECT_EQ(ReadText("sum.txt"), head + "3\t1.000000\n7\t1.000000\n500\t1.000000\n");
    EXPECT_EQ(ReadText("total.txt"), head + "3\t7.000000\n7\t13.000000\n500\t19.000000\n");

    // a long title is cut to 100 characters
    title = std::string(120, 'x') + " snow cover";
    setup_->AccumulateExternalOutputs();
    setup_->WriteExternalOutputs(ModelDate{2004, 1, 4}, false, false, false);
    EXPECT_EQ(ReadText("now.txt"), std::string(100, 'x') + "...; 3 Gebiete\n3\t1.000000\n7\t1.000000\n500\t1.000000\n");
}

}  // namespace
}  // namespace setup_test
