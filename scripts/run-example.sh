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
cp examples/jacksboro.ctl examples/*.asc examples/*.dat "$run"/
cd "$run"
status=0
../app/korva jacksboro.ctl -diagfile:example_diag.xml || status=$?
# The hydrograph of the routed discharge at the outlets of sub-basins 2, 4
# and 7 (the catchment's outlet).
if [ "$status" -eq 0 ] && [ -s routed_discharge.stat ]; then
  ../../examples/hydrograph.sh routed_discharge.stat hydrograph.png 2 4 7 || status=$?
fi
# The inflow, outflow and volume of the reservoir below sub-basin 4.
if [ "$status" -eq 0 ] && [ -s reservoir_1.txt ]; then
  ../../examples/reservoir_plot.sh reservoir_1.txt reservoir.png || status=$?
fi
echo
echo "Outputs of the example are in $(pwd):"
echo "  example_diag.xml       diagnostics file"
echo "  jacksboro.ctl_0.\$\$\$    preprocessed control file"
if [ -s routed_discharge.stat ]; then
  echo "  routed_discharge.stat  routed discharge of every sub-basin, m3/s"
  echo "  hydrograph.png         its hydrograph at the outlets of sub-basins 2, 4 and 7"
fi
if [ -s reservoir_1.txt ]; then
  echo "  reservoir_1.txt        balance of the reservoir below sub-basin 4 per step"
  echo "  reservoir.png          its inflow, outflow and volume"
fi
echo "Exit code: $status"
exit "$status"
