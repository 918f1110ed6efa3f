#include "gridfile_common.h"

#include <cmath>

#include "modelobject.h"

namespace gridfile {

File Open(const std::string& name, const char* mode) {
    File file(std::fopen(name.c_str(), mode));
    if (file) std::setvbuf(file.get(), nullptr, _IOFBF, kIoBufferBytes);
    return file;
}

bool Close(File& file) {
    std::FILE* raw = file.release();
    return raw == nullptr || std::fclose(raw) == 0;
}

std::string PrefixedName(modelobject& object, const std::string& directory, const std::string& fileName) {
    std::string name = fileName;
    object.AddDefaultPath(directory, name);
    return name;
}

std::string LastCharacters(const std::string& text, std::size_t n) {
    return text.size() > n ? text.substr(text.size() - n) : text;
}

bool FloorEquals(double value, std::int64_t expected) {
    const double f = std::floor(value);
    if (!(f >= -9.0e18 && f <= 9.0e18)) return false;
    return static_cast<std::int64_t>(f) == expected;
}

}  // namespace gridfile
