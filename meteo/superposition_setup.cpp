// Construction and release of the regional superposition and its entities.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "constructor_error.h"
#include "diaglog.h"
#include "grid_catalogue.h"
#include "model_error.h"
#include "one_based.h"
#include "statistics_list.h"
#include "superposition.h"
#include "texthelpers.h"
#include "zonalstatistic.h"

namespace {

// Code of each failure in the block syntax itself: no '{', no closing '}', a missing key, or a key
// whose value is no whole number. Faulty region lists and weights end with codes of their own, 134
// and 135.
constexpr int kCodeBlock = 17;
const char* const kListDelimiters = " \t\n\r;,";

// The text between the first '=' and the first ';' of text.
std::string ValueOf(const std::string& text) {
    // Text without '=' gives an empty value, which ParseInt and ParseDouble refuse; without a ';'
    // the value runs to the end of the text. Callers cut the text just behind a keyword first, so
    // " = 1, 2; weights = 0.4, 0.6;" gives " 1, 2".
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return {};
    const std::size_t semicolon = text.find(';', eq + 1);
    return text.substr(eq + 1, semicolon == std::string::npos ? std::string::npos : semicolon - eq - 1);
}

std::string FirstWord(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\n\r");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_first_of(" \t\n\r", begin) - begin);
}

// Accepts the text only if the number fills it, so "12a" fails. The empty text needs its own test,
// because strtol stops at once on the final zero there and would pass it as 0. On failure value
// keeps what it had.
bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // long may be wider than int, so the range is tested before the cast; -2147483648 is refused
    // as well.
    if (errno != 0 || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
    value = static_cast<int>(v);
    return true;
}

// The finite test turns away "inf" and "nan", which strtod reads as numbers, and values too large
// for a double. Unlike ParseInt it stores into value even when it returns false.
bool ParseDouble(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value);
}

}  // namespace

// The body is a function try block, so failures of the base constructor and the member
// initialisers reach the handler too. By then the base and the members are already destroyed, so
// the handler may use the parameters but no member.
RegionalSuperposition::RegionalSuperposition(int& error, DiagLog& diagLog, const std::string& moduleName,
                                             const ModelContext& context, int regions, int largestCode,
                                             int* rankOfCode) try
    : teilmodellklasse(diagLog, moduleName, context, 1, true),
      regionCount(regions),
      largestRegionCode(largestCode),
      regionIndex(rankOfCode) {
    error = 0;
    // With the sub-model off the section is not read and the entity list stays empty; the step and
    // output methods test the same flag.
    if (flowControlParameter == 0) return;
    statisticsList = context.statisticsList;
    codeOfRank.assign(static_cast<std::size_t>(std::max(regions, 0)) + 1, 0);
    // Inverts the code-to-rank table so that ReadInputs can name the code it expected at a
    // position. If codes 3 and 7 have ranks 1 and 2, codeOfRank becomes {0, 3, 7}; codes with rank
    // 0 are left out.
    for (int code = 0; code <= largestCode && rankOfCode; ++code) {
        const int rank = rankOfCode[code];
        if (rank >= 1 && rank <= regions) codeOfRank[static_cast<std::size_t>(rank)] = code;
    }

    std::string line;
    if (!controlFile.ReadLine(line) || line.find("NumberOfEntities") == std::string::npos) {
        *this->log << "FATAL: could not read \"NumberOfEntities\" keyword in section [" << objectName
                   << "]\n\n[end-entry]";
        throw ModelError(kCodeEntities);
    }
    int count = 0;
    const std::string value = FirstWord(ValueOf(line));
    if (!ParseInt(value, count)) {
        *this->log << "FATAL: the value of \"NumberOfEntities\" in section [" << objectName
                   << "] is no whole number: \"" << value << "\"[end-entry]";
        throw ModelError(kCodeEntities);
    }
    // Each entity is complete before the next block is read, so while block i is read the list
    // holds i - 1 entities; the message in ReadBlock relies on this for its number. A count of
    // zero or less builds none.
    for (int i = 1; i <= count; ++i) entities.push_back(std::make_unique<cSuperposition>(*this, ReadBlock()));
    CloseControlFile();
} catch (...) {
    HandOnConstructorError(error);
}

RegionalSuperposition::~RegionalSuperposition() = default;

// Collects lines until one contains '}'. Whatever follows the brace on that line is dropped, so
// the next entity must begin on a new line. The line ends are put back as blanks between words, so
// that the last word of one line and the first of the next do not run together.
std::string RegionalSuperposition::ReadBlock() {
    std::string block, line;
    while (controlFile.ReadLine(line)) {
        const std::size_t brace = line.find('}');
        if (brace != std::string::npos) return block + line.substr(0, brace + 1);
        block += line;
        block += '\n';
    }
    *log << "FATAL: the section [" << objectName << "] ends before the closing '}' of entity "
         << static_cast<int>(entities.size()) + 1 << "[end-entry]";
    throw ModelError(kCodeBlock);
}

// The entities' destructor does not give their grids back to the pool; Release does, so it has to
// run before the list is cleared, and while the owner it calls is still intact.
void RegionalSuperposition::DeleteModule() {
    if (flowControlParameter != 0)
        for (auto& entity : entities) entity->Release();
    entities.clear();
    modelobject::DeleteModule();
}

// The order of the steps matters: ReadInputs removes the input triples from the text before the
// output keys are looked up, and the weights are checked before a grid is taken from the pool.
cSuperposition::cSuperposition(RegionalSuperposition& ownerModel, const std::string& block) : owner(ownerModel) {
    DiagLog& log = *owner.log;
    const std::size_t open = block.find('{');
    if (open == std::string::npos) {
        log << "FATAL: an entity of section [" << owner.objectName << "] has no '{'[end-entry]";
        throw ModelError(kCodeBlock);
    }
    name = FirstWord(block.substr(0, open));
    std::string rest = block.substr(open + 1);

    // The region grid is optional: without an index above 0 the pointer stays null, and Compute
    // and Computed then leave out the test against the process number.
    const int regions = owner.GetGridIndex(grids::kRegions, false);
    processRegions = regions > 0 ? (*owner.pool)[regions].matrix : nullptr;

    ReadInputs(rest);
    CheckWeightSums();
    const std::size_t E = inputs.size();
    // One row per region rank with the weights of all inputs side by side, so a cell needs a
    // single row pointer for its sum. With two inputs, rank 1 stands at entries 2 and 3, rank 2 at
    // 4 and 5; row 0 is unused.
    weightTable.assign((static_cast<std::size_t>(owner.regionCount) + 1) * E, 0.0);
    for (std::size_t e = 0; e < E; ++e) {
        inputMatrices.push_back(inputs[e].matrix);
        for (int k = 1; k <= owner.regionCount; ++k)
            weightTable[static_cast<std::size_t>(k) * E + e] = inputs[e].weights[static_cast<std::size_t>(k)];
    }

    // Searches from the start of the remaining text every time and removes nothing, so the four
    // output keys may come in any order. They must stand behind the last input triple, since
    // ReadInputs has erased everything before that.
    auto key = [&](const char* word) {
        const std::size_t at = rest.find(word);
        if (at == std::string::npos) {
            log << "FATAL: could not read \"" << word << "\" of entity " << name << " in section [" << owner.objectName
                << "][end-entry]";
            throw ModelError(kCodeBlock);
        }
        return FirstWord(ValueOf(rest.substr(at + std::string(word).size())));
    };
    auto integer = [&](const char* word) {
        int v = 0;
        const std::string text = key(word);
        if (!ParseInt(text, v)) {
            log << "FATAL: the value of \"" << word << "\" of entity " << name << " in section [" << owner.objectName
                << "] is no whole number: \"" << text << "\"[end-entry]";
            throw ModelError(kCodeBlock);
        }
        return v;
    };
    outputFileName = key("outputgrid");
    writeCode = integer("writecode");
    tableFileName = key("outputtable");
    statCode = integer("statcode");

    GridPool& pool = *owner.pool;
    outputIndex = pool.FirstFreeIndex();
    if (outputIndex >= GridPool::kCapacity) {
        log << "no free grid anymore, allowed number of grids is " << GridPool::kCapacity << "![end-entry]";
        throw ModelError(RegionalSuperposition::kCodeNoFreeGrid);
    }
    // The entity owns this memory; the pool is only handed the pointer, which therefore has to be
    // withdrawn before the buffer is freed, as Release does.
    outputBuffer.Allocate(owner.firstRow, owner.lastRow, owner.ncols, owner.nrows, 0.0);
    output = outputBuffer.get();
    owner.RegisterGrid(outputIndex, outputFileName, output, nullptr, 1, name, writeCode, owner.firstRow, owner.lastRow);

    // The table sums into its own copy of the zone records.
    zones.assign(static_cast<std::size_t>(owner.numberOfZones) + 1, ZoneRecord{});
    // The first two fields start at 0 and the others are taken over from the owner's table, so the
    // sums of this entity do not mix with those of other tables. The statistics object gets a
    // pointer into the vector, which must not be resized afterwards.
    for (int z = 0; z <= owner.numberOfZones && owner.zoneTable; ++z) {
        const ZoneRecord& from = owner.zoneTable[z];
        zones[static_cast<std::size_t>(z)] = ZoneRecord{0, 0, from.value, from.share, from.weightedSum2};
    }
    int error = 0;
    std::string fileName = tableFileName;
    statistics = std::make_unique<zonalstatistic>(error, log, nullptr, 0, owner.relCellArea, owner.nrows, owner.ncols,
                                                  zones.data(), owner.numberOfZones, statCode, 4, fileName,
                                                  owner.defaultOutputDirectory, owner.outputListSize, owner.outputList);
    if (error != 0) throw ModelError(error);
    statistics->WriteHeader(name, owner.objectName, owner.statisticsList, StatisticsList::kCapacity);

    const char* const regionGrids[4] = {"", grids::kRegressionRegions, grids::kRegressionRegions2,
                                        grids::kRegressionRegions3};
    const char* const weightGrids[4] = {"", grids::kRegressionWeights1, grids::kRegressionWeights2,
                                        grids::kRegressionWeights3};
    // Slot 0 is unused so that the layer number is the index. With two regions only layers 1 and 2
    // are looked up and layer 3 keeps null pointers; Compute has to use the same limit.
    for (int l = 1; l <= 3 && l <= owner.regionCount; ++l) {
        layers[l].regions = pool[owner.NeedGrid(regionGrids[l])].matrix;
        layers[l].weights = pool[owner.NeedGrid(weightGrids[l])].matrix;
    }
}

cSuperposition::~cSuperposition() = default;

// Consumes the text from the front, one triple per round. Because each cut erases all that stands
// before the keyword, the three keys of an input must come in the order grid, regions, weights.
void cSuperposition::ReadInputs(std::string& rest) {
    DiagLog& log = *owner.log;
    const int R = owner.regionCount;
    const std::string& module = owner.objectName;
    auto cutBehind = [&](const std::string& word) {
        const std::size_t at = rest.find(word);
        if (at == std::string::npos) {
            log << "FATAL: could not read \"" << word << "\" of entity " << name << " in section [" << module
                << "][end-entry]";
            throw ModelError(kCodeBlock);
        }
        rest.erase(0, at + word.size());
    };
    while (rest.find("entityinputgrid") != std::string::npos) {
        Input input;
        cutBehind("entityinputgrid");
        input.name = FirstWord(ValueOf(rest));
        input.index = owner.NeedGrid(input.name);
        input.matrix = (*owner.pool)[input.index].matrix;

        cutBehind("regions");
        std::vector<std::string> codes;
        Tokenize(ValueOf(rest), kListDelimiters, codes, false);
        const std::string head =
            "\nerror reading regions in " + module + " entity: " + name + ", inputgrid " + input.name;
        // Every region has to be listed for every input, even where its weight is 0.
        if (static_cast<int>(codes.size()) != R) {
            log << head << "\nThe number of regions here (" << static_cast<int>(codes.size())
                << ") does not equal the number of\nregions in the regiongrid (" << R << ")\n[end-entry]";
            throw ModelError(RegionalSuperposition::kCodeRegions);
        }
        for (int p = 1; p <= R; ++p) {
            const std::string& text = Numbered(codes)[p];
            int code = 0;
            const bool read = ParseInt(text, code);
            // Text that is no whole number is treated like an unknown code and ends with the same
            // message.
            const int rank = read ? owner.RankOf(code) : 0;
            if (rank == 0) {
                log << head << "\nregion on position " << p << " was read as " << text
                    << "\nThere is now region with this code in the region grid\n"
                       "\nOnly the region codes from the region grid must be listet in ascending order here\n"
                       "regardless of their actual weight for this superposition instance\n[end-entry]";
                throw ModelError(RegionalSuperposition::kCodeRegions);
            }
            // Position and rank must agree, which lets the k-th weight below belong to rank k
            // without a lookup. With codes 3 and 7 the list "7, 3" fails at position 1, where 3 is
            // expected.
            if (rank != p) {
                log << head << "\nregion on position " << p << " in the region list should have value "
                    << owner.codeOfRank[static_cast<std::size_t>(p)] << "\nbut was read as " << code
                    << "\nAll regions must be listet in ascending order here\n"
                       "regardless of their actual weight for this superposition instance\n[end-entry]";
                throw ModelError(RegionalSuperposition::kCodeRegions);
            }
        }

        cutBehind("weights");
        std::vector<std::string> weights;
        Tokenize(ValueOf(rest), kListDelimiters, weights, false);
        if (static_cast<int>(weights.size()) != R) {
            log << "\nerror reading weights for regions in " << module << " entity: " << name << ", inputgrid "
                << input.name << "\nThe number of regions (" << R << ") does not equal the number of weights ("
                << static_cast<int>(weights.size()) << ")\n[end-entry]";
            throw ModelError(RegionalSuperposition::kCodeWeights);
        }
        input.weights.assign(static_cast<std::size_t>(R) + 1, 0.0);
        const OneBased<double> regionWeights = PastSlotZero(input.weights);
        for (int k = 1; k <= R; ++k) {
            const std::string& text = Numbered(weights)[k];
            if (!ParseDouble(text, regionWeights[k])) {
                log << "\nerror reading weights for regions in " << module << " entity: " << name << ", inputgrid "
                    << input.name << "\nweight " << k << " is no number: " << text << "\n[end-entry]";
                throw ModelError(RegionalSuperposition::kCodeWeights);
            }
        }
        inputs.push_back(std::move(input));
    }
}

// Sums over the inputs for one region at a time. Weights of 0.33333 for three inputs pass
// (0.99999), 0.333 do not (0.999). An entity without inputs has the sum 0 and so fails here as
// soon as there is a region.
void cSuperposition::CheckWeightSums() const {
    for (int k = 1; k <= owner.regionCount; ++k) {
        double sum = 0;
        for (const Input& input : inputs) sum += input.weights[static_cast<std::size_t>(k)];
        if (std::fabs(sum - 1) <= 0.0001) continue;
        *owner.log << "\nerror reading weights for regions in " << owner.objectName << "\nentity: " << name
                   << "\nregion " << k << ": The sum of all weights is not 1.0 but " << sum << " \n[end-entry]";
        throw ModelError(RegionalSuperposition::kCodeWeights);
    }
}

// The grid leaves the pool before its memory is freed, and the statistics go before the zone
// records they point to. Cleared pointers make a second call harmless.
void cSuperposition::Release() {
    if (output) {
        owner.ReleaseGrid(outputIndex);
        outputBuffer.Release();
        output = nullptr;
    }
    if (statistics) {
        statistics->FreeMemory();
        statistics.reset();
    }
    zones = {};
}
