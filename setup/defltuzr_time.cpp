// Model time, output control and the model-wide lists of the control file.
#include <cstdio>
#include <cstring>

#include "defltuzr.h"
#include "diaglog.h"
#include "model_error.h"
#include "recorddate.h"

namespace {

// One line of the file; false when no complete line (with its line end) is
// left, so that a last line without a line end ends the key lines.
bool ReadCompleteLine(std::FILE* file, std::string& line) {
    line.clear();
    if (!file) return false;
    // c is an int so that EOF stays distinct from every character read.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    return false;
}

// The text after the first '=' behind the key, or npos when there is none.
std::size_t ValueStart(const std::string& line, std::size_t keyPosition) {
    const std::size_t equals = line.find('=', keyPosition);
    return equals == std::string::npos ? std::string::npos : equals + 1;
}

// Returns false and leaves value as it was when there is no '=' behind the key or no number after
// it.
bool IntAfter(const std::string& line, std::size_t keyPosition, int& value) {
    const std::size_t start = ValueStart(line, keyPosition);
    if (start == std::string::npos) return false;
    return std::sscanf(line.c_str() + start, "%d", &value) == 1;
}

bool WordAfter(const std::string& line, std::size_t keyPosition, std::string& word) {
    const std::size_t start = ValueStart(line, keyPosition);
    if (start == std::string::npos) return false;
    const std::size_t begin = line.find_first_not_of(" \t\r\n\v\f", start);
    if (begin == std::string::npos) return false;
    const std::size_t end = line.find_first_of(" \t\r\n\v\f", begin);
    // The word ends at the next white space, so a directory name with a blank in it is cut there.
    word = line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    return true;
}

void NormaliseDate(ModelDate& date) {
    // Two-digit and three-digit years count from 1900: 84 becomes 1984.
    if (date.year < 1000) date.year += 1900;
    if (date.month < 1) date.month = 1;
    if (date.month > 12) date.month = 12;
    if (date.day < 1) date.day = 1;
    // Year and month must be settled first, as the length of the month depends on both: 31.2.84
    // becomes 29.2.1984, and 31.2.2023 becomes 28.2.2023.
    const std::int64_t length = DaysInMonth(date.month, date.year);
    if (date.day > length) date.day = length;
}

// Day.month.year, hour h, as the date reads after normalising.
std::string NormalisedDateText(const ModelDate& date) {
    // Four numbers of at most 20 characters each, 9 characters between them and the closing zero
    // make 90, so the text is not cut.
    char text[96];
    std::snprintf(text, sizeof text, "%ld.%ld.%ld, hour %ld", static_cast<long>(date.day),
                  static_cast<long>(date.month), static_cast<long>(date.year), static_cast<long>(date.hour));
    return text;
}

}  // namespace

const std::string& defaultini::CheckedDirectory(const std::string& directory, const char* key) {
    if (directory.size() > kMaxPathLength) {
        *log << "FATAL: error in control file, [output_interval]; " << key
             << " is longer than 1200 characters: " << directory << "[end-entry]";
        throw ModelError(17);
    }
    return directory;
}

void defaultini::ReadOutputControl(const std::string& fileName) {
    if (!controlFile.Open(fileName)) {
        *log << "FATAL: Error opening " << fileName << "[end-entry]";
        throw ModelError(28);
    }
    warningSwitch_ = 0;

    FindSection("[output_interval]", true);
    int interval = 0;
    if (!ScanInt(interval)) ControlFileError("output control", "");
    // The step messages take the remainder by the interval.
    if (interval < 1) {
        *log << "FATAL: error in control file, output control; the message interval must be at least 1 hour, "
                "found "
             << interval << "[end-entry]";
        throw ModelError(17);
    }
    outputMessageInterval_ = interval;
    int value = 0;
    // The values after the interval are optional; one that cannot be read leaves its setting as it
    // stands, here the 0 set above. Any number but 0 switches this on, whereas the next switch
    // needs exactly 1.
    if (ScanInt(value)) warningSwitch_ = value == 0 ? 0 : 1;
    value = 0;
    if (ScanInt(value)) thirdOutputSwitch_ = value == 1 ? 1 : 0;
    double offset = 0;
    if (ScanDouble(offset)) timeOffsetMinutes = offset < 0 ? 0 : offset;

    std::string line;
    while (ReadCompleteLine(controlFile.Handle(), line)) {
        // A line of blanks only gives npos, which erases all of it, so it ends the key lines like
        // an empty one.
        line.erase(0, line.find_first_not_of(" \t"));
        // With Windows line ends a blank line still holds '\r'; without this it would not count as
        // empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) break;
        std::size_t at = 0;
        std::string word;
        // The key may stand anywhere in the line, and the '=' is sought from there on. A key
        // without a readable value changes nothing, and a line without a known key is skipped.
        if ((at = line.find("WriteAsciiGrids")) != std::string::npos) {
            if (IntAfter(line, at, value)) writeAsciiGrids = value != 0;
        } else if ((at = line.find("WriteDoubleGrids")) != std::string::npos) {
            if (IntAfter(line, at, value)) writeDoubleGrids = value != 0;
        } else if ((at = line.find("InitialStateDirectory")) != std::string::npos) {
            if (WordAfter(line, at, word)) initialStateDirectory = CheckedDirectory(word, "InitialStateDirectory");
        } else if ((at = line.find("DefaultOutputDirectory")) != std::string::npos) {
            if (WordAfter(line, at, word)) defaultOutputDirectory = CheckedDirectory(word, "DefaultOutputDirectory");
        }
    }

    FindSection("[output_list]", true);
    int count = 0;
    if (!ScanInt(count)) ControlFileError("number of subbasins in output list", "");
    // Element 0 holds the count and the codes start at 1: three codes 2, 5 and 9 are stored as 3,
    // 2, 5, 9. A count of 0 or less leaves the single 0.
    outputListStore_.assign(1, 0);
    if (count > 0) {
        for (int i = 1; i <= count; ++i) {
            int code = 0;
            if (!ScanInt(code)) ControlFileError("codes in output-list", "");
            outputListStore_.push_back(code);
        }
        outputListStore_[0] = count;
        // Neighbours are compared up to the pair count - 1 and count. Equal codes fail too: 2, 5,
        // 5 stops at i = 2.
        for (int i = 1; i < count; ++i) {
            if (outputListStore_[static_cast<std::size_t>(i)] >= outputListStore_[static_cast<std::size_t>(i) + 1]) {
                *log << "FATAL: \nError in control file: order of subbasin codes in output_list!\n"
                        "if output should be written for a specified set of subbasins,\n"
                        "(specified by a statcode of 5 for averaging in time or 6 for summing in time)\n"
                        "than the codes has to be arranged in ascendend order\n.look in [output_list]\n"
                        "[end-entry]";
                throw ModelError(97);
            }
        }
    }

    FindSection("[coordinates]", true);
    if (!ScanDouble(latitude_)) ControlFileError("geographic latitude", "");
    if (!ScanDouble(longitude_)) ControlFileError("geographic longitude", "");
    if (!ScanDouble(referenceMeridian_)) ControlFileError("reference meridian", "");
    if (!ScanDouble(timeShift_)) ControlFileError("time shift of data time to lokal time", "");
    // Angles of the globe and a shift of at most a day: the sun geometry
    // and the hour of every step take them as they are.
    RequireRange(latitude_, -90, 90, "geographic latitude in ", "[coordinates]", 1, "from -90 to 90 degrees");
    RequireRange(longitude_, -360, 360, "geographic longitude in ", "[coordinates]", 2, "from -360 to 360 degrees");
    RequireRange(referenceMeridian_, -360, 360, "reference meridian in ", "[coordinates]", 3,
                 "from -360 to 360 degrees");
    RequireRange(timeShift_, -24, 24, "time shift of data time to lokal time in ", "[coordinates]", 4,
                 "from -24 to 24 hours");

    FindSection("[meteo_data_count]", true);
    if (!ScanInt(meteoCount_)) ControlFileError("number of meteorological variables", "");
    // With 0 the loop below reads no name.
    if (meteoCount_ < 0) meteoCount_ = 0;
    FindSection("[meteo_names]", true);
    // An empty entry 0 lets variable i stand at index i, from 1 to meteoCount_.
    meteoNames_.assign(1, std::string());
    for (int i = 1; i <= meteoCount_; ++i) {
        std::string name;
        // A count of 5 with only three names reaches the next header at i = 4, and the message
        // then reports i - 1 = 3 names.
        ReadControlValue(name, "name of meteorological variable ", kMaxMeteoNameLength);
        // A section header is no name: the list ended early.
        if (name[0] == '[') {
            *log << "FATAL: error in control file, [meteo_names]: " << meteoCount_
                 << " names of meteorological variables are given in [meteo_data_count], but only " << i - 1
                 << " stand before " << name << "[end-entry]";
            throw ModelError(17);
        }
        meteoNames_.push_back(name);
    }

    if (!controlFile.Close()) {
        *log << "FATAL: error closing " << fileName << "[end-entry]";
        throw ModelError(11);
    }
}

void defaultini::ReadModelTime() {
    FindSection("[model_time]", true);
    long v[8] = {};
    static const char* const kLabels[8] = {"starting hour in ", "starting day in ", "starting month in ",
                                           "starting year in ", "end hour in ",     "and day in ",
                                           "end month in ",     "end year in "};
    // Both dates stand in the file as hour, day, month, year.
    for (int i = 0; i < 8; ++i) ReadControlValue(v[i], kLabels[i]);
    // The order is turned round for ModelDate: the input 6 1 11 1984 becomes {1984, 11, 1, 6}.
    startDate = ModelDate{v[3], v[2], v[1], v[0]};
    endDate = ModelDate{v[7], v[6], v[5], v[4]};
    NormaliseDate(startDate);
    NormaliseDate(endDate);
    // Compared only after normalising: an end year of 85 would otherwise lie before a start in
    // 1984. An end equal to the start is accepted.
    if (DateKey(endDate) < DateKey(startDate)) {
        *log << "FATAL: error in control file, [model_time]: the end (" << NormalisedDateText(endDate)
             << ") lies before the start (" << NormalisedDateText(startDate) << ")[end-entry]";
        throw ModelError(17);
    }
}
