/*
 * Checks how the text of a [multilayer_landuse] section becomes a vector of land use entries, and
 * how a malformed section fails. The fixture wraps each body in its section header before reading
 * it. Valid bodies are judged by the returned vector, malformed ones by their error code together
 * with the one message they add to the fatal log. The parser for layer lists is also called
 * directly, on a bare entry without a section.
 */
#include <string>
#include <vector>

#include "multilayer_table.h"
#include "table_test_support.h"

namespace {

class MultilayerTable : public TableTest {
protected:
    std::vector<multilayerlanduseclass> Read(const std::string& body) {
        return ReadMultilayerLanduseTable(Log(), Section("[multilayer_landuse]", body), "defaults");
    }
    // Drops the table and keeps only the code that the read fails with.
    int Fails(const std::string& body) {
        return CodeOf([&] { Read(body); });
    }
};

TEST_F(MultilayerTable, EntriesWithDefaultsAndOverSeveralLines) {
    const std::vector<multilayerlanduseclass> t = Read(
        "2 entries\n"
        "101 forest { Landuse_Layers = 12, 13, -9999; k_extinct = 0.5;\n"
        "   LAI_scale = 8;\n"
        "}\n"
        "102 park { Landuse_Layers = 14, 15 ,-9999; }\n");
    // Two entries give three elements: index 0 carries the entry count in its Code, so real
    // entries start at index 1.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].Code, 2);
    EXPECT_EQ(t[1].Code, 101);
    EXPECT_EQ(t[1].Name, "forest");
    EXPECT_EQ(t[1].LayerCount, 3);
    // The list leads with its own length, and -9999 counts as a layer: three values give 3 in
    // front.
    EXPECT_EQ(t[1].LayerCodes, (std::vector<int>{3, 12, 13, -9999}));
    EXPECT_DOUBLE_EQ(t[1].k_extinct, 0.5);
    EXPECT_DOUBLE_EQ(t[1].LAI_scale, 8.0);
    EXPECT_EQ(t[2].Code, 102);
    EXPECT_EQ(t[2].LayerCodes, (std::vector<int>{3, 14, 15, -9999}));
    // The second entry sets neither parameter, so the defaults must apply, not the 0.5 and 8 of
    // the entry before.
    EXPECT_DOUBLE_EQ(t[2].k_extinct, 0.3);
    EXPECT_DOUBLE_EQ(t[2].LAI_scale, 10.0);
    EXPECT_TRUE(Fatals().empty());
}

TEST_F(MultilayerTable, CodeListTakesTheLeadingNumberOfEachItem) {
    struct Case {
        const char* value;
        std::vector<int> codes;
    };
    // An item without a number, such as x, is skipped and not counted.
    const Case cases[] = {
        {"12, 13", {2, 12, 13}},
        {"12 13", {1, 12}},  // blanks do not separate layers
        {"12, x, 13;", {2, 12, 13}},
        {"", {0}},
    };
    for (const Case& c : cases) {
        std::vector<int> codes;
        // Starts at -1 so that an unwritten count cannot pass for the 0 of an empty list.
        int count = -1;
        multilayerlanduseclass::ReadCodeList(std::string("1 a { Landuse_Layers = ") + c.value + "; }", "Landuse_Layers",
                                             codes, count);
        EXPECT_EQ(codes, c.codes) << c.value;
        EXPECT_EQ(count, static_cast<int>(c.codes.size()) - 1);
    }
}

TEST_F(MultilayerTable, Failures) {
    struct Case {
        std::string body;
        int code;
        std::string message;
    };
    // Landuse_Layers is expected to be missed on the line after the brace, although LAI_scale may
    // stand on a later line.
    const Case cases[] = {
        {"2\n1 a { Landuse_Layers = 12, 13; }\n2 b { Landuse_Layers = 12, 13, 14; }\n", 111,
         ";The numbers of landuse layers has to be equal for all multilayer-landuse types;(here: multilayer-landuse "
         "type 2: 3 layers, but multilayer-landuse type 1: 2 layers);;"},
        // Fewer layers than the entry before fails as well.
        {"2\n1 a { Landuse_Layers = 12, 13, 14; }\n2 b { Landuse_Layers = 12, 13; }\n", 111,
         ";The numbers of landuse layers has to be equal for all multilayer-landuse types;(here: multilayer-landuse "
         "type 2: 2 layers, but multilayer-landuse type 1: 3 layers);;"},
        {"1\n1 a {\n Landuse_Layers = 12; }\n", 112,
         "multiple landuse table: parameter Landuse_Layers not found 1 a {;"},
        {"1\n1 a { Landuse_Layers = x; }\n", 110,
         "multilayer_landuse_table code 1: some parameters could not be read;1 a { Landuse_Layers = x; };"},
        {"2\n1 a { Landuse_Layers = 12; }\n", 110, "multilayer_landuse_table: the section ends after 1 of 2 entries"},
        {"0\n", 17, "error in control file, [multilayer_landuse]: the number of entries must be at least 1, not 0"},
    };
    for (const Case& c : cases) {
        // The log grows across the cases, so each one is measured against the size before it.
        const std::size_t before = Fatals().size();
        EXPECT_EQ(Fails(c.body), c.code) << c.body;
        const std::vector<std::string> fatals = Fatals();
        ASSERT_EQ(fatals.size(), before + 1) << c.body;
        EXPECT_EQ(fatals.back(), c.message);
    }
}

}  // namespace
