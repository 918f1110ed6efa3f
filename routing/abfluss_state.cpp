// The routing model's block of the state file.
#include <fstream>

#include "abfluss.h"
#include "diaglog.h"

void abflussmodellklasse::ReadStorageContent(const std::string& fileName, int startMode) {
    storageFileName = fileName;
    if (startMode == 0 || startMode == 2 || startMode == 4) return;
    std::string name = fileName;
    AddDefaultPath(initialStateDirectory, name);
    std::ifstream file(name);
    if (!file) {
        *log << "FATAL: error opening storage content file " << name << "[end-entry]";
        throw 64;
    }
    for (std::string line; std::getline(file, line);)
        if (line.find("routing_model") != std::string::npos) return;  // the descriptions read on from here
    *log << "FATAL: error looking for the section " << std::string("routing_model") << " in " << name
         << "[end-entry]";
    throw 71;
}
