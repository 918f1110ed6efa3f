// Set-up of a reservoir: its item, its lake and level-volume table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "diaglog.h"
#include "model_error.h"
#include "one_based.h"
#include "speicher.h"
#include "tracer_info.h"

namespace {

// The number behind the first "=" behind `at`; false when there is none.
bool NumberBehindEquals(const std::string& text, std::size_t at, double& value, std::size_t* end = nullptr) {
    // The search for "=" runs on from `at` and skips whatever lies between, so "V0 [m3] = 500"
    // gives 500. `end` gets the offset in the whole text, not in the part read, so a caller can go
    // on reading from there.
    const std::size_t equals = text.find('=', at);
    if (equals == std::string::npos) return false;
    const char* begin = text.c_str() + equals + 1;
    char* stop = nullptr;
    value = std::strtod(begin, &stop);
    if (stop == begin) return false;
    if (end) *end = static_cast<std::size_t>(stop - text.c_str());
    return true;
}

}  // namespace

// Runs before ReadParams, which needs the directory for the file name, the tracer count for its
// checks and the vectors already at their size. The log and the tracer records are kept as
// pointers and must outlive the reservoir.
void SP_class::Setup(DiagLog& l, const tracer_info* tracers, int count, int subbasin, const ReservoirGeometry& g,
                     int lakeOn, const std::string& directory) {
    log = &l;
    tracerRecords = tracers;
    tracerCount = count;
    subbasinCode = subbasin;
    geometry = g;
    lakeFlag = lakeOn;
    outputDirectory = directory;
    // Slot 0 holds the water volume, slots 1 to tracerCount the concentrations, hence one slot
    // more than there are tracers.
    const std::size_t n = static_cast<std::size_t>(tracerCount) + 1;
    volume.assign(n, 0.0);
    previousVolume.assign(n, 0.0);
    gridVolume.assign(n, 0.0);
    initialConcentration.assign(n, 0.0);
}

// The two parts are joined without a separator, so the directory has to end in one: "out/" and
// "sp.txt" give "out/sp.txt". Names from the root or the home directory stay as they are.
void SP_class::AddDefaultPath(const std::string& directory, std::string& name) {
    if (directory.empty() || name.empty() || name[0] == '/' || name[0] == '~') return;
    name = directory + name;
}

// Callers write their message first; this ends that log entry and throws, so nothing behind a call
// of Fatal runs.
void SP_class::Fatal(int errorCode) {
    *log << "[end-entry]";
    throw ModelError(errorCode);
}

// Each key is searched from `position` on its own, so the keys may stand in any order. The values
// are checked before volume and the row buffer are filled from them. The code set here also picks
// the lake cells, the table's file name and the rule section later on.
void SP_class::ReadParams(int reservoirCode, const std::string& text, std::size_t position) {
    code = reservoirCode;
    const auto missing = [&](const char* key) {
        *log << "FATAL: for reservoir " << code << ": no \"" << key << " =\" found!";
        Fatal(35);
    };

    const std::size_t fileKey = text.find("file", position);
    // A missing key passes its npos on, so one test covers both a missing "file" and a missing
    // "=".
    const std::size_t fileEquals = fileKey == std::string::npos ? fileKey : text.find('=', fileKey);
    if (fileEquals == std::string::npos) missing("file");
    std::size_t begin = text.find_first_not_of(" \t\r\n", fileEquals + 1);
    if (begin == std::string::npos) missing("file");
    // The name is one word; a comma or a bracket behind it belongs to the
    // item's text.
    const std::size_t end = text.find_first_of(" \t\r\n,;()", begin);
    fileName = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (fileName.size() > 1200) {
        *log << "FATAL: for reservoir " << code << ": the file name is longer than 1200 characters";
        Fatal(35);
    }
    AddDefaultPath(outputDirectory, fileName);

    const std::size_t v0 = text.find("V0", position);
    if (v0 == std::string::npos || !NumberBehindEquals(text, v0, initialVolume)) missing("V0");
    // A negative start would release water that is not there; one that is
    // not a number would leave the reservoir empty without a word.
    if (!(std::isfinite(initialVolume) && initialVolume >= 0)) {
        *log << "FATAL: for reservoir " << code << ": \"V0 =\" must be a finite number of at least 0 m3 ("
             << initialVolume << ")";
        Fatal(35);
    }

    const std::size_t c0 = text.find("C0", position);
    std::size_t after = 0;
    double first = 0;
    // `after` now stands behind the first concentration, where the loop below goes on reading.
    if (c0 == std::string::npos || !NumberBehindEquals(text, c0, first, &after)) missing("C0");
    // Up to nine concentrations, one per tracer; those of the run's tracers
    // must be given.
    std::vector<double> given{first};
    // Reading stops at the first text that is no number: "C0 = 0.5 1.2 dTmin = 60" gives two
    // concentrations. Only white space may part them, as strtod does not skip a comma.
    while (given.size() < 9) {
        const char* from = text.c_str() + after;
        char* stop = nullptr;
        const double value = std::strtod(from, &stop);
        if (stop == from) break;
        given.push_back(value);
        after = static_cast<std::size_t>(stop - text.c_str());
    }
    // With more than nine tracers nine values are enough; the tracers from the tenth on keep the 0
    // from Setup.
    if (static_cast<int>(given.size()) < std::min(tracerCount, 9)) missing("C0");
    for (const double c : given)
        if (!(std::isfinite(c) && c >= 0)) {
            *log << "FATAL: for reservoir " << code << ": the concentrations of \"C0 =\" must be finite numbers of "
                 << "at least 0 (" << c << ")";
            Fatal(35);
        }
    for (int t = 1; t <= tracerCount && t <= 9; ++t)
        initialConcentration[static_cast<std::size_t>(t)] = Numbered(given)[t];

    const std::size_t dt = text.find("dTmin", position);
    double step = 0;
    // The key is optional: without it, or without a number behind it, dTmin keeps the value it
    // had, and the check below covers that one too.
    if (dt != std::string::npos && NumberBehindEquals(text, dt, step)) dTmin = step;
    // A sub-step must have a length; a longer one than the step releases nothing.
    if (!(dTmin > 0) || !std::isfinite(dTmin)) {
        *log << "FATAL: for reservoir " << code << ": \"dTmin =\" must be a finite number above 0 seconds (" << dTmin
             << ")";
        Fatal(35);
    }

    volume[0] = initialVolume;
    for (std::size_t t = 1; t < volume.size(); ++t) volume[t] = initialConcentration[t];

    // WriteRow stores 4 date values, 3 for the state, 9 terms in 3 units each and one per tracer,
    // 34 + tracerCount in all, which fits this width. A new column there needs a look at this
    // number.
    const std::size_t width = static_cast<std::size_t>(tracerCount) + 35;
    const std::size_t capacity = std::max<std::size_t>(1, kBufferBytes / (8 * width));
    // Row 0 stays unused because WriteRow raises rowsUsed before it stores; the extra row keeps
    // the full capacity usable.
    rows.assign(capacity + 1, std::vector<double>(width, 0.0));
    rowsUsed = 0;
    valuesPerRow = 0;
}

// A cell with the lake's code but without a zone does not count as lake, here and in every loop
// over the box.
bool SP_class::IsLakeCell(int r, int c) const {
    return lake.lakeCodes[r][c] == code && lake.zones[r][c] != geometry.nodata;
}

// Scans the whole grid once for the lake's cells, their bounding box, the bottom and the full
// level, then builds the level-volume table and writes it to disk. Needs the code from ReadParams
// and the geometry from Setup. VolumeBelow and the other cell loops rely on the box found here.
void SP_class::InitLake() {
    if (!lakeFlag) return;
    const double nodata = geometry.nodata;
    bool found = false;
    double reference = 0;
    double bottom = 0, top = 0;
    for (int r = 1; r <= geometry.nrows; ++r) {
        const RowExtent e = geometry.rows[r];
        for (int c = e.first; c <= e.last; ++c) {
            if (!IsLakeCell(r, c)) continue;
            // Full level of the cell: ground in m plus ponding capacity in mm, so 410.2 m and 800
            // mm give 411.0 m.
            const double z = lake.elevation[r][c] + lake.maxPonding[r][c] / 1000;
            // The first cell sets the reference; the full level of each later one may differ from
            // it by 0.01 m at most.
            if (!found) {
                reference = z;
                bottom = lake.elevation[r][c];
                top = z;
                boxFirstRow = boxLastRow = r;
                boxFirstCol = boxLastCol = c;
                found = true;
            } else if (std::fabs(z - reference) > 0.01) {
                *log << "FATAL: \n============== ERROR ====================\n"
                     << "Error in initialization for lake " << code << "."
                     << "All Cells for a lake must have the same Altitude value for DEM + MAXPOND\n"
                     << "Value at row " << r << ", col " << c << " is " << z << "\n"
                     << "but first value of dhm for this lake was " << reference << "\n"
                     << "\n\n=======================================\n";
                Fatal(213);
            }
            const double zoneValue = lake.zones[r][c];
            const int zoneCode = static_cast<int>(zoneValue);
            if (zoneValue == nodata || zoneCode != subbasinCode) {
                *log << "FATAL:  error in routing description or LAKE grid:\n"
                     << " Lake " << code << " must be located completely within subbasin " << subbasinCode << ".";
                Fatal(224);
            }
            boxFirstRow = std::min(boxFirstRow, r);
            boxLastRow = std::max(boxLastRow, r);
            boxFirstCol = std::min(boxFirstCol, c);
            boxLastCol = std::max(boxLastCol, c);
            bottom = std::min(bottom, lake.elevation[r][c]);
            top = std::max(top, z);
        }
    }
    // Without cells there is no table to build.
    if (!found) {
        *log << "FATAL:  error in routing description or LAKE grid:\n"
             << " Lake " << code << " has no cell with its code in the LAKE grid (subbasin " << subbasinCode << ").";
        Fatal(224);
    }

    // The table is finest near the full level: steps of 1 cm over the upper 4 m, 2 cm over the
    // next 10 m and 5 cm below. A range of 20 m gives 400 + 500 + 120 steps and, with the bottom,
    // 1021 entries.
    const double range = top - bottom;
    int fine = 0, medium = 0, coarse = 0;
    double d1 = 0, d2 = 0, rest = 0;
    if (range >= 4) {
        fine = 400;
        d1 = 4;
        rest = range - 4;
    } else {
        // Cutting off the fraction leaves the last gap wider than a step: a range of 0.255 m gives
        // 25 entries down to 0.24 m below the top, then the bottom 0.015 m further down.
        fine = static_cast<int>(range / 0.01);
        d1 = range;
    }
    if (rest >= 10) {
        d2 = 10;
        medium = 500;
    } else {
        d2 = rest;
        medium = static_cast<int>(rest / 0.02);
    }
    // Rounded up, so the last 5 cm entry still lies above the bottom and the levels keep
    // descending.
    coarse = static_cast<int>(std::ceil((rest - d2) / 0.05));
    // A range below 1 cm still gets the full level and the bottom, the two entries that
    // interpolation needs.
    if (fine == 0) fine = 1;
    const int N = fine + medium + coarse + 1;
    levels.assign(static_cast<std::size_t>(N), 0.0);
    volumes.assign(static_cast<std::size_t>(N), 0.0);
    std::size_t i = 0;
    // Levels descend from the full level in entry 0, the order the interpolation expects.
    for (int k = 0; k < fine; ++k) levels[i++] = top - k * 0.01;
    for (int k = 0; k < medium; ++k) levels[i++] = (top - d1) - k * 0.02;
    for (int k = 0; k < coarse; ++k) levels[i++] = (top - d1 - d2) - k * 0.05;
    levels[static_cast<std::size_t>(N) - 1] = bottom;
    for (std::size_t k = 0; k + 1 < levels.size(); ++k) volumes[k] = VolumeBelow(levels[k]);
    volumes.back() = 0;
    // Interpolation divides by volume differences: a lake without any
    // volume between its bottom and its full level cannot be balanced.
    if (!(volumes.front() > 0)) {
        *log << "FATAL: \n============== ERROR ====================\n"
             << "Error in initialization for lake " << code << ": its cells hold no volume below the full level " << top
             << " (all cells at one elevation without ponding capacity)"
             << "\n\n=======================================\n";
        Fatal(213);
    }

    char name[32];
    // The code is padded to two digits, so lake 7 writes W_V_Table_07.dat. The name has no
    // directory in front, so the file lands in the working directory.
    std::snprintf(name, sizeof name, "W_V_Table_%02d.dat", code);
    std::ofstream file(name);
    if (!file) {
        *log << "FATAL: error opening " << std::string(name) << " for writing the waterlevel-volume-relation to disk.";
        Fatal(225);
    }
    file << "waterlevel-volume-table lake " << code << "\n"
         << "Level[m a.s.l.]\tVolume[m^3]\n";
    for (std::size_t k = 0; k < levels.size(); ++k) file << levels[k] << "\t" << volumes[k] << "\n";
    // The last bytes reach the disk only at the close.
    file.close();
    if (!file) {
        *log << "FATAL: error opening " << std::string(name) << " for writing the waterlevel-volume-relation to disk.";
        Fatal(225);
    }
}

// Sums the water columns over the lake's cells: a cell of 100 m by 100 m with its ground 0.5 m
// below the level adds 5000 m3. Cells at or above the level add nothing. InitLake calls it once
// per table entry, after the box is known.
double SP_class::VolumeBelow(double level) const {
    const double cell = geometry.cellsize * geometry.cellsize;
    double sum = 0;
    for (int r = boxFirstRow; r <= boxLastRow; ++r)
        for (int c = boxFirstCol; c <= boxLastCol; ++c)
            if (IsLakeCell(r, c) && lake.elevation[r][c] < level) sum += cell * (level - lake.elevation[r][c]);
    return sum;
}

// Needs the code from ReadParams, as the section name carries it: reservoir 3 reads
// [abstraction_rule_reservoir_3].
void SP_class::ReadRules(std::FILE* controlFile) {
    char section[64];
    std::snprintf(section, sizeof section, "[abstraction_rule_reservoir_%d]", code);
    rules.Read(controlFile, section, *log);
}
