// "[ice_firn]" line by line for the glacier tests of the snow model.
#pragma once

#include <string>
#include <vector>

namespace snowtest {

// Lines 1 to 52 of "[ice_firn]" (index 1..52); lines 23 on only for the
// dynamic methods: 10 firn levels from 2000 m, 0.5 per metre, evaluation on
// 30 September, VAscaling 0.03, 10 bands, band 0 weighted 2 more.
inline std::vector<std::string> IceFirnLines(int method, const std::string& qglac = "q.dat 0") {
    std::vector<std::string> l = {"",
                                  std::to_string(method),
                                  "3",
                                  "2",
                                  "1",
                                  "0.5",
                                  "0.1",
                                  "0.3",
                                  "0.2",
                                  "0.6",
                                  "100",
                                  "50",
                                  "5",
                                  "0.3",
                                  "0.2",
                                  "0.1",
                                  "firn.asc",
                                  "0",
                                  "firn_stat.dat 0",
                                  "ice.asc",
                                  "0",
                                  "ice_stat.dat 0",
                                  qglac};
    if (method < 11) return l;
    l.insert(l.end(), {"snowonglac.dat 0", "0", "10 2000.0 0.5", "9 30", "0.03 1.36 10 2", "firn_stack.asc", "0",
                       "firn_we.dat 0", "gmb.asc", "0", "gmb_old.asc", "0", "gmb1.dat 0", "gmb2.dat 0", "1",
                       "snow_no_glac.dat 0"});
    for (int i = 0; i < 7; ++i) l.insert(l.end(), {"g" + std::to_string(i) + ".asc", "0"});
    return l;
}

inline std::string Block(const std::string& header, const std::vector<std::string>& lines) {
    std::string text = header + "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
}

}  // namespace snowtest
