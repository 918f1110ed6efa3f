#!/usr/bin/env bash
# Builds Korva and runs the example catchment of examples/ in a folder of
# its own, so that the outputs do not mix with the example's files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target korva
run="build/example-run"
rm -rf "$run"
mkdir -p "$run"
cp examples/jacksboro.ctl examples/*.asc examples/*.dat "$run"/
cd "$run"
status=0
../app/korva jacksboro.ctl -diagfile:example_diag.xml || status=$?
echo
echo "Outputs of the example are in $(pwd):"
echo "  example_diag.xml       diagnostics file"
echo "  jacksboro.ctl_0.\$\$\$    preprocessed control file"
echo "Exit code: $status"
exit "$status"
