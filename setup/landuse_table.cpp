#include "landuse_table.h"

#include <algorithm>
#include <limits>

#include "diaglog.h"
#include "modelobject.h"
#include "table_text.h"

namespace {

constexpr const char* kSection = "[landuse_table]";

constexpr const char* kMethodNames[] = {"VariableDayCount", "DynamicPhenology_1", "DynamicPhenology_2",
                                        "DynamicPhenology_3", "DynamicPhenology_4"};

// Rows whose values have a physical range, in the order the entry is read.
// AltDep (days per metre) may take either sign; the other rows feed no
// computation or use negative values for "not given".
struct RowRange {
    const char* key;
    const std::vector<double>& (landuseclass::*row)() const;
    double lowest;
    bool lowestIncluded;
    double highest;
    const char* range;
};

constexpr double kNoLimit = std::numeric_limits<double>::max();

const RowRange kRowRanges[] = {
    {"Albedo", &landuseclass::AlbedoRow, 0, true, 1, "from 0 to 1"},
    {"rsc", &landuseclass::RscRow, 0, true, kNoLimit, "at least 0 s/m"},
    {"LAI", &landuseclass::LAIRow, 0, true, kNoLimit, "at least 0"},
    {"Z0", &landuseclass::Z0Row, 0, false, kNoLimit, "above 0 m"},
    {"VCF", &landuseclass::VCFRow, 0, true, 1, "from 0 to 1"},
    {"RootDepth", &landuseclass::RootDepthRow, 0, true, kNoLimit, "at least 0 m"},
    {"rs_interception", &landuseclass::RsInterceptionRow, 0, true, kNoLimit, "at least 0 s/m"},
    {"rs_evaporation", &landuseclass::RsEvaporationRow, 0, true, kNoLimit, "at least 0 s/m"},
};

// Line of the section on which the entry that starts on `firstLine` gives
// the key (the first line when it does not give it, as an old-format line).
int KeyLine(const std::string& entry, int firstLine, const char* key) {
    const std::size_t brace = entry.find('{');
    if (brace == std::string::npos) return firstLine;
    const std::size_t at = entry.find(key, brace);
    if (at == std::string::npos) return firstLine;
    return firstLine + static_cast<int>(std::count(entry.begin(), entry.begin() + static_cast<long>(at), '\n'));
}

// A value beyond its physical range ends the run with the reader's code.
void CheckRowRanges(DiagLog& log, const landuseclass& record, const std::string& entry, int firstLine) {
    for (const RowRange& r : kRowRanges)
        for (const double v : (record.*r.row)()) {
            const bool aboveLowest = r.lowestIncluded ? v >= r.lowest : v > r.lowest;
            if (aboveLowest && v <= r.highest) continue;
            LogValueOutOfRange(log, std::string(r.key) + " of land use " + std::to_string(record.GetCode()) + " in ",
                               kSection, KeyLine(entry, firstLine, r.key), v, r.range);
            throw 29;
        }
}

}  // namespace

std::string LanduseEntryMethod(const std::string& line) {
    if (!table_text::Contains(line, "method") || !table_text::Contains(line, "{")) return std::string();
    for (const char* name : kMethodNames)
        if (table_text::Contains(line, name)) return name;
    return std::string();
}

std::vector<landuseclass> ReadLanduseTable(DiagLog& log, std::FILE* file, int soilVariant,
                                           const std::string& objectName) {
    // Lines of the section read so far, for the line of a value in a message.
    int linesRead = 0;
    const int count = table_text::ReadEntryCount(log, file, kSection, objectName, 0, &linesRead);
    std::vector<landuseclass> table(static_cast<std::size_t>(count) + 1);
    table[0].SetCode(count);
    for (int i = 1; i <= count; ++i) table[static_cast<std::size_t>(i)].SetCode(i);

    std::string line;
    std::string entry;
    for (int i = 1; i <= count; ++i) {
        landuseclass& record = table[static_cast<std::size_t>(i)];
        if (!table_text::ReadLine(file, line)) {
            log << "FATAL: landuse table: the section ends after " << i - 1 << " of " << count
                << " entries[end-entry]";
            throw 29;
        }
        const int firstLine = linesRead + 1;
        const std::string method = LanduseEntryMethod(line);
        if (method.empty()) {
            record.ReadOldFormat(log, line, soilVariant);
            entry = line;
        } else {
            if (!table_text::GatherEntry(file, line, entry)) {
                log << "FATAL: landuse table code " << table_text::LeadingCode(entry, i)
                    << ": some values could not be read\n"
                    << table_text::FromOpeningBrace(entry) << "[end-entry]";
                throw 29;
            }
            record.ParseTableEntry(log, entry, method);
        }
        linesRead += static_cast<int>(std::count(entry.begin(), entry.end(), '\n'));
        CheckRowRanges(log, record, entry, firstLine);
    }

    int reset = 1;
    int write = 365;
    for (int i = 1; i <= count; ++i)
        if (table[static_cast<std::size_t>(i)].GetJDVegetationResetForBalance() >= 1) {
            reset = table[static_cast<std::size_t>(i)].GetJDVegetationResetForBalance();
            break;
        }
    for (int i = 1; i <= count; ++i)
        if (table[static_cast<std::size_t>(i)].GetJDVegetationWriteForBalance() >= 1) {
            write = table[static_cast<std::size_t>(i)].GetJDVegetationWriteForBalance();
            break;
        }
    table[0].SetJDVegetationResetForBalance(reset);
    table[0].SetJDVegetationWriteForBalance(write);
    return table;
}
