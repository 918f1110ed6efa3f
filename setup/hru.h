// Hydrologic response units: groups of cells that fall into the same classes
// of a few chosen grids, each represented by its first cell in row order.
#pragma once

#include <cstdint>
#include <string>

struct ResponseUnit {
    std::uint64_t id = 0;  // from 1; the list starts with a record of id 0
    std::string key;       // per classifying grid "%04.0lf'" of its class
    std::int32_t row = 0;  // master cell
    std::int32_t column = 0;
    std::uint8_t flag = 0;
};
