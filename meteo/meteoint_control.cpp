// The control block of an interpolated variable: the section headed by the
// variable's name, read positionally; every line that applies to the
// method must be present.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "diaglog.h"
#include "meteoint.h"
#include "model_error.h"

namespace {

constexpr int kCodeStationFile = 49;
constexpr int kCodeScenarioRow = 48;
constexpr int kCodeControlText = 17;
// The largest 32-bit int, so the cast of the nodata value to boundInt stays in range.
constexpr double kLargestBound = 2147483647.0;
// Times 1000 this is 2147483000, still below the int limit of 2147483647.
constexpr double kLargestIdwWeight = 2147483.0;

const char* const kMethodLabel =
    "1 [idw], 2 [regress], [3] [idw+regr], 4 [thiessen] 5 [bilinear] 6 [BIGRES] 7 [bicubic spline] 8 [SPLINERES] "
    "9 [ReadGrid] 10 [EDR from station data] 11 [IDW + EDR from station data] 12 [Thiessen combines with "
    "elevation gradient] for ";

// The first blank- or tab-separated token of a line; empty when none.
std::string FirstToken(const std::string& line) {
    // '\r' counts as a separator, so a name at the end of a CRLF line comes out without it.
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos) return std::string();
    const std::size_t end = line.find_first_of(" \t\r", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// The reads stand in the order of the lines in the section, and nothing but that order ties a
// value to its member. A read added, dropped or moved shifts every later value onto the wrong
// line. The method has to come first, because it decides how many station-file lines follow, what
// the method line means and which range checks apply.
void meteointerpol::ReadControlBlock() {
    if (!controlFile.Open(controlFileName)) {
        *log << "FATAL: error opening " << controlFileName << "[end-entry]";
        throw ModelError(28);
    }
    FindSection("[" + objectName + "]", true);
    ReadControlValue(method, kMethodLabel);
    // Methods 6 and 8 combine two station files. The other methods still need one station-file
    // line, even 2 and 9, which read no station file.
    fileCount = (method == 6 || method == 8) ? 2 : 1;

    std::string line;
    for (int f = 0; f < fileCount; ++f) {
        // A failed read counts as an empty line, so it ends in the error below and text from the
        // previous pass cannot be taken for the second file's name.
        if (!controlFile.ReadLine(line)) line.clear();
        const std::string name = FirstToken(line);
        if (name.empty()) {
            *log << "FATAL: error reading station data file name nr. " << f << " for interpolation of " << objectName
                 << "[end-entry]";
            throw ModelError(kCodeStationFile);
        }
        // The length of the whole line is checked, not just that of the name, because the line is
        // kept in full in stationFileLines.
        if (line.size() > kMaxPathLength) {
            *log << "FATAL: the station-file line nr. " << f << " for interpolation of " << objectName
                 << " is longer than 1200 characters[end-entry]";
            throw ModelError(kCodeControlText);
        }
        const std::size_t size = static_cast<std::size_t>(f);
        stationFileNames[size] = name;
        stationFileLines[size] = line;
        additionalColumns[size] = 0;
        // The option may stand anywhere in the line but must be spelled exactly so, with no blank
        // before '='. "AdditionalColumns=3" gives 3; text that is no number gives 0, and a
        // negative number is raised to 0.
        const std::size_t key = line.find("AdditionalColumns=");
        if (key != std::string::npos) {
            additionalColumns[size] = std::atoi(line.c_str() + key + std::strlen("AdditionalColumns="));
            if (additionalColumns[size] < 0) additionalColumns[size] = 0;
        }
    }

    // A failed read leaves an empty line, which no branch of ReadMethodLine accepts.
    if (!controlFile.ReadLine(line)) line.clear();
    ReadMethodLine(line);

    ReadControlValue(resultFileName, "name of the result grid in ");
    ReadControlValue(writeCode, "grid write code for result grid in ");
    ReadControlValue(scalingFactor, "scaling factor for ");
    {
        const std::string label = "name of the statistic result file in ";
        std::string name;
        if (!controlFile.ReadToken(name) || !controlFile.ReadInteger(statisticsCode))
            ControlFileError(label, objectName);
        if (name.size() > kMaxPathLength) ControlFileError(label, objectName);
        statisticsFileName = name;
        // The name and the code are read as single tokens, so whatever follows them must be
        // dropped for the next read to start on the nodata line.
        controlFile.DropRestOfLine();
    }
    // The check below is a negated "within range" test because every comparison with NaN is false:
    // written this way, NaN is refused too. The idw-weight and the maximum distance of method 1
    // are tested in the same form.
    ReadControlValue(bound, "nodata value in ");
    // N is kept as an int, and -N - 1 marks the dates before the first record.
    if (!(bound > 0 && bound <= kLargestBound))
        OutOfRange("nodata value in ", 8, bound, "above 0 and at most 2147483647");
    // The cast cuts off a fraction: 9999.5 gives boundInt 9999, while bound and missing keep the
    // .5.
    boundInt = static_cast<int>(bound);
    // With N = 9999 this is -10000, strictly below -N, so a test for "below -N" separates it from
    // every valid value.
    missing = -bound - 1;
    ReadControlValue(idwWeight, "idw-weight in ");
    // The weight mode is floor(1000 p), an int.
    if (!(std::fabs(idwWeight) <= kLargestIdwWeight))
        OutOfRange("idw-weight in ", 9, idwWeight, "a finite number from -2147483 to 2147483");
    // Every method reads the line; only 3 and 11 use the value.
    ReadControlValue(idwFraction, "fraction of idw on weighted interpolation (method 3)");
    if (method == 3 || method == 11)
        RequireRange(idwFraction, 0, 1, "fraction of idw on weighted interpolation (method 3) in ",
                     "[" + objectName + "]", 10, "from 0 to 1");
    ReadControlValue(maxDistance, "maximum distance in ");
    // Inverse distance weighting counts only stations within the distance:
    // none lie within 0 or less. That leaves method 1 without any value;
    // methods 3 and 11 then keep their regression, and methods 5 to 8 weigh
    // distances only where they fall back on the weighting.
    if (method == 1 && !(maxDistance > 0)) OutOfRange("maximum distance in ", 11, maxDistance, "above 0 (map units)");
    ReadControlValue(anisotropySlope, "slope of the main axis of the anisotropy ellipse in ");
    ReadControlValue(anisotropyRatio, "anisotropy b/a in ");
    ReadControlValue(lowerLimit, "lower limit of results in ");
    ReadControlValue(lowerReplacement, "lower replacement for limit-exceeding results in ");
    ReadControlValue(upperLimit, "upper limit of results in ");
    // Limits the wrong way round would replace every result.
    const std::string section = "[" + objectName + "]";
    // The lower limit must have been read by now. With limits 10 and 5, a result of 7 would be
    // replaced as too low and one of 12 as too high, leaving none unchanged. Equal limits are
    // allowed.
    RequireRange(upperLimit, lowerLimit, std::numeric_limits<double>::max(), "upper limit of results in ", section, 16,
                 "at least the lower limit of line 14");
    ReadControlValue(upperReplacement, "upper replacement for limit-exceeding results in ");
    ReadControlValue(scenarioUse, "SzenUse in ");
    // The scenario lines come directly after SzenUse and are read only when it is 1; with another
    // value the section's reading ends here.
    if (scenarioUse == 1) ReadScenarios();

    if (!controlFile.Close()) {
        *log << "FATAL: error closing " << controlFileName << "[end-entry]";
        throw ModelError(11);
    }
}

void meteointerpol::OutOfRange(const std::string& label, int line, double value, const std::string& range) const {
    LogValueOutOfRange(*log, label, "[" + objectName + "]", line, value, range);
    throw ModelError(kCodeControlText);
}

// Gives the line after the station files its meaning by method: mapping parameters for 9,
// regression parameters for 10 and 11, lapse rates for 12, a file name for the rest. The count
// returned by sscanf shows how many leading fields could be read, and an empty line returns a
// negative count, which the "too few" tests catch as well.
void meteointerpol::ReadMethodLine(const std::string& line) {
    if (method == 9) {
        int threshold = 0;
        // The threshold must be written as an integer. With "127.5" the %d stops at the point and
        // the next %lf takes .5 as f2.
        const int read = std::sscanf(line.c_str(), "%lf %lf %d %lf %lf", &gifMapping[0], &gifMapping[1], &threshold,
                                     &gifMapping[3], &gifMapping[4]);
        if (read < 5) {
            *log << "FATAL: error reading the required 5 GIF-Mapping parameters f1 (default=8.916787e-5), x1 "
                    "(0.0767528404), threshold (127), f2 (default=6.00e-006), x2 (0.098) for interpolation of "
                 << objectName << "[end-entry]";
            throw ModelError(kCodeStationFile);
        }
        gifMapping[2] = threshold;
        // %lf also accepts "nan" and "inf", hence this test. Index 2 is left out because it was
        // converted from an int and is finite anyway.
        for (int i : {0, 1, 3, 4})
            if (!std::isfinite(gifMapping[i])) {
                *log << "FATAL: the GIF-Mapping parameters f1, x1, f2 and x2 for interpolation of " << objectName
                     << " must be finite numbers[end-entry]";
                throw ModelError(kCodeStationFile);
            }
    } else if (method == 10 || method == 11) {
        const int read = std::sscanf(line.c_str(), "%lf %lf %lf %d %lf %lf", &lowerInversion, &upperInversion,
                                     &tolerance, &overlap, &clusterRange, &upperLapseRate);
        if (read < 5) {
            *log << "FATAL: error reading the required 5 or 6 regression parameters <lower inversion> <upper "
                    "inversion> <tolerance> <overlap> <clusterrange> [<lapse rate above upper inversion>] for "
                    "interpolation of "
                 << objectName << "[end-entry]";
            throw ModelError(kCodeStationFile);
        }
        // A sixth field that is absent or not a number both give a count of 5, and the rate is
        // then -9999.
        if (read == 5) upperLapseRate = -9999;
        for (const double v : {lowerInversion, upperInversion, tolerance, clusterRange, upperLapseRate})
            if (!std::isfinite(v)) {
                *log << "FATAL: the regression parameters of line 3 for interpolation of " << objectName
                     << " must be finite numbers[end-entry]";
                throw ModelError(kCodeStationFile);
            }
    } else if (method == 12) {
        // The width 1200 in the format leaves one byte for the terminating zero; the two numbers
        // must change together.
        char text[1201] = {0};
        const int read =
            std::sscanf(line.c_str(), "%lf %lf %lf %1200s", &lapseRate, &inversionHeight, &fixedUpperLapseRate, text);
        // One, three or four fields are accepted. Two are refused, since an inversion height needs
        // the lapse rate that applies above it.
        if (read < 1 || read == 2) {
            *log << "FATAL: error reading the required parameter \"lapse rate\" and/or optional parameters "
                    "inversion_hight and fix upper lapse rate for interpolation of "
                 << objectName << "[end-entry]";
            throw ModelError(kCodeStationFile);
        }
        // With the lapse rate alone, both optional values are set to -9999, which also passes the
        // test for finite numbers.
        if (read == 1) inversionHeight = fixedUpperLapseRate = -9999;
        for (const double v : {lapseRate, inversionHeight, fixedUpperLapseRate})
            if (!std::isfinite(v)) {
                *log << "FATAL: the lapse rate, the inversion height and the upper lapse rate of line 3 for "
                        "interpolation of "
                     << objectName << " must be finite numbers[end-entry]";
                throw ModelError(kCodeStationFile);
            }
        // The word counts only as the fourth field. In "-0.0065 P-type" the scan stops after one
        // number, so pType stays false.
        pType = read == 4 && std::strstr(text, "P-type") != nullptr;
    } else {
        // Methods 1 to 8 (and a method out of range, checked later): the
        // regression file, used by methods 2 and 3 only.
        regressionFileName = FirstToken(line);
        // A word must stand here even for the methods that open no regression file, because an
        // empty line is an error for all of them.
        if (regressionFileName.empty()) ControlFileError("name of the regression file in ", objectName);
        if (regressionFileName.size() > kMaxPathLength) ControlFileError("name of the regression file in ", objectName);
    }
}

// The method picks one of two layouts: 5 and 6 are followed by twelve lines with one grid name
// each, the others by a row count and a table of numbers.
void meteointerpol::ReadScenarios() {
    ReadControlValue(scenarioMethod, "SzenMeth in ");
    if (scenarioMethod == 5 || scenarioMethod == 6) {
        // Thirteen entries let the month number serve as the index; entry 0 stays empty.
        scenarioGridNames.assign(13, std::string());
        std::string line;
        for (int m = 1; m <= 12; ++m) {
            if (!controlFile.ReadLine(line)) line.clear();
            const std::string name = FirstToken(line);
            if (name.empty() || name.size() > kMaxPathLength) {
                *log << "FATAL: error in control file: scenario grid for month " << m << " in " << objectName
                     << " not found!\nThere have to be exactly 12 filenames after the sceario application mode\n"
                        "referring to each of the 12 months if using scenario method 5.\nHowever, if methods "
                        "0..4 are used, NO FILENAMES are allowed there\n (for backwards compatibility reasons)"
                        "[end-entry]";
                throw ModelError(kCodeControlText);
            }
            scenarioGridNames[static_cast<std::size_t>(m)] = name;
        }
        // The layout with grid names has no SzenNum line, so reading on would take lines that
        // belong to something else.
        return;
    }
    ReadControlValue(scenarioCount, "SzenNum in ");
    if (scenarioCount < 0) scenarioCount = 0;
    // Row 0 is unused, so a count of 0 still makes one row. All values start at 0, and columns 0
    // and 15 keep that here because only 1 to 14 are read.
    scenarioRows.assign(static_cast<std::size_t>(scenarioCount) + 1, std::array<double, 16>{});
    for (int row = 1; row <= scenarioCount; ++row) {
        std::array<double, 16>& values = scenarioRows[static_cast<std::size_t>(row)];
        // Columns 1 and 2 are stored as read. From column 3 on, scenario method 3 has its
        // percentages turned into factors: 10 becomes 1.1 and -25 becomes 0.75.
        for (int column = 1; column <= 14; ++column) {
            double v = 0;
            if (!controlFile.ReadDouble(v)) {
                *log << "FATAL: error! scenario-data row " << row << ", column " << column << " in " << objectName
                     << ": read error![end-entry]";
                throw ModelError(kCodeScenarioRow);
            }
            // Scenario method 3 gives changes in percent.
            if (scenarioMethod == 3 && column >= 3) v = v / 100.0 + 1.0;
            values[static_cast<std::size_t>(column)] = v;
        }
        // Text behind column 14 is ignored, and the next row starts on a new line.
        controlFile.DropRestOfLine();
    }
}
