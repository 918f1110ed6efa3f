// What the fuzz targets share: the input as a file in a folder of the
// process's own, a log that writes to /dev/null, and a model object whose
// grid geometry a target can set.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "diaglog.h"
#include "model_types.h"
#include "modelobject.h"

namespace fuzz {

// The model period of the targets that search a start record: the seeds
// begin with it.
constexpr ModelDate kStart{2000, 1, 1, 0};
constexpr ModelDate kEnd{2000, 12, 31, 24};

// Moves the process into a fresh folder, so that the files a reader writes
// beside its input (copies, hole-filling reports) stay apart; the folder is
// removed when the fuzzer ends normally.
inline std::string& OwnFolder() {
    static std::string folder;
    return folder;
}
inline void RemoveOwnFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(OwnFolder(), ignored);
}
inline void EnterOwnFolder() {
    if (!OwnFolder().empty()) return;
    std::string pattern = "/tmp/korva_fuzz_XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
    OwnFolder() = pattern;
    std::atexit(RemoveOwnFolder);
}

// The bytes as the file `name` in the current folder.
inline std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return name;
}

// A log that keeps nothing: entries go to a string and /dev/null.
struct QuietLog {
    std::ostringstream console;
    DiagLog log{console, "/dev/null", 4};
};

// A model object with the geometry of the run set by the target.
class Object : public modelobject {
public:
    Object(DiagLog& diagLog, const std::string& controlFilePath)
        : modelobject(diagLog, controlFilePath, 0, false, true, "", "", nullptr, 0, nullptr) {
        objectName = "fuzz";
        openRetryWaitMilliseconds = 0;
    }
    void SetGeometry(int columns, int rows, double x, double y, double size, double missing) {
        ncols = columns;
        nrows = rows;
        xll = x;
        yll = y;
        cellsize = size;
        nodata = missing;
        firstRow = 1;
        lastRow = rows;
    }
    void SetRowRange(int first, int last) {
        firstRow = first;
        lastRow = last;
    }
    ControlFileStream& Control() { return controlFile; }
    int Rows() const { return nrows; }
    int Columns() const { return ncols; }
};

// One of a few geometries, picked by a byte: the small grid of the seeds,
// a single cell, and one too large to be allocated from a small file.
inline void PickGeometry(Object& object, std::uint8_t selector) {
    switch (selector % 4) {
        case 0:
            object.SetGeometry(4, 3, 600000, 200000, 100, -9999);
            break;
        case 1:
            object.SetGeometry(1, 1, 0, 0, 1, -9999);
            break;
        case 2:
            object.SetGeometry(4, 3, 600012.7, 200000, 0.1, -9999);
            break;
        default:
            object.SetGeometry(10000, 10000, 600000, 200000, 100, -9999);
            break;
    }
}

}  // namespace fuzz
