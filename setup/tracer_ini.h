// The substances (tracers) of a run, read and checked from the control-file
// section "[substance_transport]": a count of at most nine, then one line of
// keywords and key = value pairs per substance.
#pragma once

#include <string>
#include <vector>

#include "model_types.h"
#include "modelobject.h"

class DiagLog;

struct tracer_info {
    std::string Name;       // the first three characters of its name, lower case, padded with '_'
    int Radioactive = 0;    // 1: decays with half_time
    int Evaporating = 0;
    double min_conc = 0;
    double max_conc = 0;
    double half_time = 0;   // days; -9999 for a substance that does not decay
    double gwini = 0;       // initial concentration in the groundwater
    double soilini = 0;     // initial concentration in the soil
    std::string path;       // prefix of the substance's file names
    std::string statext;    // extension of its statistics file
    std::string gridext;    // extension of its grid file
    int statcode = 0;
    int gridcode = 0;
    double decayFactor = 0;  // per time step, written by the sub-model that transports it
};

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
