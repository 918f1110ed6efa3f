// The file names of the vegetation layers: a name given for the cell as a
// whole (layer 0) serves layer k with "_Layer_<k>" before its last '.'.
#pragma once

#include <string>

// A name without a '.' gets the tag at its end.
inline std::string LayerFileName(const std::string& name, int k) {
    if (k == 0) return name;
    const std::size_t dot = name.rfind('.');
    const std::string tag = "_Layer_" + std::to_string(k);
    if (dot == std::string::npos) return name + tag;
    return name.substr(0, dot) + tag + name.substr(dot);
}
