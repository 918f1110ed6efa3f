// A file's place taken by what no writer gets through: a full disk (a link
// to /dev/full) or a folder.
#pragma once

#include <filesystem>
#include <string>

namespace unwritable {

// One of the two, with the code the writer at hand ends the run with.
struct Way {
    bool folder;
    int code;
    const char* Name() const { return folder ? "a folder in its place" : "a full disk"; }
};

inline void Put(const std::string& path, bool folder) {
    std::filesystem::remove_all(path);
    if (folder)
        std::filesystem::create_directory(path);
    else
        std::filesystem::create_symlink("/dev/full", path);
}

inline void Put(const std::string& path, const Way& way) { Put(path, way.folder); }

}  // namespace unwritable
