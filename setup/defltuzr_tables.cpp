// The parameter tables of the set-up.
#include "defltuzr.h"
#include "diaglog.h"

void defaultini::ReadMultilayerLanduseTable(int /*variant*/) {
    multilayerStore_.clear();
    multilayerTable = nullptr;
    // This section may be absent: the store then stays empty and the pointer null.
    if (!FindSection("[multilayer_landuse]", false)) return;
    multilayerStore_ = ::ReadMultilayerLanduseTable(*log, controlFile.Handle(), objectName);
    multilayerTable = multilayerStore_.empty() ? nullptr : multilayerStore_.data();
}

void defaultini::ReadLanduseTable(int variant) {
    FindSection("[landuse_table]", true);
    landuseStore_ = ::ReadLanduseTable(*log, controlFile.Handle(), variant, objectName);
    // The pointer looks into the vector's own storage, so it must be set anew whenever the store
    // is filled again.
    landuseTable = landuseStore_.data();
}

void defaultini::ReadSoilTable(int variant) {
    FindSection("[soil_table]", true);
    soilStore_ = ::ReadSoilTable(*log, controlFile.Handle(), variant, objectName);
    soilTable = soilStore_.data();
}

int defaultini::MultilayerLayerCount() const {
    // Entry 0 is not consulted: a store with fewer than two entries means no layers.
    return multilayerStore_.size() > 1 ? multilayerStore_[1].LayerCount : 0;
}

void defaultini::FreeTables() {
    multilayerStore_.clear();
    landuseStore_.clear();
    soilStore_.clear();
    // Clearing the stores ended the elements these pointers led to.
    multilayerTable = nullptr;
    landuseTable = nullptr;
    soilTable = nullptr;
    irrigationTable = nullptr;
    irrigationCodes_.assign(1, 0);
    layerCodesReplaced_ = false;
}
