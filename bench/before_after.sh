#!/usr/bin/env bash
# The whole chain (chain_bench) with the korva binary of an earlier revision
# and with this tree's, alternated run by run so that a change of the
# machine's speed during the series falls on both alike:
#
#   bench/before_after.sh [revision, default main] [size, default 1000] [days, default 10] [threads ..., default 1 8]
#
# Each thread count runs before, after, before, after (KORVA_BENCH_ROUNDS
# pairs, default 2); printed are the time loop's seconds of every run and,
# per thread count, the best of each binary and after against before.
# KORVA_BEFORE=<binary> takes that binary instead of building the revision.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
revision="${1:-main}"
size="${2:-1000}"
days="${3:-10}"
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

# The loop seconds of one run of chain_bench with a binary and a count.
loop() {  # binary threads
  KORVA_BENCH_BINARY="$1" "$build/bench/chain_bench" hourly "$size" "$days" "$2" | awk '$1 == "'"$2"'" { print $2; exit }'
}

echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "chain of $size x $size cells, $days days of hourly steps; loop seconds"
for t in "${threads[@]}"; do
  best_before="" best_after=""
  for _ in $(seq "$rounds"); do
    b=$(loop "$work/korva-before" "$t")
    a=$(loop "$work/korva-after" "$t")
    printf '%2d threads: before %7.2f  after %7.2f\n' "$t" "$b" "$a"
    if [ -z "$best_before" ] || [ "$(echo "$b < $best_before" | bc)" -eq 1 ]; then best_before=$b; fi
    if [ -z "$best_after" ] || [ "$(echo "$a < $best_after" | bc)" -eq 1 ]; then best_after=$a; fi
  done
  printf '%2d threads: best before %7.2f  best after %7.2f  after / before %.3f\n' "$t" "$best_before" "$best_after" \
    "$(echo "$best_after / $best_before" | bc -l)"
done
