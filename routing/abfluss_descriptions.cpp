// The routing descriptions of "[routing_model]": counted in a first pass,
// read in a second, every item handed to the description that owns it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <iterator>

#include "abfluss.h"
#include "diaglog.h"
#include "model_error.h"
#include "textscan.h"

namespace {

constexpr int kCodeDescriptions = 38;
constexpr int kCodeLineTooLong = 40;
constexpr int kCodeTributary = 41;
constexpr int kCodeInflow = 42;
constexpr int kLineLength = 1200;  // a line holds at most 1199 characters with its line end

// Upper bounds of the ten channel values, in their order, far beyond any
// river: a channel of a million kilometres would pass set-up and walk its
// storage elements every step. (A value not above 0 takes its default.)
struct ChannelBound {
    double highest;
    const char* range;
};
constexpr ChannelBound kChannelBounds[] = {
    {1e5, "at most 100000 time steps"},  // storage constant of the main channel
    {1e5, "at most 100000 time steps"},  // of the flood plains
    {1e5, "at most 100000 m"},           // width of the main channel
    {1e6, "at most 1000000 m"},          // width of the flood plains
    {1e3, "at most 1000 m"},             // depth of the main channel
    {1e3, "at most 1000 m^(1/3)/s"},     // Manning coefficient of the main channel
    {1e3, "at most 1000 m^(1/3)/s"},     // of the flood plains
    {10, "at most 10"},                  // slope
    {1e7, "at most 10000000 m"},         // channel length
    {1e8, "at most 100000000 km2"},      // catchment area of the channel
};

bool Has(const std::string& line, const char* keyword) { return FindKeyword(line, 0, keyword) != std::string::npos; }

bool HasItem(const std::string& line) {
    return Has(line, "OL") || Has(line, "SUMTRIB") || Has(line, "ZL") || Has(line, "AL") || Has(line, "SP");
}

// A reading position in the joined text of a description.
struct TextReader {
    const std::string& text;
    std::size_t position = 0;

    // Moves behind the next item keyword; false (position at the end) when there is none.
    bool Find(const char* keyword) { return MoveBehindKeyword(text, position, keyword); }
    // An integer at the position (white space skipped), held to the range
    // of an int; `ok` false when none.
    int Integer(bool& ok) { return ReadInt(text, position, ok); }
    double Number(bool& ok) {
        const char* begin = text.c_str() + position;
        char* end = nullptr;
        const double value = std::strtod(begin, &end);
        ok = end != begin;
        position += static_cast<std::size_t>(end - begin);
        return ok ? value : std::nan("");
    }
    // The number right behind the next '='; not a number when there is
    // none. A number that is written but not finite ("nan", "inf", 1e999)
    // ends the run through `notFinite` with the text in front of the '='.
    template <typename Fail>
    double NumberAfterEquals(Fail notFinite) {
        if (!MoveBehind(text, position, "=")) return std::nan("");
        const std::size_t equals = position - 1;
        bool ok = false;
        const double value = Number(ok);
        if (ok && !std::isfinite(value)) notFinite(KeyBefore(equals), value);
        return value;
    }
    // The word in front of the '=' at `equals` ("km" of "km=nan").
    std::string KeyBefore(std::size_t equals) const {
        std::size_t end = equals;
        while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
        std::size_t begin = end;
        while (begin > 0 && !std::isspace(static_cast<unsigned char>(text[begin - 1])) &&
               !std::strchr(",;()", text[begin - 1]))
            --begin;
        return text.substr(begin, end - begin);
    }
    // The next word (white space skipped); it ends at white space or at
    // one of `stops`.
    std::string Word(const char* stops = "") {
        while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position]))) ++position;
        const std::size_t begin = position;
        while (position < text.size() && !std::isspace(static_cast<unsigned char>(text[position])) &&
               !std::strchr(stops, text[position]))
            ++position;
        return text.substr(begin, position - begin);
    }
    // The ten channel values; a value that is written but lies above its
    // bound ends the run through `outOfRange` with its key and range.
    template <typename Fail, typename Range>
    ChannelValues Channel(Fail notFinite, Range outOfRange) {
        ChannelValues v;
        double* const values[] = {&v.km, &v.kf, &v.Bm, &v.Bf, &v.hb, &v.Mm, &v.Mf, &v.slope, &v.length, &v.area};
        for (std::size_t i = 0; i < std::size(values); ++i) {
            const std::size_t from = position;
            *values[i] = NumberAfterEquals(notFinite);
            const double x = *values[i];
            if (!(x > kChannelBounds[i].highest)) continue;
            const std::size_t equals = text.rfind('=', position);
            outOfRange(equals != std::string::npos && equals >= from ? KeyBefore(equals) : std::string(), x,
                       kChannelBounds[i].range);
        }
        return v;
    }
};

}  // namespace

int abflussmodellklasse::CountSubstring(const std::string& line, const std::string& text) {
    if (text.empty()) return 0;
    int count = 0;
    for (std::size_t at = line.find(text); at != std::string::npos; at = line.find(text, at + 1)) ++count;
    return count;
}

bool abflussmodellklasse::AtEndOfControlFile() {
    std::FILE* f = controlFile.Handle();
    if (!f) return true;
    const int c = std::fgetc(f);
    if (c == EOF) return true;
    std::ungetc(c, f);
    return false;
}

bool abflussmodellklasse::ReadRawLine(std::string& line) {
    std::FILE* f = controlFile.Handle();
    char buffer[kLineLength];
    if (!f || !std::fgets(buffer, kLineLength, f)) return false;
    line = buffer;
    return true;
}

void abflussmodellklasse::CountDescriptions() {
    const auto eof = [this] {
        *log << "FATAL: error reading a routing description from control file! (eof reached).[end-entry]";
        throw ModelError(kCodeDescriptions);
    };
    if (AtEndOfControlFile()) eof();
    for (std::string line;;) {
        if (!ReadRawLine(line)) eof();
        const bool description = Has(line, "TG");
        if (!description && !HasItem(line)) break;
        if (description) ++totals.descriptions;
        totals.OL += CountKeyword(line, "OL");
        totals.SUMTRIB += CountKeyword(line, "SUMTRIB");
        totals.ampersand += CountSubstring(line, "&");
        totals.ZL += CountKeyword(line, "ZL");
        totals.AL += CountKeyword(line, "AL");
        totals.SP += CountKeyword(line, "SP");
        if (AtEndOfControlFile()) eof();
    }
}

void abflussmodellklasse::ReadDescriptions() {
    FindSection("[routing_model]", true);
    std::string line;
    for (int i = 0; i < 7 + columnDescriptors; ++i)
        if (!ReadRawLine(line)) {
            *log << "FATAL: error searching the second time for routing descriptions\n"
                    "the first run was ok., but not the second[end-entry]";
            throw ModelError(kCodeDescriptions);
        }
    for (FitTable* sums : {&linearSums, &logarithmicSums})
        for (auto& row : *sums) row.assign(static_cast<std::size_t>(numberOfZones) + 1, FitSums{});
    if (AtEndOfControlFile()) {
        *log << "FATAL: rerror reading routing description \n2nd run, (1st run: o.k.)[end-entry]";
        throw ModelError(kCodeDescriptions);
    }
    std::string current;
    ReadRawLine(current);
    inflowOwner.assign(static_cast<std::size_t>(totals.ZL) + 1, 0);
    descriptions.clear();
    descriptions.emplace_back();  // entry 0 holds none
    int count = 0;
    while (Has(current, "TG")) {
        *log << "reading routing description " << count + 1 << "[end-entry]";
        ++count;
        std::string text;
        bool more = false;
        for (line = current;;) {
            if (line.empty() || line.back() != '\n') {
                *log << "FATAL: string is too long (max. " << kLineLength << " chars):\n" << line << "[end-entry]";
                throw ModelError(kCodeLineTooLong);
            }
            // The line end stays as a blank: a keyword at the start of a
            // line must not be glued to the last word of the line before.
            line.back() = ' ';
            text += line;
            if (AtEndOfControlFile()) {
                *log << "FATAL: unexpected end of control file reached reading routing descriptions[end-entry]";
                throw ModelError(kCodeDescriptions);
            }
            ReadRawLine(line);
            if (Has(line, "TG")) {
                more = true;
                break;
            }
            if (!HasItem(line)) break;
        }
        current = more ? line : std::string();
        ReadDescription(count, text);
        if (!more) break;
    }
}

void abflussmodellklasse::WarnUnroutedSubbasins() {
    for (int i = 1; i <= numberOfZones; ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        if (descriptionList[index] != 0 || downstreamList[index] != 0) continue;
        *log << "WARNING: " << objectName << ": no routing description routes subbasin "
             << static_cast<long>(zoneTable[i].value)
             << " (it is neither a TG nor a tributary); its runoff reaches no channel[end-entry]";
    }
}

void abflussmodellklasse::EnterTributary(int number, int code, int tgIndex, int orderPosition) {
    const int index = IndexOf(code);
    const int tg = descriptions[static_cast<std::size_t>(number)]->TGCode();
    const int earlier = downstreamList[static_cast<std::size_t>(index)];
    if (earlier != 0) {
        // One sub-basin feeds one channel: a second one would take a second
        // queue for the same flow slot.
        *log << "FATAL: routing description " << number << " (subbasin " << tg << "): the tributary with code " << code
             << " is already routed into subbasin " << static_cast<long>(zoneTable[earlier].value) << "[end-entry]";
        throw ModelError(kCodeTributary);
    }
    if (orderPosition >= 1 && orderPosition < static_cast<int>(orderList.size()))
        orderList[static_cast<std::size_t>(orderPosition)] = index;
    downstreamList[static_cast<std::size_t>(index)] = tgIndex;
}

void abflussmodellklasse::ReadDescription(int number, const std::string& text) {
    DescriptionCounts counts;
    counts.OL = CountKeyword(text, "OL");
    counts.SUMTRIB = CountKeyword(text, "SUMTRIB");
    counts.ampersand = CountSubstring(text, "&");
    counts.ZL = CountKeyword(text, "ZL");
    counts.AL = CountKeyword(text, "AL");
    counts.SP = CountKeyword(text, "SP");

    TextReader in{text};
    bool ok = false;
    in.Find("TG");
    const int tg = in.Integer(ok);
    if (!ok || !IsValidCode(tg)) {
        *log << "FATAL: there is no subbasin with code " << tg << "[end-entry]";
        throw ModelError(kCodeTributary);
    }
    // The item whose values are read, for the message of a value that is
    // no finite number.
    std::string item = "TG " + std::to_string(tg);
    const auto notFinite = [&](const std::string& key, double value) {
        *log << "FATAL: routing description " << number << " (subbasin " << tg << "), " << item << ": the value " << key
             << "=" << value << " is no finite number[end-entry]";
        throw ModelError(kCodeTributary);
    };
    const auto outOfRange = [&](const std::string& key, double value, const char* range) {
        *log << "FATAL: routing description " << number << " (subbasin " << tg << "), " << item << ": the value " << key
             << "=" << value << " is out of range; it must be " << range << "[end-entry]";
        throw ModelError(kCodeTributary);
    };
    const double area = in.NumberAfterEquals(notFinite);
    const double divisor = in.NumberAfterEquals(notFinite);
    // The reference area of every conversion: a sub-basin has an area.
    if (!(area > 0)) {
        *log << "FATAL: routing description " << number << " (subbasin " << tg << "), " << item
             << ": the catchment area AE=" << area << " is out of range; it must be above 0 km2[end-entry]";
        throw ModelError(kCodeTributary);
    }
    // Every conversion of the description divides by the divisor.
    if (!(divisor > 0)) {
        *log << "FATAL: routing description " << number << " (subbasin " << tg
             << "): the area divisor behind the catchment area must be a number above 0[end-entry]";
        throw ModelError(kCodeTributary);
    }
    const std::size_t afterDivisor = in.position;

    int error = 0;
    ModelContext context;
    context.controlFileName = controlFileName;
    context.pool = pool;
    GiveGridContext(context);
    descriptions.push_back(std::make_unique<routingclass>(error, *log, context, counts, tg, areaTable, tracerCount,
                                                          lakeFlowControl, readStateFlag, timeStep, area, divisor));
    routingclass& d = *descriptions.back();
    const int tgIndex = IndexOf(tg);
    descriptionList[static_cast<std::size_t>(tgIndex)] = number;

    const auto firstFreeOrder = [this] {
        std::size_t i = 1;
        while (i < orderList.size() && orderList[i] > 0) ++i;
        return static_cast<int>(i);
    };
    const auto missing = [&](const char* keyword, int k) {
        *log << "FATAL: routing description " << number << " (subbasin " << tg << "): item " << k << " (" << keyword
             << ") not found where it was counted[end-entry]";
        throw ModelError(kCodeTributary);
    };
    const auto checkTributary = [&](int code, int k, bool ol) {
        const char* end = ol ? "\n" : "";
        if (!IsValidCode(code)) {
            *log << "FATAL: there cant be a tributary with code " << code << " for no subbasin (according to zones)"
                 << end << "[end-entry]";
            throw ModelError(kCodeTributary);
        }
        if (code == tg) {
            *log << "FATAL: subbasin " << tg << ": code of tributary " << k << " (" << code
                 << ") is equal to subbasin code!\nIt is not allowed to rout the outflow of a subbasin back into "
                    "\nthe same subbasin. Use a reservoir instead."
                 << end << "[end-entry]";
            throw ModelError(kCodeTributary);
        }
    };

    int k = 0;
    in.position = afterDivisor;
    for (int i = 1; i <= counts.OL; ++i) {
        ++k;
        if (!in.Find("OL")) missing("OL", k);
        const int code = in.Integer(ok);
        checkTributary(code, k, true);
        EnterTributary(number, code, tgIndex, firstFreeOrder());
        item = "OL " + std::to_string(code);
        d.SetRoutingParams(k, code, {}, subintervals, observedInput, in.Channel(notFinite, outOfRange), qmin, qmax,
                           intervals);
    }

    in.position = 0;
    for (int i = 1; i <= counts.SUMTRIB; ++i) {
        ++k;
        if (!in.Find("SUMTRIB")) missing("SUMTRIB", k);
        const int code = in.Integer(ok);
        checkTributary(code, k, false);
        // Further codes stand right behind the first, each behind an '&'.
        std::vector<int> further;
        const std::size_t stop = text.find_first_of(" (k", in.position);
        const std::string tail =
            text.substr(in.position, stop == std::string::npos ? std::string::npos : stop - in.position);
        for (std::size_t at = tail.find('&'); at != std::string::npos; at = tail.find('&', at + 1)) {
            std::size_t behind = at + 1;
            bool read = false;
            const int value = ReadInt(tail, behind, read);
            if (read) further.push_back(value);
        }
        if (further.size() > 9) {
            *log << "FATAL: routing description " << number << " (subbasin " << tg << "): SUMTRIB " << code
                 << " names more than 9 further subbasins[end-entry]";
            throw ModelError(kCodeTributary);
        }
        for (int f : further) checkTributary(f, k, false);
        const int position = firstFreeOrder();
        EnterTributary(number, code, tgIndex, position);
        for (std::size_t j = 0; j < further.size(); ++j)
            EnterTributary(number, further[j], tgIndex, position + static_cast<int>(j) + 1);
        item = "SUMTRIB " + std::to_string(code);
        d.SetRoutingParams(k, code, further, subintervals, observedInput, in.Channel(notFinite, outOfRange), qmin, qmax,
                           intervals);
    }

    in.position = 0;
    for (int i = 1; i <= counts.ZL; ++i) {
        ++k;
        if (!in.Find("ZL")) missing("ZL", k);
        const int code = in.Integer(ok);
        if (code > totals.ZL) {
            *log << "FATAL: there is/are only " << totals.ZL
                 << " inflow(s) for the entire basin,\n but the codes ranges from 1 to at least " << code << "! in "
                 << objectName << "[end-entry]";
            throw ModelError(kCodeInflow);
        }
        if (!ok || code < 1) {
            *log << "FATAL: routing description " << number << " (subbasin " << tg << "): inflow codes range from 1 to "
                 << totals.ZL << ", not " << code << "[end-entry]";
            throw ModelError(kCodeInflow);
        }
        const int owner = inflowOwner[static_cast<std::size_t>(code)];
        if (owner != 0) {
            // One inflow code, one flow slot and one queue.
            *log << "FATAL: routing description " << number << " (subbasin " << tg << "): the inflow with code " << code
                 << " is already defined in routing description " << owner << "[end-entry]";
            throw ModelError(kCodeInflow);
        }
        inflowOwner[static_cast<std::size_t>(code)] = number;
        item = "ZL " + std::to_string(code);
        MoveBehind(text, in.position, "=");
        const std::string word = in.Word(",;()");
        int mode = 0;
        std::string file;
        int row = 0, column = 0;
        double constant = 0;
        if (word == "constant") {
            mode = 1;
            constant = in.Number(ok);
            if (!ok) constant = 0;
            // An inflow brings water; taking it out is an abstraction's job.
            if (!(std::isfinite(constant) && constant >= 0)) {
                *log << "FATAL: routing description " << number << " (subbasin " << tg << "): the constant inflow "
                     << code << " must be a finite number of at least 0 m3/s, not " << constant << "[end-entry]";
                throw ModelError(kCodeInflow);
            }
        } else if (word == "extern") {
            mode = 4;
            // "(=extern) inflow.txt 1 5" and "(=extern inflow.txt 1 5)" alike.
            while (in.position < text.size() && text[in.position] == ')') ++in.position;
            file = in.Word("()");
            if (file.size() > 299) {
                *log << "FATAL: routing description " << number << " (subbasin " << tg << "): the file name of inflow "
                     << code << " is longer than 299 characters[end-entry]";
                throw ModelError(kCodeInflow);
            }
            row = in.Integer(ok);
            column = in.Integer(ok);
        } else if (word == "intern") {
            mode = 3;
        } else {
            *log << "FATAL: the modus \"" << word << "\" is not supported for inflow " << code << "[end-entry]";
            throw ModelError(kCodeInflow);
        }
        d.SetInflowParams(k, code, mode, file, row, column, startDate, constant);
        d.SetRoutingParams(k, code, {}, subintervals, observedInput, in.Channel(notFinite, outOfRange), qmin, qmax,
                           intervals);
    }

    in.position = 0;
    for (int i = 1; i <= counts.AL; ++i) d.SetAblaufModus(++k, text, in.position, subintervals, startDate);
    in.position = 0;
    for (int i = 1; i <= counts.SP; ++i) d.SetSpeicherParams(++k, text, in.position, subintervals);
}
