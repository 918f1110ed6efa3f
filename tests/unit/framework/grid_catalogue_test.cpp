// The grid catalogue names every grid once and says all there is to say of it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "grid_catalogue.h"
#include "modelobject.h"

namespace {

TEST(GridCatalogue, NamesEveryGridOnceAndDescribesIt) {
    std::set<std::pair<std::string, std::string>> seen;
    for (const grids::GridEntry& g : grids::kCatalogue) {
        const std::string name = std::string(g.name) + g.layer;
        EXPECT_TRUE(seen.emplace(g.name, g.layer).second) << name << " is catalogued twice";
        // A layered name is a prefix and a placeholder for what follows it.
        const std::string layer = g.layer;
        EXPECT_TRUE(layer.empty() || layer[0] == '<') << name;
        EXPECT_LE(std::string(g.name).size(), modelobject::kMaxNameLength) << name;
        for (const char* field : {g.unit, g.madeBy, g.readBy, g.description})
            EXPECT_FALSE(std::string(field).empty()) << name;
    }
    EXPECT_EQ(seen.size(), grids::kCatalogueSize);
}

TEST(GridCatalogue, WholeNamesOfLayersAreTheirPrefixAndLayer) {
    const struct {
        const char* whole;
        const char* prefix;
        const char* layer;
    } cases[] = {
        {grids::kLanduse1, grids::kLandusePrefix, "1"},
        {grids::kRootDepth1, grids::kRootDepthPrefix, "1"},
        {grids::kThroughfall0, grids::kThroughfallPrefix, "0"},
        {grids::kRealTranspiration0, grids::kRealTranspirationPrefix, "0"},
        {grids::kInterceptionEvaporation0, grids::kInterceptionEvaporationPrefix, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(c.whole), std::string(c.prefix) + c.layer);
}

}  // namespace
