// Set-up of an abstraction: its item, its input series and the amount of a
// step.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "abstraktion.h"
#include "diaglog.h"
#include "model_error.h"
#include "seriesrecord.h"
#include "textscan.h"

namespace {

// These codes travel in ModelError: 44 for an item that cannot be used, 37 for a file that cannot
// be opened or an overlong name, 38 for a series that lacks its format, its column or its start
// date.
constexpr int kCodeMode = 44;
constexpr int kCodeOpen = 37;
constexpr int kCodeSeries = 38;
using seriesrecord::kMissing;

// The next whitespace-delimited word, cut at its first ')'.
std::string Word(const std::string& text, std::size_t& position) {
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position]))) ++position;
    // The position ends behind the whole word, bracket and all: from "extern)x" the caller gets
    // "extern" and goes on behind the x. At the end of the text the result is empty, which callers
    // must expect.
    const std::size_t begin = position;
    while (position < text.size() && !std::isspace(static_cast<unsigned char>(text[position]))) ++position;
    std::string word = text.substr(begin, position - begin);
    const std::size_t bracket = word.find(')');
    if (bracket != std::string::npos) word.resize(bracket);
    return word;
}

// strtod skips leading white space and also accepts "nan" and "inf", so the caller has to check
// the range. On failure the position stays where it was.
bool Number(const std::string& text, std::size_t& position, double& value) {
    const char* begin = text.c_str() + position;
    char* end = nullptr;
    value = std::strtod(begin, &end);
    if (end == begin) return false;
    position += static_cast<std::size_t>(end - begin);
    return true;
}

// The order of the words fixes the mode numbers 3 to 8 that the rest of the class tests for, so a
// new word may only go at the end. The comparison is exact, and 0 marks an unknown word.
int ModeOf(const std::string& word) {
    static const char* const kWords[] = {"intern",           "extern",           "from_file",
                                         "intern_with_rule", "extern_with_rule", "intern_with_rule_from_reservoir"};
    for (int i = 0; i < 6; ++i)
        if (word == kWords[i]) return i + 3;
    return 0;
}

}  // namespace

// Has to run before ReadMode, which reports through the log and converts its limits with the areas
// and the time step. Only the address of the log is kept, so the log must outlive this object.
void AL_class::Setup(DiagLog& l, const std::vector<std::string>& names, const std::string& directory, double area,
                     double divisor, double timeStep) {
    log = &l;
    tracerNames = names;
    tracerCount = static_cast<int>(names.size());
    concentrations.assign(static_cast<std::size_t>(tracerCount) + 1, 0.0);
    defaultOutputDirectory = directory;
    catchmentArea = area;
    areaDivisor = divisor;
    dt = timeStep;
}

void AL_class::AddDefaultPath(const std::string& directory, std::string& name) {
    // The two strings are joined without a separator, so the directory has to end with its own.
    if (!directory.empty() && !name.empty() && name[0] != '/' && name[0] != '~') name = directory + name;
    if (name.size() > kMaxName) {
        *log << "FATAL: the file name of abstraction " << code << " is longer than "
             << static_cast<unsigned long>(kMaxName) << " characters: " << name << "[end-entry]";
        throw ModelError(kCodeOpen);
    }
}

std::string AL_class::RuleSection() const { return "[abstraction_rule_abstraction_" + std::to_string(code) + "]"; }

// Reads the item strictly from left to right, since each part starts where the last one left the
// position. What follows the mode word depends on the mode: a table name for 4 and 7, series and
// table for 5, three limits with a unit for 3 and 4. Mode 4 therefore has its file name in front
// of the numbers.
void AL_class::ReadMode(int itemCode, const std::string& text, std::size_t& position, const ModelDate& start) {
    code = itemCode;
    MoveBehind(text, position, "=");
    const std::string word = Word(text, position);
    mode = ModeOf(word);
    if (mode == 0) {
        *log << "FATAL: the modus \"" << word << "\" is not supported for abstraction " << code << "[end-entry]";
        throw ModelError(kCodeMode);
    }
    if (mode == 4 || mode == 7) outputFile = Word(text, position);
    if (mode == 5) {
        MoveBehind(text, position, "input_file");
        MoveBehind(text, position, "=");
        inputFile = Word(text, position);
        MoveBehind(text, position, "=");
        bool read = false;
        column = ReadInt(text, position, read);
        MoveBehind(text, position, "=");
        outputFile = Word(text, position);
    }
    if (mode == 3 || mode == 4) {
        double values[3] = {0, 0, 0};
        for (double& v : values)
            if (!Number(text, position, v)) {
                *log << "FATAL: abstraction " << code << " (" << word
                     << "): the minimum flow, the fraction and the maximum must follow the mode word[end-entry]";
                throw ModelError(kCodeMode);
            }
        // A minimum or a maximum below 0 and a share beyond 0..1 are no rule.
        const char* const names[3] = {"minimum flow", "fraction", "maximum"};
        for (int i = 0; i < 3; ++i) {
            const double most = i == 1 ? 1.0 : std::numeric_limits<double>::max();
            // Written as a negated condition so that "nan", which fails both comparisons, is
            // refused too; the upper bound keeps out "inf".
            if (!(values[i] >= 0 && values[i] <= most)) {
                *log << "FATAL: abstraction " << code << " (" << word << "): the " << names[i] << " " << values[i]
                     << " is out of range; it must be " << (i == 1 ? "from 0 to 1" : "a finite number of at least 0")
                     << "[end-entry]";
                throw ModelError(kCodeMode);
            }
        }
        minimum = values[0];
        fraction = values[1];
        maximum = values[2];
        const std::string unit = Word(text, position);
        // The limits are compared with flows in mm per step, so discharges are converted once
        // here: 2 m³/s at 60 minutes over a reference area of 36 become 2 * 0.06 * 60 / 36 = 0.2
        // mm. With other unit words the numbers are taken as depths already. The fraction has no
        // unit and stays.
        if (unit.find("m^3/s") != std::string::npos || unit.find("m3/s") != std::string::npos ||
            unit.find("m3s") != std::string::npos) {
            minimum = DischargeToDepth(minimum, ReferenceArea(), dt);
            maximum = DischargeToDepth(maximum, ReferenceArea(), dt);
        }
    }
    if ((mode == 4 || mode == 5 || mode == 7) && outputFile.empty()) {
        *log << "FATAL: abstraction " << code << " (" << word << ") names no output file[end-entry]";
        throw ModelError(kCodeMode);
    }
    // The series comes before the table: a bad series or start date ends the run before
    // CreateTable empties an existing output file.
    if (mode == 5) OpenSeries(start);
    if (WritesTable()) CreateTable();
}

// Leaves the series standing on the record of the start date, where the first call of
// ComputeAbstraction reads it. The input name is used as read, without the default directory.
void AL_class::OpenSeries(const ModelDate& start) {
    series = std::make_unique<TimeSeriesBuffer>(inputFile, 0, 1000000);
    if (series->status == TimeSeriesBuffer::kCannotOpen) {
        *log << "FATAL: error opening " << inputFile << " for abstraction " << code << "[end-entry]";
        throw ModelError(kCodeOpen);
    }
    if (series->status == TimeSeriesBuffer::kFormatError) {
        *log << "FATAL: error reading " << inputFile << " for abstraction " << code << ": " << series->ErrorText()
             << "[end-entry]";
        throw ModelError(kCodeSeries);
    }
    // A column the records do not hold would read as missing every step.
    if (column < 0 || column >= series->ValueCount()) {
        *log << "FATAL: abstraction " << code << ": " << inputFile << " has no value column " << column << " (it holds "
             << static_cast<long>(series->ValueCount()) << ", counted from 0 behind the date)[end-entry]";
        throw ModelError(kCodeSeries);
    }
    // Next runs before each comparison, so the search starts in front of the records and not on
    // one.
    series->SetPosition(-1);
    for (;;) {
        series->Next();
        if (series->status == TimeSeriesBuffer::kPastEnd || series->status == TimeSeriesBuffer::kFormatError) {
            *log << "FATAL: starting date " << start.day << "." << start.month << "." << start.year << ", "
                 << start.hour << ". h in " << inputFile << " not found.[end-entry]";
            throw ModelError(kCodeSeries);
        }
        seriesDate = series->GetDate();
        // Years below 1000 count from 1900, so 95 is compared as 1995. Year, month, day and hour
        // must all match; a start between two records runs on to the fatal entry.
        if (seriesDate.year < 1000) seriesDate.year += 1900;
        if (seriesDate.year == start.year && seriesDate.month == start.month && seriesDate.day == start.day &&
            seriesDate.hour == start.hour)
            break;
    }
}

void AL_class::CheckSeriesRecord(const ModelDate& date) const {
    seriesrecord::RequireStepRecord(*log, *series, inputFile, "abstraction", code, date);
    seriesrecord::RequireDischarge(*log, *series, inputFile, "abstraction", code, series->GetValue(column), column);
}

// The limits are depths over the old area, so they are rescaled to keep the same volume: 0.2 mm
// over 100 become 0.4 mm over 50. This must happen before catchmentArea is replaced. Series values
// and rule results need no such step, as they are converted with the current area each time.
void AL_class::AdjustArea(double area) {
    if (!(area > 0)) return;
    minimum *= catchmentArea / area;
    maximum *= catchmentArea / area;
    catchmentArea = area;
}

// Until this is called the target zones hold -1 and 0, and the rule modes then apply no limit from
// the receiving channel.
void AL_class::SetTarget(int zone, int tributaryZone, double area, double tributarySlotArea) {
    targetZone = zone;
    targetTributaryZone = tributaryZone;
    targetArea = area;
    tributaryArea = tributarySlotArea;
}

// The flow before any abstraction is `available`, while `total` carries what was taken so far, so
// the abstractions of a description must be computed one after the other with the same `total`.
// Mode 8 falls to the default and yields 0 here, because the reservoir step evaluates its rule.
double AL_class::ComputeAbstraction(const std::vector<std::vector<double>>& zoneFlows, double& total, double available,
                                    const ModelDate& date) {
    lastDate = date;
    const double residual = available - total;
    double a = 0;
    switch (mode) {
        case 3:
        case 4:
            // The share applies to the whole flow above the minimum, not to the residual. With 10
            // mm available, minimum 4 and fraction 0.5, the first abstraction takes 3 and an equal
            // second one 3 more; for a third the residual is 4, so the next line cuts its 3 to 0.
            a = residual >= minimum ? (available - minimum) * fraction : 0;
            // All abstractions of the step together leave the minimum.
            if (residual - a < minimum) a = residual - minimum;
            // Below the minimum the line above gives a negative amount, which becomes 0 here
            // before the maximum applies.
            a = std::min(std::max(a, 0.0), maximum);
            break;
        case 5: {
            // The initialisation routing (month 0) takes the start record.
            if (date.month > 0 && series) CheckSeriesRecord(date);
            double v = series ? series->GetValue(column) : kMissing;
            // A missing value means no abstraction in this step; the run goes on.
            if (v <= kMissing) v = 0;
            a = std::min(DischargeToDepth(v, ReferenceArea(), dt), residual);
            // One record is used up per call, so a step must call this only once. The
            // initialisation routing leaves the series on the start record for the first real
            // step.
            if (date.month > 0 && series) series->Next();
            break;
        }
        case 6:
        case 7:
            // The rule sees the discharge before the earlier abstractions of the step; only its
            // result is held to what they left.
            a = std::min(EvaluateRule(zoneFlows, date, DepthToDischarge(available, ReferenceArea(), dt)), residual);
            break;
        default:
            a = 0;
    }
    // No abstraction gives water, none takes more than is left.
    a = std::min(std::max(a, 0.0), std::max(residual, 0.0));
    total += a;
    return a;
}
