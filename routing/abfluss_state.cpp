// The routing model's block of the state file.
//
// Behind the sub-blocks of the descriptions come the added lines of the
// state file (statefile.h): the queues, storage outflows, flood-plain shares
// and reservoir contents with every digit, which the sub-blocks keep with
// six significant digits only.
#include <cstdio>

#include "abfluss.h"
#include "diaglog.h"
#include "model_error.h"
#include "statereader.h"

void abflussmodellklasse::ReadStorageContent(const std::string& fileName, int startMode) {
    storageFileName = fileName;
    if (startMode == 0 || startMode == 2 || startMode == 4) return;
    if (fileName.empty()) return;
    std::string name = fileName;
    AddDefaultPath(initialStateDirectory, name);
    std::string text;
    if (!statefile::ReadWholeFile(name, text)) {
        *log << "FATAL: error opening storage content file " << name << "[end-entry]";
        throw ModelError(64);
    }
    std::size_t at = 0;
    bool found = false;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const bool hit = text.compare(at, end - at, "routing_model") == 0 ||
                         text.substr(at, end - at).find("routing_model") != std::string::npos;
        at = end + 1;
        if (hit) {
            found = true;
            break;
        }
    }
    if (!found) {
        *log << "FATAL: error looking for the section " << std::string("routing_model") << " in " << name
             << "[end-entry]";
        throw ModelError(71);
    }
    StateReader reader(*log, at < text.size() ? text.substr(at) : std::string(), name);
    for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->ReadStorageContent(reader, name);
    // The added lines begin on the first line that is not empty.
    statefile::AddedLines added;
    std::string bad;
    if (!added.Parse(reader.Text(), reader.NextLineStart(), bad)) {
        *log << "FATAL: error reading " << bad << " in file " << name << ": a value that is no number[end-entry]";
        throw ModelError(71);
    }
    if (added.OldFile()) {
        *log << "WARNING: the state file has no routing values with every digit: the run continues from the values "
                "derived at set-up[end-entry]";
        return;
    }
    for (std::size_t d = 1; d < descriptions.size(); ++d)
        descriptions[d]->RestoreStateLines(added, static_cast<int>(d), name);
}

void abflussmodellklasse::WriteStorageContent() {
    const bool named = !storageFileName.empty();
    std::string name = named ? storageFileName : std::string("storage.ftz");
    AddDefaultPath(defaultOutputDirectory, name);
    std::string block = "[routing_model]\n";
    for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->WriteStorageContent(block);
    for (std::size_t d = 1; d < descriptions.size(); ++d) descriptions[d]->AddStateLines(block, static_cast<int>(d));
    block += "\n";
    statefile::Submit(stateWriter, *log, name, block, true);
}
