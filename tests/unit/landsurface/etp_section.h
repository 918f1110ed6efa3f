// The section "[evapotranspiration]" of the tests, value by value.
#pragma once

#include <sstream>
#include <string>

namespace fixture {

// Builds the text of one control-file section from a set of valid defaults, so a test names just
// the values it wants to differ. The strings are written as given, which lets a test pass eleven
// numbers or a letter to provoke a read fault. The writer's line order is the format; tables
// without a field, such as etr or snowev, stay fixed text.
struct EvapotranspirationSettings {
    int flow = 1;
    int interval = 1440;
    int method = 1;
    std::string pec = "1 1 1 1 1 1 1 1 1 1 1 1";
    std::string fh = "0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25 0.25";
    std::string fk = "1.0";
    std::string etpName = "etp.grd";
    std::string statisticsCode = "0";
    std::string a = "0.23 0.77 0 0";
    std::string cs = "0.072 -0.808 1.749 -0.239";
    std::string tau = "0.7 0.05";
    std::string scaleHeight = "1000";
    std::string amplitude = "0 0 0 0 0 0 0 0 0 0 0 0";
    std::string dayShare = "0.5 0";
    std::string cloudLine = "cloud.stat 0";
    bool lastLine = true;
};

inline std::string EvapotranspirationSection(const EvapotranspirationSettings& s) {
    std::ostringstream o;
    o << "[evapotranspiration]\n"
      << s.flow << "\n"
      << s.interval << "\n"
      << s.method << " # method\n"
      << s.pec << "\n"
      << s.fh << "\n"
      << s.fk << " # coast\n"
      << s.etpName << "\n0\netp.stat " << s.statisticsCode << "\n"
      << "etr.grd\n0\netr.stat 0\n"
      << "evap.grd\n0\nevap.stat 0\n"
      << "evar.grd\n0\nevar.stat 0\n"
      << "snowev.grd\n0\nsnowev.stat 0\n"
      << "eip.grd\n0\neip.stat 0\n"
      << "rgex.stat 0\n"
      << s.a << "\n"
      << s.cs << "\n"
      << s.tau << "\n"
      << s.scaleHeight << "\n"
      << s.amplitude << "\n"
      << s.dayShare << "\n";
    // Leaving the line out ends the section after the day share, while an empty cloudLine still
    // writes a blank line.
    if (s.lastLine) o << s.cloudLine << "\n";
    return o.str();
}

}  // namespace fixture
