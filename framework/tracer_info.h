// One substance (tracer) of the run, as the tracer set-up reads it from
// "[substance_transport]" and the sub-models' tracer grids use it.
#pragma once

#include <string>

struct tracer_info {
    std::string Name;     // the first three characters of its name, lower case, padded with '_'
    int Radioactive = 0;  // 1: decays with half_time
    int Evaporating = 0;
    double min_conc = 0;
    double max_conc = 0;
    double half_time = 0;  // days; -9999 for a substance that does not decay
    double gwini = 0;      // initial concentration in the groundwater
    double soilini = 0;    // initial concentration in the soil
    std::string path;      // prefix of the substance's file names
    std::string statext;   // extension of its statistics file
    std::string gridext;   // extension of its grid file
    int statcode = 0;
    int gridcode = 0;
    double decayFactor = 0;  // per time step, written by the sub-model that transports it
};
