/*
 * Builds the text of a [landuse_table] section, hands it to ReadLanduseTable and checks the
 * records, the log entries and the failure codes that come back. The bodies derive from a few
 * sample entries in which a fragment is swapped, so the tests depend on the exact spelling and
 * spacing of those samples. Read returns the table, with a summary record at position 0 and the
 * entries from position 1 on, while Fails turns a failing read into its code. The log keeps
 * growing within a test, so checks after a further read compare with an earlier size or use later
 * indices.
 */
#include <string>
#include <vector>

#include "landuse_table.h"
#include "table_test_support.h"

namespace {

// Four days in JulDays, hence four values in each row. Tests search this text for fragments such
// as "AltDep = 0 0 0 0;", so a change of spacing or order here breaks them.
const std::string kMeadow =
    "7 meadow { method = VariableDayCount; RootDist = 1; TReduWet = 0.9; HReduDry = 3; JulDays = 1 120 240 366; "
    "Albedo = 0.2 0.25 0.25 0.2; rsc = 80 60 60 80; LAI = 1 3 3 1; Z0 = 0.02 0.05 0.05 0.02; "
    "VCF = 0.5 0.9 0.9 0.5; RootDepth = 0.2 0.4 0.4 0.2; AltDep = 0 0 0 0; }\n";

// The same values as kMeadow over seven lines, with the JulDays list itself broken between the
// third and the fourth. Expected line numbers in messages depend on this layout: Albedo stands on
// the fifth line, LAI too, and VCF on the sixth.
const std::string kMeadowLines =
    "7 meadow { method = VariableDayCount;\n"
    "  RootDist = 1; TReduWet = 0.9;\n"
    "  HReduDry = 3; JulDays = 1 120\n"
    "    240 366;\n"
    "  Albedo = 0.2 0.25 0.25 0.2; rsc = 80 60 60 80; LAI = 1 3 3 1;\n"
    "  Z0 = 0.02 0.05 0.05 0.02; VCF = 0.5 0.9 0.9 0.5; RootDepth = 0.2 0.4 0.4 0.2; AltDep = 0 0 0 0;\n"
    "}\n";

// Read by position: code, name, one albedo, twelve monthly resistances, then four values each for
// the days, LAI, Z0, VCF and root depth.
const std::string kGrass =
    "3 grass 0.2 80 80 70 60 50 50 50 50 60 70 80 80 1 120 240 366 1 3 3 1 0.02 0.05 0.05 0.02 0.5 0.9 0.9 0.5 "
    "0.2 0.4 0.4 0.2\n";

// The meadow entry with one key replaced (or removed with an empty `to`).
std::string Meadow(const std::string& from, const std::string& to) {
    std::string s = kMeadow;
    // Replaces the first match. A fragment that is not in the entry makes find return npos, and
    // replace then throws std::out_of_range, so a stale fragment cannot leave the entry silently
    // unchanged.
    s.replace(s.find(from), from.size(), to);
    return s;
}

// Turns an entry into one of another method; `extra` must be complete "key = value;" text because
// it is inserted as it stands.
std::string WithMethod(const std::string& entry, const std::string& method, const std::string& extra) {
    std::string s = entry;
    // 16 is the length of "VariableDayCount"; the entry must still hold that name.
    s.replace(s.find("VariableDayCount"), 16, method);
    // The last brace closes the entry, so the new keys land inside it, after the existing ones.
    s.insert(s.rfind('}'), extra + " ");
    return s;
}

// Keys shared by the tests of DynamicPhenology_1, _2 and _4. They hold no DP2 or DP4 key: the test
// of _2 adds its own, and the test of _4 relies on the gap to fail.
const std::string kPhenology =
    "F* = 200; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; maxStartJDforDP1 = 120;";

class LanduseTable : public TableTest {
protected:
    std::vector<landuseclass> Read(const std::string& body) {
        // The text passed last shows up again in the message about a count that cannot be read.
        return ReadLanduseTable(Log(), Section("[landuse_table]", body), 1, "defaults");
    }
    // Drops the records and gives the code of the failure: the tests expect 17 for a bad entry
    // count and 29 for a bad or incomplete entry.
    int Fails(const std::string& body) {
        return CodeOf([&] { Read(body); });
    }
};

TEST_F(LanduseTable, EntryOfOneLineWithItsDefaults) {
    const std::vector<landuseclass> t = Read("1 number of entries\n" + kMeadow);
    // One entry gives two records, because position 0 is taken by the summary.
    ASSERT_EQ(t.size(), 2u);
    const landuseclass& r = t[1];
    EXPECT_EQ(r.GetCode(), 7);
    EXPECT_EQ(r.GetName(), "meadow");
    // VariableDayCount is method 2, the old format is 1, and DynamicPhenology_2 and _3 come out as
    // 4 and 5.
    EXPECT_EQ(r.GetMethod(), 2);
    EXPECT_EQ(r.GetNumberOfFixpoints(), 4);
    // Fixpoints count from 1. Index 0 of the day row is 0, whereas in the parameter rows it
    // repeats the value of the last fixpoint.
    EXPECT_EQ(r.GetJulDays(), (std::vector<int>{0, 1, 120, 240, 366}));
    EXPECT_EQ(r.EffectiveJulDayRow(), r.GetJulDays());
    EXPECT_DOUBLE_EQ(r.AlbedoRow()[0], 0.2);
    // A key that is absent still yields a full row: five equal values for four fixpoints and index
    // 0.
    EXPECT_EQ(r.RsInterceptionRow(), std::vector<double>(5, 20.0));
    EXPECT_EQ(r.RsEvaporationRow(), std::vector<double>(5, 200.0));
    EXPECT_EQ(r.RscRow(), (std::vector<double>{80, 80, 60, 60, 80}));
    EXPECT_DOUBLE_EQ(r.GetRootDist(), 1.0);
    EXPECT_DOUBLE_EQ(r.GetTReduWet(), 0.9);
    EXPECT_DOUBLE_EQ(r.GetHReduDry(), 3.0);
    EXPECT_DOUBLE_EQ(r.GetLimitReduWet(), 0.0);
    EXPECT_DOUBLE_EQ(r.GetIntercepCap(), -1.0);
    EXPECT_EQ(r.GetSR_cultivation(), 3);
    int count = -1;
    const int* days = nullptr;
    // Without tillage days the count is 0, but the pointer is still set and leads to a -9999
    // entry, so a caller can read the first element.
    r.GetSoilTillage(count, days);
    EXPECT_EQ(count, 0);
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days[0], -9999);
    EXPECT_EQ(r.NFactorRow(), std::vector<double>(5, -1.0));
    EXPECT_EQ(r.StemDiameterRow(), std::vector<double>(5, 0.01));
    double c1 = 0, c2 = 0, c3 = 0;
    // The getter delivers the coefficients twice, as a row and through its three arguments; c2
    // equals element 2 of the row. In the default row element 0 is 0, not a copy of the last
    // coefficient.
    EXPECT_EQ(r.GetSR_rough_coeff1(c1, c2, c3), (std::vector<double>{0.0, 0.0198, 0.712, 0.142}));
    EXPECT_DOUBLE_EQ(c2, 0.712);
    EXPECT_DOUBLE_EQ(r.GetSR_CropDistX(), 0.3);
    EXPECT_DOUBLE_EQ(r.GetSR_K_ST(), 10.0);
    EXPECT_DOUBLE_EQ(r.GetSR_C_WR(), 1.5);
    EXPECT_EQ(r.GetJDVegetationResetForBalance(), -1);
    EXPECT_EQ(r.GetJDVegetationWriteForBalance(), -1);
    EXPECT_EQ(r.GetStopVegetationPeriodForBalance(), 0);
    EXPECT_EQ(r.GetInternalParameterString(), "11111111");
    // Eight ones set the eight bits of the mask: 128 + 64 + 32 + 16 + 8 + 4 + 2 + 1 = 255.
    EXPECT_EQ(r.GetInternalParameterMask(), 255);
    EXPECT_EQ(r.GetVegetationDayState(), -1);
    EXPECT_EQ(r.GetDynamicFixpointIndex(), 0);
    EXPECT_TRUE(Fatals().empty());
}

TEST_F(LanduseTable, EntryOverSeveralLinesGivesTheSameRecord) {
    // Both formats may stand in one table, since the format is decided for each entry.
    const std::vector<landuseclass> t = Read("2\n" + kMeadowLines + kGrass);
    ASSERT_EQ(t.size(), 3u);
    const landuseclass& r = t[1];
    EXPECT_EQ(r.GetCode(), 7);
    EXPECT_EQ(r.GetJulDays(), (std::vector<int>{0, 1, 120, 240, 366}));
    EXPECT_EQ(r.RootDepthRow(), (std::vector<double>{0.2, 0.2, 0.4, 0.4, 0.2}));
    EXPECT_EQ(r.Z0Row(), (std::vector<double>{0.02, 0.02, 0.05, 0.05, 0.02}));
    EXPECT_EQ(t[2].GetCode(), 3);  // the next entry starts after the closing line
}

TEST_F(LanduseTable, OldFormatLine) {
    const std::vector<landuseclass> t = Read("1\n" + kGrass);
    const landuseclass& r = t[1];
    EXPECT_EQ(r.GetCode(), 3);
    EXPECT_EQ(r.GetName(), "grass");
    EXPECT_EQ(r.GetMethod(), 1);
    EXPECT_EQ(r.GetNumberOfFixpoints(), 4);
    // The single albedo of the line is spread over the four fixpoints and index 0.
    EXPECT_EQ(r.AlbedoRow(), std::vector<double>(5, 0.2));
    // Fourteen values: the twelve months at 1 to 12 and one more at either end, so a month's
    // neighbours exist in December and January too.
    const std::vector<double> months{80, 80, 80, 70, 60, 50, 50, 50, 50, 60, 70, 80, 80, 80};
    EXPECT_EQ(r.RscRow(), months);
    // The line has one set of monthly resistances, which serves the canopy and the soil
    // evaporation alike.
    EXPECT_EQ(r.RsEvaporationRow(), months);
    // The old format has no interception resistance: the entry format's default.
    EXPECT_EQ(r.RsInterceptionRow(), std::vector<double>(14, 20.0));
    EXPECT_EQ(r.GetJulDays(), (std::vector<int>{0, 1, 120, 240, 366}));
    EXPECT_EQ(r.LAIRow(), (std::vector<double>{1, 1, 3, 3, 1}));
    EXPECT_EQ(r.VCFRow(), (std::vector<double>{0.5, 0.5, 0.9, 0.9, 0.5}));
    EXPECT_DOUBLE_EQ(r.GetTReduWet(), 0.95);
    // Altitude defaults of the old format: 0.025 at fixpoints 1 and 2, -0.025 at 3 and 4, and
    // index 0 repeats fixpoint 4.
    EXPECT_EQ(r.GetAltDepArray(), (std::vector<double>{-0.025, 0.025, 0.025, -0.025, -0.025}));
    EXPECT_DOUBLE_EQ(r.GetRootDist(), 0.0);
    EXPECT_DOUBLE_EQ(r.GetHReduDry(), 0.0);
    EXPECT_DOUBLE_EQ(r.GetIntercepCap(), -1.0);
    EXPECT_DOUBLE_EQ(r.GetNfFreezing(), -1.0);
    EXPECT_DOUBLE_EQ(r.GetNfThawing(), -1.0);
    // Differs from the entry format, where this value defaults to 0.
    EXPECT_EQ(r.GetStopVegetationPeriodForBalance(), 1000);
    EXPECT_EQ(r.GetSR_cultivation(), 0);
    EXPECT_DOUBLE_EQ(r.GetNFactorForJulianDay(Log(), 100, 1, 1), -1.0);
}

TEST_F(LanduseTable, SummaryRecordAtPositionZero) {
    const std::string write300 = Meadow("AltDep = 0 0 0 0;",
                                        "AltDep = 0 0 0 0; JDVegetationWriteForBalance = 300; "
                                        "JDVegetationResetForBalance = 90;");
    // The first entry leaves both balance days at -1, so the summary takes them from the second.
    std::vector<landuseclass> t = Read("2\n" + kMeadow + write300);
    // The code of the summary record is the number of entries.
    EXPECT_EQ(t[0].GetCode(), 2);
    EXPECT_EQ(t[0].GetJDVegetationWriteForBalance(), 300);
    EXPECT_EQ(t[0].GetJDVegetationResetForBalance(), 90);

    // Neither entry gives a balance day, so the summary falls back to 365 for writing and 1 for
    // the reset. Two entries with the same code are accepted.
    t = Read("2\n" + kMeadow + kMeadow);
    EXPECT_EQ(t[0].GetJDVegetationWriteForBalance(), 365);
    EXPECT_EQ(t[0].GetJDVegetationResetForBalance(), 1);

    // An old-format entry resets on day 1 but never gives the write day.
    t = Read("2\n" + kGrass + write300);
    // Day 1 of the old-format entry prevails over the 90 of the second one.
    EXPECT_EQ(t[0].GetJDVegetationResetForBalance(), 1);
    EXPECT_EQ(t[0].GetJDVegetationWriteForBalance(), 300);
}

TEST_F(LanduseTable, OptionalKeysAndTheirConversions) {
    const std::string entry =
        Meadow("AltDep = 0 0 0 0;",
               "AltDep = 0 0 0 0; useInternalParameters = 0101; SR_cultivation = nonconserving; IntercepCap = 0.7mm; "
               "StartVegetationPeriodForBalance = 2; StopVegetationPeriodForBalance = 3; SoilTillage = 100 250; "
               "SR_rough_coeff2 = 1 2 3 4; n-factor = 0.9 1 1 0.9; nf_freezing = 0.4; rs_interception = 30 30 30 31;");
    const landuseclass r = Read("1\n" + entry)[1];
    EXPECT_EQ(r.GetInternalParameterString(), "0101");
    // The characters fill the mask from the highest bit down and absent ones count as 0: "0101"
    // gives 64 + 16 = 80.
    EXPECT_EQ(r.GetInternalParameterMask(), 80);
    EXPECT_EQ(r.GetSR_cultivation(), 2);
    // The unit written behind the number is ignored.
    EXPECT_DOUBLE_EQ(r.GetIntercepCap(), 0.7);
    EXPECT_EQ(r.GetStartVegetationPeriodForBalance(), 2);
    EXPECT_EQ(r.GetStopVegetationPeriodForBalance(), 3);
    int count = 0;
    const int* days = nullptr;
    r.GetSoilTillage(count, days);
    ASSERT_EQ(count, 2);
    // Index 0 holds the last tillage day moved back by 366, here -116, so that a day early in the
    // year has a predecessor. The given days start at index 1.
    EXPECT_EQ(days[0], 250 - 366);
    EXPECT_EQ(days[2], 250);
    double c1 = 0, c2 = 0, c3 = 0;
    // Three coefficients are kept and the fourth value is dropped. Given coefficients, unlike the
    // defaults, do put the last one kept at index 0.
    EXPECT_EQ(r.GetSR_rough_coeff2(c1, c2, c3), (std::vector<double>{3, 1, 2, 3}));
    EXPECT_EQ(r.NFactorRow(), (std::vector<double>{0.9, 0.9, 1, 1, 0.9}));
    EXPECT_DOUBLE_EQ(r.GetNfFreezing(), 0.4);
    // Each of the two factors has its own default; giving one leaves the other at -1.
    EXPECT_DOUBLE_EQ(r.GetNfThawing(), -1.0);
    // The last value differs from the rest to show that index 0 is a copy of it.
    EXPECT_EQ(r.RsInterceptionRow(), (std::vector<double>{31, 30, 30, 30, 31}));

    struct Case {
        const char* text;
        int mask;
    };
    // "101" gives 128 + 32 = 160 and "1" gives 128. The characters before the first digit in the
    // third text are skipped, leaving 11111110, which is 255 - 1 = 254.
    for (const Case& c : {Case{"101", 160}, Case{"1", 128}, Case{" x11111110", 254}}) {
        const landuseclass s =
            Read("1\n" + Meadow("AltDep = 0 0 0 0;",
                                std::string("AltDep = 0 0 0 0; useInternalParameters =") + c.text + ";"))[1];
        EXPECT_EQ(s.GetInternalParameterMask(), c.mask) << c.text;
    }
}

TEST_F(LanduseTable, MissingRequiredKeyGivesOneEntry) {
    EXPECT_EQ(Fails("1\n" + Meadow(" HReduDry = 3;", "")), 29);
    const std::vector<std::string> fatals = Fatals();
    ASSERT_EQ(fatals.size(), 1u);
    // rfind with position 0 matches at the start of the string alone, so this is a prefix test.
    // The message goes on with the entry's own text from its brace.
    EXPECT_EQ(fatals[0].rfind("landuse table code 7: some values could not be read;{ method = VariableDayCount;", 0),
              0u)
        << fatals[0];
}

TEST_F(LanduseTable, FailuresOfAnEntry) {
    struct Case {
        std::string entry;
        std::vector<std::string> messages;  // the entries before the general one
    };
    const std::string general = "landuse table code 7: some values could not be read";
    // Missing phenology keys and an unknown SR_cultivation get an entry of their own before the
    // general one; the other faults get just the general one. Commas do not separate the days of a
    // list.
    const Case cases[] = {
        {WithMethod(kMeadow, "DynamicPhenology_1",
                    "DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 1; "
                    "maxStartJDforDP1 = 120;"),
         {"parameter \"F*\" not found for land use 7"}},
        {WithMethod(kMeadow, "DynamicPhenology_4", kPhenology), {"parameter \"DP4_t0_dorm\" not found for land use 7"}},
        {Meadow("AltDep = 0 0 0 0;", "AltDep = 0 0 0 0; SR_cultivation = none;"),
         {"no valid value for parameter \"SR_cultivation\" for land use 7"}},
        {Meadow("AltDep = 0 0 0 0;", "AltDep = 0 0 0 0; useInternalParameters = yes;"), {}},
        {Meadow("rsc = 80 60 60 80;", "rsc = 80 60;"), {}},       // fewer values than fixpoints
        {Meadow("JulDays = 1 120 240 366;", "JulDays = ;"), {}},  // no fixpoint
        {Meadow("JulDays = 1 120 240 366;", "JulDays = 1,120,240,366;"), {}},
    };
    for (const Case& c : cases) {
        // Fatal entries of the earlier cases are still in the log, so each case counts from here.
        const std::size_t before = Fatals().size();
        EXPECT_EQ(Fails("1\n" + c.entry), 29) << c.entry;
        const std::vector<std::string> fatals = Fatals();
        ASSERT_EQ(fatals.size(), before + c.messages.size() + 1) << c.entry;
        for (std::size_t k = 0; k < c.messages.size(); ++k) EXPECT_EQ(fatals[before + k], c.messages[k]);
        EXPECT_EQ(fatals.back().rfind(general, 0), 0u) << fatals.back();
    }
}

TEST_F(LanduseTable, RowValueBeyondItsRangeNamesItsLine) {
    // Line 1 of the section is the count; an entry over several lines moves
    // the next one down by its line count. Albedo and the soil evaporation
    // resistance have no limit in the parameter grids: they end the run.
    std::string lines = kMeadowLines;
    // 12 is the length of "Albedo = 0.2"; the remaining three albedos stay.
    lines.replace(lines.find("Albedo = 0.2"), 12, "Albedo = 1.1");
    const struct {
        std::string body;
        std::string message;
    } cases[] = {
        {"1\n" + lines,
         "error in control file, Albedo of land use 7 in [landuse_table] (line 6 of the section): 1.1 "
         "is out of range; it must be from 0 to 1"},
        {"\n2\n" + kMeadowLines + Meadow("AltDep = 0 0 0 0;", "AltDep = 0 0 0 0; rs_evaporation = 9 9 -1 9;"),
         "error in control file, rs_evaporation of land use 7 in [landuse_table] (line 10 of the section): -1 is "
         "out of range; it must be at least 0 s/m"},
    };
    for (const auto& c : cases) {
        const std::size_t before = Fatals().size();
        EXPECT_EQ(Fails(c.body), 29) << c.body;
        const std::vector<std::string> fatals = Fatals();
        // One entry in total: the general message about unreadable values does not follow a range
        // error.
        ASSERT_EQ(fatals.size(), before + 1) << c.body;
        EXPECT_EQ(fatals.back(), c.message);
    }
}

TEST_F(LanduseTable, RowValuesThatTheGridsLimitAreReadWithAWarning) {
    // One warning per key and entry, naming the first value beyond; the
    // values themselves are kept (the grids limit what they make of them).
    std::string grass = kGrass;  // old format: every value is on line 2
    // The search finds the Z0 group, but just its first four characters, the first value, are
    // replaced.
    grass.replace(grass.find("0.02 0.05 0.05 0.02"), 4, "-0.1");
    std::string lines = kMeadowLines;
    // Two values lie below 0, yet the one warning expected for LAI names -1, the first of them.
    lines.replace(lines.find("LAI = 1 3 3 1"), 13, "LAI = -1 3 3 -2");
    lines.replace(lines.find("VCF = 0.5 0.9"), 13, "VCF = 1.4 0.9");
    const struct {
        std::string body;
        std::vector<std::string> warnings;
    } cases[] = {
        {"1\n" + grass,
         {"Z0 of land use 3 in [landuse_table] (line 2 of the section): -0.1 is out of range (at least 0.01 m); the "
          "parameter grids are limited to that range"}},
        {"\n2\n" + kMeadow + lines,
         {"LAI of land use 7 in [landuse_table] (line 8 of the section): -1 is out of range (at least 0); the "
          "parameter grids are limited to that range",
          "VCF of land use 7 in [landuse_table] (line 9 of the section): 1.4 is out of range (from 0 to 1); the "
          "parameter grids are limited to that range"}},
        {"1\n" +
             Meadow("RootDepth = 0.2 0.4 0.4 0.2; AltDep = 0 0 0 0;",
                    "RootDepth = 0.005 0.4 0.4 0.2; AltDep = 0 0 0 0; rs_interception = 20 -3 20 20;") +
             "",
         {"RootDepth of land use 7 in [landuse_table] (line 2 of the section): 0.005 is out of range (at least "
          "0.01 m); the parameter grids are limited to that range",
          "rs_interception of land use 7 in [landuse_table] (line 2 of the section): -3 is out of range (at least "
          "0 s/m); the parameter grids are limited to that range"}},
        {"1\n" + Meadow("rsc = 80 60 60 80;", "rsc = 80 -60 60 80;"),
         {"rsc of land use 7 in [landuse_table] (line 2 of the section): -60 is out of range (at least 0 s/m); the "
          "parameter grids are limited to that range"}},
        // Values at the ends of their ranges are in range.
        {"1\n" + Meadow("Albedo = 0.2 0.25 0.25 0.2; rsc = 80 60 60 80; LAI = 1 3 3 1; Z0 = 0.02 0.05 0.05 0.02; "
                        "VCF = 0.5 0.9 0.9 0.5; RootDepth = 0.2 0.4 0.4 0.2;",
                        "Albedo = 0 0.25 1 0.2; rsc = 0 60 60 80; LAI = 0 3 3 1; Z0 = 0.01 0.05 0.05 0.02; "
                        "VCF = 0 0.9 1 0.5; RootDepth = 0.01 0.4 0.4 0.2; rs_interception = 0 20 20 20; "
                        "rs_evaporation = 0 9 9 9;"),
         {}},
    };
    for (const auto& c : cases) {
        const std::size_t before = Entries().size();
        const std::vector<landuseclass> t = Read(c.body);
        std::vector<std::string> warnings;
        const std::vector<LogEntry> entries = Entries();
        for (std::size_t k = before; k < entries.size(); ++k)
            if (entries[k].level == 2) warnings.push_back(entries[k].text);
        EXPECT_EQ(warnings, c.warnings) << c.body;
        EXPECT_TRUE(Fatals().empty());
    }
    // Reads the limited rows once more to see what is stored: -1 and -2 survive, and index 0 takes
    // the -2 of the last fixpoint.
    const std::vector<landuseclass> t = Read("\n2\n" + kMeadow + lines);
    EXPECT_EQ(t[2].LAIRow(), (std::vector<double>{-2, -1, 3, 3, -2}));
    EXPECT_DOUBLE_EQ(t[2].VCFRow()[1], 1.4);
}

TEST_F(LanduseTable, DynamicPhenology3NeedsTheWholeYear) {
    // Three thresholds for the three fixpoints the entry is cut down to below. F* is absent, and
    // this method reads without it.
    const std::string keys =
        "ForcingThreshold = 0 10 0; DP1_t1_dorm = 30; DP1_T_Bf = 5; JDReset_TStart = 300; "
        "maxStartJDforDP1 = 120;";
    std::string entry = WithMethod(kMeadow, "DynamicPhenology_3", keys);
    // Three days instead of four, the first one not day 1; the rows are shortened to match in the
    // loop.
    entry = entry.replace(entry.find("JulDays = 1 120 240 366"), 23, "JulDays = 2 100 366");
    for (const char* row :
         {"Albedo = 0.2 0.25 0.25 0.2", "rsc = 80 60 60 80", "LAI = 1 3 3 1", "Z0 = 0.02 0.05 0.05 0.02",
          "VCF = 0.5 0.9 0.9 0.5", "RootDepth = 0.2 0.4 0.4 0.2", "AltDep = 0 0 0 0"}) {
        const std::string s(row);
        // Cutting at the last blank drops the final value: "rsc = 80 60 60 80" becomes "rsc = 80
        // 60 60".
        entry.replace(entry.find(s), s.size(), s.substr(0, s.rfind(' ')));  // three values
    }
    EXPECT_EQ(Fails("1\n" + entry), 29);
    std::vector<std::string> fatals = Fatals();
    ASSERT_EQ(fatals.size(), 2u);
    EXPECT_EQ(fatals[0],
              "Error in Landuse Table (Code: 7): for Method DynamicPhenology_3 the first sample day "
              "(JulDay) must be 1 and not 2");

    std::string last = entry;
    last.replace(last.find("JulDays = 2 100 366"), 19, "JulDays = 1 100 365");
    // A failing read of this kind logs two entries, the specific one first, so this second read
    // adds the indices 2 and 3.
    EXPECT_EQ(Fails("1\n" + last), 29);
    fatals = Fatals();
    ASSERT_EQ(fatals.size(), 4u);
    EXPECT_EQ(fatals[2],
              "Error in Landuse Table (Code: 7): for Method DynamicPhenology_3 the last sample day "
              "(JulDay) must be 366 and not 365");

    std::string good = entry;
    good.replace(good.find("JulDays = 2 100 366"), 19, "JulDays = 1 100 366");
    const landuseclass r = Read("1\n" + good)[1];
    EXPECT_EQ(r.GetMethod(), 5);
    // Thresholds count from 1 like the fixpoints: number 2 of "0 10 0" is 10.
    EXPECT_DOUBLE_EQ(r.GetForcingThreshold(2), 10.0);
    EXPECT_EQ(r.GetDynamicFixpointIndex(), 0);
    EXPECT_EQ(r.GetMaxStartJDforDP1(), 120);
}

TEST_F(LanduseTable, DynamicFixpointIndexAndOffsetsOfMethod2) {
    std::string e = WithMethod(kMeadow, "DynamicPhenology_1", kPhenology);
    // A negative day marks the fixpoint that the phenology sets; here it is the second, so the
    // index becomes 2.
    e.replace(e.find("JulDays = 1 120 240 366"), 23, "JulDays = 1 -100 240 366");
    landuseclass r = Read("1\n" + e)[1];
    EXPECT_EQ(r.GetDynamicFixpointIndex(), 2);
    EXPECT_DOUBLE_EQ(r.GetFStar(), 200.0);
    EXPECT_EQ(r.GetJDReset_TStart(), 300);

    // Now the negative day is at the last fixpoint. The result is -1, unlike the 0 of a method
    // that has no such fixpoint.
    e.replace(e.find("JulDays = 1 -100 240 366"), 24, "JulDays = 1 100 240 -366");
    r = Read("1\n" + e)[1];
    EXPECT_EQ(r.GetDynamicFixpointIndex(), -1);  // the last fixpoint is not searched

    const std::string dp2 = WithMethod(kMeadow, "DynamicPhenology_2",
                                       kPhenology +
                                           " DP2_t0_dorm = 1; DP2_t1_dorm = 2; DP2_T_Bf = 3; DP2_T_Bc = 4; "
                                           "DP2_Par_a = 5; DP2_Par_b = 6;");
    r = Read("1\n" + dp2)[1];
    EXPECT_EQ(r.GetMethod(), 4);
    EXPECT_DOUBLE_EQ(r.GetDP2_Offset_1(), -3.4);
    EXPECT_DOUBLE_EQ(r.GetDP2_Offset_2(), 12.0);
    std::vector<std::string> infos;
    // Goes through the log of the whole test, so the count of two also shows that the two reads
    // before wrote no such entry.
    for (const LogEntry& entry : Entries())
        if (entry.level == 3) infos.push_back(entry.text);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0], "parameter \"DP2_Offset_1\" not found for land use 7; Using default of -3.4");
    EXPECT_EQ(infos[1], "parameter \"DP2_Offset_2\" not found for land use 7; Using default of 12");
}

TEST_F(LanduseTable, LineWithoutMethodNameIsOldFormat) {
    // "method" and "{" without a method name: read by position, which fails.
    EXPECT_EQ(Fails("1\n7 meadow { method = Unknown; RootDist = 1; }\n"), 29);
    const std::vector<std::string> fatals = Fatals();
    ASSERT_EQ(fatals.size(), 1u);
    // Read as the old format, the message quotes the line from its code on, not from the brace as
    // for an entry with a known method.
    EXPECT_EQ(fatals[0],
              "landuse table code 7: some values could not be read;7 meadow { method = Unknown; "
              "RootDist = 1; };");
    // A short old-format line is reported too.
    EXPECT_EQ(Fails("1\n3 grass 0.2 80 80 70\n"), 29);
}

TEST_F(LanduseTable, CountAndSectionEnd) {
    // A bad count ends the read with 17, before the entries matter; running out of lines later
    // gives 29.
    EXPECT_EQ(Fails("-1\n" + kMeadow), 17);
    EXPECT_EQ(Fails("many\n" + kMeadow), 17);
    EXPECT_EQ(Fails("3\n" + kMeadow + kGrass), 29);  // ends before the third entry
    std::string open = kMeadowLines;
    // Removes the closing brace and the line end after it, so the entry is still open when the
    // section ends.
    open.erase(open.rfind('}'));
    EXPECT_EQ(Fails("1\n" + open), 29);  // ends inside the entry
    const std::vector<std::string> fatals = Fatals();
    // One fatal entry for each of the four reads, in the order of the calls.
    ASSERT_EQ(fatals.size(), 4u);
    EXPECT_EQ(fatals[0], "error in control file, [landuse_table]: the number of entries must be at least 0, not -1");
    EXPECT_EQ(fatals[1], "error in control file, number of entries in [landuse_table]; defaultsnot found!");
    EXPECT_EQ(fatals[2], "landuse table: the section ends after 2 of 3 entries");
    EXPECT_EQ(fatals[3].rfind("landuse table code 7: some values could not be read;{ method", 0), 0u);
    // A count of 0 is valid and leaves just the summary record.
    EXPECT_EQ(Read("0\n").size(), 1u);
}

}  // namespace
