// The snow model's block of the state file and its coupling to the lakes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "one_based.h"
#include "snowmod.h"

namespace {

// Leaves the stream at the start of the next line. The reader calls it after fscanf has taken a
// number, to drop the explanatory text that follows on the same line.
void SkipLine(std::FILE* file) {
    int ch = 0;
    while ((ch = std::fgetc(file)) != EOF && ch != '\n') {
    }
}

// A line of at most 1200 characters; false at the end of the file.
bool ReadLine(std::FILE* file, std::string& line) {
    // Room for 1200 characters, the newline and the terminating zero.
    char buffer[1202];
    if (!std::fgets(buffer, sizeof buffer, file)) return false;
    line = buffer;
    // Without a newline at the end, the buffer was too short or the file ended. Dropping the rest
    // lets the next call begin on a fresh line instead of in the middle of this one.
    if (!line.empty() && line.back() != '\n') SkipLine(file);
    return true;
}

}  // namespace

// ReadStorageContent and WriteStorageContent both walk this list, so a grid added here is saved
// and restored without further changes. The label is the key by which the reader finds the grid,
// so renaming one makes its line in existing state files unfindable. The last value is the
// smallest one the reader accepts: 0 for storages, the negative limit for grids that may hold
// negative values.
std::vector<schneemodellklasse::StateGrid> schneemodellklasse::StateGrids() const {
    std::vector<StateGrid> grids = {{"solid", "solid snow storage, mm", out.solid, 0},
                                    {"liquid", "liquid snow storage, mm", out.liquid, 0},
                                    {"total", "snow water equivalent, mm", out.total, 0},
                                    {"snow_age", "days since the last fresh snow", out.snowAge, -statefile::kLargest}};
    if (out.snowTemp) grids.push_back({"snowtemp", "snow temperature, K", out.snowTemp, -statefile::kLargest});
    if (out.surfTemp) grids.push_back({"surftemp", "snow surface temperature, K", out.surfTemp, -statefile::kLargest});
    // The solid storage stands for all three glacier storages here; one that is null all the same
    // is dropped by the filter below.
    if (gl.solid) {
        grids.push_back({"solid_on_glacier", "solid snow storage on the glacier, mm", gl.solid, 0});
        grids.push_back({"liquid_on_glacier", "liquid snow storage on the glacier, mm", gl.liquid, 0});
        grids.push_back({"total_on_glacier", "snow water equivalent on the glacier, mm", gl.total, 0});
    }
    if (permafrostOn) {
        grids.push_back({"thaw_depth", "thaw depth of the permafrost", in.thawDepth, -statefile::kLargest});
        grids.push_back({"snow_free_days", "days without snow cover", out.snowFreeDays, -statefile::kLargest});
        grids.push_back({"snow_cover_days", "days with snow cover", out.snowCoverDays, -statefile::kLargest});
    }
    // Entries without a matrix are left out, so callers may use the grid pointer unchecked.
    std::vector<StateGrid> present;
    for (const StateGrid& s : grids)
        if (s.grid) present.push_back(s);
    return present;
}

// Start modes 2 and 4 and an empty name return before the name is stored. A file that cannot be
// opened or has no snow block only gives a warning, and the run keeps its set-up values. A block
// that is there but does not fit the model ends the run with error 71.
void schneemodellklasse::ReadStorageContent(const std::string& fileName, int startMode) {
    if (fileName.empty() || startMode == 2 || startMode == 4) return;
    // Stored before the test for mode 0, because WriteStorageContent needs the name: a run that
    // reads nothing still saves its state at the end.
    storageFileName = fileName.substr(0, kMaxPathLength);
    if (startMode == 0) return;

    std::string path = storageFileName;
    AddDefaultPath(initialStateDirectory, path);
    // Qice_slr stands for all three outflow vectors: if it is empty, their numbers are still read
    // and checked, but not kept.
    const bool outflows = !Qice_slr.empty();
    const char* const coldStart = "WARNING: glacier model will be run with cold start initialization values[end-entry]";
    std::string text;
    if (!statefile::ReadWholeFile(path, text)) {
        *log << "WARNING: in snow/glacier model: error opening storage content file " << path << "[end-entry]";
        if (outflows) *log << coldStart;
        return;
    }
    // The stream reads straight from the text in memory, so a position in the stream is also an
    // offset into the text. The added lines are parsed from such an offset further down. The text
    // must stay unchanged while the stream is open.
    std::FILE* file = fmemopen(text.empty() ? nullptr : &text[0], text.size(), "r");
    if (!file) return;
    // Closes the stream on each way out, including the throws below. Being declared after the
    // text, it is destroyed first, while the buffer still exists.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    std::string line;
    bool found = false;
    // Any line that contains the name counts as the header, and the first one wins. Afterwards the
    // stream stands on the line with the number of sub-basins.
    while (ReadLine(file, line))
        if (line.find("snow_model") != std::string::npos) {
            found = true;
            break;
        }
    if (!found) {
        *log << "WARNING: in snow/glacier model: [snow_model] not found in storage content file " << path
             << "[end-entry]";
        if (outflows) *log << coldStart;
        return;
    }
    // A number that cannot be read at all is as wrong as a different one.
    auto readInt = [&](const char* what, double control) {
        // The scan skips white space before the number and stops right behind it, so the rest of
        // the line is left for the caller to read or skip.
        int v = 0;
        if (std::fscanf(file, "%d", &v) != 1) {
            *log << "FATAL: (snow model) error in storage file content reading " << what << ": no number in " << path
                 << "[end-entry]";
            throw ModelError(71);
        }
        if (v != control) StorageFileMismatch(what, control, v);
    };
    // A state of 20 sub-basins read into a model of 18 ends here, before any value is taken over.
    readInt("number of subbasins", subbasins);
    SkipLine(file);
    std::vector<double>* const arrays[] = {&Qice_slr, &Qfirn_slr, &Qsnow_slr};
    const char* const names[] = {"Qice_slr", "Qfirn_slr", "Qsnow_slr"};
    // The order must match WriteStorageContent: ice, firn and snow for sub-basin 1, then the same
    // for sub-basin 2, and so on. Two sub-basins give six lines. Checking the code on each line
    // reveals a block that is shifted or cut short.
    for (int s = 1; s <= subbasins; ++s)
        for (int k = 0; k < 3; ++k) {
            readInt("subbasin code", s);
            double v = 0;
            if (std::fscanf(file, "%lf", &v) != 1) {
                *log << "FATAL: (snow model) error in storage file content reading the outflow of subbasin " << s
                     << ": no number in " << path << "[end-entry]";
                throw ModelError(71);
            }
            // The scan also accepts "nan" and "inf". A NaN would pass both comparisons, hence the
            // separate test for finite values.
            if (!std::isfinite(v) || v < 0 || v > statefile::kLargest) {
                *log << "FATAL: (snow model) error in storage file content reading " << names[k] << " of subbasin " << s
                     << ":\nvalue in storage file is: " << v << ", which is no finite storage of at least 0"
                     << "\nKorva throws...[end-entry]";
                throw ModelError(71);
            }
            // Without the glacier part the outflows are not kept.
            if (outflows) (*arrays[k])[static_cast<std::size_t>(s)] = v;
            SkipLine(file);
        }
    // The added lines follow up to the block's empty line.
    const long at = std::ftell(file);
    // Parsing starts behind the last outflow line, where the stream has just stopped.
    statefile::AddedLines added;
    std::string bad;
    if (at < 0 || !added.Parse(text, static_cast<std::size_t>(at), bad)) {
        *log << "FATAL: (snow model) error in storage file content reading " << bad << ": a value that is no number in "
             << path << "[end-entry]";
        throw ModelError(71);
    }
    // Decides what a missing line means. If OldFile() holds, a warning is enough and the caller
    // goes on to the next entry with the set-up value in place. Otherwise the block is incomplete
    // and the run ends.
    const auto missing = [&](const std::string& label) {
        if (added.OldFile()) {
            *log << "WARNING: the state file has no " << label
                 << ": the run continues from the values derived at set-up[end-entry]";
            return;
        }
        *log << "FATAL: (snow model) error in storage file content reading " << label << ": the line is missing in "
             << path << " (the block ends early)\nKorva throws...[end-entry]";
        throw ModelError(71);
    };
    // The outflow lines above carry six decimals, so 0.1234567 comes back as 0.123457. The added
    // lines hold the same values with every digit and are used to refine what was read.
    for (int k = 0; outflows && k < 3; ++k) {
        const std::vector<double>* exact = added.Find(names[k]);
        if (!exact) {
            missing(names[k]);
            continue;
        }
        // The size must be checked before the loop below, which takes one element for each
        // sub-basin.
        if (exact->size() != static_cast<std::size_t>(subbasins) || !statefile::ValuesFit(*exact, 0)) {
            *log << "FATAL: (snow model) error in storage file content reading " << names[k] << ": the line in " << path
                 << " does not hold " << subbasins << " finite storages of at least 0"
                 << "\nKorva throws...[end-entry]";
            throw ModelError(71);
        }
        for (int s = 1; s <= subbasins; ++s) {
            double& v = (*arrays[k])[static_cast<std::size_t>(s)];
            // The added line counts from 0 and the outflow vectors from 1, hence s - 1 on one side
            // only.
            v = statefile::Refined(v, exact, static_cast<std::size_t>(s - 1), "%lf");
        }
    }
    // The list depends on the options of the present run, not on those of the run that wrote the
    // file. With permafrost switched on and a state written without it, thaw_depth is not found
    // and goes through the rule for missing lines.
    for (const StateGrid& entry : StateGrids()) {
        if (!added.HasGrid(entry.label)) {
            missing(entry.label);
            continue;
        }
        const std::string fault = added.ReadGrid(entry.label, entry.grid, rowExtents, nrows, entry.minimum, nodata);
        if (!fault.empty()) {
            *log << "FATAL: (snow model) error in storage file content reading " << fault << ": the line in " << path
                 << " does not hold the cells of the row as finite values"
                 << (entry.minimum < 0 ? "" : " of at least 0") << "\nKorva throws...[end-entry]";
            throw ModelError(71);
        }
    }
}

// Writes the layout that ReadStorageContent expects: header, number of sub-basins, three outflow
// lines per sub-basin, the added lines, an empty line. A change on one side needs the same change
// on the other. The name is the one kept from reading, but it is completed with the output
// directory instead of the directory of initial states.
void schneemodellklasse::WriteStorageContent(bool append) {
    if (storageFileName.empty()) return;
    std::string path = storageFileName;
    AddDefaultPath(defaultOutputDirectory, path);
    statefile::Block block(stateWriter, *log, path, !append);
    block += "[snow_model]\n" + std::to_string(subbasins) + " (number of subasins)\n";
    // Without the glacier part the vectors are empty. Zeros are written then, so that the three
    // lines per sub-basin are there for the reader in any case.
    auto value = [](const std::vector<double>& a, int s) {
        return static_cast<std::size_t>(s) < a.size() ? a[static_cast<std::size_t>(s)] : 0.0;
    };
    char text[128];
    for (int s = 1; s <= subbasins; ++s) {
        // The bracket right behind the number ends the scan of the value; the reader skips the
        // words.
        std::snprintf(text, sizeof text, "%d\t%lf(TG code and Qice_slr value)\n", s, value(Qice_slr, s));
        block += text;
        std::snprintf(text, sizeof text, "%d\t%lf(TG code and Qfirn_slr value)\n", s, value(Qfirn_slr, s));
        block += text;
        std::snprintf(text, sizeof text, "%d\t%lf(TG code and Qsnow_slr value)\n", s, value(Qsnow_slr, s));
        block += text;
    }
    const std::vector<double>* const arrays[] = {&Qice_slr, &Qfirn_slr, &Qsnow_slr};
    const char* const names[] = {"Qice_slr", "Qfirn_slr", "Qsnow_slr"};
    for (int k = 0; k < 3; ++k) {
        std::vector<double> v(static_cast<std::size_t>(subbasins));
        // A view of the vector that counts from 1: bySubbasin[1] fills v[0].
        const OneBased<double> bySubbasin = Numbered(v);
        for (int s = 1; s <= subbasins; ++s) bySubbasin[s] = value(*arrays[k], s);
        statefile::AddLine(block, names[k], "outflow of the glacier storage per sub-basin, every digit", v);
    }
    for (const StateGrid& entry : StateGrids())
        statefile::AddGrid(block, entry.label, entry.text, entry.grid, rowExtents, nrows);
    // The empty line ends the block, so it has to follow the last grid.
    block += "\n";
    block.Submit();
}

// Ends in a throw on every call, so callers need no return after it.
void schneemodellklasse::StorageFileMismatch(const std::string& text, double control, double stored) {
    *log << "FATAL: (snow model) error in storage file content reading " << text
         << ":\nvalue in actual control is:   " << control << "\nbut value in storage file is: " << stored
         << "\nKorva throws...[end-entry]";
    throw ModelError(71);
}

// The tolerance is relative to the stored value: for a stored 100, a control of 100.0005 passes
// (5e-6) and 100.002 fails (2e-5). A stored 0 cannot be divided by and demands a control of
// exactly 0. If no number can be read, nodata is reported as the stored value.
void schneemodellklasse::ReadAndCompareStorageValue(std::FILE* file, double control, const std::string& text) {
    double stored = 0;
    if (std::fscanf(file, "%lf", &stored) != 1) StorageFileMismatch(text, control, nodata);
    const bool differs = stored == 0 ? control != 0 : std::fabs((stored - control) / stored) > 1e-5;
    if (differs) StorageFileMismatch(text, control, stored);
}

// Sets the two grids that PondedLake looks at. Without a lake grid, or with a flag of 0, it leaves
// them as they are and no ponding grid is demanded.
void schneemodellklasse::InitLakeCoupling(const std::string& sectionName) {
    if (GetGridIndex(grids::kLakeCodes, false) == 0) {
        *log << "INFO: no LAKE-grid was found in " << objectName << "\nLake modelling is switched off for "
             << objectName << ".[end-entry]";
        return;
    }
    if (!controlFile.Open(controlFileName)) {
        *log << "FATAL: error opening " << controlFileName << "[end-entry]";
        throw ModelError(28);
    }
    // Reading a control value continues from the current place in the file, so the section has to
    // be found first.
    FindSection(sectionName, true);
    ReadControlValue(lakeFlag, "flow control parameter for ");
    if (lakeFlag != 0) {
        lakeCodes = (*pool)[NeedGrid(grids::kLakeCodes)].matrix;
        int pond = GetGridIndex(grids::kPondingStorage, false);
        // Index 0 means that the pool has no such grid; the top ponding storage then serves
        // instead.
        if (pond == 0) pond = GetGridIndex(grids::kPondingStorageTop, false);
        if (pond == 0) {
            *log << "FATAL: \n\n=======================================\n!!!! ERROR !!!! \n\n"
                    "\nLAKE-grid was found, but no POND-Grid. For using lakes,"
                    "\nboth grids as well as the MAXPOND grid must be present."
                    "\n\n=======================================\n[end-entry]";
            throw ModelError(28);
        }
        pondStorage = (*pool)[pond].matrix;
    }
    if (!controlFile.Close()) {
        *log << "FATAL: error closing " << controlFileName << "after reading initialization method for " << sectionName
             << "[end-entry]";
        throw ModelError(11);
    }
}
