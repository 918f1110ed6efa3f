// Zone, elevation, standard and variable grids: their definitions in the
// control file, the grid geometry from the zone grid and the grids themselves.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "defltuzr.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "gridfile_common.h"
#include "model_error.h"
#include "platform.h"

namespace {

// Grids from whose values the model builds its structures once at set-up:
// new values during a run would not reach them, so none of these may be
// read anew.
const char* const kSetUpOnlyGrids[] = {
    // the cell weights of every zone and statistics table, and the cell
    // sizes they come from
    grids::kRelCellArea,
    grids::kCellSizeX,
    grids::kCellSizeY,
    // the rotated coordinates of the interpolation
    grids::kCoordX,
    grids::kCoordY,
    // the process regions and the region weights of the superposition
    grids::kRiverLinks,
    grids::kRegressionRegions,
    // the sub-basins of the soil and snow models and of routing, the flow-time
    // zones of the direct flow
    grids::kSoilZones,
    grids::kFlowTimes,
    // the lake cells, the ponding depth (converted to mm once) and the lakes'
    // volume tables
    grids::kLakeCodes,
    grids::kMaxPondingStorage,
    // the glacier sub-basins, their glacier areas and the glaciers
    grids::kIceFirn,
    grids::kGlacierizedCells,
    grids::kGlacierCodes,
};

// Compares the whole identifier, case included. ParseStandardGrid uses it to refuse a periodicity
// for these grids, so a grid whose values feed a structure built once at set-up belongs in the
// list above.
bool IsSetUpOnlyGrid(const std::string& identifier) {
    for (const char* name : kSetUpOnlyGrids)
        if (identifier == name) return true;
    return false;
}

// The end position lets ParseStandardGrid cut the line exactly behind a word and keep the
// remaining text, with its spaces, for the key search.
struct Word {
    std::string text;
    std::size_t end = 0;  // one behind the word in its line
};

// The first `count` white-space separated words of line.
std::vector<Word> Words(const std::string& line, std::size_t count) {
    std::vector<Word> words;
    std::size_t pos = 0;
    // Stops early when the line runs out, so callers must test the size. For "a.grd  zone 1" and a
    // count of 2 the result is "a.grd" with end 5 and "zone" with end 11.
    while (words.size() < count) {
        const std::size_t begin = line.find_first_not_of(" \t\r\n\v\f", pos);
        if (begin == std::string::npos) break;
        std::size_t end = line.find_first_of(" \t\r\n\v\f", begin);
        // The last word has no white space behind it; its end is then the length of the line.
        if (end == std::string::npos) end = line.size();
        words.push_back(Word{line.substr(begin, end - begin), end});
        pos = end;
    }
    return words;
}

// Characters of text taken by a scan of "%d" at its start, 0 when none.
std::size_t ScanIntPrefix(const std::string& text, int& value) {
    int used = 0;
    // "%n" is not counted in the result of sscanf, so one converted number gives 1. "12abc" yields
    // 12 and returns 2; "abc" returns 0 and leaves value alone.
    if (std::sscanf(text.c_str(), "%d%n", &value, &used) != 1) return 0;
    return static_cast<std::size_t>(used);
}

// The format must hold exactly one "%d" and no other conversion; a text beyond 255 characters is
// cut.
std::string Formatted(const char* format, int number) {
    char text[256];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// The text behind the first '=' that follows key in keys; false when the key
// is absent. present tells whether the key itself stands in the text.
bool KeyValue(const std::string& keys, const char* key, std::string& value, bool& present) {
    // Cleared first, so a failed search cannot leave the value of an earlier key behind. On
    // success the value runs to the end of keys, further keys included, which is why callers scan
    // just its beginning.
    value.clear();
    const std::size_t at = keys.find(key);
    present = at != std::string::npos;
    if (!present) return false;
    const std::size_t equals = keys.find('=', at);
    // A key without a following '=' returns false with present set; periodicity and persistent use
    // this to tell a malformed entry from an absent one.
    if (equals == std::string::npos) return false;
    value = keys.substr(equals + 1);
    return true;
}

// For blank text it returns false and leaves word unchanged, so callers must test the result
// before using word.
bool FirstWord(const std::string& text, std::string& word) {
    const std::vector<Word> words = Words(text, 1);
    if (words.empty()) return false;
    word = words[0].text;
    return true;
}

}  // namespace

// --- definitions ------------------------------------------------------------

void defaultini::ReadGridDefinitions() {
    std::string name;
    FindSection("[zone_grid]", true);
    ReadControlValue(name, " Name for ");
    DefineGrid(grids::kZoneGridEntry, name, grids::kZoneGrid);

    FindSection("[elevation_model]", true);
    ReadControlValue(name, " Name for ");
    DefineGrid(grids::kElevationModelEntry, name, grids::kElevationModel);

    FindSection("[standard_grids]", true);
    int count = 0;
    ReadControlValue(count, "couner/number of grids ");
    // A negative count is treated as no standard grids.
    if (count < 0) count = 0;
    // The last standard grid lands on entry count + kElevationModelEntry, and an index equal to
    // kCapacity is already outside the pool.
    if (count + grids::kElevationModelEntry >= GridPool::kCapacity) {
        *log << "FATAL: no free grid in memory,(max. " << GridPool::kCapacity << ")!"
             << "[end-entry]";
        throw ModelError(12);
    }
    standardGridCount_ = count;
    // Starts with the standard grids; MakeDerivedGrid and ReadVariableGrids raise it later, while
    // standardGridCount_ keeps the number from the control file.
    gridCount_ = count;
    for (int i = 1; i <= count; ++i) ParseStandardGrid(i, i + grids::kElevationModelEntry);
    // The pool finds a grid by its identifier: a second grid of the same
    // identifier could never be found.
    for (int i = 2; i <= count; ++i)
        for (int j = 1; j < i; ++j) {
            const GridPoolRecord& later = (*pool)[i + grids::kElevationModelEntry];
            const GridPoolRecord& earlier = (*pool)[j + grids::kElevationModelEntry];
            if (later.internalName != earlier.internalName) continue;
            *log << "FATAL: error in control file, [standard_grids]: standard grid " << j << " (" << earlier.fileName
                 << ") and standard grid " << i << " (" << later.fileName << ") have the same identifier "
                 << later.internalName << "[end-entry]";
            throw ModelError(17);
        }
}

// Enters names only; the matrix comes later through RegisterGrid. It resets the write code to 0,
// so ParseStandardGrid must store its own code after this call, not before.
void defaultini::DefineGrid(int entry, const std::string& fileName, const std::string& identifier) {
    GridPoolRecord& record = (*pool)[entry];
    record.hasFileName = true;
    record.fileName = fileName;
    record.hasInternalName = true;
    record.internalName = identifier;
    writeCodes_[static_cast<std::size_t>(entry)] = 0;
}

void defaultini::DefinitionTooLong(const char* what, int number, const std::string& text, std::size_t limit) {
    *log << "FATAL: error in control file, [standard_grids]; the " << what << " of standard grid " << number
         << " is longer than " << static_cast<unsigned long>(limit) << " characters: " << text << "[end-entry]";
    throw ModelError(17);
}

// A definition is a file name, an identifier, optionally the fill code as a bare number, and then
// keys with '=' in free order. The fill code must be given in one of its two forms; the keys left
// out take the defaults set here.
void defaultini::ParseStandardGrid(int number, int entry) {
    std::string first, rest;
    if (controlFile.ReadToken(first)) controlFile.ReadLine(rest);
    // The token and the rest are joined again because the word positions below refer to one line.
    // If nothing could be read, the line is empty and fails the test for two words.
    const std::string line = first + rest;
    const std::vector<Word> words = Words(line, 3);
    if (words.size() < 2)
        ControlFileError(Formatted("\nerror reading a grid name or identifier %d in\n", number), objectName);

    const std::string& fileName = words[0].text;
    const std::string& identifier = words[1].text;
    if (fileName.size() > kMaxPathLength) DefinitionTooLong("file name", number, fileName, kMaxPathLength);
    if (identifier.size() > kMaxNameLength) DefinitionTooLong("identifier", number, identifier, kMaxNameLength);

    StandardGridSettings& settings = (*pool)[entry].standard;
    // The old form carries the fill code as its third word.
    bool oldForm = false;
    // Without a fill code as third word the keys begin directly behind the identifier.
    std::size_t keysStart = words[1].end;
    if (words.size() == 3) {
        int fill = 0;
        const std::size_t used = ScanIntPrefix(words[2].text, fill);
        if (used > 0) {
            oldForm = true;
            settings.fillCode = fill;
            // Steps back to the start of the third word and then over its digits, so keys glued to
            // the number survive: for "1;readcode=0" the search starts at ";readcode=0".
            keysStart = words[2].end - words[2].text.size() + used;
        }
    }
    const std::string keys = line.substr(keysStart);
    DefineGrid(entry, fileName, identifier);

    std::string value;
    bool present = false;
    int number1 = 0;
    // The key wins over the old form: with "1 fillcode = 2" the fill code is 2. A key whose value
    // is no number counts as not given, which is an error unless the old form supplied one.
    const bool fillGiven = KeyValue(keys, "fillcode", value, present) && ScanIntPrefix(value, number1) > 0;
    if (fillGiven)
        settings.fillCode = number1;
    else if (!oldForm)
        ControlFileError(Formatted("\nerror reading the fillcode for standard grid %d (found neither in old nor "
                                   "in new style standard grid definition) in\n",
                                   number),
                         objectName);

    // By default the file is read; ReadSetupGrids builds a filled grid instead when the code is 0
    // or below.
    settings.readCode = 1;
    if (KeyValue(keys, "readcode", value, present) && ScanIntPrefix(value, number1) > 0) settings.readCode = number1;
    settings.defaultValue = 0;
    double real = 0;
    // A value that is no number leaves the default at 0, whereas "nan" and "inf" are accepted by
    // sscanf and have to be refused separately below.
    if (KeyValue(keys, "defaultValue", value, present) && std::sscanf(value.c_str(), "%lf", &real) == 1) {
        // A grid made of (or filled with) "nan" would carry it into every result.
        if (!std::isfinite(real)) {
            *log << "FATAL: error in control file, [standard_grids]; the defaultValue of standard grid " << number
                 << " is no finite number: " << real << "[end-entry]";
            throw ModelError(17);
        }
        settings.defaultValue = real;
    }
    int writeCode = 0;
    if (KeyValue(keys, "writecode", value, present) && ScanIntPrefix(value, number1) > 0) writeCode = number1;
    writeCodes_[static_cast<std::size_t>(entry)] = writeCode;

    GridPoolRecord& record = (*pool)[entry];
    std::string word;
    if (KeyValue(keys, "outname", value, present) && FirstWord(value, word)) {
        if (word.size() > kMaxPathLength) DefinitionTooLong("outname", number, word, kMaxPathLength);
        record.hasOutputName = true;
        record.outputName = word;
        record.ownOutputName = 0;
    }
    settings.statFileName.clear();
    if (KeyValue(keys, "statfile", value, present) && FirstWord(value, word)) {
        if (word.size() > kMaxPathLength) DefinitionTooLong("statfile", number, word, kMaxPathLength);
        settings.statFileName = word;
    }
    settings.statCode = 0;
    if (KeyValue(keys, "statcode", value, present) && ScanIntPrefix(value, number1) > 0) settings.statCode = number1;

    settings.periodicity = -1;
    settings.periodicityPosition = -1;
    settings.periodicityUnit.clear();
    // Kept when no periodicity is given; with a persistent flag other than 0, ReadSetupGrids makes
    // no set-up copy.
    settings.persistent = 1;
    settings.persistenceDuration = 0;
    // The second test also lets in a key without '=', so that an incomplete periodicity stops the
    // run instead of being ignored.
    if (KeyValue(keys, "periodicity", value, present) || present) {
        // Three words in fixed order: "1 D 5" gives the count 1, the unit D and the position 5.
        // Text behind the third word is left to the other keys.
        const std::vector<Word> parts = Words(value, 3);
        int count = 0, position = 0;
        if (!present || parts.size() < 3 || ScanIntPrefix(parts[0].text, count) == 0 ||
            ScanIntPrefix(parts[2].text, position) == 0) {
            *log << "FATAL: error in control file, [standard_grids]; error reading the periodicity (count, unit, "
                    "position) of standard grid "
                 << number << "[end-entry]";
            throw ModelError(17);
        }
        if (parts[1].text.size() > kMaxUnitLength)
            DefinitionTooLong("periodicity unit", number, parts[1].text, kMaxUnitLength);
        // A unit that names no period never reads the grid anew, so the
        // structures built from it at set-up stay right.
        if (count > 0 && UnitNamesAPeriod(parts[1].text) && IsSetUpOnlyGrid(identifier)) {
            *log << "FATAL: error in control file, [standard_grids]; standard grid " << number << " (" << fileName
                 << ", " << identifier << ") has a periodicity, but the model builds its structures from " << identifier
                 << " once at set-up and cannot take new values of it during a run[end-entry]";
            throw ModelError(17);
        }
        // Meant as a period most likely (a month in lower case): the user
        // learns that the grid stays as read.
        if (count > 0 && !UnitNamesAPeriod(parts[1].text))
            *log << "WARNING: standard grid " << number << " (" << fileName << ", " << identifier
                 << "): the periodicity unit \"" << parts[1].text
                 << "\" names no period (H, D, M or Y): the grid is read at set-up only[end-entry]";
        settings.periodicity = count;
        settings.periodicityUnit = parts[1].text;
        settings.periodicityPosition = position;
        // Looked for only inside a valid periodicity; without one, a persistent key has no effect.
        // Both flag and duration are required, so the key without '=' leaves an empty value and
        // stops the run.
        if (KeyValue(keys, "persistent", value, present) || present) {
            int flag = 0, duration = 0;
            if (std::sscanf(value.c_str(), "%d %d", &flag, &duration) != 2) {
                *log << "FATAL: error in control file, [standard_grids]; error reading the persistence (flag, "
                        "duration) of standard grid "
                     << number << "[end-entry]";
                throw ModelError(17);
            }
            settings.persistent = flag;
            settings.persistenceDuration = duration;
        }
    }
    settings.periodsCounted = 0;
    settings.positionCounter = 0;
    settings.lastDatePart = 9999;
}

void defaultini::ReadRadiationCorrection() {
    FindSection("[radiation_correction]", true);
    int value = 0;
    // Read into a local, so a line without a number leaves radiationCorrection_ at its former
    // value and raises no error here.
    if (ScanInt(value)) radiationCorrection_ = value;
}

// --- geometry ---------------------------------------------------------------

void defaultini::ReadGridGeometry(int& columns, int& rows, double& xllCorner, double& yllCorner, double& cellSize,
                                  double& nodataValue) {
    const platform::CtrlCIgnored ignored(platform::AfterFile::DefaultAction);
    // A copy, so that the added path does not change the file name in the pool record, from which
    // ReadZoneGrid reads the grid itself.
    std::string name = (*pool)[grids::kZoneGridEntry].fileName;
    AddDefaultPath(initialStateDirectory, name);

    // Opened once: a zone grid that is missing fails at once.
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        *log << "FATAL: error opening " << name << "[end-entry]";
        throw ModelError(21);
    }

    double header[12] = {};
    char magic[4] = {};
    const std::size_t magicRead = std::fread(magic, 1, 4, file);
    // Three formats are tried in turn: text by its first four bytes, then doubles, then floats.
    // Each attempt rewinds first because the one before has consumed bytes.
    if (magicRead == 4 && gridfile::IsTextGridMark(magic)) {
        std::rewind(file);
        for (int i = 0; i < 6; ++i) {
            // "%*s" skips the label without comparing it or counting it in the result, so the
            // order of the six lines decides: "ncols 120" in the first one sets header[0] to 120.
            if (std::fscanf(file, "%*s %lf", &header[i]) != 1) {
                std::fclose(file);
                *log << "FATAL: error reading " << name << "[end-entry]";
                throw ModelError(22);
            }
        }
    } else {
        std::rewind(file);
        const std::size_t doubles = std::fread(header, sizeof(double), 12, file);
        // The sixth value must be -9999, which both double and float hold exactly, so the plain
        // comparison is sound. In a float file these eight bytes are its eleventh and twelfth
        // values taken together.
        if (doubles >= 6 && header[5] == -9999.0) {
            // The mark has identified the format by now, so a short header is reported as a read
            // error and not tried as floats.
            if (doubles < 12) {
                std::fclose(file);
                *log << "FATAL: error reading double value from the header of " << name << "[end-entry]";
                throw ModelError(22);
            }
        } else {
            std::rewind(file);
            float floats[6] = {};
            const std::size_t read = std::fread(floats, sizeof(float), 6, file);
            if (read < 6 || floats[5] != -9999.0f) {
                std::fclose(file);
                *log << "FATAL: could not recognise file format (ascii, double or double) for " << name
                     << "[end-entry]";
                throw ModelError(22);
            }
            // Starts again from the beginning, since the test above read six values and the float
            // header is taken as twelve, each widened to double.
            std::rewind(file);
            for (int i = 0; i < 12; ++i) {
                float value = 0;
                if (std::fread(&value, sizeof(float), 1, file) != 1) {
                    std::fclose(file);
                    *log << "FATAL: error reading double value #" << i + 1 << " from the header of " << name
                         << "[end-entry]";
                    throw ModelError(22);
                }
                header[i] = value;
            }
        }
    }
    // A grid without cells (or a header that is no number of cells) cannot
    // carry a model.
    const double columnCount = std::floor(header[0]);
    const double rowCount = std::floor(header[1]);
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    // The upper limit keeps the conversion to int below in range. A header value of 0.5 is floored
    // to 0 and refused, 120.7 gives 120 columns.
    if (!(columnCount >= 1 && columnCount <= 1e8) || !(rowCount >= 1 && rowCount <= 1e8)) {
        std::fclose(file);
        *log << "FATAL: error reading " << name << ": the header gives no cells (" << header[0] << " columns, "
             << header[1] << " rows)[end-entry]";
        throw ModelError(22);
    }
    // Assigned after the header checks, so a refused header leaves the caller's variables, the
    // members of the model in ReadZoneGrid, unchanged.
    columns = static_cast<int>(columnCount);
    rows = static_cast<int>(rowCount);
    xllCorner = header[2];
    yllCorner = header[3];
    cellSize = header[4];
    nodataValue = header[5];
    if (std::fclose(file) != 0) {
        *log << "FATAL: error closing grid " << name << "[end-entry]";
        throw ModelError(23);
    }
}

// --- the grids --------------------------------------------------------------

Matrix defaultini::MakeFilledGrid(double value, bool activeWhenGreater) {
    // Needs zoneGrid, nrows and ncols, so ReadZoneGrid must have run. Rows start at 1, but the
    // columns include a column 0, which is not filled here.
    Matrix m = matrix(1, nrows, 0, ncols, nrows);
    for (int r = 1; r <= nrows; ++r) {
        const double* zone = zoneGrid[r];
        double* row = m[r];
        for (int c = 1; c <= ncols; ++c) {
            // The two tests differ for zone values below nodata: with nodata -9999, a zone of
            // -10000 is active under the second test and inactive under the first.
            const bool active = activeWhenGreater ? zone[c] > nodata : zone[c] != nodata;
            row[c] = active ? value : nodata;
        }
    }
    return m;
}

// The copy has its own memory, so later changes of the source do not reach it. Unlike
// MakeFilledGrid it includes column 0; the source must have the same bounds.
Matrix defaultini::CopyGrid(Matrix source) {
    Matrix m = matrix(1, nrows, 0, ncols, nrows);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 0; c <= ncols; ++c) m[r][c] = source[r][c];
    return m;
}

void defaultini::ReadZoneGrid() {
    // The geometry comes first because the matrices made later take their size from it.
    // ReadGridDefinitions must have run before, as the file name is taken from the pool.
    ReadGridGeometry(ncols, nrows, xll, yll, cellsize, nodata);
    firstRow = 1;
    lastRow = nrows;

    GridPoolRecord& zone = (*pool)[grids::kZoneGridEntry];
    const std::string zoneFile = zone.fileName;
    Matrix m = nullptr;
    ReadGrid(zoneFile, m, 0, true, true, false, true, true, zone.standard.defaultValue);
    RegisterGrid(grids::kZoneGridEntry, zoneFile, m, nullptr, 0, grids::kZoneGrid, writeCodes_[grids::kZoneGridEntry],
                 1, nrows);
    // The same matrix as in the pool, not a copy: a change through one is seen through the other.
    zoneGrid = m;

    riverLinksEntry_ = GetGridIndex(grids::kRiverLinks, true);
    // An index of 0 or below means that the control file defines no such grid; ReadSetupGrids then
    // has no entry to leave out for it.
    if (riverLinksEntry_ > 0) {
        GridPoolRecord& links = (*pool)[riverLinksEntry_];
        const std::string fileName = links.fileName;
        const std::string identifier = links.internalName;
        Matrix linksGrid = nullptr;
        ReadGrid(fileName, linksGrid, 0, true, true, true, true, true, links.standard.defaultValue);
        RegisterGrid(riverLinksEntry_, fileName, linksGrid, nullptr, 0, identifier,
                     writeCodes_[static_cast<std::size_t>(riverLinksEntry_)], 1, nrows);
    }
}

void defaultini::ReadSetupGrids() {
    for (int entry = grids::kElevationModelEntry; entry <= LastEntry(); ++entry) {
        GridPoolRecord& record = (*pool)[entry];
        // Entries that already have a matrix are left alone, as is the river links grid, which
        // ReadZoneGrid has read; reading them again would replace a matrix already in use.
        if (record.matrix || entry == riverLinksEntry_) continue;
        StandardGridSettings& settings = record.standard;
        const std::string fileName = record.fileName;
        const std::string identifier = record.internalName;
        const int writeCode = writeCodes_[static_cast<std::size_t>(entry)];
        Matrix m = nullptr;
        // Any positive code reads the file. Otherwise the file name is just registered and the
        // active cells get the default value.
        if (settings.readCode > 0) {
            ReadGrid(fileName, m, settings.fillCode, true, true, true, true, true, settings.defaultValue);
            RegisterGrid(entry, fileName, m, nullptr, 0, identifier, writeCode, 1, nrows);
        } else {
            m = MakeFilledGrid(settings.defaultValue, false);
            RegisterGrid(entry, fileName, m, nullptr, 0, identifier, writeCode, 1, nrows);
            ExchangeHook7(entry, m);
        }
        // Taken right after reading, while the grid still holds its set-up values.
        if (!settings.persistent && m) settings.setupCopy = CopyGrid(m);
    }
}

void defaultini::ReadVariableGrids() {
    OpenCopy(28, "FATAL: error opening ");
    FindSection("[variable_grids]", true);
    int count = 0;
    ReadControlValue(count, " number of variable grids ");
    variableGridCount_ = 0;
    firstVariableEntry_ = 0;
    // Index 0 is a placeholder, so the code of variable grid k stands at index k.
    variableReadCodes_.assign(1, 0);
    if (count <= 0) {
        CloseCopy();
        return;
    }
    // Variable grids follow the standard grids and the derived ones already counted in gridCount_:
    // with five standard and two derived grids the first lies eight entries behind the elevation
    // model. Fixed before the loop, because the loop itself raises gridCount_.
    const int first = grids::kElevationModelEntry + gridCount_ + 1;
    for (int k = 1; k <= count; ++k) {
        const int entry = first + k - 1;
        if (entry >= GridPool::kCapacity) {
            *log << "FATAL: no free grid found in memory (an Position " << GridPool::kCapacity << ")\n"
                 << "[end-entry]";
            CloseCopy();
            throw ModelError(12);
        }
        std::string head, rest;
        if (controlFile.ReadToken(head)) controlFile.ReadLine(rest);
        const std::string line = head + rest;
        // All four words are required and stand in fixed order: file name, identifier, fill code
        // and default value. There are no keys here, and words behind the fourth are ignored.
        const std::vector<Word> words = Words(line, 4);
        int fillCode = 0;
        double defaultValue = 0;
        if (words.size() < 4 || ScanIntPrefix(words[2].text, fillCode) == 0 ||
            std::sscanf(words[3].text.c_str(), "%lf", &defaultValue) != 1 || !std::isfinite(defaultValue))
            ControlFileError(Formatted("\nfile for vargrid %d or the identifier or the fillcode or the defaultvalue "
                                       "(which is new in version 7.7) in ",
                                       k),
                             objectName);
        const std::string& fileName = words[0].text;
        const std::string& identifier = words[1].text;
        if (fileName.size() > kMaxPathLength || identifier.size() > kMaxNameLength) {
            *log << "FATAL: error in control file, [variable_grids]; the file name (at most 1200 characters) or "
                    "the identifier (at most 100 characters) of variable grid "
                 << k << " is too long: " << fileName << " " << identifier << "[end-entry]";
            throw ModelError(17);
        }
        int writeCode = 0;
        int readCode = 0;
        // The write code and the read code follow the definition line in this order; exchanging
        // the two calls would swap their meaning.
        ReadControlValue(writeCode, "Writegrid for a variable grid ");
        ReadControlValue(readCode, "Readgrid for a variable grid ");

        // Registered once the matrix exists: a ".filled" copy (write code 8)
        // is written at registration.
        Matrix m = nullptr;
        // The code must be exactly 1 to read the file; a 2, which reads a standard grid, gives a
        // filled grid here.
        if (readCode == 1)
            ReadGrid(fileName, m, fillCode, true, true, true, true, true, 0.0);
        else
            m = MakeFilledGrid(defaultValue, true);
        RegisterGrid(entry, fileName, m, nullptr, 0, identifier, writeCode, 1, nrows);
        variableReadCodes_.push_back(readCode);
        // Shares the matrix with the pool entry, so it must not outlive that matrix.
        if (identifier == grids::kSoilStorage) soilStorage_ = m;
        if (k == 1) firstVariableEntry_ = entry;
        // Counted after registration, so a definition that throws is in neither count.
        ++variableGridCount_;
        ++gridCount_;
    }
    CloseCopy();
}
