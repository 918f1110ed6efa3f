// The soil model's block "[soil_model]" of the state file: written at the
// end of a run, read back at a warm start.
//
// The block's own lines keep the flow-time queues and QD with six decimals
// and nothing of the soil storages. Behind them come the added lines of the
// state file (statefile.h): the same values with every digit, the mean
// saturation deficit and the delayed base-flow storage of every sub-basin,
// and the state grids of the cells, so that a warm start in start mode 1
// continues the run exactly. A file without them is read as before.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bodenmod.h"
#include "diaglog.h"
#include "model_error.h"

namespace {

// Saves the soil model's state as text and puts it back, checking on the way that the file fits
// the present set-up. WriteStorageContent builds the block and submits it in one piece.
// ReadStorageContent takes the same lines in the same order, fills the flow-time queues and parks
// the other values in storedQD and storedLines. RestoreStorageContent has to follow it, since it
// moves the parked values into the sub-basins and the cell grids. A value that does not fit is
// logged and ends in a ModelError.
constexpr int kNoStateFile = 64;
constexpr int kStateMismatch = 71;
constexpr int kLineLength = 1200;

// Lets the unique_ptr in ReadStorageContent close the stream on every way out, a throw included.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The rest of the current line (at most one line of the block).
void SkipLine(std::FILE* file) {
    char line[kLineLength + 1];
    if (!std::fgets(line, sizeof line, file)) return;
    // a longer line is skipped whole, not read as the next line
    while (std::strchr(line, '\n') == nullptr && std::fgets(line, sizeof line, file)) {
    }
}

// The eleven checked parameter lines: label, text behind the values, field.
struct StoredLine {
    const char* label;
    const char* text;
    // The member pointer lets one table serve both directions: the writer prints the field, the
    // reader compares it.
    double bodenmodellklasse::SubbasinParameters::*field;
};
using P = bodenmodellklasse::SubbasinParameters;
// The order of the rows is part of the file format. The reader goes by position and uses the label
// just for its messages, so a moved, added or dropped row makes existing state files fail the
// check.
const StoredLine kLines[] = {
    {"m", "(m:\trecession constant)", &P::m},
    {"Tkorr", "(Tkorr:\ttransmissivity scaling for saturated zone)", &P::Tkorr},
    {"Kkorr", "(Kkorr:\ttransmissivity scaling for unsaturated zone)", &P::Kkorr},
    {"k_ELS_QD", "(k_ELS_QD:\trecession constant surface flow)", &P::kQD},
    {"SD_QI_lim", "(SD_QI_lim:\tmaximum interflow storage capacity)", &P::SHmax},
    {"k_ELS_QI", "(k_ELS_QI:\trecession constant interflow)", &P::eQI},
    {"anffuell", "(anffuell:\tinitial interflow storage content)", &P::SUZini},
    {"anfdefi", "(anfdefi:\tinitial saturation deficit)", &P::SDini},
    {"Pgrenz", "(Pgrenz:\tthreshold precipitation intensity for starting macropore flow)", &P::Pgrenz},
    {"rueck", "(rueck:\treinfiltrating fraction of infiltration excess)", &P::Rrueck},
    {"SR_Anteil", "(SR_Anteil:\tsurface runoff fraction of snowmelt)", &P::QDsnow},
};

}  // namespace

// Writing and restoring walk this same list, so a grid added here is saved and read back without
// further code. A file that lacks the new label then stops the run unless OldFile() holds for it.
// The last number agrees with the registration numbers in HandOutGrids; the three grids with -1
// are not handed out there.
std::vector<bodenmodellklasse::StateGrid> bodenmodellklasse::StateGrids() {
    // label, text, grid, lowest value (storages are not negative)
    return {
        {"SD", "saturation deficit, mm", saturationDeficit, -statefile::kLargest, 0},
        {"SUZ", "unsaturated zone storage, mm", unsaturatedStorage, 0, 1},
        {"SIF", "interflow storage, mm", interflowStorage, 0, 2},
        {"SBia", "inactive soil moisture", inactiveSoilMoisture, 0, 3},
        {"nFKia", "inactive field capacity, mm", inactiveFieldCapacity, 0, 4},
        {"SSP", "saturated soil partition", saturatedSoilPartition, -statefile::kLargest, 5},
        {"SB_old", "soil storage after the last infiltration", soilStorageOld, 0, -1},
        {"SB", "soil storage", soilStorage, 0, -1},
        {"peakflow", "largest direct flow of the cell, mm", peakFlow, 0, -1},
    };
}

// The file name is shared, but a run reads from the initial state directory and writes to the
// output directory. The name is copied first, so storageFileName itself stays as it was.
std::string bodenmodellklasse::StoragePath(bool reading) const {
    std::string path = storageFileName;
    AddDefaultPath(reading ? initialStateDirectory : defaultOutputDirectory, path);
    return path;
}

// Each line written here has its counterpart in ReadStorageContent, which works by position;
// change both together.
void bodenmodellklasse::WriteStorageContent() {
    statefile::Block b(stateWriter, *log, StoragePath(false), false);
    const int n = subbasinCount;
    statefile::Put(b, "[soil_model]\n%d (number of subasins)\n", n);
    for (int i = 1; i <= n; ++i) statefile::Put(b, "%.0f\t", Basins()[i].code);
    b += "(code)\n";
    for (const StoredLine& line : kLines) {
        // %g keeps six significant digits, an error of at most 5e-6 of the value, which stays
        // inside the 1e-5 that ReadStorageValue allows. For example 0.0123456789 is written as
        // 0.0123457.
        for (int i = 1; i <= n; ++i) statefile::Put(b, "%g\t", BasinParameters()[i].*line.field);
        b += line.text;
        b += "\n";
    }
    for (int i = 1; i <= n; ++i) {
        const SubbasinState& s = Basins()[i];
        const std::vector<zoneFZT>& q = BasinQueues()[i];
        const int maxzeit = static_cast<int>(s.maxzeit);
        statefile::Put(b, "%d %d (zone %d and maxzeit)\n", i, maxzeit, i);
        // Records count from 1; element 0 of the queue is not written.
        for (int k = 1; k <= maxzeit; ++k) {
            const zoneFZT& z = q[static_cast<std::size_t>(k)];
            // Six decimals lose small amounts: 0.0000004 appears here as 0.000000. AddStateLines
            // therefore repeats n, sx and RelCellSum with every digit.
            statefile::Put(b, "%lf %lf %lf %lf %lf (zoneFZT.n/.sx/.zonenwert/.rel/.RelCellSum)\n", z.n, z.sx,
                           z.zonenwert, z.rel, z.RelCellSum);
        }
        statefile::Put(b, "%lf (QD[%d])\n", s.QD, i);
    }
    // These lines must stand before the empty line, because the reader looks for them only up to
    // there.
    AddStateLines(b);
    b += "\n";
    b.Submit();
}

// Adds the exact values under labels, so that RestoreStorageContent can find each line by its
// label and check its length.
void bodenmodellklasse::AddStateLines(statefile::Block& out) {
    const int n = subbasinCount;
    std::vector<double> v(static_cast<std::size_t>(n));
    const auto perSubbasin = [&](const char* label, const char* text, double SubbasinState::*field) {
        // Sub-basin i lands in element i - 1 of v, the index RestoreStorageContent uses when it
        // refines QD.
        for (int i = 1; i <= n; ++i) Numbered(v)[i] = Basins()[i].*field;
        statefile::AddLine(out, label, text, v);
    };
    // in the order RestoreStorageContent takes them
    perSubbasin("QD", "direct flow storage, every digit", &SubbasinState::QD);
    for (int i = 1; i <= n; ++i) {
        const std::vector<zoneFZT>& q = BasinQueues()[i];
        std::vector<double> record;
        // Flattens three fields per record, so record k starts at element 3 * (k - 1); record 2
        // fills elements 3 to 5. These are the fields that ShiftQueues moves.
        for (std::size_t k = 1; k < q.size(); ++k) record.insert(record.end(), {q[k].n, q[k].sx, q[k].RelCellSum});
        statefile::AddLine(out, "zoneFZT[" + std::to_string(i) + "]",
                           "zoneFZT.n/.sx/.RelCellSum of the records 1..maxzeit, every digit", record);
    }
    perSubbasin("SDmean", "mean saturation deficit, mm", &SubbasinState::SDmean);
    perSubbasin("QBB", "delayed base flow, mm per step", &SubbasinState::QBB);
    for (const StateGrid& g : StateGrids()) statefile::AddGrid(out, g.label, g.text, g.grid, rowExtents, nrows);
}

// Works on one copy of the file in memory: the block's own lines are scanned through a stream over
// text, and the stream position then tells Parse where in the same text the added lines begin.
// Parameters are compared with the present set-up, not taken over.
void bodenmodellklasse::ReadStorageContent() {
    const std::string path = StoragePath(true);
    std::string text;
    if (!statefile::ReadWholeFile(path, text)) {
        *log << "FATAL: error opening storage content file " << path << "[end-entry]";
        throw ModelError(kNoStateFile);
    }
    std::unique_ptr<std::FILE, FileCloser> file(fmemopen(text.empty() ? nullptr : &text[0], text.size(), "r"));
    // A memory stream over an empty text can fail to open. The empty temporary file then leads to
    // the ordinary message that the section was not found.
    if (!file) file.reset(std::tmpfile());
    storageFile = file.get();
    // Resets the member storageFile on every exit. Declared after file, it is destroyed first, so
    // the member never points to a closed stream.
    struct Detach {
        std::FILE*& f;
        ~Detach() { f = nullptr; }
    } detach{storageFile};
    std::FILE* f = storageFile;

    char line[kLineLength + 1];
    bool found = false;
    // Takes the first line that contains soil_model anywhere, so other sections may stand before
    // it.
    while (std::fgets(line, sizeof line, f))
        if (std::strstr(line, "soil_model")) {
            found = true;
            break;
        }
    if (!found) {
        *log << "FATAL: error locking for the section soil_model in " << path << "[end-entry]";
        throw ModelError(kStateMismatch);
    }
    // the tag line may be longer than the buffer
    if (!std::strchr(line, '\n')) SkipLine(f);

    const auto readInt = [&](const std::string& label, int expected) {
        int v = 0;
        // NaN is the sign for "no value read"; StorageFileMismatch turns it into its own wording.
        if (std::fscanf(f, "%d", &v) != 1) StorageFileMismatch(label, expected, std::nan(""));
        if (v != expected) StorageFileMismatch(label, expected, v);
    };
    const int n = subbasinCount;
    readInt("number of subbasins", n);
    SkipLine(f);
    // The codes must match one by one and in the same order, since all later values belong to a
    // sub-basin only by position.
    for (int i = 1; i <= n; ++i)
        readInt("subbasin code", static_cast<int>(std::lround(soilZones[static_cast<std::size_t>(i)].value)));
    SkipLine(f);
    for (const StoredLine& stored : kLines) {
        for (int i = 1; i <= n; ++i) ReadStorageValue(&(BasinParameters()[i].*stored.field), stored.label);
        SkipLine(f);
    }
    // One element more than there are sub-basins, so that i can index it directly. QD waits here
    // until RestoreStorageContent.
    storedQD.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        SubbasinState& b = Basins()[i];
        std::vector<zoneFZT>& q = BasinQueues()[i];
        // The queue length comes from the present set-up and is not adapted to the file. With 12
        // records here and 10 in the file the run stops at the comparison below.
        const int maxzeit = static_cast<int>(b.maxzeit);
        int zone = 0;
        int storedMaxzeit = 0;
        if (std::fscanf(f, "%d", &zone) != 1) StorageFileMismatch("actual zone", i, std::nan(""));
        if (zone != i) StorageFileMismatch("actual zone", i, zone);
        if (std::fscanf(f, "%d", &storedMaxzeit) != 1)
            StorageFileMismatch("maxzeit of actual subbasin", maxzeit, std::nan(""));
        if (storedMaxzeit != maxzeit) StorageFileMismatch("maxzeit of actual subbasin", maxzeit, storedMaxzeit);
        SkipLine(f);
        for (int k = 1; k <= maxzeit; ++k) {
            zoneFZT& z = q[static_cast<std::size_t>(k)];
            // Read the whole line first, so that a short line does not take
            // its missing fields from the next one.
            if (!std::fgets(line, sizeof line, f)) line[0] = '\0';
            if (!std::strchr(line, '\n')) SkipLine(f);
            double v[5] = {};
            const int count = std::sscanf(line, "%lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4]);
            // sscanf gives a negative count for an empty line, which is reported as 0 fields.
            if (count != 5) StorageFileMismatch("number of fields for zonal statistics QD", 5, count < 0 ? 0 : count);
            const char* const names[5] = {"zoneFZT.n", "zoneFZT.sx", "zoneFZT.zonenwert", "zoneFZT.rel",
                                          "zoneFZT.RelCellSum"};
            // Only zonenwert and rel may be negative. The record is overwritten after all five
            // fields have passed.
            for (int j = 0; j < 5; ++j)
                CheckStoredValue(names[j], i, v[j], j == 2 || j == 3 ? -statefile::kLargest : 0);
            z.n = v[0];
            z.sx = v[1];
            z.zonenwert = v[2];
            z.rel = v[3];
            z.RelCellSum = v[4];
        }
        double qd = 0;
        if (std::fscanf(f, "%lf", &qd) != 1) StorageFileMismatch("QD", 0, std::nan(""));
        CheckStoredValue("QD", i, qd, 0);
        storedQD[static_cast<std::size_t>(i)] = qd;
        // Also leaves the stream at the start of the next line, which the position taken after the
        // last sub-basin relies on.
        SkipLine(f);
    }
    // The added lines follow up to the block's empty line.
    const long at = std::ftell(f);
    std::string bad;
    if (at < 0 || !storedLines.Parse(text, static_cast<std::size_t>(at), bad)) {
        *log << "FATAL: error in storage file content reading " << bad << ": a value that is no number in " << path
             << "\nKorva throws...[end-entry]";
        throw ModelError(kStateMismatch);
    }
}

// Needs a fresh ReadStorageContent before each call, because storedQD is emptied here. Queues and
// QD are restored in every start mode, the soil storages only in mode 1.
void bodenmodellklasse::RestoreStorageContent() {
    const int n = subbasinCount;
    const bool full = storageStartMode == 1;
    // A returned pointer holds exactly count values within the limits, as a wrong length or value
    // throws. Null means that the line is missing and MissingStateLine let it pass.
    const auto line = [&](const std::string& label, std::size_t count, double minimum) -> const std::vector<double>* {
        const std::vector<double>* v = storedLines.Find(label);
        if (!v) {
            MissingStateLine(label);
            return nullptr;
        }
        if (v->size() != count || !statefile::ValuesFit(*v, minimum)) StoredLineFault(label, count, minimum);
        return v;
    };
    const std::vector<double>* qd = line("QD", static_cast<std::size_t>(n), 0);
    for (int i = 1; i <= n; ++i) {
        SubbasinState& s = Basins()[i];
        // Refined gets the rounded value together with the format it was printed in, and the exact
        // line to take the digits from.
        s.QD = statefile::Refined(storedQD[static_cast<std::size_t>(i)], qd, static_cast<std::size_t>(i - 1), "%lf");
        std::vector<zoneFZT>& q = BasinQueues()[i];
        // A queue of 5 elements has 4 records, so 12 values are expected.
        const std::vector<double>* exact = line("zoneFZT[" + std::to_string(i) + "]", 3 * (q.size() - 1), 0);
        for (std::size_t k = 1; exact && k < q.size(); ++k) {
            q[k].n = statefile::Refined(q[k].n, exact, 3 * (k - 1), "%lf");
            q[k].sx = statefile::Refined(q[k].sx, exact, 3 * (k - 1) + 1, "%lf");
            q[k].RelCellSum = statefile::Refined(q[k].RelCellSum, exact, 3 * (k - 1) + 2, "%lf");
        }
    }
    storedQD.clear();
    // The other start modes start the soil storages cold.
    if (!full) return;
    // The mean deficit may be negative, unlike QBB below.
    if (const std::vector<double>* sd = line("SDmean", static_cast<std::size_t>(n), -statefile::kLargest))
        for (int i = 1; i <= n; ++i) Basins()[i].SDmean = Numbered(*sd)[i];
    if (const std::vector<double>* qbb = line("QBB", static_cast<std::size_t>(n), 0))
        for (int i = 1; i <= n; ++i) Basins()[i].QBB = Numbered(*qbb)[i];
    for (const StateGrid& g : StateGrids()) RestoreGrid(g.label, g.grid, g.minimum);
}

void bodenmodellklasse::RestoreGrid(const std::string& label, Matrix grid, double minimum) {
    if (!storedLines.HasGrid(label)) {
        MissingStateLine(label);
        return;
    }
    const std::string fault = storedLines.ReadGrid(label, grid, rowExtents, nrows, minimum, nodata);
    if (!fault.empty()) StoredLineFault(fault, 0, minimum);
}

// Returns only for an old file, after a warning. In other files a missing line means a cut block,
// and the run stops.
void bodenmodellklasse::MissingStateLine(const std::string& label) {
    if (!storedLines.OldFile()) {
        *log << "FATAL: error in storage file content reading " << label << ":\nthe line is missing in "
             << StoragePath(true) << " (the block ends early)\nKorva throws...[end-entry]";
        throw ModelError(kStateMismatch);
    }
    *log << "WARNING: the state file has no " << label << ": the run continues from the values derived at set-up"
         << "[end-entry]";
}

// Always throws. A count of 0 leaves the number out of the message, as RestoreGrid does for grids.
void bodenmodellklasse::StoredLineFault(const std::string& label, std::size_t count, double minimum) {
    *log << "FATAL: error in storage file content reading " << label << ":\nthe line in " << StoragePath(true)
         << " does not hold ";
    if (count > 0) *log << count << " ";
    *log << "finite values " << (minimum < 0 ? "" : "of at least 0 and ") << "within +-" << statefile::kLargest
         << "\nKorva throws...[end-entry]";
    throw ModelError(kStateMismatch);
}

// The limit itself is allowed, so 0 passes with a minimum of 0; NaN and infinity fail first.
void bodenmodellklasse::CheckStoredValue(const std::string& label, int subbasin, double value, double minimum) {
    if (std::isfinite(value) && value >= minimum && std::fabs(value) <= statefile::kLargest) return;
    *log << "FATAL: error in storage file content reading " << label << " of subbasin " << subbasin
         << ":\nvalue in storage file is: " << value << ", which is no finite value "
         << (minimum < 0 ? "" : "of at least 0 and ") << "within +-" << statefile::kLargest
         << "\nKorva throws...[end-entry]";
    throw ModelError(kStateMismatch);
}

// Compares relative to the stored value: for a control value of 0.5, a stored 0.500004 passes
// (8e-6) and 0.50001 fails (2e-5). A stored 0 matches only an exact 0, which also avoids the
// division.
void bodenmodellklasse::ReadStorageValue(const double* control, const std::string& label) {
    double stored = 0;
    if (!storageFile || std::fscanf(storageFile, "%lf", &stored) != 1)
        StorageFileMismatch(label, *control, std::nan(""));
    // NaN compares false with everything: it must not pass as a match.
    const bool mismatch =
        !std::isfinite(stored) || (stored != 0 ? std::fabs((stored - *control) / stored) > 1e-5 : *control != 0);
    if (mismatch) StorageFileMismatch(label, *control, stored);
}

// Always throws, so callers go on only with a value that was read and matches.
void bodenmodellklasse::StorageFileMismatch(const std::string& label, double control, double stored) {
    *log << "FATAL: error in storage file content reading " << label << ":\nvalue in actual control is:   " << control
         << "\nbut value in storage file is: ";
    if (std::isnan(stored))
        *log << "(no value: the block ends early or holds text)";
    else
        *log << stored;
    *log << "\nKorva throws...[end-entry]";
    throw ModelError(kStateMismatch);
}
