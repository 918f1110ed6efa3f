// Reading one land-use record from its table entry: the key = value format
// of the five methods and the old one-line format.
#include <cmath>
#include <sstream>

#include "diaglog.h"
#include "landuse_record.h"
#include "model_error.h"
#include "table_text.h"

using table_text::FindKeyValue;
using table_text::LeadingNumber;
using table_text::LeadingWholeNumber;

namespace {

// A negative argument would turn into a huge index, so it is meant for counts and entry numbers
// from 0 up.
inline std::size_t At(int i) { return static_cast<std::size_t>(i); }

struct MethodName {
    const char* name;
    int method;
};

// The numbers start at 2 because ReadOldFormat gives its records method 1, and 0 stands for a name
// that is not listed.
constexpr MethodName kMethods[] = {
    {"VariableDayCount", 2},   {"DynamicPhenology_1", 3}, {"DynamicPhenology_2", 4},
    {"DynamicPhenology_3", 5}, {"DynamicPhenology_4", 6},
};

// The name must match exactly, including upper and lower case.
int MethodFromName(const std::string& name) {
    for (const MethodName& m : kMethods)
        if (name == m.name) return m.method;
    return 0;
}

// Reads one value of the field's type from a value text.
template <class T>
bool ReadOne(const std::string& value, T& target) {
    // The value goes through a local because a failed extraction may still write to its operand;
    // the target changes only on success. Text behind the first value is ignored.
    std::istringstream in(value);
    T v{};
    if (!(in >> v)) return false;
    target = v;
    return true;
}

// A list of whole numbers: the count is the number of tokens between tabs,
// blanks, semicolons and commas; the values are read blank-separated into
// entries 1..n, and entry 0 = entry n - 366. False for an empty list or a
// value that is no whole number.
bool ReadDayList(const std::string& value, std::vector<int>& days, int& count) {
    // Semicolons and commas separate tokens for the count but not for the stream below: "1;100"
    // counts as two, the second read stops at the semicolon and the list is refused.
    const int n = table_text::CountTokens(value, "\t ;,");
    if (n < 1) return false;
    std::vector<int> list(At(n) + 1, 0);
    std::istringstream in(value);
    for (int i = 1; i <= n; ++i)
        if (!(in >> list[At(i)])) return false;
    // Entry 0 is the last fixpoint moved back by a year of 366 days: for "15 110 250 365" it is
    // 365 - 366 = -1.
    list[0] = list[At(n)] - 366;
    // The caller's list and count are replaced only now, so a refused list leaves both as they
    // were.
    days.swap(list);
    count = n;
    return true;
}

void FillRow(std::vector<double>& row, int n, double value) { row.assign(At(n) + 1, value); }

}  // namespace

// Reads count values into entries 1..count and repeats the last one at entry 0, to go with the day
// that ReadDayList puts there. Surplus values are ignored. A short or unreadable list returns
// false with the row partly overwritten, so callers have to give up the entry.
bool landuseclass::ReadValueRow(const std::string& entry, const std::string& key, std::vector<double>& row, int count) {
    std::string value;
    if (count < 1 || !FindKeyValue(entry, key, value)) return false;
    if (row.size() < At(count) + 1) row.assign(At(count) + 1, 0.0);
    std::istringstream in(value);
    for (int i = 1; i <= count; ++i)
        if (!(in >> row[At(i)])) return false;
    row[0] = row[At(count)];
    return true;
}

bool landuseclass::ReadJulDays(DiagLog& /*log*/, const std::string& entry) {
    std::string value;
    if (!FindKeyValue(entry, "JulDays", value)) return false;
    std::vector<int> days;
    int n = 0;
    if (!ReadDayList(value, days, n)) return false;
    // The members change only after the whole list was read. The effective days start out equal to
    // those of the table.
    JulDays = days;
    EffectiveJulDays = days;
    NumberOfFixpoints = n;
    return true;
}

bool landuseclass::ReadSoilTillage(DiagLog& /*log*/, const std::string& entry) {
    std::string value;
    // No tillage is a count of 0 with the single entry -9999. A list that is read replaces both:
    // "100 280" gives count 2 and entry 0 = 280 - 366 = -86.
    SoilTillage.assign(1, -9999);
    SoilTillageCount = 0;
    // An empty list counts as no tillage days.
    if (!FindKeyValue(entry, "SoilTillage", value) || table_text::CountTokens(value, "\t ;,") == 0) return true;
    return ReadDayList(value, SoilTillage, SoilTillageCount);
}

// A missing key gets its own log entry with the parameter's name, while an unreadable value only
// throws. ParseTableEntry adds its general message in both cases.
void landuseclass::RequirePhenologyKey(DiagLog& log, const std::string& text, const char* key, int& target) const {
    std::string value;
    if (!FindKeyValue(text, key, value)) {
        log << "FATAL: parameter \"" << key << "\" not found for land use " << Code << "[end-entry]";
        throw EntryFailure{};
    }
    if (!ReadOne(value, target)) throw EntryFailure{};
}

// The type of the field selects the overload, and with it how the text is read: "12.5" is kept
// here, while the whole-number form would take 12.
void landuseclass::RequirePhenologyKey(DiagLog& log, const std::string& text, const char* key, double& target) const {
    std::string value;
    if (!FindKeyValue(text, key, value)) {
        log << "FATAL: parameter \"" << key << "\" not found for land use " << Code << "[end-entry]";
        throw EntryFailure{};
    }
    if (!ReadOne(value, target)) throw EntryFailure{};
}

// The helpers report a bad entry by throwing EntryFailure. It is caught here, logged together with
// the entry's text and turned into ModelError 29, so callers see just that one error for
// unreadable values.
void landuseclass::ParseTableEntry(DiagLog& log, const std::string& entry, const std::string& methodName) {
    std::string text = table_text::FromOpeningBrace(entry);
    try {
        // Has to be set before ReadEntryKeys runs, which chooses the required keys by the method.
        Method = MethodFromName(methodName);
        UpdatedFlag = 0;
        VegetationDayState = -1;
        std::istringstream head(entry);
        int code = 0;
        std::string name;
        if (!(head >> code >> name)) throw EntryFailure{};
        // Stored before the later checks, so that their messages can name the record.
        Code = code;
        table_text::CheckEntryName(log, "landuse table", Code, name);
        Name = name;
        if (entry.find('{') == std::string::npos) throw EntryFailure{};
        ReadEntryKeys(log, text);
    } catch (const EntryFailure&) {
        log << "FATAL: landuse table code " << Code << ": some values could not be read\n" << text << "[end-entry]";
        throw ModelError(29);
    }
}

// The order matters: Method must already be set, and the day list has to be read before any row,
// because its length is the number of values expected in the rows per fixpoint.
void landuseclass::ReadEntryKeys(DiagLog& log, const std::string& text) {
    // Both lookups below share this buffer, and required returns a reference to it. Use the text
    // before the next lookup replaces it.
    std::string value;
    auto required = [&](const char* key) -> const std::string& {
        if (!FindKeyValue(text, key, value)) throw EntryFailure{};
        return value;
    };
    auto optional = [&](const char* key) { return FindKeyValue(text, key, value); };

    RootDist = LeadingNumber(required("RootDist"));
    TReduWet = LeadingNumber(required("TReduWet"));
    if (optional("useInternalParameters")) {
        const std::size_t first = value.find_first_of("01");
        if (first == std::string::npos) throw EntryFailure{};
        useInternalParameters = value.substr(first);
        InternalParameterMask = 0;
        // The leftmost character is the highest bit: "10100000" gives 128 + 32 = 160. Positions
        // missing from a shorter text count as 0, so "11" gives 192, and characters after the
        // eighth have no effect on the mask.
        for (std::size_t k = 0; k < 8 && k < useInternalParameters.size(); ++k)
            if (useInternalParameters[k] == '1') InternalParameterMask += 128 >> k;
    } else {
        useInternalParameters = "11111111";
        InternalParameterMask = 255;
    }
    LimitReduWet = optional("LimitReduWet") ? LeadingNumber(value) : 0.0;
    HReduDry = LeadingNumber(required("HReduDry"));
    StartVegetationPeriodForBalance = optional("StartVegetationPeriodForBalance") ? LeadingWholeNumber(value) : 0;
    StopVegetationPeriodForBalance = optional("StopVegetationPeriodForBalance") ? LeadingWholeNumber(value) : 0;
    JDVegetationResetForBalance = optional("JDVegetationResetForBalance") ? LeadingWholeNumber(value) : -1;
    JDVegetationWriteForBalance = optional("JDVegetationWriteForBalance") ? LeadingWholeNumber(value) : -1;
    IntercepCap = optional("IntercepCap") ? LeadingNumber(value) : -1.0;
    StressFactorDynPhen = optional("StressFactorDynPhen") ? LeadingNumber(value) : 0.0;
    // "nan" and "inf" read as numbers; no parameter can be one.
    for (const double v : {RootDist, TReduWet, LimitReduWet, HReduDry, IntercepCap, StressFactorDynPhen})
        if (!std::isfinite(v)) throw EntryFailure{};

    if (!ReadJulDays(log, text)) throw EntryFailure{};
    const int n = NumberOfFixpoints;
    // With a first day of 1 and a last day of 366 the list encloses the whole year, and entry 0
    // becomes 0. A list with a single day always fails one of the two checks.
    if (Method == 5) {
        if (JulDays[1] != 1) {
            log << "FATAL: Error in Landuse Table (Code: " << Code
                << "): for Method DynamicPhenology_3 the first sample day (JulDay) must be 1 and not " << JulDays[1]
                << "[end-entry]";
            throw EntryFailure{};
        }
        if (JulDays[At(n)] != 366) {
            log << "FATAL: Error in Landuse Table (Code: " << Code
                << "): for Method DynamicPhenology_3 the last sample day (JulDay) must be 366 and not "
                << JulDays[At(n)] << "[end-entry]";
            throw EntryFailure{};
        }
    }

    if (IsPhenologyStartMethod()) {
        VegetationDayState = -1;
        // Stays -1 when no fixpoint is marked. The search below takes the first negative day, so
        // "1 -110 250 366" gives index 2. It must not start at entry 0, which is negative for any
        // last day below 366.
        DynamicFixpointIndex = -1;
        RequirePhenologyKey(log, text, "F*", FStar);
        RequirePhenologyKey(log, text, "DP1_t1_dorm", DP1_t1_dorm);
        RequirePhenologyKey(log, text, "DP1_T_Bf", DP1_T_Bf);
        RequirePhenologyKey(log, text, "JDReset_TStart", JDReset_TStart);
        RequirePhenologyKey(log, text, "maxStartJDforDP1", maxStartJDforDP1);
        // The fixpoint whose day the phenology determines is marked by a
        // negative day; the last fixpoint is not searched.
        for (int i = 1; i <= n - 1; ++i)
            if (JulDays[At(i)] < 0) {
                DynamicFixpointIndex = i;
                break;
            }
        if (Method == 4) {
            RequirePhenologyKey(log, text, "DP2_t0_dorm", DP2_t0_dorm);
            RequirePhenologyKey(log, text, "DP2_t1_dorm", DP2_t1_dorm);
            RequirePhenologyKey(log, text, "DP2_T_Bf", DP2_T_Bf);
            RequirePhenologyKey(log, text, "DP2_T_Bc", DP2_T_Bc);
            RequirePhenologyKey(log, text, "DP2_Par_a", DP2_Par_a);
            RequirePhenologyKey(log, text, "DP2_Par_b", DP2_Par_b);
            // Unlike the other optional keys, these two leave an INFO entry in the log when their
            // default is used.
            const struct {
                const char* key;
                double* field;
                double fallback;
            } offsets[] = {{"DP2_Offset_1", &DP2_Offset_1, -3.4}, {"DP2_Offset_2", &DP2_Offset_2, 12.0}};
            for (const auto& o : offsets) {
                if (optional(o.key)) {
                    if (!ReadOne(value, *o.field)) throw EntryFailure{};
                } else {
                    *o.field = o.fallback;
                    log << "INFO: parameter \"" << o.key << "\" not found for land use " << Code
                        << "; Using default of " << o.fallback << "[end-entry]";
                }
            }
        }
        if (Method == 6) {
            RequirePhenologyKey(log, text, "DP4_t0_dorm", DP4_t0_dorm);
            RequirePhenologyKey(log, text, "DP4_t1_dorm", DP4_t1_dorm);
            RequirePhenologyKey(log, text, "DP4_T0", DP4_T0);
            RequirePhenologyKey(log, text, "DP4_T1", DP4_T1);
            RequirePhenologyKey(log, text, "DP4_Par_a", DP4_Par_a);
            RequirePhenologyKey(log, text, "DP4_Par_b", DP4_Par_b);
            RequirePhenologyKey(log, text, "DP4_T_xylstop", DP4_T_xylstop);
            RequirePhenologyKey(log, text, "DP4_t_xs1", DP4_t_xs1);
            RequirePhenologyKey(log, text, "DP4_SPSLF", DP4_SPSLF);
        }
    } else if (Method == 5) {
        // F* is not asked for here, as this method reads a ForcingThreshold for each fixpoint
        // further down.
        RequirePhenologyKey(log, text, "DP1_t1_dorm", DP1_t1_dorm);
        RequirePhenologyKey(log, text, "DP1_T_Bf", DP1_T_Bf);
        RequirePhenologyKey(log, text, "JDReset_TStart", JDReset_TStart);
        RequirePhenologyKey(log, text, "maxStartJDforDP1", maxStartJDforDP1);
    }

    // All rows are reset to n + 1 entries first. ReadValueRow only lengthens a row, so one left
    // from an earlier entry with more fixpoints would otherwise keep its old length and tail.
    for (std::vector<double>* row : {&rsc, &rs_interception, &rs_evaporation, &Albedo, &LAI, &Z0, &VCF, &RootDepth,
                                     &AltDep, &SR_StemDiameter, &SR_ResidCovrg, &NFactor})
        FillRow(*row, n, 0.0);
    // Three coefficients at entries 1..3, whatever the number of fixpoints.
    SR_rough_coeff1.assign(4, 0.0);
    SR_rough_coeff2.assign(4, 0.0);
    if (Method == 5) {
        FillRow(ForcingThreshold, n, 0.0);
        if (!ReadValueRow(text, "ForcingThreshold", ForcingThreshold, n)) throw EntryFailure{};
    }
    const struct {
        const char* key;
        std::vector<double>* row;
    } requiredRows[] = {{"Albedo", &Albedo},       {"rsc", &rsc},      {"LAI", &LAI}, {"Z0", &Z0}, {"VCF", &VCF},
                        {"RootDepth", &RootDepth}, {"AltDep", &AltDep}};
    // Each of these rows needs at least as many values as JulDays has days, otherwise the whole
    // entry fails.
    for (const auto& r : requiredRows)
        if (!ReadValueRow(text, r.key, *r.row, n)) throw EntryFailure{};

    // The fallback applies only when the key is absent; a key with too few values is an error. The
    // fallback also fills entry 0, so the row has the same shape as one that was read.
    auto optionalRow = [&](const char* key, std::vector<double>& row, double fallback) {
        if (optional(key)) {
            if (!ReadValueRow(text, key, row, n)) throw EntryFailure{};
        } else {
            FillRow(row, n, fallback);
        }
    };
    optionalRow("rs_interception", rs_interception, 20.0);
    optionalRow("rs_evaporation", rs_evaporation, 200.0);
    if (!ReadSoilTillage(log, text)) throw EntryFailure{};

    SR_cultivation = 3;
    if (optional("SR_cultivation")) {
        // The words are searched for inside the value, so their order counts: "nonconserving"
        // contains "conserving" and would be taken for 1 if it were tested later.
        if (value.find("other") != std::string::npos)
            SR_cultivation = 3;
        else if (value.find("nonconserving") != std::string::npos)
            SR_cultivation = 2;
        else if (value.find("conserving") != std::string::npos)
            SR_cultivation = 1;
        else {
            log << "FATAL: no valid value for parameter \"SR_cultivation\" for land use " << Code << "[end-entry]";
            throw EntryFailure{};
        }
    }
    // As with the optional rows, a key that is present but unreadable fails the entry instead of
    // falling back.
    auto optionalScalar = [&](const char* key, double& field, double fallback) {
        if (!optional(key)) {
            field = fallback;
        } else if (!ReadOne(value, field)) {
            throw EntryFailure{};
        }
    };
    optionalScalar("SR_CropDistX", SR_CropDistX, 0.3);
    optionalScalar("SR_CropDistY", SR_CropDistY, 0.3);
    optionalScalar("SR_K_ST", SR_K_ST, 10.0);
    optionalScalar("SR_C_WR", SR_C_WR, 1.5);
    for (auto* coeff : {&SR_rough_coeff1, &SR_rough_coeff2}) {
        const char* key = coeff == &SR_rough_coeff1 ? "SR_rough_coeff1" : "SR_rough_coeff2";
        if (optional(key)) {
            if (!ReadValueRow(text, key, *coeff, 3)) throw EntryFailure{};
        } else {
            *coeff = {0.0, 0.0198, 0.712, 0.142};
        }
    }
    optionalRow("SR_StemDiameter", SR_StemDiameter, 0.01);
    optionalRow("SR_ResidCovrg", SR_ResidCovrg, 0.01);
    optionalRow("n-factor", NFactor, -1.0);
    optionalScalar("nf_freezing", nf_freezing, -1.0);
    optionalScalar("nf_thawing", nf_thawing, -1.0);
}

// The 35 values are code, name and albedo, 12 monthly resistances, 4 fixpoint days and 4 values
// for each of LAI, Z0, VCF and RootDepth: 3 + 12 + 4 + 16.
void landuseclass::ReadOldFormat(DiagLog& log, const std::string& line, int /*soilVariant*/) {
    // The soil variant of a run is 1: the line holds exactly the 35 values
    // below and leaves RootDist and HReduDry at 0.
    Method = 1;
    NumberOfFixpoints = 4;
    JulDays.assign(5, 0);
    EffectiveJulDays.assign(5, 0);
    // These rows run by month, not by fixpoint: 1..12 are the months, and entries 0 and 13 are
    // filled further down.
    rsc.assign(14, 0.0);
    rs_evaporation.assign(14, 0.0);
    // The old format gives no interception resistance: the default of the
    // entry format holds in every month.
    rs_interception.assign(14, 20.0);
    for (std::vector<double>* row : {&Albedo, &LAI, &Z0, &VCF, &RootDepth, &AltDep}) row->assign(5, 0.0);

    std::istringstream in(line);
    int code = 0;
    std::string name;
    double albedo = 0.0;
    bool ok = static_cast<bool>(in >> code);
    // Stored as soon as it is read, so that the message below names the record even when a later
    // value is missing.
    if (ok) Code = code;
    ok = ok && (in >> name >> albedo);
    if (ok) {
        // Every loop tests ok, so reading stops at the first bad value and nothing after it is
        // assigned to a wrong place.
        for (int m = 1; m <= 12 && ok; ++m) ok = static_cast<bool>(in >> rsc[At(m)]);
        for (int i = 1; i <= 4 && ok; ++i) ok = static_cast<bool>(in >> JulDays[At(i)]);
        for (std::vector<double>* row : {&LAI, &Z0, &VCF, &RootDepth})
            for (int i = 1; i <= 4 && ok; ++i) ok = static_cast<bool>(in >> (*row)[At(i)]);
    }
    if (!ok) {
        // A short line would leave fixpoints without values: it fails like
        // an unreadable code, name or albedo.
        log << "FATAL: landuse table code " << Code << ": some values could not be read\n" << line << "[end-entry]";
        throw ModelError(29);
    }
    table_text::CheckEntryName(log, "landuse table", Code, name);
    Name = name;

    // The line has one albedo, which holds at all fixpoints and at entry 0.
    Albedo.assign(5, albedo);
    // Evaporation takes the monthly values of rsc. This has to come before the next loop, which
    // copies months 12 and 1 to the ends of each row.
    for (int m = 1; m <= 12; ++m) rs_evaporation[At(m)] = rsc[At(m)];
    // December is repeated before January and January after December, so the neighbour of any
    // month can be indexed without wrapping around.
    for (std::vector<double>* row : {&rsc, &rs_interception, &rs_evaporation}) {
        (*row)[0] = (*row)[12];
        (*row)[13] = (*row)[1];
    }
    // The same rule as in ReadDayList: a last day of 300 gives -66. It must precede the copy to
    // EffectiveJulDays, which would otherwise keep 0 there.
    JulDays[0] = JulDays[4] - 366;
    EffectiveJulDays = JulDays;
    // Entry 0 belongs to the last fixpoint a year earlier and so takes its values. Albedo already
    // has its entry 0.
    for (std::vector<double>* row : {&LAI, &Z0, &VCF, &RootDepth}) (*row)[0] = (*row)[4];
    LimitReduWet = 0.0;
    TReduWet = 0.95;
    // The line gives no altitude dependence, so it is fixed here, with entry 0 equal to entry 4.
    // At altitude 850 the shift trunc((h - 400) x AltDep) is 11 for fixpoints 1 and 2 and -11 for
    // 3 and 4.
    AltDep = {-0.025, 0.025, 0.025, -0.025, -0.025};
}
