#!/usr/bin/env bash
# Builds the korva binary of an earlier revision for a comparison with this
# tree's (scripts/compare-example.sh, bench/before_after.sh):
#
#   scripts/build-revision.sh <revision> <folder>
#
# The revision's sources go to <folder>/base, its Release build beside them;
# the path of the binary is printed on standard output.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
revision="$1"
base="$2/base"
echo "building $revision ($(git -C "$root" rev-parse --short "$revision")) in $base" >&2
mkdir -p "$base"
git -C "$root" archive "$revision" | tar -x -C "$base"
cmake -S "$base" -B "$base/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$base/build" -j 6 --target korva >/dev/null
echo "$base/build/app/korva"
