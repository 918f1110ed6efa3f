#!/usr/bin/env bash
# The whole chain (chain_bench) with the korva binary of an earlier revision
# and with this tree's, alternated run by run so that a change of the
# machine's speed during the series falls on both alike:
#
#   bench/before_after.sh [hourly|daily] [revision, default main] [size] [days] [threads ..., default 1 8]
#
# Hourly steps by default, on 1000 x 1000 cells for 10 days; daily steps on
# 224 x 224 cells for 300 days. Each thread count runs before, after,
# before, after (KORVA_BENCH_ROUNDS pairs, default 2); printed are the time
# loop's seconds of every run with the ns per cell and step of the land-use
# parameters, the snow model and the soil model, and, per thread count, the
# best loop of each binary and after against before.
# KORVA_BEFORE=<binary> takes that binary instead of building the revision.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
steps=hourly
if [ "${1:-}" = hourly ] || [ "${1:-}" = daily ]; then
  steps="$1"
  shift
fi
revision="${1:-main}"
if [ "$steps" = daily ]; then
  size="${2:-224}"
  days="${3:-300}"
else
  size="${2:-1000}"
  days="${3:-10}"
fi
shift $(( $# < 3 ? $# : 3 ))
threads=("$@")
[ ${#threads[@]} -eq 0 ] && threads=(1 8)
rounds="${KORVA_BENCH_ROUNDS:-2}"

work="$(mktemp -d /tmp/korva-before-after.XXXXXX)"
trap 'rm -rf "$work"' EXIT

build="$root/build-bench"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVA_BUILD_BENCH=ON -DKORVA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j 6 --target chain_bench korva >/dev/null
if [ -n "${KORVA_BEFORE:-}" ]; then
  cp "$KORVA_BEFORE" "$work/korva-before"
else
  cp "$("$root/scripts/build-revision.sh" "$revision" "$work")" "$work/korva-before"
fi
cp "$build/app/korva" "$work/korva-after"

# One run of chain_bench with a binary and a thread count: the loop seconds
# and the ns per cell and step of three parts.
run() {  # binary threads
  KORVA_BENCH_BINARY="$1" "$build/bench/chain_bench" "$steps" "$size" "$days" "$2" | awk -v t="$2" '
    $1 == t && loop == "" { loop = $2 }
    /^land-use parameters / { landuse = $3 }
    /^snow_model / { snow = $2 }
    /^soil_model / { soil = $2 }
    END { printf "%s %s %s %s\n", loop, landuse, snow, soil }'
}

echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "chain of $size x $size cells, $days days of $steps steps; loop seconds (ns per cell and step: land-use parameters, snow model, soil model)"
for t in "${threads[@]}"; do
  best_before="" best_after=""
  for _ in $(seq "$rounds"); do
    read -r b bl bs bo < <(run "$work/korva-before" "$t")
    read -r a al as ao < <(run "$work/korva-after" "$t")
    printf '%2d threads: before %7.2f (%s %s %s)  after %7.2f (%s %s %s)  load %s\n' "$t" "$b" "$bl" "$bs" "$bo" \
      "$a" "$al" "$as" "$ao" "$(cut -d' ' -f1 /proc/loadavg)"
    if [ -z "$best_before" ] || [ "$(echo "$b < $best_before" | bc)" -eq 1 ]; then best_before=$b; fi
    if [ -z "$best_after" ] || [ "$(echo "$a < $best_after" | bc)" -eq 1 ]; then best_after=$a; fi
  done
  printf '%2d threads: best before %7.2f  best after %7.2f  after / before %.3f\n' "$t" "$best_before" "$best_after" \
    "$(echo "$best_after / $best_before" | bc -l)"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
