#include "landuse_table.h"

#include "diaglog.h"
#include "table_text.h"

namespace {

constexpr const char* kSection = "[landuse_table]";

constexpr const char* kMethodNames[] = {"VariableDayCount", "DynamicPhenology_1", "DynamicPhenology_2",
                                        "DynamicPhenology_3", "DynamicPhenology_4"};

}  // namespace

std::string LanduseEntryMethod(const std::string& line) {
    if (!table_text::Contains(line, "method") || !table_text::Contains(line, "{")) return std::string();
    for (const char* name : kMethodNames)
        if (table_text::Contains(line, name)) return name;
    return std::string();
}

std::vector<landuseclass> ReadLanduseTable(DiagLog& log, std::FILE* file, int soilVariant,
                                           const std::string& objectName) {
    const int count = table_text::ReadEntryCount(log, file, kSection, objectName, 0);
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
        const std::string method = LanduseEntryMethod(line);
        if (method.empty()) {
            record.ReadOldFormat(log, line, soilVariant);
            continue;
        }
        if (!table_text::GatherEntry(file, line, entry)) {
            log << "FATAL: landuse table code " << table_text::LeadingCode(entry, i)
                << ": some values could not be read\n"
                << table_text::FromOpeningBrace(entry) << "[end-entry]";
            throw 29;
        }
        record.ParseTableEntry(log, entry, method);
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
