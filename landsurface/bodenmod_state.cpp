// The soil model's block "[soil_model]" of the state file: appended at the
// end of a run, read back at a warm start.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bodenmod.h"
#include "diaglog.h"

namespace {

constexpr int kNoStateFile = 64;
constexpr int kStateMismatch = 71;
constexpr int kLineLength = 1200;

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
    double bodenmodellklasse::SubbasinParameters::*field;
};
using P = bodenmodellklasse::SubbasinParameters;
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

void bodenmodellklasse::WriteStorageContent() {
    // Appended under the plain name: the file may already hold the blocks of
    // routing (which creates it) or of earlier runs.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(storageFileName.c_str(), "a"));
    if (!file) {
        *log << "ERROR: error opening storage content file " << storageFileName
             << " for appending; the block [" << objectName << "] is not written[end-entry]";
        return;
    }
    std::FILE* f = file.get();
    const int n = subbasinCount;
    bool ok = std::fprintf(f, "[soil_model]\n%d (number of subasins)\n", n) > 0;
    for (int i = 1; i <= n; ++i) ok = ok && std::fprintf(f, "%.0f\t", subbasins[static_cast<std::size_t>(i)].code) > 0;
    ok = ok && std::fputs("(code)\n", f) >= 0;
    for (const StoredLine& line : kLines) {
        for (int i = 1; i <= n; ++i)
            ok = ok && std::fprintf(f, "%g\t", parameters[static_cast<std::size_t>(i)].*line.field) > 0;
        ok = ok && std::fprintf(f, "%s\n", line.text) > 0;
    }
    for (int i = 1; i <= n; ++i) {
        const SubbasinState& b = subbasins[static_cast<std::size_t>(i)];
        const std::vector<zoneFZT>& q = queues[static_cast<std::size_t>(i)];
        const int maxzeit = static_cast<int>(b.maxzeit);
        ok = ok && std::fprintf(f, "%d %d (zone %d and maxzeit)\n", i, maxzeit, i) > 0;
        for (int k = 1; k <= maxzeit; ++k) {
            const zoneFZT& z = q[static_cast<std::size_t>(k)];
            ok = ok && std::fprintf(f, "%lf %lf %lf %lf %lf (zoneFZT.n/.sx/.zonenwert/.rel/.RelCellSum)\n", z.n,
                                    z.sx, z.zonenwert, z.rel, z.RelCellSum) > 0;
        }
        ok = ok && std::fprintf(f, "%lf (QD[%d])\n", b.QD, i) > 0;
    }
    ok = ok && std::fputs("\n", f) >= 0;
    const bool closed = std::fclose(file.release()) == 0;
    if (!ok || !closed)
        *log << "ERROR: error writing storage content file " << storageFileName << "; the block [" << objectName
             << "] is incomplete[end-entry]";
}

void bodenmodellklasse::ReadStorageContent() {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(storageFileName.c_str(), "r"));
    if (!file) {
        *log << "FATAL: error opening storage content file " << storageFileName << "[end-entry]";
        throw kNoStateFile;
    }
    storageFile = file.get();
    struct Detach {
        std::FILE*& f;
        ~Detach() { f = nullptr; }
    } detach{storageFile};
    std::FILE* f = storageFile;

    char line[kLineLength + 1];
    bool found = false;
    while (std::fgets(line, sizeof line, f))
        if (std::strstr(line, "soil_model")) {
            found = true;
            break;
        }
    if (!found) {
        *log << "FATAL: error locking for the section soil_model in " << storageFileName << "[end-entry]";
        throw kStateMismatch;
    }
    // the tag line may be longer than the buffer
    if (!std::strchr(line, '\n')) SkipLine(f);

    const auto readInt = [&](const std::string& label, int expected) {
        int v = 0;
        if (std::fscanf(f, "%d", &v) != 1) StorageFileMismatch(label, expected, std::nan(""));
        if (v != expected) StorageFileMismatch(label, expected, v);
    };
    const int n = subbasinCount;
    readInt("number of subbasins", n);
    SkipLine(f);
    for (int i = 1; i <= n; ++i)
        readInt("subbasin code", static_cast<int>(std::lround(subbasins[static_cast<std::size_t>(i)].code)));
    SkipLine(f);
    for (const StoredLine& stored : kLines) {
        for (int i = 1; i <= n; ++i) ReadStorageValue(&(parameters[static_cast<std::size_t>(i)].*stored.field), stored.label);
        SkipLine(f);
    }
    for (int i = 1; i <= n; ++i) {
        SubbasinState& b = subbasins[static_cast<std::size_t>(i)];
        std::vector<zoneFZT>& q = queues[static_cast<std::size_t>(i)];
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
            if (count != 5) StorageFileMismatch("number of fields for zonal statistics QD", 5, count < 0 ? 0 : count);
            z.n = v[0];
            z.sx = v[1];
            z.zonenwert = v[2];
            z.rel = v[3];
            z.RelCellSum = v[4];
        }
        double qd = 0;
        if (std::fscanf(f, "%lf", &qd) != 1) StorageFileMismatch("QD", 0, std::nan(""));
        b.QD = qd;
        SkipLine(f);
    }
}

void bodenmodellklasse::ReadStorageValue(const double* control, const std::string& label) {
    double stored = 0;
    if (!storageFile || std::fscanf(storageFile, "%lf", &stored) != 1) StorageFileMismatch(label, *control, std::nan(""));
    const bool mismatch = stored != 0 ? std::fabs((stored - *control) / stored) > 1e-5 : *control != 0;
    if (mismatch) StorageFileMismatch(label, *control, stored);
}

void bodenmodellklasse::StorageFileMismatch(const std::string& label, double control, double stored) {
    *log << "FATAL: error in storage file content reading " << label << ":\nvalue in actual control is:   " << control
         << "\nbut value in storage file is: ";
    if (std::isnan(stored))
        *log << "(no value: the block ends early or holds text)";
    else
        *log << stored;
    *log << "\nKorva throws...[end-entry]";
    throw kStateMismatch;
}
