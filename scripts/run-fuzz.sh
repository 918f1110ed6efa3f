#!/usr/bin/env bash
# Builds the fuzz targets of the readers with clang's libFuzzer and runs each
# for a given time, at most a few at once. Not part of the test command.
#
#   scripts/run-fuzz.sh [seconds per target, default 120] [targets at once, default 4] [target ...]
#
# Each target starts from the seeds in fuzz/corpus/<target>/ and keeps what it
# finds in build-fuzz/corpus/<target>/; crashes land in build-fuzz/artifacts/,
# the output of each run in build-fuzz/logs/<target>.log. The script ends with
# the executions of each target and exits 1 when one of them found a fault.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-120}"
parallel="${2:-4}"
shift $(( $# > 2 ? 2 : $# ))
build="$root/build-fuzz"

# Every target: each fuzz/<target>.cpp is one.
all=()
for source in "$root"/fuzz/fuzz_*.cpp; do all+=("$(basename "$source" .cpp)"); done
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

"$root/scripts/install-deps.sh" --fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DKORVA_BUILD_FUZZ=ON -DKORVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${KORVA_FUZZ_BUILD_JOBS:-6}" --target "${targets[@]}"

mkdir -p "$build/logs" "$build/artifacts"
run_one() {
    local target="$1"
    local rc=0
    mkdir -p "$build/corpus/$target"
    "$build/fuzz/$target" "$build/corpus/$target" "$root/fuzz/corpus/$target" \
        -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" >"$build/logs/$target.log" 2>&1 || rc=$?
    echo "$rc" >"$build/logs/$target.rc"
}
export -f run_one
export build root seconds

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one {} || true'


for target in "${targets[@]}"; do
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$target.log" | grep -o '[0-9]*$' || true)
    if [ "$(cat "$build/logs/$target.rc" 2>/dev/null || echo 1)" != 0 ]; then
        echo "$target: FAULT after ${runs:-?} executions (see $build/logs/$target.log)"
        status=1
    else
        echo "$target: ${runs:-?} executions, no fault"
    fi
done
exit $status
