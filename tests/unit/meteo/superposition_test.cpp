// The regional superposition: entity blocks, their checks and the weighted
// sum of the region layers per cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "submodel_fixture.h"
#include "superposition.h"

using fixture::Section;

namespace {

// Three regions with the codes 3, 5 and 8; inputs "a" (10) and "b" (20).
class Superposition : public fixture::SubmodelTest {
protected:
    // Layer 1 carries region 8 with weight 1, so an untouched cell inside the zones gives region
    // 8's own mix. Layers 2 and 3 carry code 0 but keep the weight 0.9: if such an empty layer
    // were summed after all, the 0.9 would show up in the result.
    void SetUp() override {
        SubmodelTest::SetUp();
        a = AddGrid("a", 10.0);
        b = AddGrid("b", 20.0);
        regions1 = AddGrid("regression_regions", 8.0);
        weights1 = AddGrid("regression_weights1", 1.0);
        regions2 = AddGrid("regression_regions2", 0.0);
        weights2 = AddGrid("regression_weights2", 0.9);
        regions3 = AddGrid("regression_regions3", 0.0);
        weights3 = AddGrid("regression_weights3", 0.9);
    }

    // The region list is a parameter for input a alone; input b keeps the fixed list "3, 5, 8". A
    // test that needs other codes for b has to replace that text in the returned string.
    static std::string Entity(const std::string& regionsA, const std::string& weightsA, const std::string& weightsB,
                              const std::string& table = "sup.sta") {
        return "mix {\n entityinputgrid = a;\n regions = " + regionsA + ";\n weights = " + weightsA +
               ";\n entityinputgrid = b; regions = 3, 5, 8; weights = " + weightsB +
               ";\n outputgrid = mix.asc; writecode = 0;\n outputtable = " + table + "; statcode = 0;\n}\n";
    }

    // The code is 0 when the constructor comes through. The object is assigned after construction
    // has succeeded, so after a failed build the member still holds whatever an earlier build left
    // there.
    int Build(const std::string& body) {
        WriteControl(Section("RegionalSuperposition", 1, body));
        int error = 0;
        return CodeOf([&] {
            superposition = std::make_unique<RegionalSuperposition>(error, *log, "RegionalSuperposition", context, 3, 8,
                                                                    regionIndex);
        });
    }

    // Maps a region code to its rank in the lists, with 0 for a code that is no region: code 3 has
    // rank 1, 5 rank 2 and 8 rank 3. It needs nine places because the highest code, 8, is an
    // index.
    int regionIndex[9] = {0, 0, 0, 1, 0, 2, 0, 0, 3};
    Matrix a = nullptr, b = nullptr;
    Matrix regions1 = nullptr, weights1 = nullptr, regions2 = nullptr, weights2 = nullptr;
    Matrix regions3 = nullptr, weights3 = nullptr;
    std::unique_ptr<RegionalSuperposition> superposition;
};

TEST_F(Superposition, FaultyBlocksEndTheRunWithTheirCodeAndText) {
    struct Case {
        std::string body;
        int code;
        std::string entry;
    };
    // Weights are summed per region across the inputs, not per input. In the case with 0.3 and
    // 0.7002, regions 3 and 5 still add up to 1, and the third gives 1.0002, so the message names
    // position 3. Without inputs the sum is 0 and the first region is reported.
    const std::vector<Case> cases = {
        {"Entities = 1;\n", 133, "could not read \"NumberOfEntities\" keyword in section [RegionalSuperposition]"},
        {"NumberOfEntities = 1;\n" + Entity("3, 5", "0.4, 1, 0.5", "0.6, 0, 0.5"), 134,
         "\nerror reading regions in RegionalSuperposition entity: mix, inputgrid a\nThe number of regions here (2) "
         "does not equal the number of\nregions in the regiongrid (3)\n"},
        {"NumberOfEntities = 1;\n" + Entity("5, 3, 8", "0.4, 1, 0.5", "0.6, 0, 0.5"), 134,
         "inputgrid a\nregion on position 1 in the region list should have value 3\nbut was read as 5\n"
         "All regions must be listet in ascending order here\n"},
        {"NumberOfEntities = 1;\n" + Entity("3, 4, 8", "0.4, 1, 0.5", "0.6, 0, 0.5"), 134,
         "inputgrid a\nregion on position 2 was read as 4\nThere is now region with this code in the region grid\n"},
        {"NumberOfEntities = 1;\n" + Entity("3, 5, 8", "0.4, 1", "0.6, 0, 0.5"), 135,
         "\nerror reading weights for regions in RegionalSuperposition entity: mix, inputgrid a\nThe number of "
         "regions (3) does not equal the number of weights (2)\n"},
        {"NumberOfEntities = 1;\n" + Entity("3, 5, 8", "0.4, 1, 0.3", "0.6, 0, 0.7002"), 135,
         "\nerror reading weights for regions in RegionalSuperposition\nentity: mix\nregion 3: The sum of all "
         "weights is not 1.0 but 1.0002 \n"},
        {"NumberOfEntities = 1;\nmix { entityinputgrid = c; regions = 3,5,8; weights = 1,1,1;\n"
         "outputgrid = m.asc; writecode = 0; outputtable = m.sta; statcode = 0; }\n",
         33, "c not found in memory"},
        {"NumberOfEntities = 1;\nmix { outputgrid = m.asc; writecode = 0; outputtable = m.sta; statcode = 0; }\n", 135,
         "region 1: The sum of all weights is not 1.0 but 0 \n"},
        {"NumberOfEntities = 1;\nmix { entityinputgrid = a; regions = 3,5,8; weights = 1,1,1;\n", 17,
         "ends before the closing '}'"},
        {"NumberOfEntities = 1;\nmix { entityinputgrid = a; regions = 3,5,8; weights = 1,1,1; outputgrid = m; }\n", 17,
         "could not read \"writecode\" of entity mix"},
    };
    for (const Case& c : cases) {
        // Empties the log, so that a text left by an earlier case cannot satisfy this one.
        console.str("");
        EXPECT_EQ(Build(c.body), c.code) << c.body;
        EXPECT_TRUE(Logged(c.entry)) << c.body << "\n" << Console();
    }
}

TEST_F(Superposition, WeightsWithinTheToleranceAndNoEntityRun) {
    // The sums are 1.00005, 0.99995 and 1.0, so a deviation of 0.00005 to either side passes,
    // whereas the 0.0002 of the faulty case above ends the run.
    EXPECT_EQ(Build("NumberOfEntities = 1;\n" + Entity("3, 5, 8", "0.3, 0.3, 0.3", "0.70005, 0.69995, 0.7")), 0)
        << Console();
    EXPECT_EQ(superposition->EntityCount(), 1);
    EXPECT_EQ(Build("NumberOfEntities = 0;\n"), 0) << Console();
    EXPECT_EQ(superposition->EntityCount(), 0);
    // With no entities, the step and the output must come through with nothing to work on.
    superposition->RunTimeStep(ModelDate{2005, 1, 1, 1});
    superposition->WriteResults();
}

TEST_F(Superposition, CellsSumTheLayersPresentWithTheWeightsOfTheirRegions) {
    // Region code 0 is a region here (rank 1): layer 1 counts it, layers 2
    // and 3 take 0 as "no region in this layer".
    regionIndex[3] = 0;
    // Both changes must precede Build, because the constructor checks the lists "0, 5, 8" against
    // this array. Code 3 loses its rank, so the lists may no longer name it.
    regionIndex[0] = 1;
    // Region mixes: rank 1 (code 0) 0.4·10 + 0.6·20 = 16, rank 2 (code 5)
    // 1·10 + 0·20 = 10, rank 3 (code 8) 0.5·10 + 0.5·20 = 15.
    regions1[2][2] = 0, weights1[2][2] = 0.5;
    regions2[2][2] = 5.7, weights2[2][2] = 0.3;  // truncated to 5
    // Cell [2][2] has all three layers: 16·0.5 + 10·0.3 + 15·0.2 = 14.
    regions3[2][2] = 8, weights3[2][2] = 0.2;
    regions1[2][1] = 0, weights1[2][1] = 0.5;  // layer 2 empty, layer 3 present
    regions3[2][1] = 8, weights3[2][1] = 0.5;
    // Code 4 has rank 0 in regionIndex, and the layers 2 and 3 are empty here, so the cell sums to
    // 0.
    regions1[1][3] = 4;  // no region: nothing from layer 1
    weights1[3][2] = 0.5;
    // The cell keeps region 8 and has layer weight 0.5: (5 - 4999.5)·0.5 = -2497.25.
    b[3][2] = -9999;  // nodata enters the sum as it is
    std::string entity = Entity("0, 5, 8", "0.4, 1, 0.5", "0.6, 0, 0.5");
    // The list of input a already starts with 0, so the first match is the fixed list of input b;
    // 7 is the length of the replaced text.
    const std::size_t at = entity.find("3, 5, 8");
    ASSERT_NE(at, std::string::npos);
    entity.replace(at, 7, "0, 5, 8");
    ASSERT_EQ(Build("NumberOfEntities = 1;\n" + entity), 0) << Console();
    superposition->RunTimeStep(ModelDate{2005, 1, 1, 1});
    cSuperposition& mix = superposition->Entity(0);
    const Matrix out = mix.Output();
    EXPECT_DOUBLE_EQ(out[2][2], 16 * 0.5 + 10 * 0.3 + 15 * 0.2);
    EXPECT_DOUBLE_EQ(out[2][1], 16 * 0.5 + 15 * 0.5);
    // An untouched cell: region 8 in layer 1 with weight 1 gives 0.5·10 + 0.5·20.
    EXPECT_DOUBLE_EQ(out[1][2], 15.0);
    EXPECT_DOUBLE_EQ(out[1][3], 0.0);
    EXPECT_DOUBLE_EQ(out[3][2], (0.5 * 10 + 0.5 * -9999) * 0.5);
    // Outside the zone grid: never computed.
    EXPECT_DOUBLE_EQ(out[1][1], 0.0);
    EXPECT_DOUBLE_EQ(out[3][4], 0.0);
    // Registered under the entity's name with the output file name.
    EXPECT_EQ(pool[mix.OutputIndex()].internalName, "mix");
    EXPECT_EQ(pool[mix.OutputIndex()].matrix, out);
    // The index is taken before DeleteModule, so that the pool entry can be looked up afterwards
    // without asking the entity.
    const int index = mix.OutputIndex();
    superposition->DeleteModule();
    EXPECT_FALSE(pool[index].hasInternalName);
}

}  // namespace
