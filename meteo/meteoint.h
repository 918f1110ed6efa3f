// Interpolation of one meteorological variable from its station data onto
// the grid of the model area, once per time step. The result grid is
// registered in the pool under the variable's name.
//
// No interpolation method is available yet: building an interpolator ends
// the run (see notavailable.h).
#pragma once

#include <cstdint>
#include <string>

#include "model_context.h"
#include "modelobject.h"

class DiagLog;

class meteointerpol : public modelobject {
public:
    // position: the variable's place among the interpolators (1..count);
    // poolIndex: the pool entry of the result grid. A failure is stored in
    // error (103 for anything but an integer code) and thrown.
    meteointerpol(int& error, DiagLog& log, const ModelContext& context, const std::string& name, int position,
                  int poolIndex);

    void DeleteModule() override;
    virtual void SetWarnings(int on) { warnings = on; }
    virtual void SetTimeOffset(double hours) { timeOffsetHours = hours; }
    // Date of the current data record.
    virtual void GetDataDate(std::int64_t& hour, std::int64_t& day, std::int64_t& month, std::int64_t& year);
    virtual void Interpolate(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year);
    virtual void ReadNextDataSet();
    virtual bool IsEndOfData() { return endOfData; }
    // The current record becomes the last one of the run.
    virtual void StoreDataDate();
    virtual void FlushStatistics() {}
    // Methods 10 and 11 fit their elevation regression to the current record.
    virtual void ComputeElevationRegression(int mode);
    virtual void WriteResultGrid();

    int InterpolationMethod() const { return method; }
    int ResultIndex() const { return resultIndex; }

private:
    int method = 0;
    int position = 0;
    int resultIndex = 0;
    int warnings = 0;
    ModelDate dataDate;
    bool endOfData = true;
};
