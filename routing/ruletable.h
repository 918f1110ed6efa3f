// A seasonal rule table of a reservoir or an abstraction: for every day of
// the year a piecewise-linear relation from one quantity (a volume or a
// discharge) to another (an outflow or an abstraction).
//
// Its section in the control file ("[abstraction_rule_reservoir_<code>]" or
// "[abstraction_rule_abstraction_<code>]"):
//
//   [abstraction_rule_abstraction_3]
//   3 1 182 365          rows R, then the day of the year of every column
//   0     0   0   0      R rows: the threshold, then one value per column
//   10    1   2   1
//   100   5   8   5
//   TargetCap = 4 4 4    optional keyword lines, until an empty line,
//   WeekDays = 67 67 12345   a line with '[' or the end of the file
//   start_hour = 8 8 8
//   stop_hour = 18 18 18
//   TableIndex = Flow    (inverts the relation)
//
// Days are blended linearly between neighbouring columns; the thresholds
// rise from row to row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model_types.h"

class DiagLog;

class RuleTable {
public:
    static constexpr int kCodeSectionMissing = 34;
    static constexpr int kCodeBadTable = 17;

    // The two neighbouring columns that hold for a day: column j with weight
    // w and column j - 1 with weight 1 - w (j = 1: column 1 alone).
    struct Column {
        int j = 1;
        double w = 1;
    };
    // What a table gives above its last threshold.
    enum class AboveTop {
        LastValue,    // the last value of column j, unblended (abstractions)
        Extrapolate,  // the blended last segment continued (reservoirs)
    };

    // Rewinds the file and puts it behind the line whose first word is
    // `section`; false when there is none.
    static bool FindSection(std::FILE* file, const std::string& section);
    // Reads the table of `section`; a missing section ends the run with 34,
    // a table that cannot be used with 17, each with an entry naming the
    // section.
    void Read(std::FILE* file, const std::string& section, DiagLog& log);

    // Day of the year with February always 28 days (31 December is day 365).
    static int DayOfYear(int month, int day);
    Column ColumnOf(int month, int day) const;
    // The table's value for input u on the day of `column`.
    double Lookup(double u, const Column& column, AboveTop above) const;
    // Monday 1 … Sunday 7 of the calendar date at hour - 1 (hour 0 belongs
    // to the day before).
    static int Weekday(const ModelDate& date);
    // Whether column j is open at that date: its WeekDays hold the weekday's
    // digit and the hour lies in start_hour … stop_hour. With
    // `openWithoutWeekDays` a column without WeekDays (-1) is always open.
    bool WindowOpen(int j, const ModelDate& date, bool openWithoutWeekDays) const;

    int Rows() const { return rows; }
    int Columns() const { return columns; }
    int DayColumn(int j) const { return day[static_cast<std::size_t>(j)]; }
    double Threshold(int i) const { return x[static_cast<std::size_t>(i)]; }
    double Value(int j, int i) const { return v[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)]; }
    double Slope(int j, int i) const { return s[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)]; }
    double TargetCap(int j) const { return targetCap[static_cast<std::size_t>(j)]; }
    std::int64_t WeekDays(int j) const { return weekDays[static_cast<std::size_t>(j)]; }
    int StartHour(int j) const { return startHour[static_cast<std::size_t>(j)]; }
    int StopHour(int j) const { return stopHour[static_cast<std::size_t>(j)]; }
    bool Inverted() const { return inverted; }
    const std::string& Section() const { return section; }

private:
    void ComputeSlopes();

    std::string section;
    int rows = 0;
    int columns = 1;
    std::vector<int> day;                   // 1..K
    std::vector<double> x;                  // 1..R
    std::vector<std::vector<double>> v, s;  // [1..K][1..R]
    std::vector<double> targetCap;          // 1..K, -1 without a TargetCap line
    std::vector<std::int64_t> weekDays;     // 1..K, -1 without a WeekDays line
    std::vector<int> startHour, stopHour;   // 1..K, -1 without their lines
    bool inverted = false;
};
