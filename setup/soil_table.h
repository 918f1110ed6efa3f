// The soil table, section "[soil_table]" of the control file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "soil_record.h"

class DiagLog;

// Reads the entries of "[soil_table]". `file` stands at the start of the line
// after the section header (as modelobject::FindSection leaves it);
// `objectName` names the reader in control-file messages.
//
// The result holds count + 1 records: record 0 with the count as its code,
// records 1..count in section order. Failures end the run: 17 for a count
// that is unreadable or negative, 29 for an entry that cannot be read or a
// section that ends before its last entry, 30 for consecutive entries with
// different layer counts (so one-line and horizon entries cannot be mixed).
std::vector<soilclass> ReadSoilTable(DiagLog& log, std::FILE* file, int soilVariant, const std::string& objectName);

// The conductivity of a soil type where it makes a cell of the derived grid
// "hydraulic_conductivity": at least 0 m/s, else the run ends with code 29.
void CheckSoilConductivity(DiagLog& log, const soilclass& s);
