// The snow model's block of the state file and its coupling to the lakes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "diaglog.h"
#include "snowmod.h"

namespace {

void SkipLine(std::FILE* file) {
    int ch = 0;
    while ((ch = std::fgetc(file)) != EOF && ch != '\n') {
    }
}

// A line of at most 1200 characters; false at the end of the file.
bool ReadLine(std::FILE* file, std::string& line) {
    char buffer[1202];
    if (!std::fgets(buffer, sizeof buffer, file)) return false;
    line = buffer;
    if (!line.empty() && line.back() != '\n') SkipLine(file);
    return true;
}

}  // namespace

void schneemodellklasse::ReadStorageContent(const std::string& fileName, int startMode) {
    if (fileName.empty() || startMode == 2 || startMode == 4) return;
    storageFileName = fileName.substr(0, kMaxPathLength);
    if (startMode == 0 || Qice_slr.empty()) return;

    std::string path = storageFileName;
    AddDefaultPath(initialStateDirectory, path);
    const char* const coldStart = "WARNING: glacier model will be run with cold start initialization values[end-entry]";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        *log << "WARNING: in snow/glacier model: error opening storage content file " << path << "[end-entry]";
        *log << coldStart;
        return;
    }
    std::string line;
    bool found = false;
    while (ReadLine(file, line))
        if (line.find("snow_model") != std::string::npos) {
            found = true;
            break;
        }
    if (!found) {
        std::fclose(file);
        *log << "WARNING: in snow/glacier model: [snow_model] not found in storage content file " << path
             << "[end-entry]";
        *log << coldStart;
        return;
    }
    // A number that cannot be read at all is as wrong as a different one.
    auto readInt = [&](const char* text, double control) {
        int v = 0;
        if (std::fscanf(file, "%d", &v) != 1) {
            std::fclose(file);
            *log << "FATAL: (snow model) error in storage file content reading " << text << ": no number in "
                 << path << "[end-entry]";
            throw 71;
        }
        if (v != control) {
            std::fclose(file);
            StorageFileMismatch(text, control, v);
        }
    };
    readInt("number of subbasins", subbasins);
    SkipLine(file);
    std::vector<double>* const arrays[] = {&Qice_slr, &Qfirn_slr, &Qsnow_slr};
    for (int s = 1; s <= subbasins; ++s)
        for (std::vector<double>* a : arrays) {
            readInt("subbasin code", s);
            double v = 0;
            if (std::fscanf(file, "%lf", &v) != 1) {
                std::fclose(file);
                *log << "FATAL: (snow model) error in storage file content reading the outflow of subbasin " << s
                     << ": no number in " << path << "[end-entry]";
                throw 71;
            }
            (*a)[static_cast<std::size_t>(s)] = v;
            SkipLine(file);
        }
    std::fclose(file);
}

void schneemodellklasse::WriteStorageContent(bool append) {
    if (storageFileName.empty()) return;
    std::string path = storageFileName;
    AddDefaultPath(defaultOutputDirectory, path);
    std::FILE* file = std::fopen(path.c_str(), append ? "a" : "w");
    if (!file) {
        *log << "ERROR: in snow/glacier model: cannot open the storage content file " << path
             << " for writing; the [snow_model] block is not written[end-entry]";
        return;
    }
    std::fprintf(file, "[snow_model]\n%d (number of subasins)\n", subbasins);
    auto value = [](const std::vector<double>& a, int s) {
        return static_cast<std::size_t>(s) < a.size() ? a[static_cast<std::size_t>(s)] : 0.0;
    };
    for (int s = 1; s <= subbasins; ++s) {
        std::fprintf(file, "%d\t%lf(TG code and Qice_slr value)\n", s, value(Qice_slr, s));
        std::fprintf(file, "%d\t%lf(TG code and Qfirn_slr value)\n", s, value(Qfirn_slr, s));
        std::fprintf(file, "%d\t%lf(TG code and Qsnow_slr value)\n", s, value(Qsnow_slr, s));
    }
    std::fprintf(file, "\n");
    if (std::fclose(file) != 0)
        *log << "ERROR: in snow/glacier model: error writing the storage content file " << path << "[end-entry]";
}

void schneemodellklasse::StorageFileMismatch(const std::string& text, double control, double stored) {
    *log << "FATAL: (snow model) error in storage file content reading " << text
         << ":\nvalue in actual control is:   " << control << "\nbut value in storage file is: " << stored
         << "\nKorva throws...[end-entry]";
    throw 71;
}

void schneemodellklasse::ReadAndCompareStorageValue(std::FILE* file, double control, const std::string& text) {
    double stored = 0;
    if (std::fscanf(file, "%lf", &stored) != 1) StorageFileMismatch(text, control, nodata);
    const bool differs = stored == 0 ? control != 0 : std::fabs((stored - control) / stored) > 1e-5;
    if (differs) StorageFileMismatch(text, control, stored);
}

void schneemodellklasse::InitLakeCoupling(const std::string& sectionName) {
    if (GetGridIndex("lake_codes", false) == 0) {
        *log << "INFO: no LAKE-grid was found in " << objectName << "\nLake modelling is switched off for "
             << objectName << ".[end-entry]";
        return;
    }
    if (!controlFile.Open(controlFileName)) {
        *log << "FATAL: error opening " << controlFileName << "[end-entry]";
        throw 28;
    }
    FindSection(sectionName, true);
    ReadControlValue(lakeFlag, "flow control parameter for ");
    if (lakeFlag != 0) {
        lakeCodes = (*pool)[NeedGrid("lake_codes")].matrix;
        int pond = GetGridIndex("ponding_storage", false);
        if (pond == 0) pond = GetGridIndex("ponding_storage_top", false);
        if (pond == 0) {
            *log << "FATAL: \n\n=======================================\n!!!! ERROR !!!! \n\n"
                    "\nLAKE-grid was found, but no POND-Grid. For using lakes,"
                    "\nboth grids as well as the MAXPOND grid must be present."
                    "\n\n=======================================\n[end-entry]";
            throw 28;
        }
        pondStorage = (*pool)[pond].matrix;
    }
    if (!controlFile.Close()) {
        *log << "FATAL: error closing " << controlFileName << "after reading initialization method for "
             << sectionName << "[end-entry]";
        throw 11;
    }
}
