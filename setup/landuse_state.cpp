// The block "[landuse_parameters]" of the state file: the land-use parameter
// grids that the evaluation at the end of a day leaves for the next one and
// the state of the dynamic phenology, in the added lines of the state file
// (statefile.h). A warm start takes them in place of the grids the set-up
// made for its start date.
#include "defltuzr.h"
#include "diaglog.h"
#include "model_error.h"

namespace {

// Saves and restores the land-use grids through one shared list of labelled grids, so that reader
// and writer use the same labels in the same order. ReadStorageContent has to run first: it keeps
// the writer and the file name, and on a warm start it overwrites the grids in place.
// WriteStorageContent later puts the same list into a block and hands it over. Layers of a
// three-dimensional stack pass through a scratch matrix in both directions.
const char* const kBlock = "landuse_parameters";

}  // namespace

std::vector<defaultini::StateGrid> defaultini::StateGrids() const {
    std::vector<StateGrid> grids;
    // A grid that is not allocated gets no entry, so it is neither written nor asked for when
    // reading.
    const auto add = [&](const std::string& label, Matrix m) {
        if (m) grids.push_back(StateGrid{label, m, nullptr, 0});
    };
    // Each level becomes an entry of its own with a null grid and the stack set, which is how the
    // callers tell the two kinds apart; level 0 of the first fixpoint stack is labelled
    // "fixpoint_days_1_level0".
    const auto addStack = [&](const std::string& label, Matrix3d stack, int levels) {
        if (stack)
            for (int l = 0; l < levels; ++l)
                grids.push_back(StateGrid{label + "_level" + std::to_string(l), nullptr, stack, l});
    };
    const struct {
        const char* label;
        const std::vector<Matrix>* layers;
    } layered[] = {{"root_depth", &lu_.rootDepth},
                   {"coverage", &lu_.coverage},
                   {"leaf_area", &lu_.leafArea},
                   {"canopy_resistance", &lu_.canopyResistance},
                   {"interception_resistance", &lu_.interceptionResistance},
                   {"roughness", &lu_.roughness},
                   {"vegetation_start", &lu_.vegetationStart},
                   {"vegetation_stop", &lu_.vegetationStop},
                   {"vegetation_duration", &lu_.vegetationDuration},
                   {"forcing_sum", &lu_.forcingSum},
                   {"phenology_start", &lu_.phenologyStart},
                   {"chilling_sum", &lu_.chillingSum},
                   {"forcing_threshold", &lu_.forcingThreshold}};
    // Layers count from 1 and slot 0 is passed over, so the labels run "root_depth_1",
    // "root_depth_2" and so on.
    for (const auto& l : layered)
        for (std::size_t k = 1; k < l.layers->size(); ++k)
            add(std::string(l.label) + "_" + std::to_string(k), (*l.layers)[k]);
    for (std::size_t k = 1; k < lu_.fixpointDays.size(); ++k)
        addStack("fixpoint_days_" + std::to_string(k), lu_.fixpointDays[k], lu_.fixpointLevels);
    // the root zone follows the roots day by day
    add("available_soil_moisture", availableSoilMoisture_);
    add("evaporation_resistance", lu_.evaporationResistance);
    add("albedo", lu_.albedo);
    add("temperature_sum", lu_.temperatureSum);
    add("leaf_fall_start", lu_.leafFallStart);
    add("weekly_mean", lu_.weeklyMean);
    addStack("weekly_stack", lu_.weeklyStack, 8);
    return grids;
}

void defaultini::ReadStorageContent(const std::string& fileName, int startMode, statefile::Writer* writer) {
    stateWriter_ = writer;
    // Returning before the name is stored also turns off writing, because WriteStorageContent does
    // nothing while the name is empty.
    if (!landuseGridsMade_ || fileName.empty() || startMode == 2 || startMode == 4) return;
    storageFileName_ = fileName;
    // Mode 0 reads nothing, but the name is already kept, so the state is still written later.
    if (startMode == 0) return;
    std::string path = fileName;
    AddDefaultPath(initialStateDirectory, path);
    statefile::AddedLines added;
    // Without a block to read, the grids keep their set-up values.
    if (!statefile::ReadOwnBlock(*log, path, kBlock, added)) return;
    const auto fault = [&](const std::string& label) {
        *log << "FATAL: error in storage file content reading " << label << ":\nthe line in " << path
             << " is missing or does not hold finite values\nKorva throws...[end-entry]";
        throw ModelError(71);
    };
    const std::vector<double>* counter = added.Find("day_counter");
    // Exactly one value up to 7 is accepted; the cast below would cut a fraction, 6.5 giving 6.
    if (!counter || counter->size() != 1 || !statefile::ValuesFit(*counter, 0) || (*counter)[0] > 7)
        fault("day_counter");
    lu_.dayCounter = static_cast<int>((*counter)[0]);
    Matrix level = nullptr;
    for (const StateGrid& g : StateGrids()) {
        Matrix target = g.grid;
        if (g.stack) {
            // Allocated at the first stack entry and reused for all later ones.
            if (!level) level = matrix(1, nrows, 0, ncols, nrows);
            target = level;
        }
        const std::string bad = added.ReadGrid(g.label, target, rowExtents, nrows, -statefile::kLargest, nodata);
        if (!bad.empty()) {
            // Freed here because fault throws and the release after the loop would not be reached.
            if (level) free_matrix(level, 1, nrows, 0, ncols);
            fault(bad);
        }
        if (g.stack)
            for (int r = 1; r <= nrows; ++r)
                for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) g.stack[r][c][g.level] = level[r][c];
    }
    if (level) free_matrix(level, 1, nrows, 0, ncols);
}

void defaultini::WriteStorageContent() {
    if (storageFileName_.empty() || !landuseGridsMade_) return;
    std::string path = storageFileName_;
    AddDefaultPath(defaultOutputDirectory, path);
    statefile::Block block(stateWriter_, *log, path, false);
    block += std::string("[") + kBlock + "]\n";
    const double counter = lu_.dayCounter;
    statefile::AddLine(block, "day_counter", "daily means in the weekly mean", &counter, 1);
    Matrix level = nullptr;
    for (const StateGrid& g : StateGrids()) {
        Matrix source = g.grid;
        if (g.stack) {
            if (!level) level = matrix(1, nrows, 0, ncols, nrows);
            // Only cells within the row extents are gathered, the same ones the reader puts back.
            for (int r = 1; r <= nrows; ++r)
                for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c) level[r][c] = g.stack[r][c][g.level];
            source = level;
        }
        statefile::AddGrid(block, g.label, "land-use parameter or phenology state", source, rowExtents, nrows);
    }
    if (level) free_matrix(level, 1, nrows, 0, ncols);
    block += "\n";
    // Clearing the name makes a second call return at once, so the block is submitted once per
    // stored name.
    storageFileName_.clear();
    block.Submit();
}
