#!/usr/bin/env bash
# Draws the routed discharge of a run into a PNG with gnuplot.
#
#   hydrograph.sh TABLE OUT.png [CODE ...] [-o OBSERVED CODE:COLUMN ...]
#
# TABLE is the routed-discharge table of [routing_model]; every sub-basin
# CODE given (all of them when none is) gets its simulated line. With -o the
# observed-discharge file follows, and each CODE:COLUMN pair draws value
# column COLUMN of that file as the observation of sub-basin CODE.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '3,9p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
table=$1 out=$2
shift 2
codes=() observed="" pairs=()
while [ $# -gt 0 ]; do
  if [ "$1" = "-o" ]; then
    observed=$2
    shift 2
    pairs=("$@")
    break
  fi
  codes+=("$1")
  shift
done
command -v gnuplot >/dev/null 2>&1 || { echo "gnuplot is needed (scripts/install-deps.sh --example)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The table: line 1 the sub-basin codes ("1" "2" ...), lines 2 and 3 the
# title and the drained fractions, then one row per step; the
# goodness-of-fit block behind the rows is left out.
header=$(head -n 1 "$table" | tr -d '"')
IFS=$'\t' read -r -a names <<< "$header"
title=$(sed -n 2p "$table")
awk -F'\t' 'NR > 3 && $1 ~ /^ *[0-9]+ *$/ {
  printf "%d-%02d-%02d:%02d", $1, $2, $3, $4
  for (i = 5; i <= NF; ++i) printf "\t%s", $i
  printf "\n" }' "$table" > "$work/sim.dat"
if [ ! -s "$work/sim.dat" ]; then
  echo "no rows in $table" >&2
  exit 1
fi
[ ${#codes[@]} -gt 0 ] || codes=("${names[@]:4}")

plots=()
for code in "${codes[@]}"; do
  column=0
  for ((i = 4; i < ${#names[@]}; ++i)); do [ "${names[$i]}" = "$code" ] && column=$((i - 2)); done
  if [ "$column" -eq 0 ]; then
    echo "no sub-basin $code in $table" >&2
    exit 1
  fi
  plots+=("'$work/sim.dat' using 1:$column with lines lw 2 title 'sub-basin $code'")
done
if [ -n "$observed" ]; then
  # Observed records: year month day hour and the value columns, after the
  # header lines that do not begin with a year; missing values are -9999.
  awk '$1 ~ /^[0-9]+$/ && NF >= 5 {
    y = $1 < 1000 ? $1 + 1900 : $1
    printf "%d-%02d-%02d:%02d", y, $2, $3, $4
    for (i = 5; i <= NF; ++i) printf "\t%s", ($i + 0 < 0 ? "NaN" : $i)
    printf "\n" }' "$observed" > "$work/obs.dat"
  for pair in "${pairs[@]}"; do
    code=${pair%%:*} column=${pair##*:}
    plots+=("'$work/obs.dat' using 1:$((column + 1)) with points pt 7 ps 1 title 'observed, sub-basin $code'")
  done
fi

unit="discharge"
case "$title" in
  *"m3 per sec"*) unit="discharge [m³/s]" ;;
  *"mm per subbasin"*) unit="discharge [mm per step]" ;;
esac
{
  echo "set terminal png size 1200,600"
  echo "set output '$out'"
  echo "set datafile separator '\t'"
  echo "set datafile missing 'NaN'"
  echo "set xdata time"
  echo "set timefmt '%Y-%m-%d:%H'"
  echo 'set format x "%d.%m.\n%Y"'
  echo "set ylabel '$unit'"
  echo "set grid"
  echo "set key top left"
  echo "set title '$(basename "$table")' noenhanced"
  echo "set key noenhanced"
  printf 'plot '
  for ((i = 0; i < ${#plots[@]}; ++i)); do
    [ "$i" -eq 0 ] || printf ', \\\n     '
    printf '%s' "${plots[$i]}"
  done
  echo
} > "$work/plot.gp"
gnuplot "$work/plot.gp"
echo "hydrograph written to $out"
