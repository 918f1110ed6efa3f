// The water balance of a cell column over many steps: the precipitation
// caught by the canopy, the throughfall into the soil, the runoff and the
// real evapotranspiration from canopy and soil close per sub-basin.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "etp_section.h"
#include "etpetr.h"
#include "interzep.h"
#include "soil_fixture.h"

namespace {

using soilfixture::Parameters;

// Runs the evapotranspiration, interception and soil models together on 3 by 4 cells and checks
// that no water is lost or gained. Scenario fills the input grids, Build writes the control text
// and constructs the models, and CheckBalance steps them for 30 hours. For each of two sub-basins
// the summed precipitation must equal runoff plus evapotranspiration plus the change in Storage.
// All terms are area means in mm, so AreaMean and Storage have to use the same cell areas.
class LandSurfaceBalance : public soilfixture::SoilTest {
protected:
    // The two models go before the base class is torn down, as they were built with its log and
    // context. The null checks cover a test that ended before Build had made them.
    void TearDown() override {
        if (interception) interception->DeleteModule();
        if (evapotranspiration) evapotranspiration->DeleteModule();
        interception.reset();
        evapotranspiration.reset();
        SoilTest::TearDown();
    }

    void Scenario() {
        areas = AddGrid("RelCellArea", 1.0);
        Matrix times = AddGrid("flow_times", 3600.0);
        Matrix leafArea = AddGrid("leaf_area_index1", 2);
        Matrix coverage = AddGrid("vegetation_coverage_degree1", 0.8);
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) {
                // Unequal areas, from 0.5 to 1.5, make a plain mean differ from the weighted one,
                // so a wrong weight would show in the balance. Cell (1,1) gets 0.5, as 10 % 5 is
                // 0, and cell (1,2) gets 1.25, as 13 % 5 is 3.
                areas[r][c] = 0.5 + 0.25 * ((r * 7 + c * 3) % 5);
                times[r][c] = 3600.0 * (1 + (r + c) % 3);
                topographic[r][c] = 4 + 0.7 * ((r * 5 + c) % 4);
                nfk[r][c] = 60 + 10 * ((r + 2 * c) % 3);
                leafArea[r][c] = 1 + (r + c) % 4;
                coverage[r][c] = 0.3 + 0.2 * ((r * c) % 4);
            }
        const std::pair<const char*, double> plain[] = {{"temperature", 18},
                                                        {"[elevation_model]", 400},
                                                        {"landuse1", 1},
                                                        {"SurfaceCanopyResistance1", 60},
                                                        {"SurfaceIntercepResistance1", 20},
                                                        {"RoughnessLength1", 0.1},
                                                        {"SurfaceEvaporationResistance", 150},
                                                        {"albedo", 0.2},
                                                        {"wind_speed", 3},
                                                        {"global_radiation", 500},
                                                        {"vapor_pressure", 8}};
        for (const auto& [name, value] : plain) AddGrid(name, value);
    }

    // With infiltration: a conductivity of 1 to 2 mm per step, so that the
    // wetter steps give an infiltration excess.
    void Build(bool infiltration) {
        Parameters a;
        a.m = 0.03;
        a.SHmax = 8;
        a.Pgrenz = 2;
        a.Rrueck = 0.4;
        a.SDini = 0.3;
        // The second parameter set differs from the first only in m and SHmax.
        Parameters b = a;
        b.m = 0.012;
        b.SHmax = 0;
        fixture::EvapotranspirationSettings etp;
        etp.interval = 60;
        std::string soil = Control("1 2", {a, b});
        if (infiltration) {
            AddGrid("fillable_porosity", 0.0);
            soils[1].suction = 100;
            // Cuts the text at the heading of the infiltration section and appends one that is
            // switched on. Whatever followed the heading is dropped, so this section has to be the
            // last in the text from Control.
            soil = soil.substr(0, soil.find("[infiltration_model]")) +
                   "[infiltration_model]\n1\n60\ninfex.asc\n0\ninfex.stat 0\nsat.asc\n0\n0.25\n";
        }
        WriteControl(fixture::EvapotranspirationSection(etp) +
                     "[interception_model]\n1\n60\n1\ntf.asc\n0\ntf.stat 0\nie.asc\n0\nie.stat 0\nis.asc\n0\n"
                     "is.stat 0\n0.5\n0\n" +
                     soil);
        int error = 0;
        evapotranspiration = std::make_unique<verdunstungsmodellklasse>(error, *log, "evapotranspiration", context);
        interception = std::make_unique<interzeptionsmodellklasse>(error, *log, "interception_model", context);
        model = std::make_unique<infiltrationsmodellklasse>(error, *log, "infiltration_model", context);
        model->SetPrecipitationSource(false);
        model->SetInitialized(1);
        // Has to wait until the soil model exists, because the evapotranspiration model was
        // constructed before it and now needs the soil grids.
        evapotranspiration->BindSoilGrids();
        // Set after construction, so these values are the ones in force during the steps. Cells
        // with -9999 are left alone to remain without data.
        if (infiltration)
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 4; ++c)
                    if (conductivity[r][c] != -9999) conductivity[r][c] = 1.0 + 0.5 * ((r + c) % 3);
    }

    // Cells belong to sub-basin i by the zone code in its state, not by the index itself. Areas
    // 0.5 and 1.25 with 2 and 4 mm give (1 + 5) / 1.75 = 3.43 mm. A sub-basin needs at least one
    // cell, or the division is 0 by 0.
    double AreaMean(int i, Matrix grid) const {
        double sum = 0, weight = 0;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c)
                if (soilZones[r][c] == model->State(i).code) {
                    sum += areas[r][c] * grid[r][c];
                    weight += areas[r][c];
                }
        return sum / weight;
    }

    // Water of sub-basin i in mm over its area: the canopy, the soil's
    // storages and the runoff still in transit or in the linear storages.
    double Storage(int i) {
        const auto& b = model->State(i);
        const auto& p = model->Parameters(i);
        Matrix suz = Grid("unsaturated_zone_storage"), sif = Grid("interflow_storage");
        Matrix sbia = Grid("inaktive_soil_moisture"), nfkia = Grid("inaktive_field_capacity");
        Matrix canopy = Grid("interception_storage0");
        double cells = 0, weight = 0;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 4; ++c) {
                if (soilZones[r][c] != b.code) continue;
                const double w = areas[r][c];
                // The relative soil storage becomes mm through nfk. The inactive part enters as a
                // deficit: with sbia 0.9 and nfkia 50 it takes off 5 mm.
                cells += w * (soilStorage[r][c] * nfk[r][c] + suz[r][c] + sif[r][c] - (1 - sbia[r][c]) * nfkia[r][c] +
                              canopy[r][c]);
                weight += w;
            }
        double transit = 0;
        const auto& q = model->FlowTimeZones(i);
        for (std::size_t k = 2; k < q.size(); ++k) transit += q[k].sx;
        // A linear storage whose outflow shrinks by the factor e per step still holds QD * (e +
        // e^2 + ...) = QD * e / (1 - e). With kQD = 60, e is 0.368 and an outflow of 1 mm leaves
        // 0.582 mm. The 60 must match the interval set in Build.
        const double e = std::exp(-60.0 / p.kQD);
        const double eb = std::exp(-60.0 / p.kQBB);
        // SDmean is subtracted because a larger deficit means less water. It is a mean over the
        // sub-basin already, as are QD and QBB, so only the cell and transit sums are divided by
        // the area.
        return cells / weight - b.SDmean + transit / weight + e / (1 - e) * b.QD + eb / (1 - eb) * b.QBB;
    }

    // 30 hourly steps: rain showers, then a dry spell of sunny hours.
    void CheckBalance(bool infiltration) {
        Scenario();
        Build(infiltration);
        // Three elements for two sub-basins, as the index starts at 1 and element 0 stays unused.
        std::vector<double> input(3, 0), output(3, 0), evaporated(3, 0), storage0(3, 0);
        for (int i = 1; i <= 2; ++i) storage0[static_cast<std::size_t>(i)] = Storage(i);
        Matrix total = Grid("real_transpiration0");
        Matrix caught = Grid("interception_evaporation0");
        double canopyEvaporation = 0, excess = 0;
        for (int step = 1; step <= 30; ++step) {
            // Hours run from 1 to 24: step 24 is hour 24 of day 20, step 25 is hour 1 of day 21.
            const int hour = 1 + (step - 1) % 24, day = 20 + (step - 1) / 24;
            // Rain differs by cell and step and reaches 0.5 * 8 = 4 mm, above the conductivity of
            // at most 2 mm. Step 1 gives cell (1,1) 2 mm.
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 4; ++c)
                    // rain showers, then a dry spell of sunny hours
                    precipitation[r][c] = step <= 12 ? 0.5 * ((step * 3 + r * c) % 9) : 0.0;
            // The order matters: interception needs the potential rates, the soil needs the
            // throughfall, and the real evapotranspiration draws on what both have left.
            evapotranspiration->RunPotentialEvapotranspiration(ModelDate{2005, 6, day, hour});
            interception->RunTimeStep(ModelDate{2005, 6, day, hour});
            model->RunTimeStep(ModelDate{2005, 6, day, hour});
            evapotranspiration->RunRealEvapotranspiration(ModelDate{2005, 6, day, hour});
            for (int i = 1; i <= 2; ++i) {
                const std::size_t k = static_cast<std::size_t>(i);
                input[k] += AreaMean(i, precipitation);
                output[k] += model->GetSubbasinRunoff()[0][i];
                // The canopy's evaporation is not added separately; the balance closes only if
                // this grid contains it.
                evaporated[k] += AreaMean(i, total);
            }
            // Cell (2,2) has the lowest leaf area index, 1, and the lowest coverage, 0.3, of the
            // scenario.
            canopyEvaporation += caught[2][2];
            if (infiltration) excess += AreaMean(1, Grid("infiltration_excess"));
        }
        for (int i = 1; i <= 2; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            const double change = Storage(i) - storage0[k];
            // The lower bounds keep a run without water from passing as a closed balance.
            EXPECT_GT(input[k], 10) << i;
            EXPECT_GT(evaporated[k], 1) << i;
            // The tolerance is relative: 20 mm of input allow 2e-8 mm, which leaves room for
            // rounding only.
            EXPECT_NEAR(input[k], output[k] + evaporated[k] + change, 1e-9 * input[k])
                << "sub-basin " << i << ": input " << input[k] << ", runoff " << output[k] << ", evapotranspiration "
                << evaporated[k] << ", change " << change;
        }
        EXPECT_GT(canopyEvaporation, 0.1);  // the canopy took part
        if (infiltration) {
            EXPECT_GT(excess, 0.1);
        }
    }

    Matrix areas = nullptr;
    std::unique_ptr<verdunstungsmodellklasse> evapotranspiration;
    std::unique_ptr<interzeptionsmodellklasse> interception;
};

TEST_F(LandSurfaceBalance, PrecipitationEqualsRunoffEvapotranspirationAndStorageChange) { CheckBalance(false); }

TEST_F(LandSurfaceBalance, WithTheInfiltrationExcessTheBalanceStillCloses) { CheckBalance(true); }

}  // namespace
