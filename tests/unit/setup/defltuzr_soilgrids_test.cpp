// The soil grids the set-up makes from "soil_types", made again when a
// periodic soil map is read anew.
#include <string>

#include "setup/setup_fixture.h"

namespace setup_test {
namespace {

int EntryOf(const GridPool& pool, const std::string& name) {
    for (int i = 1; i < GridPool::kCapacity; ++i)
        if (pool[i].hasInternalName && pool[i].internalName == name) return i;
    return 0;
}

class SoilGrids : public SetupTest {
protected:
    // Codes 3, 7 and 500 at table positions 1, 2 and 3; the soil map is the
    // zone grid (7, 3 and 500), roots of 0.355 m; `more` another standard grid.
    void PeriodicSoilMap(const std::string& more = "") {
        const std::string d = Dir();
        const std::string lines = d + "/soil.asc soil_types 0 periodicity = 1 M 1 persistent = 0 1\n" + d +
                                  "/rd.asc root_depth1 fillcode = 0 readcode = 0 defaultValue = 0.355\n" + more;
        Section("[standard_grids]", std::to_string(more.empty() ? 2 : 3) + "\n" + lines);
        WriteGrid("soil.asc", 5, 4, kZoneRows);
        Section("[soil_table]", "3\n3 loam 20 40 2e-5 250\n7 sand 35.6 40 1e-4 100\n500 clay 38.9 45 1e-6 400\n");
        // Row 1, column 2 from sand to loam; row 2, column 5 from clay to sand.
        WriteGrid("soil.asc_2004010100", 5, 4,
                  "-9999 3 -9999 7 -9999\n"
                  "3 3 -9999 500 7\n"
                  "-9999 -9999 -9999 -9999 -9999\n"
                  "-9999 -9999 3 3 -9999\n");
    }
};

TEST_F(SoilGrids, ASoilMapReadAnewMakesThemAgainWhereTheSoilChanged) {
    PeriodicSoilMap();
    ASSERT_EQ(BuildAndRun(), 0);
    const Matrix nfk = pool_[EntryOf(pool_, "available_soil_moisture")].matrix;
    const Matrix k = pool_[EntryOf(pool_, "hydraulic_conductivity")].matrix;
    const Matrix na = pool_[EntryOf(pool_, "fillable_porosity")].matrix;
    ASSERT_TRUE(nfk && k && na);
    EXPECT_EQ(nfk[1][2], 0.355 * 35.6 * 10.0);  // sand
    EXPECT_EQ(nfk[2][4], 0.355 * 38.9 * 10.0);  // clay
    // What the run has made of them since: the root zone grew at the sand
    // cell and at a clay cell, the soil model converted the conductivity,
    // the infiltration rewrote a porosity.
    nfk[1][2] = 200;
    nfk[2][4] = 250;
    k[2][1] = 99;
    na[1][4] = 0.123;

    setup_->UpdatePeriodicGrids(ModelDate{2004, 1, 1, 0}, 1440);
    EXPECT_EQ(pool_[EntryOf(pool_, "soil_types")].matrix[1][2], 1);
    // A changed cell: the new soil's first value grown as the old one had
    // grown, 200 mm of sand (field capacity 35.6) as loam (20); an unchanged
    // one keeps its value, and one whose value was still the first gets the
    // new soil's first value exactly (not 126.37999999999998).
    EXPECT_NEAR(nfk[1][2], 200 * 20 / 35.6, 1e-9);
    EXPECT_EQ(nfk[2][4], 250);
    EXPECT_EQ(nfk[2][5], 0.355 * 35.6 * 10.0);
    EXPECT_EQ(nfk[2][1], 0.355 * 20 * 10.0);
    // The conductivity is made anew in m/s at every cell, for the soil model
    // to convert it again.
    EXPECT_EQ(k[2][1], 2e-5);
    EXPECT_EQ(k[1][2], 2e-5);
    EXPECT_EQ(k[2][5], 1e-4);
    EXPECT_EQ(k[2][4], 1e-6);
    EXPECT_EQ(k[3][1], -9999);
    EXPECT_EQ(na[1][2], 40 * 0.01);
    EXPECT_EQ(na[2][5], 40 * 0.01);
    EXPECT_EQ(na[1][4], 0.123);
    for (const char* name : {"available_soil_moisture", "hydraulic_conductivity", "fillable_porosity"})
        EXPECT_EQ(pool_[EntryOf(pool_, name)].standard.renewals, 1) << name;

    // The set-up map back at the next step: the sand's 200 mm again, the
    // clay's first value exactly.
    setup_->UpdatePeriodicGrids(ModelDate{2004, 1, 1, 1}, 1440);
    EXPECT_NEAR(nfk[1][2], 200, 1e-9);
    EXPECT_EQ(nfk[2][5], 0.355 * 38.9 * 10.0);
    EXPECT_EQ(nfk[2][4], 250);
    EXPECT_EQ(k[1][2], 1e-4);
    EXPECT_EQ(na[2][5], 45 * 0.01);
    EXPECT_EQ(pool_[EntryOf(pool_, "hydraulic_conductivity")].standard.renewals, 2);
}

TEST_F(SoilGrids, AGivenSoilGridStaysAsItsFileHasIt) {
    PeriodicSoilMap(Dir() + "/fk.asc available_soil_moisture fillcode = 0 readcode = 0 defaultValue = 80\n");
    ASSERT_EQ(BuildAndRun(), 0);
    setup_->UpdatePeriodicGrids(ModelDate{2004, 1, 1, 0}, 1440);
    const GridPoolRecord& given = pool_[EntryOf(pool_, "available_soil_moisture")];
    EXPECT_EQ(given.matrix[1][2], 80);
    EXPECT_EQ(given.standard.renewals, 0);
    const GridPoolRecord& made = pool_[EntryOf(pool_, "hydraulic_conductivity")];
    EXPECT_EQ(made.matrix[1][2], 2e-5);
    EXPECT_EQ(made.standard.renewals, 1);
}

}  // namespace
}  // namespace setup_test
