// The routing model set up as the driver does it and stepped hour by hour
// from the model start, on runoff tables the tests fill.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "routing/routing_fixture.h"

namespace fixture {

// Zone runoff of step k (1-based), index 1..n.
using RunoffOf = std::function<std::vector<double>(int)>;

class RoutingSteps : public RoutingTest {
protected:
    // "[routing_model]" without observed columns, with its descriptions.
    static std::string Section(const std::string& descriptions, const std::string& header = "1 2000 20 1") {
        return "[routing_model]\n1\n60\n" + header + "\nqstat.txt 2001\nobserved.txt\n0\n0\n" + descriptions + "\n\n";
    }
    // Everything behind the control file's sections of the test, such as
    // rule tables.
    std::unique_ptr<abflussmodellklasse> Start(const std::string& section, const RunoffOf& runoffOf, int unit = 1,
                                               const std::string& more = "") {
        auto routing = Build(section + more, unit);
        runoff = std::make_unique<RunoffTable>(runoffOf(1));
        routing->AllocRoutedDischarge(runoff->matrix());
        routing->InitRouting();
        routing->SetInitialized(1);
        return routing;
    }
    // Step k at hour k - 1 from the model start (within its month).
    void Step(abflussmodellklasse& routing, const RunoffOf& runoffOf, int k) {
        const auto values = runoffOf(k);
        std::copy(values.begin(), values.end(), runoff->cells.begin());
        const ModelDate& s = context.start;
        routing.RunTimeStep(ModelDate{s.year, s.month, s.day + (s.hour + k - 1) / 24, (s.hour + k - 1) % 24});
    }
    void Run(abflussmodellklasse& routing, const RunoffOf& runoffOf, int steps) {
        for (int k = 1; k <= steps; ++k) Step(routing, runoffOf, k);
    }
    static RunoffOf Steady(std::vector<double> q) {
        return [q](int) { return q; };
    }

    std::unique_ptr<RunoffTable> runoff;
};

constexpr double kToM3 = 16.6666667 / 60;  // mm per hour over 1 km² in m³/s

}  // namespace fixture
