// Special output: time series of grid values at single cells, written to
// tab-separated files. Its section "[special_output]" is optional; without
// it the sub-model is off and writes nothing.
//
// The output files are not available yet: a control file that switches the
// sub-model on ends the run.
#pragma once

#include <cstdint>
#include <string>

#include "model_context.h"
#include "teilmod.h"

class DiagLog;

class SpecialOutputClass : public teilmodellklasse {
public:
    // flag is handed on to every file and entity (the driver passes 1). A
    // failure is stored in error (104 for anything but an integer code) and
    // thrown.
    SpecialOutputClass(int& error, DiagLog& log, const std::string& moduleName, const ModelContext& context,
                       int flag);

    // Stores one row per file with the values of the step.
    void WriteStep(std::int64_t hour, std::int64_t day, std::int64_t month, std::int64_t year, bool switchOn,
                   int count);
    // Appends the buffered rows of every file.
    void FlushAll();
    // Empties the list of files. Writes nothing and logs nothing.
    void DeleteModule() override;

    int NumberOfFiles() const { return numberOfFiles; }

private:
    int flag = 0;
    int numberOfFiles = 0;
};
