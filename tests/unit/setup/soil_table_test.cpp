/*
 * Checks how the text of a soil section becomes soilclass records, and which codes and log entries
 * bad text leads to. The tests edit one sample horizon entry or use one-line entries, send them
 * through the reader and compare fields; entries of the text start at record 1. Failing bodies run
 * as tables of cases inside one test, so the fatal entries pile up and are counted from the number
 * before each case. Further tests call the row parser and the conductivity check directly, and
 * compare the hydraulic tables with their formulas.
 */
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "soil_table.h"
#include "table_test_support.h"

namespace {

const std::string kLoam =
    "4 loam { method = MultipleHorizons; layers = 2 3; ksat_topmodel = 2e-5;\n"
    "  ksat = 1e-5 4e-6; theta_sat = 0.45; theta_res = 0.05 0.04;\n"
    "  alpha = 2 1.5; Par_n = 1.5 1.4; thickness = 0.1 0.2;\n"
    "}\n";

// In order: code, name, FCap 20, mSB 40, ksat_topmodel 2e-5 and suction 250. The words after them
// are ignored.
const std::string kSandy = "3 sandy 20 40 2e-5 250 old format\n";

// Returns the sample entry with the first occurrence of `from` replaced; an empty `to` removes a
// key. `from` must occur literally, otherwise find yields npos and replace throws
// std::out_of_range.
std::string Loam(const std::string& from, const std::string& to) {
    std::string s = kLoam;
    s.replace(s.find(from), from.size(), to);
    return s;
}

class SoilTable : public TableTest {
protected:
    std::vector<soilclass> Read(const std::string& body) {
        return ReadSoilTable(Log(), Section("[soil_table]", body), 1, "defaults");
    }
    // Gives the code thrown while reading, 0 if the body is accepted. The records are dropped, so
    // only the code and the log remain to be checked.
    int Fails(const std::string& body) {
        return CodeOf([&] { Read(body); });
    }
};

TEST_F(SoilTable, HorizonEntryFillsTheLayersOfEachHorizon) {
    const std::vector<soilclass> t = Read("1 soil type\n" + kLoam);
    ASSERT_EQ(t.size(), 2u);
    // Record 0 does not come from the text, whose only entry has code 4.
    EXPECT_EQ(t[0].Code, 1);
    const soilclass& s = t[1];
    EXPECT_EQ(s.Code, 4);
    EXPECT_EQ(s.Name, "loam");
    EXPECT_EQ(s.HorizonCount, 2);
    EXPECT_EQ(s.LayerCount, 5);
    // Slot 0 holds the sum, 2 + 3 = 5, and the horizons follow from slot 1.
    EXPECT_EQ(s.HorizonLayerCounts, (std::vector<int>{5, 2, 3}));
    // Five layers need six slots: slot 0 repeats the value of layer 1, slots 1 and 2 belong to the
    // first horizon, 3 to 5 to the second.
    EXPECT_EQ(s.GetKsat(), (std::vector<double>{1e-5, 1e-5, 1e-5, 4e-6, 4e-6, 4e-6}));
    EXPECT_EQ(s.theta_sat, std::vector<double>(6, 0.45));
    EXPECT_EQ(s.theta_res, (std::vector<double>{0.05, 0.05, 0.05, 0.04, 0.04, 0.04}));
    EXPECT_EQ(s.thickness, (std::vector<double>{0.1, 0.1, 0.1, 0.2, 0.2, 0.2}));
    // 2 * 0.1 + 3 * 0.2 = 0.8; slot 0 is not a layer and does not count.
    EXPECT_NEAR(s.TotalDepth, 0.8, 1e-12);
    EXPECT_DOUBLE_EQ(s.EvapMaxDepth, 0.1);
    // Without a Par_m key, m is 1 - 1/n: n = 1.5 gives 1/3 here, and layer 4 takes n = 1.4 from
    // the second horizon.
    EXPECT_NEAR(s.Par_m[1], 1.0 / 3, 1e-12);
    EXPECT_NEAR(s.Par_m[4], 1.0 - 1.0 / 1.4, 1e-12);
    EXPECT_EQ(s.Par_tau, std::vector<double>(6, 0.5));
    EXPECT_EQ(s.DryDensity, std::vector<double>(6, -1.0));
    // From here on mostly defaults for keys the entry leaves out. The porosity follows from two of
    // them: (35 - 25) / 100 = 0.1.
    EXPECT_DOUBLE_EQ(s.FCap, 25.0);
    EXPECT_DOUBLE_EQ(s.mSB, 35.0);
    EXPECT_NEAR(s.DrainablePorosity, 0.1, 1e-12);
    EXPECT_DOUBLE_EQ(s.ksat_topmodel, 2e-5);
    EXPECT_DOUBLE_EQ(s.suction, 300.0);
    EXPECT_DOUBLE_EQ(s.maxratio, 1000.0);
    EXPECT_DOUBLE_EQ(s.MaxInterflowDepth, 2.0);
    EXPECT_DOUBLE_EQ(s.PMacroThresh, 1000.0 / 3600000.0);
    EXPECT_DOUBLE_EQ(s.MacroDepth, 1.0);
    EXPECT_DOUBLE_EQ(s.KMinFrozenSoil, -1.0);
    // The default of -1 has no logarithm, so this one is set on its own.
    EXPECT_DOUBLE_EQ(s.LogKMinFrozenSoil, -20.0);
    EXPECT_DOUBLE_EQ(s.sand, 0.3333);
    EXPECT_EQ(s.ConductivityTableRows, 30);
    ASSERT_EQ(s.RetentionTableContent.size(), 6u);
    ASSERT_EQ(s.SaturationStepTable.size(), 6u);
    EXPECT_EQ(s.SaturationStepTable[5].size(), 1001u);
    EXPECT_TRUE(Fatals().empty());
}

TEST_F(SoilTable, KsatFallsWithDepthInsideEachHorizon) {
    const soilclass s = Read("1\n" + Loam("ksat = 1e-5 4e-6;", "ksat = 1 1; k_recession = 0.5 1;"))[1];
    // The factor is raised to the depth of the middle of the layer: layer 1 spans 0 to 0.1, middle
    // 0.05, and layer 2 spans 0.1 to 0.2, middle 0.15. The second horizon has factor 1 and stays
    // at 1.
    EXPECT_NEAR(s.ksat[1], std::pow(0.5, 0.05), 1e-12);
    EXPECT_NEAR(s.ksat[2], std::pow(0.5, 0.15), 1e-12);
    EXPECT_DOUBLE_EQ(s.ksat[3], 1.0);

    // Below the depth that ends interflow every layer keeps its value.
    const std::string deep =
        "5 deep { method = MultipleHorizons; layers = 1 1 1; ksat = 1; theta_sat = 0.4; theta_res = 0.1;\n"
        "  alpha = 1; Par_n = 2; thickness = 1; k_recession = 0.5; MaxInterflowDepth = 1.2; }\n";
    const soilclass d = Read("1\n" + deep)[1];
    EXPECT_NEAR(d.ksat[1], std::pow(0.5, 0.5), 1e-12);
    // Layer 2 spans 1 to 2, so the limit of 1.2 falls inside it, and it already keeps its full
    // value.
    EXPECT_DOUBLE_EQ(d.ksat[2], 1.0);
    EXPECT_DOUBLE_EQ(d.ksat[3], 1.0);
}

TEST_F(SoilTable, ScalingAndOptionalKeys) {
    const soilclass s = Read("1\n" + Loam("thickness = 0.1 0.2;",
                                          "thickness = 0.1 0.2; ThicknessScaling = 2; FCap = 20; mSB = 45; "
                                          "KMinFrozenSoil = 0; SU_PAR03 = 7; Par_m = 0.3; "
                                          "GrainSizeDist = 0.3 0.3 0.3 0.1 0 0 0;"))[1];
    // Scaling applies to each layer, 0.1 to 0.2 and 0.2 to 0.4, so the total depth doubles from
    // 0.8 to 1.6.
    EXPECT_EQ(s.thickness, (std::vector<double>{0.2, 0.2, 0.2, 0.4, 0.4, 0.4}));
    EXPECT_NEAR(s.TotalDepth, 1.6, 1e-12);
    EXPECT_DOUBLE_EQ(s.EvapMaxDepth, 0.1);  // the first thickness as written
    // (45 - 20) / 100, from the given keys and not the defaults.
    EXPECT_NEAR(s.DrainablePorosity, 0.25, 1e-12);
    // Zero has no finite logarithm, so a fixed lower value is used.
    EXPECT_DOUBLE_EQ(s.LogKMinFrozenSoil, -27.631);
    EXPECT_DOUBLE_EQ(s.SU_PAR[3], 7.0);
    // A given Par_m replaces 1 - 1/n in every slot, though Par_n is still in the entry.
    EXPECT_EQ(s.Par_m, std::vector<double>(6, 0.3));
    // Fourth of the seven fractions, after sand, silt and clay.
    EXPECT_DOUBLE_EQ(s.stones1, 0.1);
    std::vector<std::string> infos;
    // Only entries of level 3 are compared, and exactly one is expected, so a second note at this
    // level fails the test.
    for (const LogEntry& e : Entries())
        if (e.level == 3) infos.push_back(e.text);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "Soil layers for landuse 4 will be scaled by a factor of 2");
}

TEST_F(SoilTable, KsatRowWrittenBeforeKsatTopmodel) {
    // "ksat" is also the beginning of "ksat_topmodel". The two keys swap places here to show that
    // the order does not decide which value goes where.
    const soilclass s = Read(
        "1\n" + Loam("ksat_topmodel = 2e-5;\n  ksat = 1e-5 4e-6;", "ksat = 1e-5 4e-6; ksat_topmodel = 2e-5;\n"))[1];
    EXPECT_EQ(s.GetKsat(), (std::vector<double>{1e-5, 1e-5, 1e-5, 4e-6, 4e-6, 4e-6}));
    EXPECT_DOUBLE_EQ(s.ksat_topmodel, 2e-5);
}

TEST_F(SoilTable, EvapMaxDepthDefaultsToTheFirstThicknessAsWritten) {
    // Layers 0.3 (2 layers) and 0.5 (3 layers), scaled by 2 afterwards.
    const soilclass s = Read("1\n" + Loam("thickness = 0.1 0.2;", "thickness = 0.3 0.5; ThicknessScaling = 2;"))[1];
    // In the sample entry the first thickness is 0.1, the same as the default of one-line entries.
    // A thickness of 0.3 tells the two apart, and a scaled value would be 0.6.
    EXPECT_DOUBLE_EQ(s.EvapMaxDepth, 0.3);
    EXPECT_DOUBLE_EQ(s.thickness[1], 0.6);
    EXPECT_NEAR(s.TotalDepth, 2 * (2 * 0.3 + 3 * 0.5), 1e-12);
    // A key that is given wins over the first thickness.
    const soilclass given = Read("1\n" + Loam("thickness = 0.1 0.2;", "thickness = 0.3 0.5; EvapMaxDepth = 0.25;"))[1];
    EXPECT_DOUBLE_EQ(given.EvapMaxDepth, 0.25);
}

TEST_F(SoilTable, KMinFrozenSoilAboveZeroKeepsItsLogarithm) {
    const soilclass s = Read("1\n" + Loam("thickness = 0.1 0.2;", "thickness = 0.1 0.2; KMinFrozenSoil = 1e-9;"))[1];
    EXPECT_DOUBLE_EQ(s.KMinFrozenSoil, 1e-9);
    EXPECT_NEAR(s.LogKMinFrozenSoil, -20.72326583694641, 1e-12);  // ln(1e-9) = -9 ln 10
}

TEST_F(SoilTable, OldFormatLine) {
    const std::vector<soilclass> t = Read("2\n" + kSandy + "7 clay 30 45 1e-6 400\n");
    const soilclass& s = t[1];
    EXPECT_EQ(s.Code, 3);
    EXPECT_EQ(s.Name, "sandy");
    EXPECT_DOUBLE_EQ(s.FCap, 20.0);
    EXPECT_DOUBLE_EQ(s.ksat_topmodel, 2e-5);
    EXPECT_DOUBLE_EQ(s.suction, 250.0);
    EXPECT_NEAR(s.DrainablePorosity, 0.2, 1e-12);
    // A one-line entry has no horizons, hence no layers. This is why it cannot share a table with
    // a horizon entry.
    EXPECT_EQ(s.LayerCount, 0);
    EXPECT_DOUBLE_EQ(s.EvapMaxDepth, 0.1);
    // The second entry is found although the first line ends in extra words.
    EXPECT_EQ(t[2].Code, 7);
}

TEST_F(SoilTable, Failures) {
    struct Case {
        std::string body;
        int code;
        std::vector<std::string> starts;  // the beginnings of the FATAL entries
    };
    // The log shows line breaks of an entry as semicolons. Most broken horizon entries end with
    // this message; for grain sizes a more specific one comes before it, so those cases list two.
    const std::string general = "Soil table code 4: some values could not be read;{ method = MultipleHorizons;";
    // Code 30 stands for unequal layer counts, 29 for entries that cannot be used, 17 for a bad
    // entry count. In the grain size cases 0.005 too much fails and 0.00005 passes, while -0.00001
    // keeps the sum within the tolerance and is refused for its sign alone. The two huge layer
    // counts add up to 4e9, above the largest 32-bit int, and 600 + 401 is one above the limit.
    const Case cases[] = {
        {"2\n" + kSandy + kLoam,
         30,
         {"the numbers of soil layers has to be equal for all soil types;(here: soil type 4: 5 layers, but soil type "
          "3: 0 layers);;"}},
        {"1\n" + Loam(" alpha = 2 1.5;", ""), 29, {general}},
        {"1\n" + Loam(" ksat_topmodel = 2e-5;\n  ksat = 1e-5 4e-6;", ""), 29, {general}},
        {"1\n" + Loam("layers = 2 3;", "layers = 0;"), 29, {general}},
        {"1\n" + Loam("layers = 2 3;", "layers = 2,3;"), 29, {general}},
        // The layer sum would overflow an int; more than 1000 layers are refused.
        {"1\n" + Loam("layers = 2 3;", "layers = 2000000000 2000000000;"), 29, {general}},
        {"1\n" + Loam("layers = 2 3;", "layers = 600 401;"), 29, {general}},
        // Fewer layers than the entry before: horizon format, then old format.
        {"2\n" + kLoam + kSandy,
         30,
         {"the numbers of soil layers has to be equal for all soil types;(here: soil type 3: 0 layers, but soil type "
          "4: 5 layers);;"}},
        {"1\n" + Loam("ksat = 1e-5 4e-6;", "ksat = fast;"), 29, {general}},
        {"1\n" + Loam("thickness = 0.1 0.2;", "thickness = 0.1 0.2; GrainSizeDist = 0.3 0.3 0.3 0 0 0 0;"),
         29,
         {"Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must be 1.0; soil type: 4;{",
          general}},
        // The fractions may miss 1 by 0.0001 at most.
        {"1\n" + Loam("thickness = 0.1 0.2;", "thickness = 0.1 0.2; GrainSizeDist = 0.4 0.3 0.2 0.1 0.005 0 0;"),
         29,
         {"Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must be 1.0; soil type: 4;{",
          general}},
        {"1\n" + Loam("thickness = 0.1 0.2;", "thickness = 0.1 0.2; GrainSizeDist = 0.4 0.3 0.2 0.1 0 0 -0.00001;"),
         29,
         {"Grainsize distribution: all grain size fractions must be >= 0 (sand must be >0);soil type: 4;{", general}},
        {"1\n" + Loam("thickness = 0.1 0.2;", "thickness = 0.1 0.2; GrainSizeDist = 0.4 0.3 0.2 0.1 0.00005 0 0;"),
         0,
         {}},
        {"1\n" + Loam("thickness = 0.1 0.2;", "thickness = 0.1 0.2; GrainSizeDist = 0 0.5 0.5 0 0 0 0;"),
         29,
         {"Grainsize distribution: fraction of sand must be > 0 ;soil type: 4;{", general}},
        {"1\n" + Loam("thickness = 0.1 0.2;", "thickness = 0.1 0.2; GrainSizeDist = 0.5 0.6 -0.1 0 0 0 0;"),
         29,
         {"Grainsize distribution: all grain size fractions must be >= 0 (sand must be >0);soil type: 4;{", general}},
        {"1\n4 loam { method = Single; }\n", 29, {"soil table definition method unknown 4 loam { method = Single; };"}},
        {"1\n3 sandy 20 forty\n", 29, {"Soil table code 3: some values could not be read;3 sandy 20 forty;"}},
        {"2\n" + kSandy, 29, {"soil table: the section ends after 1 of 2 entries"}},
        {"-2\n", 17, {"error in control file, [soil_table]: the number of entries must be at least 0, not -2"}},
    };
    for (const Case& c : cases) {
        // The log is shared by all cases of the test, so new entries are those after this count.
        const std::size_t before = Fatals().size();
        EXPECT_EQ(Fails(c.body), c.code) << c.body;
        const std::vector<std::string> fatals = Fatals();
        // Stops the test on a wrong count, because the loop below indexes the new entries. For the
        // accepted case it demands that nothing was logged.
        ASSERT_EQ(fatals.size(), before + c.starts.size()) << c.body;
        for (std::size_t k = 0; k < c.starts.size(); ++k)
            EXPECT_EQ(fatals[before + k].rfind(c.starts[k], 0), 0u) << fatals[before + k];
    }
}

TEST_F(SoilTable, ValuesBeyondTheirRangeNameTheirLine) {
    // Line 1 of the section is the count; the loam entry runs over four lines.
    const std::string prefix = "error in control file, ";
    const struct {
        std::string body;
        std::string message;
    } cases[] = {
        {"1\n3 sandy 1e17 40 2e-5 250\n",
         "FCap of soil type 3 in [soil_table] (line 2 of the section): 1e+17 is "
         "out of range; it must be from 0 to 100 vol. %"},
        {"1\n3 sandy -1 40 2e-5 250\n",
         "FCap of soil type 3 in [soil_table] (line 2 of the section): -1 is out "
         "of range; it must be from 0 to 100 vol. %"},
        {"2\n" + kSandy + "3 sandy 20 3e9 2e-5 250\n",
         "mSB of soil type 3 in [soil_table] (line 3 of the section): 3e+09 is out of range; it must be from the "
         "field capacity FCap to 100 vol. %"},
        // A drainable porosity below 0.
        {"1\n3 sandy 40 20 2e-5 250\n",
         "mSB of soil type 3 in [soil_table] (line 2 of the section): 20 is out of "
         "range; it must be from the field capacity FCap to 100 vol. %"},
        {"1\n3 sandy 20 40 2e-5 -5\n",
         "suction of soil type 3 in [soil_table] (line 2 of the section): -5 is out "
         "of range; it must be at least 0 mm"},
        // Keys of a horizon entry on the line that gives them; the defaults
        // (25 and 35) hold for the key not given.
        // The message says which value the entry never gave.
        {"\n1\n" + Loam("  alpha = 2 1.5;", "  alpha = 2 1.5; FCap = 36;"),
         "mSB of soil type 4 in [soil_table] (line 3 of the section): 35 is out of range; it must be from the field "
         "capacity FCap to 100 vol. % (the entry gives no mSB: 35 is its default)"},
        {"1\n" + Loam("  alpha = 2 1.5;", "  alpha = 2 1.5; mSB = 20;"),
         "mSB of soil type 4 in [soil_table] (line 4 of the section): 20 is out of range; it must be from the field "
         "capacity FCap to 100 vol. % (the entry gives no FCap: 25 is its default)"},
        {"1\n" + Loam("  alpha = 2 1.5;", "  alpha = 2 1.5; suction = -1;"),
         "suction of soil type 4 in [soil_table] (line 4 of the section): -1 is out of range; it must be at least 0 "
         "mm"},
    };
    for (const auto& c : cases) {
        const std::size_t before = Fatals().size();
        EXPECT_EQ(Fails(c.body), 29) << c.body;
        const std::vector<std::string> fatals = Fatals();
        ASSERT_EQ(fatals.size(), before + 1) << c.body;
        EXPECT_EQ(fatals.back(), prefix + c.message);
    }
    // The edges of the ranges are soils.
    const std::vector<soilclass> t = Read("2\n3 dry 0 0 1e-9 0\n4 wet 100 100 1 0\n");
    // Equal FCap and mSB, here 100 and 100, give a porosity of 0, which is allowed; so are a
    // suction of 0 and both limits of the percentages.
    EXPECT_DOUBLE_EQ(t[2].DrainablePorosity, 0.0);
}

// The conductivity is read whatever it is and checked where it makes a cell
// of the conductivity grid: 0 is ground that takes in no water.
TEST_F(SoilTable, ConductivityIsCheckedWhereItMakesTheGrid) {
    // Reading succeeds even with a negative conductivity, since a table may hold soils that never
    // make a grid cell. Records 1 to 3 are sandy, rock and minus.
    std::vector<soilclass> t = Read("3\n" + kSandy + "5 rock 20 40 0 250\n6 minus 20 40 -2e-5 250\n");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_DOUBLE_EQ(t[3].ksat_topmodel, -2e-5);
    // A horizon entry (one-line and horizon entries cannot be mixed).
    t.push_back(std::move(Read("1\n" + Loam("ksat_topmodel = 2e-5;", "\n  ksat_topmodel = -1;"))[1]));
    const std::string prefix = "error in control file, ";
    // `record` is the index in t; 4 is the horizon entry added above.
    const struct {
        int record;
        int code;
        std::string message;
    } cases[] = {
        {1, 0, ""},
        {2, 0, ""},
        {3, 29,
         "ksat_topmodel of soil type 6 in [soil_table] (line 4 of the section): -2e-05 is out of range; it must be "
         "at least 0 m/s where it makes the grid hydraulic_conductivity"},
        // The horizon entry starts on line 2 and gives the key on line 3.
        {4, 29,
         "ksat_topmodel of soil type 4 in [soil_table] (line 3 of the section): -1 is out of range; it must be at "
         "least 0 m/s where it makes the grid hydraulic_conductivity"},
    };
    for (const auto& c : cases) {
        const std::size_t before = Fatals().size();
        EXPECT_EQ(CodeOf([&] { CheckSoilConductivity(Log(), t[static_cast<std::size_t>(c.record)]); }), c.code)
            << c.record;
        const std::vector<std::string> fatals = Fatals();
        ASSERT_EQ(fatals.size(), before + (c.code ? 1 : 0)) << c.record;
        // Without a new entry, back() would be the message of an earlier case, or there would be
        // none at all.
        if (c.code) {
            EXPECT_EQ(fatals.back(), prefix + c.message);
        }
    }
}

TEST_F(SoilTable, LayerRowReusesTheLastValueAndTakesTheLastOccurrence) {
    soilclass s;
    int horizons = -1;
    soilclass::Row unused;
    // Reading "layers" comes first: it sets the horizon count and stores the layers of each
    // horizon, on which the later rows rely. The result is the layer sum, 1 + 2 + 0 + 1 = 4.
    ASSERT_EQ(s.ReadLayerRow("{ layers = 1 2 0 1; }", "layers", unused, horizons), 4);
    // The horizon without layers counts as well.
    EXPECT_EQ(horizons, 4);
    soilclass::Row row(5, 0.0);
    EXPECT_EQ(s.ReadLayerRow("{ ksat = 3 4 ; }", "ksat", row, horizons), 4);
    // Horizon 1 has one layer with 3, horizon 2 two layers with 4. Horizon 3 has none, and horizon
    // 4, without a value of its own, reuses 4. Slot 0 copies layer 1.
    EXPECT_EQ(row, (std::vector<double>{3, 3, 4, 4, 4}));
    // Only whole key names count: "ksat" inside "ksat_topmodel" is none,
    // whichever of the two stands first; of a key given twice the last counts.
    EXPECT_EQ(s.ReadLayerRow("{ ksat = 3; ksat_topmodel = 9; }", "ksat", row, horizons), 4);
    EXPECT_EQ(row, std::vector<double>(5, 3.0));
    EXPECT_EQ(s.ReadLayerRow("{ ksat_topmodel = 9; ksat=5 6; }", "ksat", row, horizons), 4);
    EXPECT_EQ(row, (std::vector<double>{5, 5, 6, 6, 6}));
    EXPECT_EQ(s.ReadLayerRow("{ ksat = 1; ksat = 2; }", "ksat", row, horizons), 4);
    EXPECT_EQ(row, std::vector<double>(5, 2.0));
    // -1 reports that the key is absent; "myksat" only ends in the name and does not count.
    EXPECT_EQ(s.ReadLayerRow("{ ksat_topmodel = 9; myksat = 8; }", "ksat", row, horizons), -1);
    EXPECT_EQ(s.ReadLayerRow("{ theta_sat = 0.4; }", "ksat", row, horizons), -1);

    // At most 1000 layers in all.
    int fresh = -1;
    EXPECT_EQ(s.ReadLayerRow("{ layers = 600 400; }", "layers", unused, fresh), 1000);
    // The call before has set the count, so it is reset and both calls start alike.
    fresh = -1;
    EXPECT_EQ(s.ReadLayerRow("{ layers = 600 401; }", "layers", unused, fresh), -1);
}

TEST_F(SoilTable, RetentionAndConductivityTables) {
    const soilclass s = Read(
        "1\n4 loam { method = MultipleHorizons; layers = 1; ksat = 1e-5; theta_sat = 0.4; "
        "theta_res = 0.05; alpha = 2; Par_n = 1.5; thickness = 0.3; }\n")[1];
    // Slot 0 carries the same tables as layer 1.
    for (int l : {0, 1}) {
        const std::vector<double>& suction = s.RetentionTableSuction[l];
        const std::vector<double>& content = s.RetentionTableContent[l];
        const std::vector<double>& kContent = s.ConductivityTableContent[l];
        const std::vector<double>& kValue = s.ConductivityTableValue[l];
        // Rows run from 1 to 30; index 0 is an extra slot that repeats the saturated content.
        ASSERT_EQ(suction.size(), 31u);
        EXPECT_DOUBLE_EQ(suction[1], 0.0);
        EXPECT_DOUBLE_EQ(suction[12], 0.1);
        EXPECT_DOUBLE_EQ(suction[30], 150.0);
        EXPECT_DOUBLE_EQ(content[0], 0.4);
        EXPECT_DOUBLE_EQ(content[1], 0.4);
        // The last row is set to theta_res itself. The formula would still give about 0.07 at a
        // suction of 150.
        EXPECT_DOUBLE_EQ(content[30], 0.05);
        const double m = 1.0 / 3;
        // Saturation (1 + (alpha h)^n)^-m at h = 0.1: 0.2^1.5 is about 0.0894, which gives about
        // 0.972 and a content of about 0.390.
        const double se = std::pow(1.0 + std::pow(2 * 0.1, 1.5), -m);
        EXPECT_NEAR(content[12], 0.05 + 0.35 * se, 1e-12);
        EXPECT_NEAR(kContent[12], content[12], 1e-15);
        // Relative conductivity with exponent tau = 0.5: the inner term is about 0.565, so the
        // value is about 0.315, far below 1 although the soil is nearly full.
        const double inner = 1.0 - std::pow(1.0 - std::pow(se, 1.0 / m), m);
        EXPECT_NEAR(kValue[12], std::pow(se, 0.5) * inner * inner, 1e-12);
        EXPECT_DOUBLE_EQ(kContent[1], 0.4);
        EXPECT_DOUBLE_EQ(kValue[1], 1.0);
        EXPECT_DOUBLE_EQ(kContent[30], 0.05);
        // At the residual content nothing flows, to match the content set in the same row.
        EXPECT_DOUBLE_EQ(kValue[30], 0.0);
        for (int k = 2; k < 30; ++k) {
            // The content must fall strictly, otherwise interpolating between two rows by content
            // would divide by zero. For the conductivity equal neighbours are accepted.
            EXPECT_LT(content[k], content[k - 1]) << k;
            EXPECT_LE(kValue[k], kValue[k - 1]) << k;
        }
    }
}

}  // namespace
