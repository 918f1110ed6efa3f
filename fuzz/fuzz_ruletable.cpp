// Rule tables of reservoirs and abstractions: the section with its rows and
// keyword lines, then lookups over the year, above and below the rows.
#include <cstdio>

#include "fuzz_support.h"
#include "model_error.h"
#include "ruletable.h"

// Parses the input as the body of a rule section, then queries the resulting table across the year
// with both ways of treating values above the top row. The queries run only if Read returns; a
// ModelError skips the rest, and the file is closed either way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::EnterOwnFolder();
    const std::string section = "[abstraction_rule_reservoir_1]";
    std::string text = section + "\n";
    text.append(reinterpret_cast<const char*>(data), size);
    const std::string name =
        fuzz::WriteInput("rules.in", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::FILE* file = std::fopen(name.c_str(), "r");
    if (!file) return 0;
    fuzz::QuietLog quiet;
    RuleTable table;
    try {
        table.Read(file, section, quiet.log);
        const double top = table.Threshold(table.Rows());
        // Rows count from 1. Thresholds running from 0 to 100 give -1, 0, 0, 50, 100 and 201:
        // below, on, between and above the rows.
        const double inputs[] = {-1.0, 0.0, table.Threshold(1), 0.5 * (table.Threshold(1) + top), top, 2 * top + 1};
        // Days 1, 7, 13, 19, 25 and 31 are used in every month, so ColumnOf also receives dates
        // such as 31 February.
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 31; day += 6) {
                const RuleTable::Column column = table.ColumnOf(month, day);
                for (const double u : inputs) {
                    (void)table.Lookup(u, column, RuleTable::AboveTop::LastValue);
                    (void)table.Lookup(u, column, RuleTable::AboveTop::Extrapolate);
                }
                for (int hour = 0; hour <= 24; hour += 8) {
                    (void)table.WindowOpen(column.j, ModelDate{2005, month, day, hour}, true);
                    (void)table.WindowOpen(column.j, ModelDate{2005, month, day, hour}, false);
                }
            }
    } catch (const ModelError&) {
    }
    std::fclose(file);
    return 0;
}
