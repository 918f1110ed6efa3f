/*
 * Turns one section of the control file into a seasonal table and answers queries on it. Read
 * finds the section, checks the head line and the rows, takes the keyword lines and computes the
 * slopes last, so it has to succeed before a lookup makes sense. A caller then gets the column
 * pair of a date from ColumnOf and passes it to Lookup with the input, while WindowOpen works from
 * the weekday and hour limits alone. The table's vectors count from 1 like the rows and columns of
 * the section, with index 0 as filler.
 */
#include "ruletable.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "diaglog.h"
#include "model_error.h"

namespace {

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// One line without its line end; false at the end of the file with nothing
// read. `ended` tells whether a line end closed it.
bool ReadLine(std::FILE* file, std::string& line, bool* ended = nullptr) {
    line.clear();
    int c = 0;
    while ((c = std::fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
    if (ended) *ended = c == '\n';
    // A last line without a line end still counts as read; only the call after it returns false.
    return c != EOF || !line.empty();
}

// Lines keep their carriage return, so an empty line of a file with CRLF line ends arrives as
// "\r".
bool IsEmptyLine(const std::string& line) { return line.empty() || line == "\r"; }

// Numbers one after the other from `at` on: blanks and tabs are skipped,
// reading stops at the first field that is not a number.
std::vector<double> Numbers(const char* at, std::size_t most) {
    std::vector<double> out;
    while (out.size() < most) {
        char* end = nullptr;
        // strtod also accepts "inf" and "nan" and turns an overflow into infinity, which is why
        // the callers test each value with isfinite.
        const double value = std::strtod(at, &end);
        if (end == at) break;
        out.push_back(value);
        at = end;
    }
    return out;
}

// Whole numbers as Numbers reads numbers; `tooLarge` tells whether reading
// stopped at a number beyond the range of a long long.
std::vector<long long> Integers(const char* at, std::size_t most, bool& tooLarge) {
    std::vector<long long> out;
    tooLarge = false;
    while (out.size() < most) {
        char* end = nullptr;
        // strtoll sets errno only on failure, so a value left by an earlier call would look like
        // an overflow.
        errno = 0;
        const long long value = std::strtoll(at, &end, 10);
        if (end == at) break;
        if (errno == ERANGE) {
            tooLarge = true;
            break;
        }
        out.push_back(value);
        at = end;
    }
    return out;
}

// The first blank-separated field of a text, for a message.
std::string FirstField(const char* at) {
    const std::size_t length = std::strcspn(at, " \t\r\n");
    return std::string(at, std::min<std::size_t>(length, 40));
}
std::string FirstField(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Days since 1 January 1970 of a proleptic Gregorian date; months and days
// outside their ranges roll over into the neighbouring ones.
long long DaysFromCivil(long long y, long long m, long long d) {
    // Integer division cuts towards zero, so months below 1 need their own branch to round down:
    // month 0 gives year - 1 and, in the next line, month 12.
    y += (m - 1 >= 0 ? (m - 1) / 12 : -((12 - m) / 12));
    m = ((m - 1) % 12 + 12) % 12 + 1;
    // The year is counted from March, which puts the leap day at its end. 1 January 1970 becomes
    // year 1969 with doy 306, era 4 and yoe 369: 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

bool RuleTable::FindSection(std::FILE* file, const std::string& name) {
    std::rewind(file);
    for (;;) {
        // Each pass starts behind a line end, so only the first word of a line is compared with
        // the name. strchr also finds the terminating zero, so a zero byte counts as a blank.
        int c = std::fgetc(file);
        while (c != EOF && std::strchr(" \t\r\n\v\f", c)) c = std::fgetc(file);
        if (c == EOF) return false;
        std::string word;
        while (c != EOF && !std::strchr(" \t\r\n\v\f", c)) {
            word += static_cast<char>(c);
            c = std::fgetc(file);
        }
        // The rest of the header's line: a header without a line end behind
        // it counts as missing.
        while (c != EOF && c != '\n') c = std::fgetc(file);
        if (c == EOF) return false;
        if (word == name) return true;
    }
}

void RuleTable::Read(std::FILE* file, const std::string& name, DiagLog& log) {
    section = name;
    if (!file || !FindSection(file, name)) {
        log << "FATAL: section " << name << " not found in control file[end-entry]";
        throw ModelError(kCodeSectionMissing);
    }
    // Leaves by the exception and does not return; the code behind each check relies on that when
    // it casts or indexes.
    const auto bad = [&](const std::string& what) {
        log << "FATAL: rule table " << name << ": " << what << "[end-entry]";
        throw ModelError(kCodeBadTable);
    };

    std::string line;
    if (!ReadLine(file, line)) bad("the head line (rows and day columns) is missing");
    // Every token of the head counts, the number of rows included.
    std::vector<double> head;
    // Stricter than Numbers: a token that is no number is an error here instead of the end of the
    // list, because the count of tokens decides the number of columns.
    for (const char* at = line.c_str();;) {
        at += std::strspn(at, " \t\r\n");
        if (*at == '\0') break;
        char* end = nullptr;
        const double value = std::strtod(at, &end);
        if (end == at) bad("the head line holds \"" + FirstField(at) + "\", which is no number");
        if (!std::isfinite(value)) bad("the head line holds \"" + FirstField(at) + "\", which is no finite number");
        head.push_back(value);
        at = end;
    }
    // The upper limit also keeps the cast to int in range.
    if (head.empty() || !(head[0] >= 1) || head[0] != std::floor(head[0]) || head[0] > 1e7)
        bad("the head line must begin with the number of rows, a whole number of at least 1");
    rows = static_cast<int>(head[0]);
    // "3 1 182 365" gives 3 rows and 3 columns. A head with the row count alone, or with one day
    // behind it, gives a single column that holds all year.
    columns = head.size() > 1 ? static_cast<int>(head.size()) - 1 : 1;
    const std::size_t K = static_cast<std::size_t>(columns);
    const std::size_t R = static_cast<std::size_t>(rows);
    day.assign(K + 1, 0);
    if (columns == 1) {
        day[1] = 1;
    } else {
        for (std::size_t j = 1; j <= K; ++j) {
            // Casting a double beyond the range of int is undefined, so the range is tested first.
            // The cast drops fractions, and the order is checked on the result: days 1.2 and 1.8
            // both become 1 and are refused.
            if (!(std::fabs(head[j]) < 2147483648.0))
                bad("the day of column " + std::to_string(j) + " (" + FirstField(head[j]) + ") is out of range");
            day[j] = static_cast<int>(head[j]);
            // Equal neighbours would blend by a division by zero.
            if (j > 1 && day[j] <= day[j - 1])
                bad("the day columns must rise strictly from column to column (column " + std::to_string(j) + ": day " +
                    std::to_string(day[j]) + " after day " + std::to_string(day[j - 1]) + ")");
        }
    }

    // The rows are kept as they are read: a head that promises more rows
    // than the section holds allocates nothing for them.
    x.assign(1, 0.0);
    v.assign(K + 1, std::vector<double>(1, 0.0));
    for (std::size_t i = 1; i <= R; ++i) {
        if (!ReadLine(file, line)) bad("row " + std::to_string(i) + " of " + std::to_string(R) + " is missing");
        // Fields behind the last column are not read, so a row may end in a remark.
        const std::vector<double> fields = Numbers(line.c_str(), K + 1);
        if (fields.size() < K + 1)
            bad("row " + std::to_string(i) + " needs a threshold and " + std::to_string(K) + " values: \"" + line +
                "\"");
        for (std::size_t f = 0; f <= K; ++f)
            if (!std::isfinite(fields[f]))
                bad("row " + std::to_string(i) + " holds " + FirstField(fields[f]) + ", which is no finite number");
        // The lookup takes the highest row below the input: falling
        // thresholds would hide the rows above them.
        if (i > 1 && fields[0] < x[i - 1])
            bad("the thresholds must not fall from row to row (row " + std::to_string(i) + ": " +
                FirstField(fields[0]) + " after " + FirstField(x[i - 1]) + ")");
        for (std::size_t j = 1; j <= K; ++j)
            if (fields[j] < 0)
                bad("row " + std::to_string(i) + ", column " + std::to_string(j) + ": the value " +
                    FirstField(fields[j]) + " is negative; outflows and abstractions are at least 0");
        x.push_back(fields[0]);
        for (std::size_t j = 1; j <= K; ++j) v[j].push_back(fields[j]);
    }

    // -1 stays in place for columns a keyword line does not reach: "start_hour = 8" with three
    // columns sets column 1 only.
    targetCap.assign(K + 1, -1.0);
    weekDays.assign(K + 1, -1);
    startHour.assign(K + 1, -1);
    stopHour.assign(K + 1, -1);
    inverted = false;
    while (ReadLine(file, line)) {
        if (IsEmptyLine(line) || line.find('[') != std::string::npos) break;
        const std::size_t equals = line.find('=');
        // Without an equals sign the text is empty and no values are read from the line.
        const char* behind = equals == std::string::npos ? "" : line.c_str() + equals + 1;
        const auto integers = [&](auto& target, const char* key, long long most) {
            bool tooLarge = false;
            const std::vector<long long> read = Integers(behind, K, tooLarge);
            const auto outOfRange = [&](std::size_t j) {
                bad(std::string("the ") + key + " of column " + std::to_string(j + 1) + " is out of range: \"" + line +
                    "\"");
            };
            // Reading stopped at the field that was too large, so the count of numbers read is its
            // index from 0: "67 99999999999999999999 12" yields one number and the message names
            // column 2.
            if (tooLarge) outOfRange(read.size());
            for (std::size_t j = 0; j < read.size(); ++j)
                if (read[j] < -most || read[j] > most) outOfRange(j);
            for (std::size_t j = 0; j < read.size(); ++j)
                target[j + 1] = static_cast<typename std::decay_t<decltype(target)>::value_type>(read[j]);
        };
        if (line.find("TargetCap") != std::string::npos) {
            const std::vector<double> read = Numbers(behind, K);
            for (std::size_t j = 0; j < read.size(); ++j) {
                if (!std::isfinite(read[j]))
                    bad("the TargetCap of column " + std::to_string(j + 1) + " (" + FirstField(read[j]) +
                        ") is no finite number");
                targetCap[j + 1] = read[j];
            }
        } else if (line.find("WeekDays") != std::string::npos) {
            integers(weekDays, "WeekDays", std::numeric_limits<long long>::max());
        } else if (line.find("start_hour") != std::string::npos) {
            integers(startHour, "start_hour", std::numeric_limits<int>::max());
        } else if (line.find("stop_hour") != std::string::npos) {
            integers(stopHour, "stop_hour", std::numeric_limits<int>::max());
        } else if (line.find("TableIndex") != std::string::npos) {
            inverted = std::strstr(behind, "Flow") != nullptr;
        }
    }
    // Has to follow the keyword lines, since TableIndex decides which way the slopes are taken.
    ComputeSlopes();
}

// s[j][i] belongs to the segment from row i to row i + 1; index 0 and the last row stay 0. Between
// the rows 10 -> 1 and 100 -> 5 the slope is 4 / 90, or 90 / 4 = 22.5 when inverted. Equal
// neighbours get slope 0 instead of a division by zero, so equal thresholds form a step.
void RuleTable::ComputeSlopes() {
    s.assign(static_cast<std::size_t>(columns) + 1, std::vector<double>(static_cast<std::size_t>(rows) + 1, 0.0));
    for (std::size_t j = 1; j <= static_cast<std::size_t>(columns); ++j)
        for (std::size_t i = 1; i < static_cast<std::size_t>(rows); ++i) {
            const double dx = x[i + 1] - x[i];
            const double dv = v[j][i + 1] - v[j][i];
            if (inverted)
                s[j][i] = dv == 0 ? 0.0 : dx / dv;
            else
                s[j][i] = dx == 0 ? 0.0 : dv / dx;
        }
}

// 29 February and 1 March both give day 60.
int RuleTable::DayOfYear(int month, int dayOfMonth) {
    int n = dayOfMonth;
    for (int m = 1; m < month && m <= 12; ++m) n += kMonthLengths[m - 1];
    return n;
}

// A day up to the first column's day uses column 1 alone. With columns at 1, 182 and 365, 1 April
// is day 91: j = 2 and w = (91 - 1) / (182 - 1), about 0.5.
RuleTable::Column RuleTable::ColumnOf(int month, int dayOfMonth) const {
    const int n = DayOfYear(month, dayOfMonth);
    Column c;
    if (columns > 1 && n > day[1]) {
        c.j = columns;
        for (int j = 2; j <= columns; ++j)
            if (n <= day[static_cast<std::size_t>(j)]) {
                c.j = j;
                break;
            }
        const double lower = day[static_cast<std::size_t>(c.j) - 1];
        c.w = (n - lower) / (day[static_cast<std::size_t>(c.j)] - lower);
    }
    return c;
}

// Finds the highest row strictly below u and continues from it along its slope; an input at or
// below the first row gives 0. With the rows 10 -> 1 and 100 -> 5, u = 55 gives 1 + 45 * 4 / 90 =
// 3. The columns share their thresholds, so one row serves both sides of the blend.
double RuleTable::Lookup(double u, const Column& c, AboveTop above) const {
    const std::size_t j = static_cast<std::size_t>(c.j);
    const double w = c.j > 1 ? c.w : 1.0;
    const std::size_t lower = c.j > 1 ? j - 1 : j;
    const std::size_t R = static_cast<std::size_t>(rows);
    // Column blend of one quantity of two columns.
    const auto blend = [&](const std::vector<std::vector<double>>& a, std::size_t i) {
        return c.j > 1 ? w * a[j][i] + (1 - w) * a[lower][i] : a[j][i];
    };

    if (inverted) {
        // Values differ between columns, so they are blended before the comparison with u. In the
        // example above, u = 3 leads back to 10 + 2 * 22.5 = 55. The search starts at the last
        // segment, which also continues above the last value, whatever `above` says.
        for (std::size_t i = R - 1; i >= 1; --i) {
            const double b = blend(v, i);
            if (u > b) return x[i] + (u - b) * blend(s, i);
        }
        return 0;
    }
    if (u > x[R]) {
        if (above == AboveTop::LastValue) return v[j][R];
        const double d = u - x[R];
        // With a single row the slope index is 0, where ComputeSlopes leaves 0, so the last value
        // simply holds.
        return c.j > 1 ? w * (v[j][R] + s[j][R - 1] * d) + (1 - w) * (v[lower][R] + s[lower][R - 1] * d)
                       : v[j][R] + s[j][R - 1] * d;
    }
    for (std::size_t i = R - 1; i >= 1; --i)
        if (u > x[i]) {
            const double d = u - x[i];
            return c.j > 1 ? w * (v[j][i] + s[j][i] * d) + (1 - w) * (v[lower][i] + s[lower][i] * d)
                           : v[j][i] + s[j][i] * d;
        }
    return 0;
}

int RuleTable::Weekday(const ModelDate& date) {
    // Hours 1 to 24 become 0 to 23 of the same day, so hour 24 does not slip into the next one.
    const long long hours = DaysFromCivil(date.year, date.month, date.day) * 24 + date.hour - 1;
    // Rounds down before 1970 as well: hour 0 of 1 January 1970 is -1 hours, hence day -1, a
    // Wednesday.
    const long long days = hours >= 0 ? hours / 24 : -((23 - hours) / 24);
    // 1 January 1970 was a Thursday.
    return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
}

bool RuleTable::WindowOpen(int j, const ModelDate& date, bool openWithoutWeekDays) const {
    if (date.month < 1) return false;
    const std::size_t k = static_cast<std::size_t>(j);
    // Returns ahead of the hour test, so start_hour and stop_hour have no effect on such a column.
    if (weekDays[k] == -1 && openWithoutWeekDays) return true;
    const char digit = static_cast<char>('0' + Weekday(date));
    // WeekDays is a string of digits, not a number to compare: 12345 holds '3' and is open on
    // Wednesday.
    if (std::to_string(weekDays[k]).find(digit) == std::string::npos) return false;
    // Both ends are included, and a window cannot run over midnight: start 22 with stop 6 matches
    // no hour.
    return startHour[k] <= date.hour && date.hour <= stopHour[k];
}
