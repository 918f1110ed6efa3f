// The substances (tracers) of a run, read and checked from the control-file
// section "[substance_transport]": a count of at most nine, then one line of
// keywords and key = value pairs per substance.
#pragma once

#include <string>
#include <vector>

#include "model_types.h"
#include "modelobject.h"
#include "tracer_info.h"

class DiagLog;

class tracer_ini_class : public modelobject {
public:
    static constexpr int kMaxTracers = 9;
    static constexpr std::size_t kMaxLine = 1198;  // characters of a tracer line, without its line end
    static constexpr std::size_t kMaxWord = 299;   // path, statext, gridext

    // Reads the section from `controlFileName`. On success error is 0 and
    // tracerCount and tracerTable (records 1..count, null for no tracer)
    // are handed back; otherwise error holds the code of the logged failure
    // (103 for one without a code) and the two are left alone.
    tracer_ini_class(int& error, DiagLog& log, const std::string& controlFileName, bool writeAsciiGrids,
                     bool writeDoubleGrids, const std::string& initialStateDirectory,
                     const std::string& defaultOutputDirectory, RegionPartition* regionPartition, int& tracerCount,
                     tracer_info*& tracerTable);

    void DeleteModule() override;

    int Count() const { return TracerCount; }
    const std::vector<tracer_info>& Table() const { return tracer_info_table; }

private:
    void ReadSection();
    void ReadTracer(int t, const std::string& line);

    int TracerCount = 0;
    std::vector<tracer_info> tracer_info_table;  // record 0 holds no tracer
};
