#!/usr/bin/env bash
# Builds Korva and runs the bundled example in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target korva
cd examples
../build/app/korva -diaglevel:info -diagfile:example_diag.xml
echo "Outputs of the example are in $(pwd): example_diag.xml"
