#!/usr/bin/env bash
# A run that shares the machine: the whole chain on a synthetic catchment of
# about 50,000 cells with daily steps (chain_bench's, 224 x 224 cells, 300
# days), run by korva with the default thread count (no OMP_* variable set)
#   (a) alone,
#   (b) while a CPU burner takes half the processors, and, under the same
#       burner, with 1, 2, 4 and half the processors' threads for the best
#       count,
#   (c) as four runs started at once, each in a folder of its own,
#   (d) on one thread alone and as four one-thread runs at once: what
#       four runs side by side cost each other on this machine.
# Prints the wall time of each; (b) is compared with the best count under
# the burner, (c) with (a).
#
#   bench/contention.sh [build folder, default build-bench]
#
# KORVA_BINARY=<korva> runs another build (e.g. an earlier revision's), with
# the catchment that this tree's chain_bench makes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
if [ ! -x "$build/bench/chain_bench" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVA_BUILD_BENCH=ON -DKORVA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target chain_bench korva >/dev/null
build="$(cd "$build" && pwd)"  # the runs start in folders of their own
korva="${KORVA_BINARY:-$build/app/korva}"
unset OMP_NUM_THREADS OMP_WAIT_POLICY OMP_SCHEDULE GOMP_SPINCOUNT OMP_PROC_BIND OMP_DYNAMIC

work="$(mktemp -d /tmp/korva-contention.XXXXXX)"
burners=()
cleanup() {
  for p in "${burners[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The catchment: chain_bench makes it and runs it once on one thread.
made="$(KORVA_BENCH_KEEP=1 "$build/bench/chain_bench" daily 224 300 1 | sed -n 's/^the catchment is kept in //p')"
[ -d "$made" ] || { echo "chain_bench kept no catchment" >&2; exit 1; }
mv "$made" "$work/catchment"

procs=$(nproc)
half=$((procs / 2))

# Runs korva in a fresh copy of the catchment; prints its wall seconds.
run() {  # folder [VAR=value ...]
  local dir="$work/$1"
  shift
  rm -rf "$dir"
  cp -r "$work/catchment" "$dir"
  local start end
  start=$(date +%s.%N)
  (cd "$dir" && env "$@" "$korva" bench.ctl -diagfile:diag.xml >out.txt 2>&1) || { echo "run in $dir failed:" >&2; tail -5 "$dir/out.txt" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

burn() {
  for _ in $(seq "$half"); do
    (while :; do :; done) &
    burners+=($!)
  done
}
unburn() {
  for p in "${burners[@]}"; do kill "$p" 2>/dev/null || true; done
  wait "${burners[@]}" 2>/dev/null || true
  burners=()
}

echo "korva: $korva"
echo "machine: $procs processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
alone=$(run alone)
printf '(a) alone, default threads:                  %7.2f s\n' "$alone"

burn
sleep 1
burned=$(run burned)
printf '(b) burner on %2d processors, default threads: %7.2f s\n' "$half" "$burned"
best=""
for t in 1 2 4 "$half"; do
  s=$(run "burned-$t" OMP_NUM_THREADS="$t")
  printf '    burner, %2d threads:                       %7.2f s\n' "$t" "$s"
  if [ -z "$best" ] || [ "$(echo "$s < $best" | bc)" -eq 1 ]; then best=$s; fi
done
unburn
printf '    (b) / best under the burner:             %7.2f\n' "$(echo "$burned / $best" | bc -l)"

# Four runs started at once; prints the wall seconds until all are done,
# each run's seconds in $work/<name>-<i>.time.
together() {  # name [VAR=value ...]
  local name="$1" start end pids=()
  shift
  start=$(date +%s.%N)
  for i in 1 2 3 4; do
    (run "$name-$i" "$@" >"$work/$name-$i.time") &
    pids+=($!)
  done
  wait "${pids[@]}"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
each() { cat "$work/$1"-*.time | xargs printf '%.2f ' | sed 's/ $//'; }

four=$(together four)
printf '(c) four runs at once, default threads:      %7.2f s (each %s s)\n' "$four" "$(each four)"
printf '    (c) / (a):                               %7.2f\n' "$(echo "$four / $alone" | bc -l)"

# What the machine leaves to four runs side by side whatever their threads:
# one thread each keeps only four processors busy, so the runs slow each
# other through the memory and caches they share, not through threads.
single=$(run single OMP_NUM_THREADS=1)
printf '(d) alone, 1 thread:                         %7.2f s\n' "$single"
foursingle=$(together single-four OMP_NUM_THREADS=1)
printf '    four at once, 1 thread each:             %7.2f s (each %s s)\n' "$foursingle" "$(each single-four)"
printf '    slowest of the four / alone:             %7.2f\n' "$(echo "$foursingle / $single" | bc -l)"
