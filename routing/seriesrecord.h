// The checks of the record a routing item (an inflow or an abstraction)
// reads from its series at a step: the record is there, it is the step's,
// and its discharge is a discharge. Each failure is a FATAL entry and its
// code.
#pragma once

#include <cstdint>
#include <string>

#include "model_types.h"

class DiagLog;
class TimeSeriesBuffer;

namespace seriesrecord {

constexpr int kCodeDates = 36;
constexpr int kCodeEnd = 39;
// Values at or below this mark a missing record.
constexpr double kMissing = -9998;

// "error comparing dates in <file>: read ..., should be ...".
std::string DateMismatch(const std::string& file, const ModelDate& read, const ModelDate& model);

// The reader stands on a record of the model date; `kind` and `code` name
// the item ("inflow", 3).
void RequireStepRecord(DiagLog& log, const TimeSeriesBuffer& series, const std::string& file, const char* kind,
                       int code, const ModelDate& date);

// A value of the record (at column `column` as the item counts it) that is
// negative but not missing ends the run.
void RequireDischarge(DiagLog& log, const TimeSeriesBuffer& series, const std::string& file, const char* kind, int code,
                      double q, int column);

}  // namespace seriesrecord
