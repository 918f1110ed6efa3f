// Irrigation calendars written as sentences.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "diaglog.h"
#include "irrigation_table.h"

namespace {

const std::string kStart = "starting from";

// A whole number at text[pos...] (leading blanks skipped); pos moves behind it.
bool ReadWhole(const std::string& text, std::size_t& pos, long& value) {
    if (pos > text.size()) return false;
    const char* begin = text.c_str() + pos;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE) return false;
    value = v;
    pos += static_cast<std::size_t>(end - begin);
    return true;
}

bool ReadReal(const std::string& text, std::size_t& pos, double& value) {
    if (pos > text.size()) return false;
    const char* begin = text.c_str() + pos;
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v)) return false;
    value = v;
    pos += static_cast<std::size_t>(end - begin);
    return true;
}

// Position right behind the first `word` at or after pos, npos when absent.
std::size_t After(const std::string& text, const std::string& word, std::size_t pos) {
    const std::size_t at = text.find(word, pos);
    return at == std::string::npos ? at : at + word.size();
}

struct DayOfYear {
    long month = 1;
    long day = 1;
};

// The month is limited to 1..12 first, then the day to that month.
DayOfYear Limited(long month, long day, const int daysPerMonth[13]) {
    DayOfYear d;
    d.month = month < 1 ? 1 : (month > 12 ? 12 : month);
    const long last = daysPerMonth[d.month];
    d.day = day < 1 ? 1 : (day > last ? last : day);
    return d;
}

long Ordinal(const DayOfYear& d, const int daysPerMonth[13]) {
    long n = d.day;
    for (long m = 1; m < d.month; ++m) n += daysPerMonth[m];
    return n;
}

int DaysInYear(const int daysPerMonth[13]) {
    int n = 0;
    for (int m = 1; m <= 12; ++m) n += daysPerMonth[m];
    return n;
}

// A step of several months is carried month by month, so every event is a
// real calendar day.
void Advance(DayOfYear& d, long days, const int daysPerMonth[13]) {
    d.day += days;
    while (d.day > daysPerMonth[d.month]) {
        d.day -= daysPerMonth[d.month];
        d.month = d.month == 12 ? 1 : d.month + 1;
    }
}

// One scheme: the text from its "starting from" up to the next one.
bool ParseScheme(const std::string& scheme, const int daysPerMonth[13], IrrigationRecord& record, DiagLog& log) {
    if (scheme.find("to") == std::string::npos && scheme.find("times") == std::string::npos) return false;

    std::size_t pos = kStart.size();
    long month = 0, day = 0;
    if (!ReadWhole(scheme, pos, month) || !ReadWhole(scheme, pos, day)) return false;
    const DayOfYear start = Limited(month, day, daysPerMonth);

    const std::size_t with = scheme.find("with");
    if (with == std::string::npos) return false;
    const std::string rest = scheme.substr(with);
    pos = 4;
    double first = 0;
    if (!ReadReal(rest, pos, first)) return false;

    double last = first;
    long step = 0;
    long count = 0;     // events of a kind-2 scheme
    long endSpan = -1;  // days from the first to the last possible event of a kind-1 scheme
    if (rest.find("to") != std::string::npos) {
        pos = rest.find("to") + 2;
        long endMonth = 0, endDay = 0;
        if (!ReadWhole(rest, pos, endMonth) || !ReadWhole(rest, pos, endDay)) return false;
        const DayOfYear end = Limited(endMonth, endDay, daysPerMonth);
        pos = After(rest, "with ", pos);
        if (pos == std::string::npos || !ReadReal(rest, pos, last)) return false;
        pos = After(rest, "every ", pos);
        if (pos == std::string::npos || !ReadWhole(rest, pos, step)) return false;
        if (end.month == start.month && start.day > end.day) {
            endSpan = 0;  // the start lies after the end: the first event only
        } else {
            const long year = DaysInYear(daysPerMonth);
            endSpan = ((Ordinal(end, daysPerMonth) - Ordinal(start, daysPerMonth)) % year + year) % year;
        }
    } else if (rest.find("times") != std::string::npos) {
        pos = After(rest, "mm", 4);
        if (pos == std::string::npos || !ReadWhole(rest, pos, count)) return false;
        pos = After(rest, "every ", pos);
        if (pos == std::string::npos || !ReadWhole(rest, pos, step)) return false;
        // More events than days in a year would only repeat dates.
        if (count < 1 || count > 366) return false;
    } else {
        log << "FATAL: none of the keywords \"to\" or \"times\" could be found!\n[end-entry]";
        return false;
    }
    // A step below one day would never reach the end of the scheme.
    if (step < 1) return false;

    const int firstEvent = record.tabcnt + 1;
    DayOfYear date = start;
    for (long elapsed = 0, n = 0;; elapsed += step, ++n) {
        if (endSpan >= 0 ? elapsed > endSpan : n >= count) break;
        if (n > 0) Advance(date, step, daysPerMonth);
        record.AddEvent(date.month, date.day, first);
    }
    const int lastEvent = record.tabcnt;
    for (int e = firstEvent + 1; e < lastEvent; ++e) {
        const double span = lastEvent - firstEvent;
        record.amount[static_cast<std::size_t>(e)] = (e - firstEvent) / span * last + (lastEvent - e) / span * first;
    }
    record.amount[static_cast<std::size_t>(lastEvent)] = last;
    return true;
}

}  // namespace

bool ParseIrrigationCalendar(const std::string& text, const int daysPerMonth[13], IrrigationRecord& record,
                             DiagLog& log) {
    std::size_t at = text.find(kStart);
    if (at == std::string::npos) return false;
    while (at != std::string::npos) {
        // Each scheme is read within its own text, so that a keyword of the
        // next scheme is never taken for one of this scheme.
        const std::size_t next = text.find(kStart, at + kStart.size());
        const std::string scheme = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (!ParseScheme(scheme, daysPerMonth, record, log)) return false;
        at = next;
    }
    return true;
}
