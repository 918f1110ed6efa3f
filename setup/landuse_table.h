// The land-use table, section "[landuse_table]" of the control file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "landuse_record.h"

class DiagLog;

// Reads the entries of "[landuse_table]". `file` stands at the start of the
// line after the section header (as modelobject::FindSection leaves it);
// `objectName` names the reader in control-file messages.
//
// The result holds count + 1 records: positions 1..count are the entries in
// section order; position 0 is the summary (its code is the count, its reset
// and write days of the vegetation period are the first of the entries' days
// that are at least 1, or 1 and 365). Every failure logs its entries and
// ends the run: 17 for a count that is unreadable or negative, 29 for an
// entry that cannot be read, a section that ends before its last entry or
// a value of a row beyond its physical range (albedo and cover 0..1, leaf
// area, root depth and resistances at least 0, roughness length above 0).
std::vector<landuseclass> ReadLanduseTable(DiagLog& log, std::FILE* file, int soilVariant,
                                           const std::string& objectName);

// The method name that makes `line` the first line of an entry of key =
// value pairs, or an empty text for a line of the old format.
std::string LanduseEntryMethod(const std::string& line);
