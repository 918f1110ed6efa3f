#!/usr/bin/env bash
# Runs the example (examples/jacksboro.ctl) with the korva binary of an
# earlier revision and with the one of this tree, on 1 and 16 threads, and
# compares every file the runs leave byte by byte: the outputs of a faster
# build must be the same as before.
#
#   scripts/compare-example.sh [revision, default main] [threads ..., default 1 16]
#
# KORVA_CASE=<folder> runs the control file KORVA_CONTROL (default bench.ctl)
# with the files of that folder instead (e.g. a catchment that chain_bench
# kept with KORVA_BENCH_KEEP=1).
#
# The earlier revision is taken out of git into a temporary folder (git
# archive, so no worktree is added) and built there; this tree's binary is
# build/app/korva, built when missing. The diagnostics file and the console
# are compared without their lines of dates and times. A statistics table
# that differs is shown with the largest difference of its numbers. Exit
# code 0 when every file is the same, 1 otherwise. KORVA_BEFORE=<binary>
# takes that binary as the earlier one instead of building the revision.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
revision="${1:-main}"
shift || true
threads=("$@")
[ ${#threads[@]} -eq 0 ] && threads=(1 16)

work="$(mktemp -d /tmp/korva-compare.XXXXXX)"
trap 'rm -rf "$work"' EXIT

if [ -n "${KORVA_BEFORE:-}" ]; then
  before="$KORVA_BEFORE"
else
  before="$("$root/scripts/build-revision.sh" "$revision" "$work")"
fi

after="$root/build/app/korva"
if [ ! -x "$after" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$root/build" -j 6 --target korva >/dev/null
# Copies, so that a build during the runs changes neither.
cp "$before" "$work/korva-before"
cp "$after" "$work/korva-after"
before="$work/korva-before"
after="$work/korva-after"

control=jacksboro.ctl
[ -n "${KORVA_CASE:-}" ] && control="${KORVA_CONTROL:-bench.ctl}"
run() {  # binary threads folder
  mkdir -p "$3"
  if [ -n "${KORVA_CASE:-}" ]; then
    cp -r "$KORVA_CASE"/. "$3"/
  else
    cp "$root"/examples/jacksboro.ctl "$root"/examples/*.asc "$root"/examples/*.dat "$3"/
  fi
  local start end
  start=$(date +%s.%N)
  (cd "$3" && OMP_NUM_THREADS="$2" "$1" "$control" -diagfile:example_diag.xml >console.txt 2>&1) || true
  end=$(date +%s.%N)
  printf '%-6s %2s threads: %6.1f s\n' "$(basename "$3")" "$2" "$(echo "$end - $start" | bc)"
}

# Lines with the date and time of a run or a build.
undated() {
  grep -v -E 'Korva (start|finished) at|built [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]{4}|compiled at' "$1" || true
}

# The largest difference between the numbers of two text files of the same shape.
largest_difference() {
  paste -d '\n' <(tr -s ' \t' '\n\n' <"$1") <(tr -s ' \t' '\n\n' <"$2") | awk '
    NR % 2 == 1 { a = $0; next }
    a != $0 && a ~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/ && $0 ~ /^-?[0-9.]+([eE][-+]?[0-9]+)?$/ {
      d = a - $0; if (d < 0) d = -d; if (d > m) { m = d; x = a; y = $0 }; n++ }
    END { if (n) printf "%d numbers differ, largest by %g (%s against %s)", n, m, x, y; else printf "text differs" }'
}

status=0
compare() {  # folder-a folder-b label
  local same=0 differ=0
  for f in "$1"/*; do
    name="$(basename "$f")"
    g="$2/$name"
    if [ ! -e "$g" ]; then
      echo "  $name: missing in $(basename "$2")"
      differ=$((differ + 1))
      continue
    fi
    case "$name" in
      example_diag.xml | console.txt)
        if cmp -s <(undated "$f") <(undated "$g"); then same=$((same + 1)); else
          echo "  $name differs (without dates)"
          differ=$((differ + 1))
        fi ;;
      *)
        if cmp -s "$f" "$g"; then same=$((same + 1)); else
          echo "  $name: $(largest_difference "$f" "$g")"
          differ=$((differ + 1))
        fi ;;
    esac
  done
  for g in "$2"/*; do [ -e "$1/$(basename "$g")" ] || { echo "  $(basename "$g"): missing in $(basename "$1")"; differ=$((differ + 1)); }; done
  echo "$3: $same files the same, $differ differ"
  [ "$differ" -eq 0 ] || status=1
}

for t in "${threads[@]}"; do
  run "$before" "$t" "$work/before-$t"
  run "$after" "$t" "$work/after-$t"
done
for t in "${threads[@]}"; do
  compare "$work/before-$t" "$work/after-$t" "before and after, $t threads"
done
first="${threads[0]}"
for t in "${threads[@]:1}"; do
  compare "$work/after-$first" "$work/after-$t" "after, $first and $t threads"
done
exit "$status"
