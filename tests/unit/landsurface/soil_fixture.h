// A soil model on the 3 x 4 grid of the sub-model fixture: the grids it
// needs, a soil table, and "[soil_model]" written from a parameter set.
#pragma once

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "infilt.h"
#include "soil_record.h"
#include "submodel_fixture.h"

namespace soilfixture {

// One value per parameter line (every listed code gets the same value).
struct Parameters {
    // The defaults keep some processes quiet: SHmax 0 turns the return flow off and Rrueck 0 gives
    // no capillary reach, so a test that needs them must raise them.
    double m = 0.02;  // metres
    double Tkorr = 1e-6;
    double Kkorr = 1;
    double kQD = 2;  // hours
    double SHmax = 0;
    double kQI = 10;
    double kQBB = 50;
    double alpha = 0.1;
    double QBBini = 0;
    double SUZini = 0;
    double SDini = 0.5;
    double Pgrenz = 1000;
    double Rrueck = 0;
    double QDsnow = 0;
};

class SoilTest : public fixture::SubmodelTest {
protected:
    void SetUp() override {
        pool = GridPool();
        statistics = StatisticsList();
        console.str("");
        fixture::SubmodelTest::SetUp();
        // Must be read before the change of directory; TearDown goes back to it.
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(dir);  // "modell.log" is written here
        soils.resize(2);
        soils[0].Code = 1;
        soils[1].Code = 1;
        soils[1].DrainablePorosity = 0.1;
        // A raw pointer into the vector: growing soils later may move its storage and leave the
        // table pointer dangling.
        context.soilTable = soils.data();
        soilZones = AddGrid("zonegrid_soilmodel", 1.0);
        // Indices start at 1. Of the 12 cells two corners get -9999 and, after the next line,
        // three belong to zone 2, which leaves seven in zone 1.
        soilZones[1][1] = soilZones[3][4] = -9999;
        soilZones[2][3] = soilZones[2][4] = soilZones[3][3] = 2;
        conductivity = AddGrid("hydraulic_conductivity", 1e-6);
        topographic = AddGrid("topographic_faktor", 5.0);
        soilStorage = AddGrid("soil_storage", 0.5);
        nfk = AddGrid("available_soil_moisture", 100.0);
        rootDepth = AddGrid("root_depth1", 1.0);
        AddGrid("soil_types", 1.0);
        precipitation = AddGrid("precipitation", 0.0);
    }
    void TearDown() override {
        // model is null when no constructor succeeded, hence the check. The directory is left
        // before the base class tears down, since some platforms refuse to remove a current
        // directory.
        if (model) model->DeleteModule();
        model.reset();
        std::filesystem::current_path(previousDirectory);
        fixture::SubmodelTest::TearDown();
    }

    // "[soil_model]" and "[infiltration_model]" with the codes line and a
    // parameter line per value set (one value per listed code).
    static std::string Control(const std::string& codes, const std::vector<Parameters>& sets, int method = 1,
                               double dt = 60, const std::string& qdStatistics = "qd.stat 0", int startMode = 0) {
        // The stream writes six significant digits, so 1e-6 becomes 1e-06 and a finer value is
        // rounded.
        std::ostringstream s;
        s << "[soil_model]\n1\n" << dt << "\n" << method << "\n";
        for (const char* g : {"sd", "suz", "sif", "sbia", "nfkia", "ssp", "qd", "qi"}) s << g << ".asc\n0\n";
        s << "peak.asc\n" << qdStatistics << "\n";
        for (const char* t : {"qi", "qb", "qbb", "qg", "sb", "suz", "sif", "sd"}) s << t << ".stat 0\n";
        s << codes << "   # codes\n";
        // Takes a member pointer, so one call gives one parameter line across the sets: m of 0.02
        // and 0.03 becomes "0.02 0.03 ". The sets must therefore match the codes in number and
        // order.
        const auto line = [&](double Parameters::*field) {
            for (const Parameters& p : sets) s << p.*field << " ";
            s << "\n";
        };
        for (double Parameters::*f :
             {&Parameters::m, &Parameters::Tkorr, &Parameters::Kkorr, &Parameters::kQD, &Parameters::SHmax,
              &Parameters::kQI, &Parameters::kQBB, &Parameters::alpha, &Parameters::QBBini, &Parameters::SUZini,
              &Parameters::SDini, &Parameters::Pgrenz, &Parameters::Rrueck, &Parameters::QDsnow})
            line(f);
        s << startMode << "\nstate.txt\n[infiltration_model]\n0\n" << dt << "\n";
        return s.str();
    }

    // The fixture owns the model; the returned reference is good until the model is replaced by
    // another build or dropped in TearDown.
    infiltrationsmodellklasse& Build(const std::string& control) {
        WriteControl(control);
        int error = 0;
        model = std::make_unique<infiltrationsmodellklasse>(error, *log, "infiltration_model", context);
        model->SetPrecipitationSource(false);
        model->SetInitialized(1);
        return *model;
    }
    int BuildCode(const std::string& control) {
        WriteControl(control);
        int error = 0;
        // When the constructor throws, the assignment does not happen and model keeps what it
        // held, null in a fresh test.
        return CodeOf(
            [&] { model = std::make_unique<infiltrationsmodellklasse>(error, *log, "infiltration_model", context); });
    }
    void Step(int hour) { model->RunTimeStep(ModelDate{2005, 1, 1, hour}); }
    // A file that cannot be opened yields an empty string, not an error.
    std::string ModelLog() const {
        std::ifstream in(dir / "modell.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Matrix Grid(const std::string& name) {
        const int index = model->GetGridIndex(name, false);
        // Index 0 counts as not found, as do negative ones; the caller must check for null before
        // it reads a cell.
        return index > 0 ? pool[index].matrix : nullptr;
    }

    std::filesystem::path previousDirectory;
    std::vector<soilclass> soils;
    Matrix soilZones = nullptr;
    Matrix conductivity = nullptr;
    Matrix topographic = nullptr;
    Matrix soilStorage = nullptr;
    Matrix nfk = nullptr;
    Matrix rootDepth = nullptr;
    Matrix precipitation = nullptr;
    std::unique_ptr<infiltrationsmodellklasse> model;
};

}  // namespace soilfixture
