/*
 * Handles grid files through stdio and checks header numbers before they are converted or
 * compared. A writer calls Create, writes, calls Cut if `regular` came back true, then Close,
 * whose result covers the last buffered bytes. File failures come back as null, false or -1.
 */
#include "gridfile_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>

#include "modelobject.h"

namespace gridfile {

File Open(const std::string& name, const char* mode) {
    File file(std::fopen(name.c_str(), mode));
    if (file) std::setvbuf(file.get(), nullptr, _IOFBF, kIoBufferBytes);
    return file;
}

File Create(const std::string& name, bool& regular) {
    regular = false;
    // Without O_TRUNC the old bytes stay, so a shorter grid keeps the old tail until Cut removes
    // it.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return File();
    struct stat st {};
    if (fstat(fd, &st) == 0) regular = S_ISREG(st.st_mode);
    File file(fdopen(fd, "w"));
    if (!file) {
        ::close(fd);
        return file;
    }
    std::setvbuf(file.get(), nullptr, _IOFBF, kIoBufferBytes);
    return file;
}

bool Cut(File& file) {
    // ftruncate acts on the descriptor, so buffered bytes must reach it first.
    if (std::fflush(file.get()) != 0) return false;
    const off_t end = ftello(file.get());
    return end >= 0 && ftruncate(fileno(file.get()), end) == 0;
}

bool Close(File& file) {
    // Releasing first keeps the deleter from closing the file a second time; an empty handle
    // counts as success.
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
    // The negated test also rejects NaN, and the bounds stay below 2^63 (about 9.22e18), so the
    // cast is defined. For -0.5, floor gives -1, where a bare cast would give 0.
    if (!(f >= -9.0e18 && f <= 9.0e18)) return false;
    return static_cast<std::int64_t>(f) == expected;
}

namespace {
bool InInt64Range(double value) { return value >= -9.0e18 && value <= 9.0e18; }
}  // namespace

bool FloorsEqual(double a, double b) {
    const double fa = std::floor(a);
    const double fb = std::floor(b);
    return InInt64Range(fa) && InInt64Range(fb) && fa == fb;
}

bool IsTextGridMark(const char* first4) {
    static const char kMark[] = "ncol";
    for (int i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(first4[i])) != kMark[i]) return false;
    return true;
}

const char* const kGeometryKeys[6] = {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize", "nodata_value"};

int UnusableGeometryValue(const double* header) {
    for (int i = 0; i < 4; ++i)
        if (!InInt64Range(header[i])) return i;
    if (!std::isfinite(header[4]) || !(header[4] > 0)) return 4;
    if (!std::isfinite(header[5])) return 5;
    return -1;
}

std::int64_t FileBytes(std::FILE* file) {
    struct stat st {};
    // Pipes and devices have no meaningful st_size, hence -1.
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

}  // namespace gridfile
