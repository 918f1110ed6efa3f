#!/usr/bin/env bash
# Draws the inflow, outflow (m³/s, left axis) and volume (m³, right axis) of
# a reservoir table of the routing model into a PNG with gnuplot.
#
#   reservoir_plot.sh TABLE OUT.png
set -euo pipefail
if [ $# -ne 2 ]; then
  sed -n '5p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
table=$1 out=$2
command -v gnuplot >/dev/null 2>&1 || { echo "gnuplot is needed (scripts/install-deps.sh --example)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Three header lines (columns, reservoir name, columns), then one row per
# step: V[m3] is column 7, Qin[m3s] column 10, Qout[m3s] column 13.
awk -F'\t' 'NR > 3 && $1 ~ /^ *[0-9]+ *$/ {
  printf "%d-%02d-%02d:%02d\t%s\t%s\t%s\n", $1, $2, $3, $4, $7, $10, $13 }' "$table" > "$work/res.dat"
if [ ! -s "$work/res.dat" ]; then
  echo "no rows in $table" >&2
  exit 1
fi
name=$(sed -n 2p "$table")
cat > "$work/plot.gp" <<GP
set terminal png size 1200,600
set output '$out'
set datafile separator '\t'
set xdata time
set timefmt '%Y-%m-%d:%H'
set format x "%d.%m.\n%Y"
set ylabel 'discharge [m³/s]'
set y2label 'volume [m³]'
set ytics nomirror
set y2tics
set grid
set key top left noenhanced
set title '$name' noenhanced
plot '$work/res.dat' using 1:3 with lines lw 1 title 'inflow', \
     '$work/res.dat' using 1:4 with lines lw 2 title 'outflow', \
     '$work/res.dat' using 1:2 axes x1y2 with lines lw 2 title 'volume'
GP
gnuplot "$work/plot.gp"
echo "reservoir plot written to $out"
