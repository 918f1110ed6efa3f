#include "landuse_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "diaglog.h"
#include "model_error.h"
#include "modelobject.h"
#include "one_based.h"
#include "table_text.h"

namespace {

constexpr const char* kSection = "[landuse_table]";

constexpr const char* kMethodNames[] = {"VariableDayCount", "DynamicPhenology_1", "DynamicPhenology_2",
                                        "DynamicPhenology_3", "DynamicPhenology_4"};

// Rows whose values have a physical range, in the order the entry is read.
// The parameter grids limit most of them at set-up and at every daily
// update, so a value beyond is taken with a warning; albedo and the soil
// evaporation resistance (which the daily update takes as it is) have no
// such limit and end the run. AltDep (days per metre) may take either sign.
// The other rows feed no computation or use negative values for "not given".
struct RowRange {
    const char* key;
    const std::vector<double>& (landuseclass::*row)() const;
    double lowest;
    double highest;
    const char* range;
    bool limitedByGrids;
};

constexpr double kNoLimit = std::numeric_limits<double>::max();

const RowRange kRowRanges[] = {
    {"Albedo", &landuseclass::AlbedoRow, 0, 1, "from 0 to 1", false},
    {"rsc", &landuseclass::RscRow, 0, kNoLimit, "at least 0 s/m", true},
    {"LAI", &landuseclass::LAIRow, 0, kNoLimit, "at least 0", true},
    {"Z0", &landuseclass::Z0Row, 0.01, kNoLimit, "at least 0.01 m", true},
    {"VCF", &landuseclass::VCFRow, 0, 1, "from 0 to 1", true},
    {"RootDepth", &landuseclass::RootDepthRow, 0.01, kNoLimit, "at least 0.01 m", true},
    {"rs_interception", &landuseclass::RsInterceptionRow, 0, kNoLimit, "at least 0 s/m", true},
    {"rs_evaporation", &landuseclass::RsEvaporationRow, 0, kNoLimit, "at least 0 s/m", false},
};

// A value beyond its range: a warning where the grids limit it (once per key
// and entry), else the run ends with the reader's code.
void CheckRowRanges(DiagLog& log, const landuseclass& record, const std::string& entry, int firstLine) {
    for (const RowRange& r : kRowRanges) {
        const std::vector<double>& row = (record.*r.row)();
        // Entry 0 repeats a later one: the values are named in their order.
        for (std::size_t k = 1; k < row.size(); ++k) {
            const double v = row[k];
            if (v >= r.lowest && v <= r.highest) continue;
            const std::string label = std::string(r.key) + " of land use " + std::to_string(record.GetCode()) + " in ";
            const int line = table_text::KeyLine(entry, firstLine, r.key);
            if (r.limitedByGrids && std::isfinite(v)) {
                log << "WARNING: " << label << kSection << " (line " << line << " of the section): " << v
                    << " is out of range (" << r.range << "); the parameter grids are limited to that range"
                    << "[end-entry]";
                break;
            }
            LogValueOutOfRange(log, label, kSection, line, v, r.range);
            throw ModelError(29);
        }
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
    const OneBased<landuseclass> records = PastSlotZero(table);
    for (int i = 1; i <= count; ++i) records[i].SetCode(i);

    std::string line;
    std::string entry;
    for (int i = 1; i <= count; ++i) {
        landuseclass& record = records[i];
        if (!table_text::ReadLine(file, line)) {
            log << "FATAL: landuse table: the section ends after " << i - 1 << " of " << count << " entries[end-entry]";
            throw ModelError(29);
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
                throw ModelError(29);
            }
            record.ParseTableEntry(log, entry, method);
        }
        linesRead += static_cast<int>(std::count(entry.begin(), entry.end(), '\n'));
        CheckRowRanges(log, record, entry, firstLine);
    }

    int reset = 1;
    int write = 365;
    for (int i = 1; i <= count; ++i)
        if (records[i].GetJDVegetationResetForBalance() >= 1) {
            reset = records[i].GetJDVegetationResetForBalance();
            break;
        }
    for (int i = 1; i <= count; ++i)
        if (records[i].GetJDVegetationWriteForBalance() >= 1) {
            write = records[i].GetJDVegetationWriteForBalance();
            break;
        }
    table[0].SetJDVegetationResetForBalance(reset);
    table[0].SetJDVegetationWriteForBalance(write);
    return table;
}
