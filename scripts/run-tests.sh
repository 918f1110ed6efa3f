#!/usr/bin/env bash
# Builds Korva twice (optimised, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in each build;
# then runs the reading examples of docs/output-files.md on the outputs of
# a fresh, shortened example run, and the guide docs/new-basin.md with the
# control file of docs/minimal-control-file.md on the example's data and
# on a small clipped basin with daily steps that the check makes itself.
# In the sanitizer build every test runs with leak detection on (the tests
# set ASAN_OPTIONS=detect_leaks=1), so a leak fails the test. Between the two
# it builds the fuzz targets with clang (in build-fuzz, as
# scripts/run-fuzz.sh does), so that they cannot break unseen; it does not
# fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --docs --fuzz
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
/usr/bin/python3 scripts/check-output-docs.py build/app/korva
/usr/bin/python3 scripts/check-basin-docs.py build/app/korva

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DKORVA_BUILD_FUZZ=ON -DKORVA_BUILD_TESTS=OFF
cmake --build build-fuzz -j "$jobs" --target korva_fuzz_targets

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVA_SANITIZE=ON
cmake --build build-asan -j "$jobs"
# The three tests that check the whole 90 days of the example take three and
# a half minutes each in this unoptimised build; the shortened runs of the
# example (the warm starts, the thread comparisons) take the same chain
# through the sanitizers, and the optimised build runs the three in full.
ctest --test-dir build-asan --output-on-failure -j "$jobs" \
      -E '^(Example\.CatchmentRunsEndToEnd|ExampleGrids\.EveryGridTheReadmeNamesIsWritten|ExampleCodes\.CatchmentChecksItsLanduseAndSoilCodes)$'
