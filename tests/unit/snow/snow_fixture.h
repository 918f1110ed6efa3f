// A small run for the snow model: the sub-model fixture with an elevation
// model, the sub-basin grid, the inputs every method needs, and a
// "[snow_model]" section built line by line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "snowmod.h"
#include "submodel_fixture.h"

namespace snowtest {

// Lines 1 to 62 of "[snow_model]" (index 1..62): hourly TI settings with
// C0 2.4, T0 = T0R = 0, no transition zone; every table switched off.
inline std::vector<std::string> SnowLines(int method) {
    // The empty string at index 0 is a placeholder, so that an index equals its line number in the
    // section and a test can replace one setting by lines[n]. An entry inserted here shifts all
    // that follow.
    std::vector<std::string> l = {"",
                                  std::to_string(method),  // 1
                                  "0",                     // transzone
                                  "0",                     // T0R
                                  "0",                     // T0
                                  "0.1",                   // CWH
                                  "1",                     // CRFR
                                  "2.4",                   // C0
                                  "2",                     // C1
                                  "0",                     // C2
                                  "0.01",                  // z0
                                  "1.5",                   // RMFMIN
                                  "3.5",                   // RMFMAX
                                  "0.5",                   // ALBsnow_min
                                  "0.9"};                  // ALBsnow_max
    const char* grids[] = {"rain", "snow", "days", "age"};
    // Three lines for each grid, so the four grids fill 15 to 26: a file name, a 0, and a
    // statistics file whose 0 leaves the table off. "rain" takes 15, 16 and 17.
    for (const char* g : grids) {
        l.push_back(std::string(g) + ".asc");
        l.push_back("0");
        l.push_back(std::string(g) + "_stat.dat 0");
    }
    l.push_back("albedo_stat.dat 0");  // 27
    for (const char* g : {"outflow", "meltonly"}) {
        l.push_back(std::string(g) + ".asc");
        l.push_back("0");
        l.push_back(std::string(g) + "_stat.dat 0");
    }
    l.insert(l.end(), {"solid.asc", "0", "liquid.asc", "0", "storage_stat.dat 0", "total.asc", "0", "0"});  // 34-41
    // Five grids of three lines take 42 to 56, which puts the six numbers after them at 57 to 62.
    for (const char* g : {"snowtemp", "surftemp", "input", "mobile", "deposition"}) {
        l.push_back(std::string(g) + ".asc");
        l.push_back("0");
        l.push_back(std::string(g) + "_stat.dat 0");
    }
    l.insert(l.end(), {"60", "100", "30", "0.5", "1", "1"});  // 57-62
    if (method < 5) l.resize(42);
    return l;
}

inline std::string SnowSection(const std::vector<std::string>& lines, int flowControl = 1, int interval = 60) {
    std::string text = "[snow_model]\n" + std::to_string(flowControl) + "\n" + std::to_string(interval) + "\n";
    // Starts at 1 to leave out the placeholder. The header, the flow control and the interval come
    // first, so lines[1] is the fourth line of the text.
    for (std::size_t i = 1; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
}

class SnowTest : public fixture::SubmodelTest {
protected:
    void SetUp() override {
        SubmodelTest::SetUp();
        elevation = AddGrid("[elevation_model]", 1000.0);
        // pool[1] holds the zones. They are copied cell by cell, so a test can give a cell another
        // sub-basin, or none, while the zones stay as they were.
        Matrix zones = pool[1].matrix;
        subbasins = grids.Make(kRows, kColumns, 0);
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) subbasins[r][c] = zones[r][c];
        AddGrid("zonegrid_soilmodel", subbasins);
        albedo = AddGrid("albedo", 0.7);
        AddGrid("landuse1", 1.0);
        temperature = AddGrid("temperature", 0.0);
        precipitation = AddGrid("precipitation", 0.0);
    }

    // Inputs of every method beyond the temperature index.
    void AddWeather() {
        wind = AddGrid("wind_speed", 2.0);
        humidity = AddGrid("air_humidity", 0.8);
        cloudiness = AddGrid("cloudiness", 0.5);
        radiation = AddGrid("AspectCorrectedGlobalRadiation", 100.0);
        vapour = AddGrid("vapor_pressure", 7.0);
    }
    void AddSlideGrids() {
        // The four fractions of 0.25 add up to 1.
        for (int n = 1; n <= 4; ++n) AddGrid("slidefraction" + std::to_string(n), 0.25);
        slope = AddGrid("slope_angle", 10.0);
        depositionIndex = AddGrid("deposition_index", 0.0);
    }

    std::unique_ptr<schneemodellklasse> Build(const std::string& text) {
        WriteControl(text);
        // Starting from -1 makes the constructor prove its success: an error it never wrote would
        // fail the check below.
        int error = -1;
        auto model = std::make_unique<schneemodellklasse>(error, *log, "snow_model", context);
        EXPECT_EQ(error, 0);
        return model;
    }
    // A model bound to "precipitation" as its water input.
    std::unique_ptr<schneemodellklasse> Linked(const std::string& text) {
        auto model = Build(text);
        model->SetPrecipitationSource(false);
        return model;
    }
    // The code the construction ends with (0: none).
    int BuildCode(const std::string& text) {
        WriteControl(text);
        int error = 0;
        const int code = CodeOf([&] {
            schneemodellklasse model(error, *log, "snow_model", context);
            // A model that was built takes its grids out of the pool again, so a test can call
            // BuildCode repeatedly on the same input grids.
            model.DeleteModule();
        });
        // The error argument and the code caught by CodeOf must tell the same result, 0 in both
        // for a success.
        EXPECT_EQ(error, code);
        return code;
    }
    // The entry registered last under name (0: none).
    int Find(const std::string& name) const {
        int found = 0;
        // Runs on after a hit, so the highest index wins: a name registered at 5 and again at 12
        // gives 12. Index 0 is left out because it means "not found".
        for (int i = 1; i < GridPool::kCapacity; ++i)
            if (pool[i].hasInternalName && pool[i].internalName == name) found = i;
        return found;
    }
    Matrix Grid(const std::string& name) const {
        const int i = Find(name);
        // Null when the name is not registered, so check the result before indexing it.
        return i ? pool[i].matrix : nullptr;
    }

    // The grids from wind to vapour stay null until AddWeather has run, slope and depositionIndex
    // until AddSlideGrids has run.
    Matrix elevation = nullptr, subbasins = nullptr, albedo = nullptr, temperature = nullptr;
    Matrix precipitation = nullptr, wind = nullptr, humidity = nullptr, cloudiness = nullptr;
    Matrix radiation = nullptr, vapour = nullptr, slope = nullptr, depositionIndex = nullptr;
};

}  // namespace snowtest
