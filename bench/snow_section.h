// The "[snow_model]" section the snow benchmarks run with.
#pragma once

#include <sstream>
#include <string>

namespace bench {

// The section for `method`: grids "g.asc", statistics "s.dat" and no output
// switched on; methods from 5 on add their energy-balance lines.
inline std::string SnowSection(int method) {
    std::ostringstream s;
    s << "[snow_model]\n1\n60\n" << method << "\n0\n0\n0\n0.1\n1\n2.4\n2\n0.5\n0.01\n1.5\n3.5\n0.5\n0.9\n";
    for (int i = 15; i <= 41; ++i) {
        const bool statistics = i == 17 || i == 20 || i == 23 || i == 26 || i == 27 || i == 30 || i == 33 || i == 38;
        const bool code =
            i == 16 || i == 19 || i == 22 || i == 25 || i == 29 || i == 32 || i == 35 || i == 37 || i == 40 || i == 41;
        s << (statistics ? "s.dat 0" : code ? "0" : "g.asc") << "\n";
    }
    if (method >= 5) {
        for (int i = 42; i <= 56; ++i) s << (i % 3 == 0 ? "g.asc" : i % 3 == 1 ? "0" : "s.dat 0") << "\n";
        s << "60\n100\n30\n0.5\n1\n1\n";
    }
    return s.str();
}

}  // namespace bench
