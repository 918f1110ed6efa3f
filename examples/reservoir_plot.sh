#!/usr/bin/env bash
# Draws the inflow, outflow (m³/s, left axis) and volume (million m³, right
# axis) of a reservoir table of the routing model into a PNG with gnuplot.
#
#   reservoir_plot.sh TABLE OUT.png [TITLE]
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  sed -n '5p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
table=$1 out=$2 title=${3:-}
command -v gnuplot >/dev/null 2>&1 || { echo "gnuplot is needed (scripts/install-deps.sh --example)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Three header lines (columns, reservoir name, columns), then one row per
# step stamped at its end: V[m3] is column 7, Qin[m3s] column 10, Qout[m3s]
# column 13.
awk -F'\t' 'NR > 3 && $1 ~ /^ *[0-9]+ *$/ {
  printf "%d-%02d-%02d\t%d\t%s\t%s\t%s\n", $1, $2, $3, $4, $7, $10, $13 }' "$table" > "$work/res.dat"
if [ ! -s "$work/res.dat" ]; then
  echo "no rows in $table" >&2
  exit 1
fi
[ -n "$title" ] || title="$(sed -n 2p "$table") ($(basename "$table"))"
when='(timecolumn(1, "%Y-%m-%d") + column(2) * 3600)'
cat > "$work/plot.gp" <<GP
set terminal pngcairo size 1200,600 font ',11'
set output '$out'
set datafile separator '\t'
# The run's range: from the start of its first step to the end of its last.
stats '$work/res.dat' using $when nooutput
last = STATS_max
stats '$work/res.dat' every ::0::1 using $when nooutput
first = STATS_min - (STATS_max - STATS_min)
set xrange [first:last]
set xdata time
set format x '%d %b'
set xtics 7 * 86400
set mxtics 7
set xlabel sprintf('date (%s to %s; a value is stamped at the end of its step)', strftime('%d.%m.%Y %H:%M', first), strftime('%d.%m.%Y %H:%M', last))
set ylabel 'discharge [m³/s]'
set y2label 'volume [million m³]'
set format y '%.1f'
set format y2 '%.1f'
set yrange [0:*]
set y2range [0:*]
set ytics nomirror
set y2tics
set grid xtics ytics
set key top left Left reverse noenhanced
set title '$title' noenhanced
plot '$work/res.dat' using $when:4 with lines lw 1 title 'inflow', \
     '$work/res.dat' using $when:5 with lines lw 2 title 'outflow', \
     '$work/res.dat' using $when:(\$3 / 1e6) axes x1y2 with lines lw 2 title 'volume (right axis)'
GP
gnuplot "$work/plot.gp"
echo "reservoir plot written to $out"
