// The irrigation table of "[irrigation_table]": one record per irrigation
// type, with its calendar of irrigation events or its on-demand thresholds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DiagLog;

struct IrrigationRecord {
    static constexpr std::size_t kMaxNameLength = 50;

    int code = 0;  // record 0: the number of records
    std::string name;
    int method = 0;  // 1 event table, 2 text calendar, 3 suction on demand, 4 ETR/ETP on demand
    int origin = 0;  // where the water comes from; kept for the soil model
    double psiDry = 0;
    double psiWet = 0;
    double minRatio = 0;  // ETR/ETP below which irrigation starts (method 4)
    int tabcnt = 0;
    // calendar events 1..tabcnt (entry 0 not used)
    std::vector<std::int64_t> month{0};
    std::vector<std::int64_t> day{0};
    std::vector<double> amount{0.0};

    void AddEvent(std::int64_t m, std::int64_t d, double a) {
        month.push_back(m);
        day.push_back(d);
        amount.push_back(a);
        tabcnt = static_cast<int>(amount.size()) - 1;
    }
};

struct IrrigationTable {
    std::vector<IrrigationRecord> records;  // 0..N, record 0 holds N in its code

    int Count() const { return records.empty() ? 0 : records[0].code; }
};

// Turns a calendar written as one or more sentences
//   "starting from MM DD with XX mm to MM DD with YY mm every ZZ day"
//   "starting from MM DD with XX mm AA times every ZZ days"
// separated by semicolons into the events of record. daysPerMonth holds the
// month lengths at 1..12. False when the text is no valid calendar; a text
// that names neither kind has its own FATAL entry in log.
bool ParseIrrigationCalendar(const std::string& text, const int daysPerMonth[13], IrrigationRecord& record,
                             DiagLog& log);
