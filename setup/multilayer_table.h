// Multilayer land-use types, section "[multilayer_landuse]": each type names
// one land-use code per vegetation layer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class DiagLog;

class multilayerlanduseclass {
public:
    multilayerlanduseclass() = default;
    explicit multilayerlanduseclass(int code) : Code(code) {}

    // Fills the record from one entry. An entry without any layer code logs
    // the table's entry and ends the run with code 110.
    void ParseTableEntry(DiagLog& log, const std::string& entry);
    // The whole numbers of the key's value, split at ',' and ';'; codes gets
    // entry 0 = count and entries 1..count.
    static void ReadCodeList(const std::string& entry, const std::string& key, std::vector<int>& codes, int& count);
    void FreeNameBuffer() { Name.clear(); }

    std::string Name;             // one word, at most 199 characters
    int Code = 0;                 // record 0: the number of entries
    std::vector<int> LayerCodes;  // entry 0 = LayerCount, 1..n the land-use codes of the layers
    int LayerCount = 1;
    double k_extinct = 0.3;
    double LAI_scale = 10.0;
};

// Reads the entries of "[multilayer_landuse]". `file` stands at the start of
// the line after the section header; the caller finds the section, which is
// optional (no section: no table). The result holds count + 1 records, record
// 0 with the count as its code. Failures end the run: 17 for a count that is
// unreadable or below 1, 112 for an entry whose first line lacks
// "Landuse_Layers", 110 for an entry that cannot be read or a section that
// ends early, 111 for consecutive entries with different layer counts.
std::vector<multilayerlanduseclass> ReadMultilayerLanduseTable(DiagLog& log, std::FILE* file,
                                                               const std::string& objectName);
