// The routing model built from a control file of the test's own, on zones
// that the test chooses.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "abfluss.h"
#include "model_error.h"
#include "submodel_fixture.h"
#include "tracer_info.h"

namespace fixture {

inline std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

class RoutingTest : public fixture::SubmodelTest {
protected:
    void SetUp() override {
        fixture::SubmodelTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);  // the table files go to the working folder
        UseZones({1, 2}, {0.6, 0.4}, 50);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        fixture::SubmodelTest::TearDown();
    }

    // Zone records of the soil model: codes ascending, their shares and the
    // total area in km².
    void UseZones(const std::vector<int>& codes, const std::vector<double>& shares, double totalArea) {
        zoneTable.assign(codes.size() + 1, ZoneRecord{});
        zoneTable[0].share = totalArea;
        zoneTable[0].value = 1;
        zoneIndex.assign(static_cast<std::size_t>(codes.back()) + 1, 0);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            zoneTable[i + 1].value = codes[i];
            zoneTable[i + 1].share = shares[i];
            zoneIndex[static_cast<std::size_t>(codes[i])] = static_cast<int>(i) + 1;
        }
        context.zoneTable = zoneTable.data();
        context.zoneIndex = zoneIndex.data();
        context.numberOfZones = static_cast<int>(codes.size());
        context.largestZoneCode = codes.back();
    }

    // "[routing_model]" with the table settings, no observed columns and the
    // description lines, followed by an empty line.
    static std::string RoutingSection(const std::string& descriptions, int flowControl = 1,
                                      const std::string& header = "1 2000 20 1") {
        return Section("routing_model", flowControl,
                       header +
                           "   # q min, q max, intervals, sub-intervals\n"
                           "qstat.txt 2001\n"
                           "observed.txt\n"
                           "0\n"
                           "0\n" +
                           descriptions);
    }
    // tracers: the count of substances and their records.
    std::unique_ptr<abflussmodellklasse> Build(const std::string& section, int unit = 1, int startMode = 0,
                                               int tracers = 0, tracer_info* tracerList = nullptr) {
        WriteControl("[output_interval]\n1\n0\n" + std::to_string(unit) + "\n0\n\n" + section);
        int error = -1;
        std::unique_ptr<abflussmodellklasse> routing;
        try {
            routing = std::make_unique<abflussmodellklasse>(error, *log, "routing_model", context, tracers, tracerList,
                                                            startMode);
        } catch (const ModelError& e) {
            ADD_FAILURE() << "construction ended with " << e.code() << ":\n" << Diagnostics();
            throw;
        }
        EXPECT_EQ(error, 0);
        return routing;
    }
    int BuildError(const std::string& section) {
        WriteControl("[output_interval]\n1\n0\n1\n0\n\n" + section);
        int error = 0;
        const int code = CodeOf([&] { abflussmodellklasse(error, *log, "routing_model", context, 0, nullptr, 0); });
        EXPECT_EQ(code, error);
        return code;
    }

    std::filesystem::path previous;
};

// The example channel: k_m 1, k_f 10, B_m 5, B_f 50, h_b 1.5, M_m 25, M_f 15,
// I 0.001, L 5000 m, A 50 km².
inline const std::string kExampleChannel = " (kh=1, kv=10, Bm=5, Bf=50, Tm=1.5, Mm=25, Mf=15, I=0.001, L=5000, AE=50)";

// A runoff table of the soil model: one row (water), sub-basins 1..n.
struct RunoffTable {
    explicit RunoffTable(std::vector<double> values) : cells(std::move(values)), rows{cells.data()} {}
    Matrix matrix() { return rows.data(); }
    std::vector<double> cells;
    std::vector<double*> rows;
};

}  // namespace fixture
