// Runs of the real binary with the interception switched on. The potential
// rates it needs come as standard grids (the evapotranspiration is off), and
// without an interpolated variable the run makes one pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

using namespace e2e;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Case {
    const char* what;
    std::string tableKeys;  // beyond the season rows
    double coverage;
    double throughfall, storage, evaporation;
};

class InterceptionRun : public ::testing::Test {
protected:
    void SetUp() override {
        CopyCase("minimal", dir.path());
        WriteFile(dir / "lu.asc",
                  "ncols 4\nnrows 3\nxllcorner 1000\nyllcorner 2000\ncellsize 100\nnodata_value "
                  "-9999\n-9999 1 1 1\n1 1 1 1\n-9999 1 1 -9999\n");
        text = Replaced(ReadFile(dir / "run.ctl"),
                        "0     # minutes from the hour stamp of the data to the end of a step\n",
                        "0     # minutes from the hour stamp of the data to the end of a step\nWriteAsciiGrids = 1\n");
    }
    void Section(const std::string& header, const std::string& body) {
        const std::size_t at = text.find(header + "\n");
        ASSERT_NE(at, std::string::npos) << header;
        const std::size_t next = text.find("\n[", at + 1);
        text.replace(at, next - at, header + "\n" + body);
    }
    // One land-use class (code 1) of LAI 2 and coverage c; P = 3, PT = 0.3.
    void Setup(const std::string& tableKeys, double coverage, int method = 1) {
        std::ostringstream vcf;
        vcf << coverage;
        Section("[landuse_table]",
                "1\n1 meadow { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = 1 "
                "366; Albedo = 0.2 0.2; rsc = 80 80; LAI = 2 2; Z0 = 0.02 0.02; VCF = " +
                    vcf.str() + " " + vcf.str() + "; RootDepth = 0.4 0.4; AltDep = 0 0; " + tableKeys + " }\n");
        std::string grids = "lu.asc landuse fillcode = 0\n";
        const std::pair<const char*, double> plain[] = {{"precipitation", 3},
                                                        {"pot_transpiration0", 0.3},
                                                        {"pot_transpiration1", 0.3},
                                                        {"potential_InterceptionEvap0", 0.5},
                                                        {"potential_InterceptionEvap1", 0.5},
                                                        {"real_transpiration0", 0},
                                                        {"real_transpiration1", 0},
                                                        {"albedo", 0.2}};
        for (const auto& [name, value] : plain) {
            std::ostringstream line;
            line << "none " << name << " fillcode = 0 readcode = 0 defaultValue = " << value << "\n";
            grids += line.str();
        }
        Section("[standard_grids]", "9\n" + grids);
        Section("[interception_model]", "1\n60\n" + std::to_string(method) +
                                            "   # method\ntf.asc\n3\ntf.stat 0\nie.asc\n3\nie.stat 0\nis.asc\n3\n"
                                            "is.stat 0\n0.4   # h_max\n0     # no grids read\n");
    }
    RunResult Run() {
        WriteFile(dir / "run.ctl", text);
        return RunKorva(dir.path(), {"run.ctl", "-diagfile:diag.xml"});
    }

    TempDir dir;
    std::string text;
};

TEST_F(InterceptionRun, FirstStepFillsSpillsAndEvaporates) {
    const Case cases[] = {
        // capacity 0.5 x LAI 2 = 1 mm: 3 mm spill 2, 0.3 evaporate from the 1 stored
        {"full cover", "IntercepCap = 0.5;", 1.0, 2, 0.7, 0.3},
        {"no cover", "IntercepCap = 0.5;", 0.0, 3, 0, 0},
        // no key: capacity LAI x h_max = 0.8 mm
        {"no capacity in the table", "", 1.0, 2.2, 0.5, 0.3},
    };
    const std::string original = text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        text = original;
        Setup(c.tableKeys, c.coverage);
        const RunResult r = Run();
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::vector<double> zones = GridValues(dir / "zones.asc");
        const std::vector<double> tf = GridValues(dir / "tf.asc"), tf1 = GridValues(dir / "tf_Layer_1.asc");
        const std::vector<double> storage = GridValues(dir / "is.asc"), evaporation = GridValues(dir / "ie.asc");
        ASSERT_EQ(tf.size(), zones.size());
        ASSERT_EQ(tf1.size(), zones.size());
        for (std::size_t i = 0; i < zones.size(); ++i) {
            if (zones[i] == -9999) {
                EXPECT_EQ(tf[i], -9999) << i;
                continue;
            }
            EXPECT_NEAR(tf[i], c.throughfall, 1e-6) << i;
            EXPECT_NEAR(tf1[i], c.throughfall, 1e-6) << i;
            EXPECT_NEAR(storage[i], c.storage, 1e-6) << i;
            EXPECT_NEAR(evaporation[i], c.evaporation, 1e-6) << i;
        }
    }
}

TEST_F(InterceptionRun, MethodsAboveTenTakeThePrecipitationBeforeTheSnowCover) {
    // A snow-cover outflow of 1 mm beside 3 mm of precipitation: after the
    // snow model (method 1) the canopy gets the 1 mm, before it (11) the 3.
    struct Order {
        int method;
        double throughfall, storage;
    };
    const std::string original = text;
    for (const Order& o : {Order{1, 0, 0.7}, Order{11, 2, 0.7}, Order{2, 0, 0.5}, Order{12, 2, 0.5}}) {
        SCOPED_TRACE(o.method);
        text = original;
        Setup("IntercepCap = 0.5;", 1.0, o.method);
        text = Replaced(text, "9\nlu.asc landuse fillcode = 0\n",
                        "10\nlu.asc landuse fillcode = 0\nnone snowcover_outflow fillcode = 0 readcode = 0 "
                        "defaultValue = 1\n");
        const RunResult r = Run();
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::vector<double> tf = GridValues(dir / "tf.asc"), storage = GridValues(dir / "is.asc");
        EXPECT_NEAR(tf[1], o.throughfall, 1e-6);
        EXPECT_NEAR(storage[1], o.storage, 1e-6);
    }
}

TEST_F(InterceptionRun, MethodOutsideTheFourValuesEndsTheRun) {
    Setup("IntercepCap = 0.5;", 1.0, 5);
    const RunResult r = Run();
    EXPECT_EQ(r.exitCode, 17) << r.output;
    EXPECT_TRUE(Contains(r.output, "method for interception_model must be 1, 2, 11 or 12")) << r.output;
    EXPECT_TRUE(Contains(r.output, "read: 5")) << r.output;
}

}  // namespace

namespace {

// The value columns of the rows of a statistics table (after its three
// header lines): the zones, then the total.
std::vector<std::vector<double>> Rows(const std::string& path) {
    std::vector<std::vector<double>> rows;
    const std::vector<std::string> lines = ReadLines(path);
    for (std::size_t i = 3; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        double date[4] = {};
        for (double& d : date) in >> d;
        std::vector<double> values;
        for (double v = 0; in >> v;) values.push_back(v);
        rows.push_back(values);
    }
    return rows;
}

// The example catchment over its first three days.
TEST(ExampleInterception, WaterOfTheCanopyAndRealEvapotranspirationAddUp) {
    TempDir dir;
    std::filesystem::copy(KORVA_EXAMPLES, dir.path(), std::filesystem::copy_options::recursive);
    std::string control =
        Replaced(ReadFile(dir / "jacksboro.ctl"), "24    # end hour\n31    # end day\n3     # end month",
                 "24    # end hour\n3     # end day\n1     # end month");
    // The first days of the example are cold: with the snow model on, the
    // canopy would get the outflow of the snow cover, not the precipitation.
    control = Replaced(control, "[snow_model]\n1       # flow control parameter",
                       "[snow_model]\n0       # flow control parameter");
    WriteFile(dir / "jacksboro.ctl", control);
    const RunResult r = RunKorva(dir.path(), {"jacksboro.ctl", "-diagfile:example_diag.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const auto precipitation = Rows(dir / "precipitation.sta");
    const auto throughfall = Rows(dir / "throughfall.stat");
    const auto evaporation = Rows(dir / "icept_evap.stat");
    const auto storage = Rows(dir / "icept_storage.stat");
    const auto real = Rows(dir / "etr.stat");
    const auto potential = Rows(dir / "etp.stat");
    ASSERT_EQ(precipitation.size(), 3u);
    for (const auto* t : {&throughfall, &evaporation, &real, &potential}) ASSERT_EQ(t->size(), 3u);
    ASSERT_EQ(storage.size(), 72u);
    const std::size_t columns = precipitation[0].size();
    ASSERT_EQ(columns, 8u);  // seven sub-basins and the total
    double caught = 0;
    for (std::size_t z = 0; z < columns; ++z) {
        double p = 0, t = 0, e = 0;
        for (std::size_t d = 0; d < 3; ++d) {
            p += precipitation[d][z];
            t += throughfall[d][z];
            e += evaporation[d][z];
            // what evaporates in reality never exceeds the potential rate
            EXPECT_GE(real[d][z], 0) << d << " " << z;
            EXPECT_LE(real[d][z], potential[d][z] + 1e-4) << d << " " << z;
            EXPECT_GE(real[d][z], evaporation[d][z] - 1e-4) << d << " " << z;
        }
        // storages start empty: rain = throughfall + evaporation + what is
        // stored, within the rounding of the tables (3 decimals for the rain)
        EXPECT_NEAR(p, t + e + storage.back()[z], 2e-3) << z;
        EXPECT_GT(p, 1) << z;
        caught += e + storage.back()[z];
    }
    EXPECT_GT(caught, 0.1);
}

}  // namespace
