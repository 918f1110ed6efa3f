// Reading and checking the substances of "[substance_transport]".
#include "tracer_ini.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "diaglog.h"
#include "model_error.h"

namespace {

// Codes carried by ModelError; the constructor hands them back through `error`.
constexpr int kCodeBadTracer = 56;
constexpr int kCodeTooManyTracers = 58;
constexpr int kCodeSameName = 59;

// A whole number as "%d" scans it; false when none can be read or it does
// not fit an int.
bool ScanInt(const char* text, int& value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would make a good
    // number fail.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // Both tests are needed: where long is wider than int, a value such as 3000000000 converts
    // without ERANGE and only the int bounds refuse it.
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

// Text behind the number is ignored, and `value` is unchanged when no number can be read.
bool ScanDouble(const char* text, double& value) { return std::sscanf(text, "%lf", &value) == 1; }

// The first word of text, as "%s" reads it; false when there is none.
bool ScanWord(const char* text, std::string& word) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    const char* q = p;
    while (*q && !(*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r' || *q == '\v' || *q == '\f')) ++q;
    // Words end only at white space, so punctuation written against a word belongs to it: "d," is
    // not "d".
    if (q == p) return false;
    word.assign(p, q);
    return true;
}

// Ends the entry that the caller has begun and fails with code.
[[noreturn]] void Fail(DiagLog& log, int code) {
    // The callers stream their message without an end marker; it is added here, so a message
    // passed on to Fail must not bring its own.
    log << "[end-entry]";
    throw ModelError(code);
}

bool Contains(const std::string& line, const char* key) { return line.find(key) != std::string::npos; }

}  // namespace

// Whatever ReadSection throws is turned into a code, so the caller has to look at `error` rather
// than catch. Count() and Table() describe a complete set of substances only when it is 0, because
// a failure can come after the table was sized.
tracer_ini_class::tracer_ini_class(int& error, DiagLog& diagLog, const std::string& controlFilePath, bool asciiGrids,
                                   bool doubleGrids, const std::string& stateDirectory,
                                   const std::string& outputDirectory, RegionPartition* regions, int& tracerCount,
                                   tracer_info*& tracerTable)
    : modelobject(diagLog, controlFilePath, 0, asciiGrids, doubleGrids, stateDirectory, outputDirectory, regions, 0,
                  nullptr) {
    error = 0;
    objectName = "tracer_ini";
    try {
        ReadSection();
        // Reached only when the whole section was read and the file closed, which is why a failure
        // leaves the caller's two variables as they were.
        tracerCount = TracerCount;
        // The pointer leads into this object's vector, which keeps ownership. It becomes invalid
        // when the object is destroyed or DeleteModule is called.
        tracerTable = TracerCount > 0 ? tracer_info_table.data() : nullptr;
    } catch (const ModelError& e) {
        error = e.code();
    } catch (...) {
        error = 103;
    }
}

// Works strictly in file order: open, find the section, read the count, then one line per
// substance, then close. Every failure is logged before it is thrown.
void tracer_ini_class::ReadSection() {
    if (!controlFile.Open(controlFileName)) {
        Log() << "FATAL: error opening " << controlFileName << "[end-entry]";
        throw ModelError(28);
    }
    FindSection("[substance_transport]", true);
    int count = 0;
    const std::string label = " number of tracers in ";
    ReadControlValue(count, label, 0);  // as "%i": 010 is octal, 0x10 hexadecimal
    // Checked before the table is sized, so the count never asks for more than ten records. A
    // count of 0 passes both tests, leaves the table empty and gives the caller a null pointer.
    if (count > kMaxTracers) {
        Log() << "FATAL: not more than 9 tracer species are allowed at one time (they need a very lot of memory!)"
              << "[end-entry]";
        throw ModelError(kCodeTooManyTracers);
    }
    if (count < 0) {
        Log() << "FATAL: error in control file, [substance_transport]: the number of tracers must be 0 or more, not "
              << count << "[end-entry]";
        throw ModelError(17);
    }

    if (count >= 1) {
        // One record more than substances, so that substance t sits at index t. The vector keeps
        // this size while the lines are read, so references to its records hold.
        tracer_info_table.assign(static_cast<std::size_t>(count) + 1, tracer_info{});
        // Set before the loop because ReadTracer quotes it in its messages about a missing
        // keyword.
        TracerCount = count;
        for (int t = 1; t <= count; ++t) {
            Log() << "reading parameters for tracer " << t << " ...[end-entry]";
            std::string line;
            if (!controlFile.ReadLine(line)) {
                // The section ends before the announced number of lines.
                Log() << "FATAL: error reading parameters for tracer " << t << ":\n need a key word \""
                      << "radioactive"
                      << "\" or \""
                      << "non_radioactive"
                      << "\"\n(may be, the number of tracers (" << count << ") is wrong?\n[end-entry]";
                throw ModelError(kCodeBadTracer);
            }
            // Removes the carriage return of a file with CRLF line ends before the length is
            // tested, so that it neither counts towards kMaxLine nor ends up in a word.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > kMaxLine) {
                Log() << "FATAL: error reading parameters for tracer " << t << ": the line is longer than "
                      << static_cast<unsigned long>(kMaxLine) << " characters[end-entry]";
                throw ModelError(17);
            }
            ReadTracer(t, line);
            Log() << "done.[end-entry]";
        }
    }

    // A failed close counts as a failed read: the code is 11 and no table is handed back, even
    // though the substances were all read.
    if (!controlFile.Close()) {
        Log() << "FATAL: error closing " << controlFileName << "[end-entry]";
        throw ModelError(11);
    }
}

// Fills record t from one line. Keywords and keys are found by searching the whole line, so apart
// from the name in front their order is free. The checks run in a fixed sequence and the first
// failure ends the reading, so a line with several mistakes reports just one. Records 1 to t - 1
// must be filled already, as the name is compared with theirs.
void tracer_ini_class::ReadTracer(int t, const std::string& line) {
    DiagLog& logSink = Log();
    tracer_info& tracer = tracer_info_table[static_cast<std::size_t>(t)];
    const auto after = [&line](std::size_t pos) { return line.c_str() + pos; };

    // Name: the first three characters of the first word.
    std::string name;
    // "Chloride" becomes "chl" and "N" becomes "n__"; a blank line gives "___". Each name thus has
    // exactly three characters.
    if (ScanWord(line.c_str(), name) && name.size() > 3) name.resize(3);
    while (name.size() < 3) name += '_';
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    tracer.Name = name;
    // Looking back is enough, since each later substance makes the same comparison with this one.
    // "Chloride" and "chlorine" clash, as both shorten to "chl".
    for (int j = 1; j < t; ++j) {
        const std::string& other = tracer_info_table[static_cast<std::size_t>(j)].Name;
        if (other != name) continue;
        logSink << "FATAL: \n----------- ERROR in substance_transport ---------\n\nsubstance #" << t
                << " and substance #" << j << " have the same\nfirst 3 chars (lowercase) in its name (" << name
                << " <-> " << other << ")\n\n--------------------------------------------------\n";
        Fail(logSink, kCodeSameName);
    }

    // Decay; the longer keyword first, since it holds the shorter one.
    if (Contains(line, "non_radioactive")) {
        tracer.Radioactive = 0;
        // Marks that there is no half-life; a half_time given on such a line is not looked at.
        tracer.half_time = -9999;
    } else if (Contains(line, "radioactive")) {
        tracer.Radioactive = 1;
        const std::size_t key = line.find("half_time");
        if (key == std::string::npos) {
            logSink << "FATAL: error in tracer_info_table tracer " << t << ": need a \""
                    << "half_time"
                    << " = xxxx d\" sequence!";
            Fail(logSink, kCodeBadTracer);
        }
        const std::size_t eq = line.find('=', key);
        if (eq == std::string::npos) {
            logSink << "FATAL: error reading half_time for tracer " << t << ": no \""
                    << "half_time"
                    << " =\" found!";
            Fail(logSink, kCodeBadTracer);
        }
        double days = 0;
        std::string unit;
        const char* p = after(eq + 1);
        char* end = nullptr;
        // strtod leaves `end` behind the number, where the unit is read next. "half_time = 4500 d"
        // and "half_time = 4500d" both give 4500 with unit "d", while "4500 days" is refused
        // because the whole word must be "d".
        days = std::strtod(p, &end);
        if (end == p || !ScanWord(end, unit)) {
            logSink << "FATAL: error reading "
                    << "half_time"
                    << " for tracer " << t;
            Fail(logSink, kCodeBadTracer);
        }
        if (unit != "d") {
            logSink << "FATAL: error reading "
                    << "half_time"
                    << " for tracer " << t << ": no \"d\" for measure found!";
            Fail(logSink, kCodeBadTracer);
        }
        // Written as a negation so that NaN, which strtod accepts as text, is refused together
        // with 0 and negative values.
        if (!(days > 0)) {
            logSink << "FATAL: error in "
                    << "half_time"
                    << " for tracer " << t << ": must be greater than 0!";
            Fail(logSink, kCodeBadTracer);
        }
        tracer.half_time = days;
    } else {
        logSink << "FATAL: error reading parameters for tracer " << t << ":\n need a key word \""
                << "radioactive"
                << "\" or \""
                << "non_radioactive"
                << "\"\n(may be, the number of tracers (" << TracerCount << ") is wrong?\n";
        Fail(logSink, kCodeBadTracer);
    }

    // The longer keyword has to be tested first here too: "non_evaporating" contains "evaporating"
    // and would otherwise set the flag to 1.
    if (Contains(line, "non_evaporating")) {
        tracer.Evaporating = 0;
    } else if (Contains(line, "evaporating")) {
        tracer.Evaporating = 1;
    } else {
        logSink << "FATAL: error reading parameters for tracer " << t << ":\n need a key word \""
                << "evaporating"
                << "\" or \""
                << "non_evaporating"
                << "\"\n(may be, the number of tracers (" << TracerCount << ") is wrong?";
        Fail(logSink, kCodeBadTracer);
    }

    // Position behind the '=' of a "key = value" pair.
    const auto valueOf = [&](const char* key) {
        const std::size_t pos = line.find(key);
        if (pos == std::string::npos) {
            logSink << "FATAL: error reading parameters for tracer " << t << ":\nneed a key word \"" << key
                    << " = xxxx\"";
            Fail(logSink, kCodeBadTracer);
        }
        const std::size_t eq = line.find('=', pos);
        if (eq == std::string::npos) {
            logSink << "FATAL: error reading " << key << " for tracer " << t << ": no \"" << key << " =\" found!";
            Fail(logSink, kCodeBadTracer);
        }
        return after(eq + 1);
    };

    // A measure written behind min_conc is not read, unlike the one behind max_conc.
    if (!ScanDouble(valueOf("min_conc"), tracer.min_conc)) {
        logSink << "FATAL: error reading "
                << "min_conc"
                << " for tracer " << t;
        Fail(logSink, kCodeBadTracer);
    }

    {
        const char* p = valueOf("max_conc");
        // Without a measure word behind the value the measure is kg/kg; a
        // value that is no number leaves max_conc at 0.
        std::string measure = "kg/kg";
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end != p) {
            tracer.max_conc = v;
            std::string word;
            if (ScanWord(end, word)) measure = word;
        }
        // The measure is only compared with the permitted spellings. It is neither stored nor used
        // to convert, so max_conc keeps the number as written.
        if (measure != "mg/l" && measure != "g/l" && measure != "kg/kg" && measure != "Kg/Kg") {
            logSink << "FATAL: error reading max_conc for tracer " << t
                    << ":\nwrong measure (only mg/l, g/l or kg/kg resp. no measure are allowed!)\nread here: "
                    << measure;
            Fail(logSink, kCodeBadTracer);
        }
    }

    // Each pair ties a key to the field it fills, so a further number of this kind needs only one
    // more pair. Both keys are required.
    for (const auto& [key, target] : {std::pair<const char*, double*>{"soilini", &tracer.soilini},
                                      std::pair<const char*, double*>{"gwini", &tracer.gwini}}) {
        if (!ScanDouble(valueOf(key), *target)) {
            logSink << "FATAL: error reading " << key << " for tracer " << t << "!";
            Fail(logSink, kCodeBadTracer);
        }
    }

    // The value behind "key =", which these keys need written just so.
    const auto valueOfExactKey = [&](const char* key) -> const char* {
        // Exactly one blank must stand between key and '=': "statcode = 5" is found, "statcode=5"
        // is reported as missing.
        const std::string pair = std::string(key) + " =";
        const std::size_t pos = line.find(pair);
        if (pos == std::string::npos) {
            logSink << "FATAL: error reading " << key << " for tracer " << t << ":\nneed a key word \"" << key
                    << " = xxxx\"";
            Fail(logSink, kCodeBadTracer);
        }
        return after(pos + pair.size());
    };

    for (const auto& [key, target] : {std::pair<const char*, int*>{"statcode", &tracer.statcode},
                                      std::pair<const char*, int*>{"gridcode", &tracer.gridcode}}) {
        // Only the leading whole number counts, so "5.7" is read as 5. A number beyond an int
        // fails like a missing one.
        if (!ScanInt(valueOfExactKey(key), *target)) {
            logSink << "FATAL: error reading " << key << " for tracer " << t << "!";
            Fail(logSink, kCodeBadTracer);
        }
    }

    for (const auto& [key, target] : {std::pair<const char*, std::string*>{"path", &tracer.path},
                                      std::pair<const char*, std::string*>{"statext", &tracer.statext},
                                      std::pair<const char*, std::string*>{"gridext", &tracer.gridext}}) {
        // The value ends at the first blank, so a path containing blanks is cut there; quotation
        // marks have no special meaning.
        if (!ScanWord(valueOfExactKey(key), *target)) {
            logSink << "FATAL: error reading " << key << " for tracer " << t << "!";
            Fail(logSink, kCodeBadTracer);
        }
        // An overlong word ends with the general code 17, as an overlong line does, and not with
        // the code for a bad substance.
        if (target->size() > kMaxWord) {
            logSink << "FATAL: error reading " << key << " for tracer " << t << ": the word is longer than "
                    << static_cast<unsigned long>(kMaxWord) << " characters";
            Fail(logSink, 17);
        }
    }
}

void tracer_ini_class::DeleteModule() {
    // clear() alone keeps the memory, hence the request to shrink. The table pointer handed out by
    // the constructor must not be used after this.
    tracer_info_table.clear();
    tracer_info_table.shrink_to_fit();
    TracerCount = 0;
    modelobject::DeleteModule();
}
