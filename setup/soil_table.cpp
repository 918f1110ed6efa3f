/*
 * Reads the soil table section into one record per soil type, kept in slots 1 to count while slot
 * 0 carries the count. ReadSoilTable sends each entry either to the one-line reader or to the
 * brace format, whose "layers" row must be read first because it sizes every other row. Failures
 * inside a brace entry travel as EntryFailure to ParseTableEntry, which turns them into one
 * message and code 29. Once an entry is read, its ranges and its layer count are checked before
 * the next one starts. The step tables are only sized here and wait for BuildStepTables, and
 * ksat_topmodel is left to CheckSoilConductivity.
 */
#include "soil_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <sstream>

#include "diaglog.h"
#include "model_error.h"
#include "modelobject.h"
#include "one_based.h"
#include "table_text.h"

namespace {

constexpr const char* kSection = "[soil_table]";
constexpr const char* kMethod = "MultipleHorizons";

inline std::size_t At(int i) { return static_cast<std::size_t>(i); }

// True when a horizon entry gives no `key`: its field holds the default.
// A one-line entry gives every value.
bool TakesDefault(const std::string& entry, const char* key) {
    // The search starts at the brace, so a soil name that happens to contain the key does not
    // count as giving it.
    const std::size_t brace = entry.find('{');
    return brace != std::string::npos && entry.find(key, brace) == std::string::npos;
}

// The note of a message on a value the user never wrote.
std::string DefaultNote(const char* key, double value) {
    std::ostringstream text;
    text << " (the entry gives no " << key << ": " << value << " is its default)";
    return text.str();
}

// The values of a soil type that the soil and infiltration models use: field
// capacity and water content at saturation in volume percent (their
// difference is the drainable porosity) and the suction of the infiltration.
// A value beyond its range ends the run with the reader's code. The
// conductivity is checked where it makes the conductivity grid.
void CheckRanges(DiagLog& log, const soilclass& s, const std::string& entry, int firstLine) {
    const bool fcapDefault = TakesDefault(entry, "FCap");
    const bool msbDefault = TakesDefault(entry, "mSB");
    // The lower limit of mSB is FCap, so a defaulted FCap can make a written mSB fail: mSB 20
    // without FCap is compared with 25. The note then names the default the user never saw.
    const std::string msbNote = msbDefault    ? DefaultNote("mSB", s.mSB)
                                : fcapDefault ? DefaultNote("FCap", s.FCap)
                                              : std::string();
    // FCap comes first so that mSB is measured against a field capacity already known to be in
    // range. NaN fails each comparison and is reported too; suction has no upper limit and
    // therefore needs the test for infinity.
    const struct {
        const char* key;
        double value;
        bool inRange;
        std::string range;
    } checks[] = {
        {"FCap", s.FCap, s.FCap >= 0 && s.FCap <= 100, "from 0 to 100 vol. %"},
        {"mSB", s.mSB, s.mSB >= s.FCap && s.mSB <= 100, "from the field capacity FCap to 100 vol. %" + msbNote},
        {"suction", s.suction, s.suction >= 0 && std::isfinite(s.suction), "at least 0 mm"},
    };
    for (const auto& c : checks) {
        if (c.inRange) continue;
        LogValueOutOfRange(log, std::string(c.key) + " of soil type " + std::to_string(s.Code) + " in ", kSection,
                           table_text::KeyLine(entry, firstLine, c.key), c.value, c.range);
        throw ModelError(29);
    }
}

}  // namespace

// Handles entries without layers: LayerCount stays 0 and no tables are made. Whatever follows the
// sixth item is not read.
void soilclass::ReadOldFormat(DiagLog& log, const std::string& line) {
    std::istringstream in(line);
    int code = 0;
    std::string name;
    double values[4] = {};
    bool ok = static_cast<bool>(in >> code);
    // Stored before the other items are read, so that the message below names the entry's own
    // code. If the code itself is unreadable, the number set by ReadSoilTable remains.
    if (ok) Code = code;
    ok = ok && (in >> name >> values[0] >> values[1] >> values[2] >> values[3]);
    if (!ok) {
        log << "FATAL: Soil table code " << Code << ": some values could not be read\n" << line << "[end-entry]";
        throw ModelError(29);
    }
    table_text::CheckEntryName(log, "Soil table", Code, name);
    Name = name;
    FCap = values[0];
    mSB = values[1];
    ksat_topmodel = values[2];
    suction = values[3];
    // Volume percent to a fraction: mSB 35 and FCap 25 give 0.1.
    DrainablePorosity = (mSB - FCap) * 0.01;
}

bool soilclass::ReadScalarKey(const std::string& entry, const std::string& key, double& target) {
    std::string value;
    if (!table_text::FindKeyValue(entry, key, value)) return false;
    std::istringstream in(value);
    // Read into a local first, because a failed extraction writes 0 into its operand; this way
    // target keeps its value whenever false is returned.
    double v = 0;
    if (!(in >> v)) return false;
    target = v;
    return true;
}

// The value of horizonCount on entry selects the mode. In value mode target must already hold L +
// 1 entries, and after a failure it may be partly filled, so callers have to drop the record on
// -1.
int soilclass::ReadLayerRow(const std::string& entry, const std::string& key, Row& target, int& horizonCount) {
    // The last occurrence of the whole key name counts: "ksat" inside
    // "ksat_topmodel" is no "ksat" row.
    const std::size_t position = table_text::FindLastWholeKey(entry, key);
    if (position == std::string::npos) return -1;
    const std::string value = table_text::ValueTextAt(entry, position);

    if (horizonCount < 1) {
        // The stream splits at blanks only, so a row such as "2,3" stops at the comma and ends in
        // -1 instead of being read as one horizon.
        const int h = table_text::CountTokens(value, "\t ;,");
        std::vector<int> counts(At(h) + 1, 0);
        std::istringstream in(value);
        // 64 bits wide, because one count near the int limit added to a valid sum would overflow
        // an int before the bound is tested.
        std::int64_t total = 0;
        for (int i = 1; i <= h; ++i) {
            // Layer counts are whole numbers, blank-separated; a horizon
            // cannot have fewer than no layers. The sum is bounded, since
            // every layer gets rows and tables of its own.
            if (!(in >> counts[At(i)]) || counts[At(i)] < 0) return -1;
            total += counts[At(i)];
            if (total > kMaxLayerCount) return -1;
        }
        counts[0] = static_cast<int>(total);
        // A number that runs to the end of the text sets the end-of-file state, and tellg then
        // returns -1. The size of the text is used in that case, since -1 would become a huge
        // offset.
        if (!table_text::OnlyBlanksFrom(value, in.eof() ? value.size() : static_cast<std::size_t>(in.tellg())))
            return -1;
        // The members change only after the whole row has been accepted. ReadEntryKeys passes
        // HorizonCount itself as horizonCount, so both names may mean the same variable.
        HorizonCount = h;
        horizonCount = h;
        HorizonLayerCounts = counts;
        return counts[0];
    }

    std::istringstream in(value);
    double number = 0;
    bool haveNumber = false;
    int layer = 0;
    for (int h = 1; h <= horizonCount; ++h) {
        // At the end of the text the last number holds for the remaining
        // horizons; text that is no number fails.
        const bool atEnd = in.eof() || table_text::OnlyBlanksFrom(value, static_cast<std::size_t>(in.tellg()));
        if (!atEnd) {
            if (!(in >> number)) return -1;
            haveNumber = true;
        }
        // An empty value has no last number to repeat.
        if (!haveNumber) return -1;
        // The layer number runs on across horizons: with counts 2 and 3, "0.4 0.3" fills layers 1
        // and 2 with 0.4 and 3 to 5 with 0.3, while "0.4" alone fills all five. A horizon of 0
        // layers still uses up its number.
        for (int k = 0; k < HorizonLayerCounts[At(h)]; ++k) target[At(++layer)] = number;
    }
    if (layer >= 1) target[0] = target[1];
    return layer;
}

// Without the key the fractions keep their initial values. The seven numbers go into a local array
// first, so a short row changes no field.
void soilclass::ReadGrainSizeDist(DiagLog& log, const std::string& text) {
    std::string value;
    if (!table_text::FindKeyValue(text, "GrainSizeDist", value)) return;
    std::istringstream in(value);
    double f[7];
    for (double& x : f)
        if (!(in >> x)) throw EntryFailure{};
    sand = f[0];
    silt = f[1];
    clay = f[2];
    stones1 = f[3];
    stones2 = f[4];
    stones3 = f[5];
    stones4 = f[6];
    if (sand <= 0) {
        log << "FATAL: Grainsize distribution: fraction of sand must be > 0 \nsoil type: " << Code << "\n"
            << text << "[end-entry]";
        // ParseTableEntry catches this and adds its general message, so the log carries the
        // specific reason first.
        throw EntryFailure{};
    }
    if (silt < 0 || clay < 0 || stones1 < 0 || stones2 < 0 || stones3 < 0 || stones4 < 0) {
        log << "FATAL: Grainsize distribution: all grain size fractions must be >= 0 (sand must be >0)\nsoil type: "
            << Code << "\n"
            << text << "[end-entry]";
        throw EntryFailure{};
    }
    const double sum = sand + silt + clay + stones1 + stones2 + stones3 + stones4;
    // The tolerance absorbs rounding in the fourth decimal: three times 0.333 gives 0.999 and is
    // rejected, while 0.3333, 0.3333 and 0.3334 pass.
    if (std::fabs(sum - 1.0) > 0.0001) {
        log << "FATAL: Grainsize distribution: sum of all fractions (sand, silt, clay, stones1..4) must be 1.0\n "
               "soil type: "
            << Code << "\n"
            << text << "[end-entry]";
        throw EntryFailure{};
    }
}

void soilclass::ParseTableEntry(DiagLog& log, const std::string& entry, const std::string& methodName) {
    // ReadSoilTable also sends entries here that merely contain "method" or a brace, so the method
    // name still has to be tested.
    if (!table_text::Contains(entry, methodName.c_str())) {
        log << "FATAL: soil table definition method unknown " << entry << "[end-entry]";
        throw ModelError(29);
    }
    // Keys are looked up only in this part, which keeps the code and the soil name in front of the
    // brace out of the search.
    const std::string text = table_text::FromOpeningBrace(entry);
    try {
        std::istringstream head(entry);
        int code = 0;
        std::string name;
        if (!(head >> code)) throw EntryFailure{};
        Code = code;
        if (!(head >> name)) throw EntryFailure{};
        table_text::CheckEntryName(log, "Soil table", Code, name);
        Name = name;
        if (entry.find('{') == std::string::npos) throw EntryFailure{};
        ReadEntryKeys(log, text);
    } catch (const EntryFailure&) {
        log << "FATAL: Soil table code " << Code << ": some values could not be read\n" << text << "[end-entry]";
        throw ModelError(29);
    } catch (const std::bad_alloc&) {
        // With the default step count, a profile of 1000 layers needs about 24 MB for its three
        // step tables alone, so running out of memory is reported as a failure of this entry.
        log << "FATAL: Soil table code " << Code << ": some values could not be read\n" << text << "[end-entry]";
        throw ModelError(29);
    }
    // Runs last because it needs the scaled thickness, k_recession and MaxInterflowDepth. It
    // multiplies ksat in place, so a second call would reduce it twice.
    ApplyRecession();
}

void soilclass::ReadEntryKeys(DiagLog& log, const std::string& text) {
    // A count below 1 makes the next call read the "layers" row; that mode leaves its target
    // untouched, hence the empty row.
    HorizonCount = -1;
    Row unused;
    const int layers = ReadLayerRow(text, "layers", unused, HorizonCount);
    // A profile without layers has nothing to read the rows into.
    if (layers < 1) throw EntryFailure{};
    LayerCount = layers;
    const std::size_t size = At(LayerCount) + 1;
    for (Row* row : {&thickness, &ksat, &theta_sat, &theta_res, &Par_m, &Par_n, &alpha, &Par_tau, &k_recession,
                     &DryHeatCapacity, &DryDensity, &DryThermalConduct})
        row->assign(size, 0.0);

    // A copy that is at least 1 from here on, since a positive layer sum needs a horizon. It puts
    // each later ReadLayerRow call into value mode.
    int horizons = HorizonCount;
    auto requiredRow = [&](const char* key, Row& row) {
        if (ReadLayerRow(text, key, row, horizons) < 0) throw EntryFailure{};
    };
    auto present = [&](const char* key) { return text.find(key) != std::string::npos; };
    // A key that is present but unreadable fails the entry; the fallback is only for a missing
    // key. firstEntry tells whether slot 0 gets the fallback too or keeps its 0.
    auto optionalRow = [&](const char* key, Row& row, double fallback, std::size_t firstEntry) {
        if (present(key)) {
            requiredRow(key, row);
        } else {
            for (std::size_t l = firstEntry; l < size; ++l) row[l] = fallback;
        }
    };
    auto optionalScalar = [&](const char* key, double& field, double fallback) {
        if (!present(key)) {
            field = fallback;
        } else if (!ReadScalarKey(text, key, field)) {
            throw EntryFailure{};
        }
    };

    requiredRow("ksat", ksat);
    requiredRow("theta_sat", theta_sat);
    requiredRow("theta_res", theta_res);
    requiredRow("alpha", alpha);
    requiredRow("Par_n", Par_n);
    requiredRow("thickness", thickness);
    // The default is the first layer's thickness as written, because the scaling follows further
    // down.
    optionalScalar("EvapMaxDepth", EvapMaxDepth, thickness[1]);
    optionalScalar("ThicknessScaling", ThicknessScaling, 1.0);
    if (ThicknessScaling != 1.0)
        log << "INFO: Soil layers for landuse " << Code << " will be scaled by a factor of " << ThicknessScaling
            << "[end-entry]";
    // Slot 0 is scaled along and stays equal to layer 1. The sum below starts at 1, or the first
    // layer would count twice.
    for (double& t : thickness) t *= ThicknessScaling;
    TotalDepth = 0;
    for (std::size_t l = 1; l < size; ++l) TotalDepth += thickness[l];
    ReadGrainSizeDist(log, text);
    for (int k = 0; k <= 10; ++k) {
        char key[16];
        // Two digits at least, so the keys run from SU_PAR00 to SU_PAR10.
        std::snprintf(key, sizeof key, "SU_PAR%.02d", k);
        optionalScalar(key, SU_PAR[k], 0.0);
    }
    optionalRow("Par_tau", Par_tau, 0.5, 0);
    optionalRow("k_recession", k_recession, 1.0, 1);
    optionalScalar("PMacroThresh", PMacroThresh, 1000.0);
    optionalScalar("MacroCapacity", MacroCapacity, 0.0);
    optionalScalar("CapacityRedu", CapacityRedu, 1.0);
    optionalScalar("MacroDepth", MacroDepth, 1.0);
    optionalRow("DryHeatCapacity", DryHeatCapacity, -1.0, 0);
    optionalRow("DryDensity", DryDensity, -1.0, 0);
    optionalRow("DryThermalConduct", DryThermalConduct, -1.0, 0);
    // Without the key, both the value and its logarithm keep their initial values. Zero or a
    // negative number has no logarithm, so a fixed one is used instead.
    if (present("KMinFrozenSoil")) {
        if (!ReadScalarKey(text, "KMinFrozenSoil", KMinFrozenSoil)) throw EntryFailure{};
        LogKMinFrozenSoil = KMinFrozenSoil > 0 ? std::log(KMinFrozenSoil) : -27.631;
    }
    // Applies to written and default values alike, so it has to follow both reads: the default
    // threshold 1000 becomes about 2.78e-4.
    PMacroThresh /= 3600000.0;
    MacroCapacity /= 3600000.0;
    optionalScalar("maxratio", maxratio, 1000.0);
    optionalScalar("FCap", FCap, 25.0);
    optionalScalar("mSB", mSB, 35.0);
    optionalScalar("ksat_topmodel", ksat_topmodel, 0.00001);
    optionalScalar("suction", suction, 300.0);
    DrainablePorosity = (mSB - FCap) * 0.01;
    if (present("Par_m")) {
        requiredRow("Par_m", Par_m);
    } else {
        // m = 1 - 1 / n, so n = 2 gives 0.5. The test keeps n = 0 from dividing by zero. Par_n has
        // to be read before this point.
        for (std::size_t l = 0; l < size; ++l) Par_m[l] = Par_n[l] == 0 ? 0.0 : 1.0 - 1.0 / Par_n[l];
    }
    optionalScalar("MaxInterflowDepth", MaxInterflowDepth, 2.0);

    ConductivityTableRows = 30;
    RetentionTableRows = 30;
    for (LayerTables* tables :
         {&ConductivityTableContent, &ConductivityTableValue, &RetentionTableContent, &RetentionTableSuction})
        tables->assign(size, std::vector<double>());
    // Comes after the parameter rows and row counts are set. Slot 0 gets tables as well, from the
    // entries 0 of the rows.
    for (int l = 0; l <= LayerCount; ++l) BuildRetentionTables(l);
    for (LayerTables* tables : {&SaturationStepTable, &CapacityStepTable, &ShiftedHeadStepTable})
        tables->assign(size, std::vector<double>(At(StepCount) + 1, 0.0));
}

void soilclass::ApplyRecession() {
    // Conductivity falls with depth inside each horizon, down to the depth
    // that ends interflow; deeper layers keep their value.
    double depth = 0;  // centre of the layer below the surface
    int l = 0;
    for (int h = 1; h <= HorizonCount; ++h) {
        double inHorizon = 0;  // centre of the layer below the top of its horizon
        for (int k = 1; k <= HorizonLayerCounts[At(h)]; ++k) {
            ++l;
            // The step between the centres of two neighbouring layers is half the sum of their
            // thicknesses: 0.1, 0.2 and 0.3 put the centres at 0.05, 0.2 and 0.45.
            const double step = l == 1 ? thickness[1] / 2 : (thickness[At(l - 1)] + thickness[At(l)]) / 2;
            depth = l == 1 ? step : depth + step;
            // Starts again at each horizon: if the third of those layers opens a new one, its
            // value is 0.15 while depth is 0.45.
            inHorizon = k == 1 ? thickness[At(l)] / 2 : inHorizon + (thickness[At(l - 1)] + thickness[At(l)]) / 2;
            // Leaves both loops, as the layers that follow lie deeper still.
            if (depth > MaxInterflowDepth) return;
            // A k_recession of 0.5 at 0.2 below the top of the horizon gives the factor 0.5^0.2,
            // about 0.87; the default 1 changes nothing.
            ksat[At(l)] *= std::pow(k_recession[At(l)], inHorizon);
        }
    }
}

std::vector<soilclass> ReadSoilTable(DiagLog& log, std::FILE* file, int /*soilVariant*/,
                                     const std::string& objectName) {
    // With the soil variant of a run (1) a one-line entry holds six items.
    // Lines of the section read so far, for the line of a value in a message.
    int linesRead = 0;
    const int count = table_text::ReadEntryCount(log, file, kSection, objectName, 0, &linesRead);
    std::vector<soilclass> table(static_cast<std::size_t>(count) + 1);
    table[0].Code = count;
    const OneBased<soilclass> records = PastSlotZero(table);
    // A provisional code, so that an entry whose own code cannot be read is still named by its
    // position. Records stay in the order of the section, whatever codes they carry.
    for (int i = 1; i <= count; ++i) records[i].Code = i;

    std::string line;
    std::string entry;
    for (int i = 1; i <= count; ++i) {
        soilclass& record = records[i];
        if (!table_text::ReadLine(file, line)) {
            log << "FATAL: soil table: the section ends after " << i - 1 << " of " << count << " entries[end-entry]";
            throw ModelError(29);
        }
        const int firstLine = linesRead + 1;
        // Each of the three marks alone is enough to treat the line as the start of a brace entry.
        if (!table_text::Contains(line, kMethod) && !table_text::Contains(line, "method") &&
            !table_text::Contains(line, "{")) {
            record.ReadOldFormat(log, line);
            entry = line;
        } else {
            if (!table_text::GatherEntry(file, line, entry)) {
                // The record has not been parsed yet, so the code is taken from the text, with the
                // position i passed along.
                log << "FATAL: Soil table code " << table_text::LeadingCode(entry, i)
                    << ": some values could not be read\n"
                    << table_text::FromOpeningBrace(entry) << "[end-entry]";
                throw ModelError(29);
            }
            record.ParseTableEntry(log, entry, kMethod);
        }
        // Counts on the line breaks being kept in the entry text; without them the line numbers in
        // later messages would fall behind.
        linesRead += static_cast<int>(std::count(entry.begin(), entry.end(), '\n'));
        CheckRanges(log, record, entry, firstLine);
        record.KsatTopmodelLine = table_text::KeyLine(entry, firstLine, "ksat_topmodel");
        // Comparing neighbours is enough to make all counts equal. A one-line entry has 0 layers,
        // so mixing it with layered entries ends here with code 30.
        if (i > 1 && record.LayerCount != records[i - 1].LayerCount) {
            const soilclass& previous = records[i - 1];
            log << "FATAL: the numbers of soil layers has to be equal for all soil types\n(here: soil type "
                << record.Code << ": " << record.LayerCount << " layers, but soil type " << previous.Code << ": "
                << previous.LayerCount << " layers)\n\n"
                << "[end-entry]";
            throw ModelError(30);
        }
    }
    return table;
}

// Uses the line number stored while reading, because the entry text is no longer at hand. NaN
// fails the first comparison, and infinity needs the second.
void CheckSoilConductivity(DiagLog& log, const soilclass& s) {
    // 0 is ground that takes in no water: no infiltration excess, no
    // percolation.
    if (s.ksat_topmodel >= 0 && std::isfinite(s.ksat_topmodel)) return;
    LogValueOutOfRange(log, "ksat_topmodel of soil type " + std::to_string(s.Code) + " in ", kSection,
                       s.KsatTopmodelLine, s.ksat_topmodel,
                       "at least 0 m/s where it makes the grid hydraulic_conductivity");
    throw ModelError(29);
}
