// Bits of a land-use record's parameter mask: character k of its
// useInternalParameters text sets bit 128 >> (k - 1). Shared by the making
// and the per-step update of the land-use parameter grids.
#pragma once

namespace landuse_mask {

constexpr int kMaskRoughness = 128;
constexpr int kMaskRootDepth = 64;
constexpr int kMaskCoverage = 32;
constexpr int kMaskLeafArea = 16;
constexpr int kMaskInterception = 8;
constexpr int kMaskCanopy = 4;
constexpr int kMaskEvaporation = 2;
constexpr int kMaskAlbedo = 1;

inline double AtLeast(double value, double limit) { return value < limit ? limit : value; }

}  // namespace landuse_mask
