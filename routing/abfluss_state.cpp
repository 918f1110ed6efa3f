// The routing model's block of the state file.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "abfluss.h"
#include "diaglog.h"
#include "statereader.h"

void abflussmodellklasse::ReadStorageContent(const std::string& fileName, int startMode) {
    storageFileName = fileName;
    if (startMode == 0 || startMode == 2 || startMode == 4) return;
    if (fileName.empty()) return;
    std::string name = fileName;
    AddDefaultPath(initialStateDirectory, name);
    std::ifstream file(name);
    if (!file) {
        *log << "FATAL: error opening storage content file " << name << "[end-entry]";
        throw 64;
    }
    bool found = false;
    for (std::string line; std::getline(file, line);)
        if (line.find("routing_model") != std::string::npos) {
            found = true;
            break;
        }
    if (!found) {
        *log << "FATAL: error looking for the section " << std::string("routing_model") << " in " << name
             << "[end-entry]";
        throw 71;
    }
    std::ostringstream rest;
    rest << file.rdbuf();
    StateReader reader(*log, rest.str(), name);
    for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->ReadStorageContent(reader, name);
}

void abflussmodellklasse::WriteStorageContent() {
    const bool named = !storageFileName.empty();
    std::string name = named ? storageFileName : std::string("storage.ftz");
    AddDefaultPath(defaultOutputDirectory, name);
    std::FILE* file = std::fopen(name.c_str(), "wt");
    if (!file) {
        if (named)
            *log << "WARNING: couldn´t open file \"" << name
                 << "\" \n(model version doesn´t support this feature or write access error)[end-entry]";
        else
            *log << "WARNING: couldn´t open file " << name
                 << " \n(no filename was given or model version \ndoesn´t support this feature or the current user "
                    "has no write access)[end-entry]";
        return;
    }
    std::fprintf(file, "[routing_model]\n");
    for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->WriteStorageContent(file);
    std::fprintf(file, "\n");
    std::fclose(file);
}
