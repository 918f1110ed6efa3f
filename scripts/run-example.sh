#!/usr/bin/env bash
# Builds Korva and runs the example catchment of examples/ in a folder of
# its own, so that the outputs do not mix with the example's files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --example
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target korva
run="build/example-run"
rm -rf "$run"
mkdir -p "$run"
cp examples/jacksboro.ctl examples/*.asc examples/*.dat examples/*.prj "$run"/
cd "$run"
status=0
../app/korva jacksboro.ctl -diagfile:example_diag.xml || status=$?
# Every text grid the run wrote gets the coordinate reference of the
# example's grids, under the name GDAL looks for (the grid's name with .prj
# in place of its last extension).
for grid in *; do
  [ -f "$grid" ] && [ "$(head -c 5 "$grid")" = "ncols" ] || continue
  prj="${grid%.*}.prj"
  [ -e "$prj" ] || cp zones.prj "$prj"
done
# The hydrograph of the routed discharge at the outlets of sub-basins 2, 4
# and 7 (the catchment's outlet) below the catchment's daily precipitation.
if [ "$status" -eq 0 ] && [ -s routed_discharge.stat ]; then
  ../../examples/hydrograph.sh routed_discharge.stat hydrograph.png -p precipitation.sta \
    -t "Jacksboro fault valley, 157.6 km²: routed discharge at the outlets of sub-basins 2, 4 (below the reservoir) and 7 (the catchment outlet)" \
    2 4 7 || status=$?
fi
# The inflow, outflow and volume of the reservoir below sub-basin 4.
if [ "$status" -eq 0 ] && [ -s reservoir_1.txt ]; then
  ../../examples/reservoir_plot.sh reservoir_1.txt reservoir.png \
    "Jacksboro fault valley: reservoir 1 at the outlet of sub-basin 4 (85.3 km² drain to it)" || status=$?
fi
echo
echo "Outputs of the example are in $(pwd):"
echo "  example_diag.xml       diagnostics file"
echo "  jacksboro.ctl_0.\$\$\$    preprocessed control file"
if [ -s routed_discharge.stat ]; then
  echo "  routed_discharge.stat  routed discharge of every sub-basin, m3/s"
  echo "  hydrograph.png         its hydrograph at the outlets of sub-basins 2, 4 and 7,"
  echo "                         below the daily catchment precipitation of precipitation.sta"
fi
if [ -s reservoir_1.txt ]; then
  echo "  reservoir_1.txt        balance of the reservoir below sub-basin 4 per step"
  echo "  reservoir.png          its inflow, outflow and volume"
fi
echo "  *.asc, *.sum, *.mit    result grids (ESRI ASCII, each with its .prj)"
echo "Their layouts and how to read them: docs/output-files.md"
echo "Exit code: $status"
exit "$status"
