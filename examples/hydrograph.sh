#!/usr/bin/env bash
# Draws the routed discharge of a run into a PNG with gnuplot.
#
#   hydrograph.sh TABLE OUT.png [-t TITLE] [-p PRECIPITATION] [CODE ...] [-o OBSERVED CODE:COLUMN ...]
#
# TABLE is the routed-discharge table of [routing_model]; every sub-basin
# CODE given (all of them when none is) gets its simulated line, the one
# that drains the whole catchment marked as its outlet. -p draws the
# column "tot_average" (the catchment mean) of a precipitation statistics
# table as bars above the hydrograph. With -o the observed-discharge file
# follows, and each CODE:COLUMN pair draws value column COLUMN of that file
# as the observation of sub-basin CODE.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '3,12p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
table=$1 out=$2
shift 2
codes=() observed="" pairs=() title="" precipitation=""
while [ $# -gt 0 ]; do
  case "$1" in
    -t) title=$2; shift 2 ;;
    -p) precipitation=$2; shift 2 ;;
    -o) observed=$2; shift 2; pairs=("$@"); break ;;
    *) codes+=("$1"); shift ;;
  esac
done
command -v gnuplot >/dev/null 2>&1 || { echo "gnuplot is needed (scripts/install-deps.sh --example)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The table: line 1 the sub-basin codes ("1" "2" ...), lines 2 and 3 the
# title and the drained fractions, then one row per step stamped at its
# end; the goodness-of-fit block behind the rows is left out.
header=$(head -n 1 "$table" | tr -d '"')
IFS=$'\t' read -r -a names <<< "$header"
IFS=$'\t' read -r -a fractions <<< "$(sed -n 3p "$table")"
table_title=$(sed -n 2p "$table")
# Year month day hour as seconds since 1970 (hour 24 is the next day's 0 h).
rows() {  # file first-value-column
  awk -F'\t' -v first="$2" 'NR > 3 && $1 ~ /^ *[0-9]+ *$/ {
    printf "%d-%02d-%02d\t%d", $1, $2, $3, $4
    for (i = first; i <= NF; ++i) printf "\t%s", $i
    printf "\n" }' "$1"
}
rows "$table" 5 > "$work/sim.dat"
if [ ! -s "$work/sim.dat" ]; then
  echo "no rows in $table" >&2
  exit 1
fi
[ ${#codes[@]} -gt 0 ] || codes=("${names[@]:4}")

# gnuplot: column 1 the date, column 2 the hour, values from column 3 on.
when='(timecolumn(1, "%Y-%m-%d") + column(2) * 3600)'
plots=()
for code in "${codes[@]}"; do
  column=0 label="sub-basin $code"
  for ((i = 4; i < ${#names[@]}; ++i)); do
    if [ "${names[$i]}" = "$code" ]; then
      column=$((i - 1))
      # The sub-basin that drains the whole catchment (fraction 1).
      awk -v f="${fractions[$i]:-0}" 'BEGIN { exit !(f + 0 > 0.99999) }' && label="$label (catchment outlet)"
    fi
  done
  if [ "$column" -eq 0 ]; then
    echo "no sub-basin $code in $table" >&2
    exit 1
  fi
  plots+=("'$work/sim.dat' using $when:$column with lines lw 2 title '$label'")
done
if [ -n "$observed" ]; then
  # Observed records: year month day hour and the value columns, after the
  # header lines that do not begin with a year; missing values are -9999.
  awk '$1 ~ /^[0-9]+$/ && NF >= 5 {
    y = $1 < 1000 ? $1 + 1900 : $1
    printf "%d-%02d-%02d\t%d", y, $2, $3, $4
    for (i = 5; i <= NF; ++i) printf "\t%s", ($i + 0 < 0 ? "NaN" : $i)
    printf "\n" }' "$observed" > "$work/obs.dat"
  for pair in "${pairs[@]}"; do
    code=${pair%%:*} column=${pair##*:}
    plots+=("'$work/obs.dat' using $when:$((column + 2)) with points pt 7 ps 1 title 'observed, sub-basin $code'")
  done
fi

bars=""
if [ -n "$precipitation" ]; then
  IFS=$'\t' read -r -a pnames <<< "$(head -n 1 "$precipitation" | tr -d '"')"
  pcolumn=0
  for ((i = 4; i < ${#pnames[@]}; ++i)); do [ "${pnames[$i]}" = "tot_average" ] && pcolumn=$((i - 1)); done
  if [ "$pcolumn" -eq 0 ]; then
    echo "no column tot_average in $precipitation" >&2
    exit 1
  fi
  rows "$precipitation" 5 > "$work/prec.dat"
  bars=$pcolumn
fi

unit="discharge"
case "$table_title" in
  *"m3 per sec"*) unit="discharge [m³/s]" ;;
  *"mm per subbasin"*) unit="discharge [mm per step]" ;;
esac
[ -n "$title" ] || title="Routed discharge ($(basename "$table"))"
{
  echo "set terminal pngcairo size 1200,$([ -n "$bars" ] && echo 800 || echo 600) font ',11'"
  echo "set output '$out'"
  echo "set datafile separator '\t'"
  echo "set datafile missing 'NaN'"
  # The run's range: from the start of its first step to the end of its last.
  echo "stats '$work/sim.dat' using $when nooutput"
  echo "last = STATS_max"
  echo "stats '$work/sim.dat' every ::0::1 using $when nooutput"
  echo "first = STATS_min - (STATS_max - STATS_min)"
  echo "set xrange [first:last]"
  if [ -n "$bars" ]; then
    echo "stats '$work/prec.dat' every ::0::1 using $when nooutput"
    echo "interval = STATS_max - STATS_min"
    echo "per = interval == 86400 ? 'day' : sprintf('%g h', interval / 3600)"
  fi
  echo "set xdata time"
  echo "set format x '%d %b'"
  echo "set xtics 7 * 86400"
  echo "set mxtics 7"
  echo "set grid xtics ytics"
  echo "set lmargin at screen 0.08"
  echo "set rmargin at screen 0.97"
  echo "set key noenhanced"
  if [ -n "$bars" ]; then
    echo "set multiplot title '$title' noenhanced"
    echo "set tmargin at screen 0.92"
    echo "set bmargin at screen 0.70"
    echo "set format x ''"
    echo "set ylabel sprintf('precipitation [mm per %s]', per)"
    echo "set format y '%.0f'"
    echo "set yrange [0:*]"
    echo "set key top left"
    echo "set style fill solid 0.6 noborder"
    # A bar covers its interval, which its stamp ends.
    echo "plot '$work/prec.dat' using ($when - interval / 2):$bars:(interval * 0.9) with boxes lc rgb '#3b6fb6' title 'catchment mean'"
    echo "set tmargin at screen 0.68"
    echo "set bmargin at screen 0.10"
    echo "set format x '%d %b'"
    echo "unset style"
  else
    echo "set title '$title' noenhanced"
  fi
  echo "set xlabel sprintf('date (%s to %s; a value is stamped at the end of its step)', strftime('%d.%m.%Y %H:%M', first), strftime('%d.%m.%Y %H:%M', last))"
  echo "set ylabel '$unit'"
  echo "set format y '%.0f'"
  echo "set yrange [0:*]"
  echo "set key top left Left reverse"
  printf 'plot '
  for ((i = 0; i < ${#plots[@]}; ++i)); do
    [ "$i" -eq 0 ] || printf ', \\\n     '
    printf '%s' "${plots[$i]}"
  done
  echo
  [ -z "$bars" ] || echo "unset multiplot"
} > "$work/plot.gp"
gnuplot "$work/plot.gp"
echo "hydrograph written to $out"
