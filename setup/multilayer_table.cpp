/*
 * Turns the multilayer land-use section into a table of records, one entry at a time, and ends the
 * run at the first entry that does not hold up. The reader fixes the table size from the entry
 * count, then for each entry takes its first line, gathers the whole text and lets the record
 * parse itself. Each parsed record is then compared with the one before it. Problems are logged
 * first and then thrown as ModelError, so a table is returned only when every entry passed.
 */
#include "multilayer_table.h"

#include <cmath>
#include <sstream>

#include "diaglog.h"
#include "model_error.h"
#include "one_based.h"
#include "table_text.h"
#include "texthelpers.h"

namespace {

constexpr const char* kSection = "[multilayer_landuse]";
constexpr const char* kLayersKey = "Landuse_Layers";

// Never returns, so callers go on after the check as if the value were good.
[[noreturn]] void FailEntry(DiagLog& log, int code, const std::string& entry) {
    log << "FATAL: multilayer_landuse_table code " << code << ": some parameters could not be read\n"
        << entry << "[end-entry]";
    throw ModelError(110);
}

}  // namespace

void multilayerlanduseclass::ReadCodeList(const std::string& entry, const std::string& key, std::vector<int>& codes,
                                          int& count) {
    std::string value;
    table_text::FindKeyValue(entry, key, value);
    std::vector<std::string> tokens;
    Tokenize(value, ",;", tokens, false);
    // Slot 0 is held back for the count, so the codes start at index 1. The value "3,5x;abc;7"
    // gives the list 3, 3, 5, 7 and a count of 3.
    std::vector<int> list(1, 0);
    for (const std::string& token : tokens) {
        // Of a token only a leading whole number counts; other tokens drop out.
        std::istringstream in(token + " ");
        int code = 0;
        if (in >> code) list.push_back(code);
    }
    count = static_cast<int>(list.size()) - 1;
    list[0] = count;
    codes.swap(list);
}

void multilayerlanduseclass::ParseTableEntry(DiagLog& log, const std::string& entry) {
    std::istringstream head(entry);
    int code = 0;
    std::string name;
    // Code is still the entry's position here, preset by the table reader. Reading into a local
    // keeps it for the message, since a failed extraction can overwrite its target.
    if (!(head >> code)) FailEntry(log, Code, entry);
    Code = code;
    if (!(head >> name)) FailEntry(log, Code, entry);
    table_text::CheckEntryName(log, "multilayer_landuse_table", Code, name);
    Name = name;
    ReadCodeList(entry, kLayersKey, LayerCodes, LayerCount);
    // A type without any layer would leave its cells without land use.
    if (LayerCount < 1) FailEntry(log, Code, entry);
    std::string value;
    // Both branches assign, so a record parsed a second time falls back to the default and keeps
    // no older value.
    k_extinct = table_text::FindKeyValue(entry, "k_extinct", value) ? table_text::LeadingNumber(value) : 0.3;
    LAI_scale = table_text::FindKeyValue(entry, "LAI_scale", value) ? table_text::LeadingNumber(value) : 10.0;
    if (!std::isfinite(k_extinct) || !std::isfinite(LAI_scale)) FailEntry(log, Code, entry);
}

std::vector<multilayerlanduseclass> ReadMultilayerLanduseTable(DiagLog& log, std::FILE* file,
                                                               const std::string& objectName) {
    // Every consumer reads the layer count of record 1: a table needs one entry.
    const int count = table_text::ReadEntryCount(log, file, kSection, objectName, 1);
    std::vector<multilayerlanduseclass> table(static_cast<std::size_t>(count) + 1);
    table[0].Code = count;
    const OneBased<multilayerlanduseclass> records = PastSlotZero(table);
    // Until an entry's own code is read, its position identifies it in error messages.
    for (int i = 1; i <= count; ++i) records[i].Code = i;

    std::string line;
    std::string entry;
    for (int i = 1; i <= count; ++i) {
        multilayerlanduseclass& record = records[i];
        if (!table_text::ReadLine(file, line)) {
            log << "FATAL: multilayer_landuse_table: the section ends after " << i - 1 << " of " << count
                << " entries[end-entry]";
            throw ModelError(110);
        }
        if (!table_text::Contains(line, kLayersKey)) {
            log << "FATAL: multiple landuse table: parameter Landuse_Layers not found " << line << "[end-entry]";
            throw ModelError(112);
        }
        if (!table_text::GatherEntry(file, line, entry)) FailEntry(log, table_text::LeadingCode(entry, i), entry);
        record.ParseTableEntry(log, entry);
        // Comparing neighbours is enough to make all counts equal: 3, 3, 2 stops at the third
        // entry. The first has no predecessor.
        if (i > 1) {
            const multilayerlanduseclass& previous = records[i - 1];
            if (record.LayerCount != previous.LayerCount) {
                log << "FATAL: \nThe numbers of landuse layers has to be equal for all multilayer-landuse types\n"
                       "(here: multilayer-landuse type "
                    << record.Code << ": " << record.LayerCount << " layers, but multilayer-landuse type "
                    << previous.Code << ": " << previous.LayerCount << " layers)\n\n"
                    << "[end-entry]";
                throw ModelError(111);
            }
        }
    }
    return table;
}
