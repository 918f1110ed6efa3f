// The interception model's block "[interception_model]" of the state file:
// the storage of every vegetation layer in the added lines of the state
// file (statefile.h), appended behind the soil model's block.
#include "diaglog.h"
#include "interzep.h"
#include "model_error.h"

namespace {

std::string StorageLabel(int k) { return "storage_" + std::to_string(k); }

}  // namespace

void interzeptionsmodellklasse::ReadStorageContent(const std::string& fileName, int startMode) {
    // Start modes 2 and 4 return before the name is kept, so this call does not set up any
    // writing; with mode 0 the name is kept for WriteStorageContent but the storages stay as they
    // are.
    if (flowControlParameter == 0 || fileName.empty() || startMode == 2 || startMode == 4) return;
    storageFileName = fileName;
    if (startMode == 0) return;
    std::string path = fileName;
    AddDefaultPath(initialStateDirectory, path);
    statefile::AddedLines added;
    // When no block is delivered, the storages keep the values they had before the call.
    if (!statefile::ReadOwnBlock(*log, path, objectName, added)) return;
    const OneBased<Layer> vegetation = Vegetation();
    // The loop covers vegetation layers 1 to layerCount. The storage of the cell as a whole is not
    // read, because Cell sums it anew from the layers.
    for (int k = 1; k <= layerCount; ++k) {
        const std::string label = StorageLabel(k);
        const std::string fault = added.ReadGrid(label, vegetation[k].storage, rowExtents, nrows, 0, nodata);
        if (!fault.empty()) {
            *log << "FATAL: error in storage file content reading " << fault << ":\nthe line in " << path
                 << " is missing or does not hold the cells of the row as finite storages of at least 0"
                 << "\nKorva throws...[end-entry]";
            throw ModelError(71);
        }
    }
}

void interzeptionsmodellklasse::WriteStorageContent() {
    // An empty name means ReadStorageContent never accepted a file, so nothing is written.
    if (storageFileName.empty()) return;
    std::string path = storageFileName;
    AddDefaultPath(defaultOutputDirectory, path);
    statefile::Block block(stateWriter, *log, path, false);
    block += "[" + objectName + "]\n";
    const OneBased<Layer> vegetation = Vegetation();
    // The labels must come from StorageLabel here too, since reading looks each grid up by the
    // same text, such as "storage_2" for layer 2.
    for (int k = 1; k <= layerCount; ++k)
        statefile::AddGrid(block, StorageLabel(k), "interception storage of the layer, mm", vegetation[k].storage,
                           rowExtents, nrows);
    block += "\n";
    block.Submit();
}
