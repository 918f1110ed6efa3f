#!/bin/sh
# Korva beside the GDAL tools on the same 2000 x 2000 grid of 100 m cells, at
# 1 and 16 threads:
#  - text grids: `gdal_translate -of AAIGrid` copying a text grid, `cat`
#    copying it, and a set-up run of korva that reads the grid (as zone grid,
#    elevation model and a standard grid) and writes it again together with
#    the grids the set-up derives (cell sizes and area, coordinates, slope and
#    aspect), all as text;
#  - inverse distance weighting: `gdal_grid -a invdist:power=P:smoothing=0.0`
#    against korva's interpolation (method 1, weight P) of the same 200
#    stations onto the same cell corners, for P = 2 and 1.5. Korva's time per
#    step is the difference of a run of 1 + K steps and one of 1 step, over K
#    (K = KORVA_IDW_STEPS, default 8; more steps where a step is short).
# Prints wall times (best of 3), ratios, the load of the machine and the share
# of the CPU time the host of a virtual machine took (steal) while it ran.
#
#     bench/gdal_compare.sh build/app/korva
#
# GDAL is only the peer of this comparison: when its tools are missing the
# script installs the Debian package gdal-bin (as root), nothing else needs it.
set -e
korva=$(realpath "${1:-build/app/korva}")
if ! command -v gdal_grid >/dev/null 2>&1 || ! command -v gdal_translate >/dev/null 2>&1; then
    apt-get install -y -q gdal-bin >/dev/null 2>&1 || { apt-get update -q >/dev/null && apt-get install -y -q gdal-bin >/dev/null; }
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
uptime
# The time the processors were busy and the time the host took (/proc/stat).
cpu_times() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8, $9 }' /proc/stat; }
cpu_start=$(cpu_times)

python3 - <<'PY'
import random
n, cell = 2000, 100.0
head = f"ncols {n}\nnrows {n}\nxllcorner 0\nyllcorner 0\ncellsize {cell:g}\nnodata_value -9999\n"
rng = random.Random(36)
with open("zones.asc", "w") as out:
    out.write(head)
    for r in range(n):
        out.write(" ".join(str(1 + r * 7 // n) for c in range(n)) + "\n")
# Hills with two decimals, as an elevation model holds them.
with open("grid.asc", "w") as out:
    out.write(head)
    for r in range(n):
        out.write(" ".join(f"{300 + (r * 7 + c * 3) % 500 + rng.random():.2f}" for c in range(n)) + "\n")
stations = 200
xs = [rng.uniform(0, n * cell) for _ in range(stations)]
ys = [rng.uniform(0, n * cell) for _ in range(stations)]
records = [[rng.uniform(-5, 25) for _ in range(stations)] for _ in range(40)]
with open("stations.dat", "w") as out:
    out.write("bench\nH - - -" + " 500" * stations + "\n")
    out.write("X - - -" + "".join(f" {x:.1f}" for x in xs) + "\n")
    out.write("Y - - -" + "".join(f" {y:.1f}" for y in ys) + "\n")
    out.write("YY MM DD HH names\n")
    for h, values in enumerate(records, start=1):
        out.write(f"2000 1 {1 + (h - 1) // 24} {1 + (h - 1) % 24}" + "".join(f" {v:.2f}" for v in values) + "\n")
with open("stations.csv", "w") as out:
    out.write("x,y,value\n")
    for x, y, v in zip(xs, ys, records[0]):
        out.write(f"{x:.1f},{y:.1f},{v:.2f}\n")
with open("stations.vrt", "w") as out:
    out.write('<OGRVRTDataSource><OGRVRTLayer name="stations"><SrcDataSource>stations.csv</SrcDataSource>'
              '<GeometryType>wkbPoint</GeometryType><GeometryField encoding="PointFromColumns" x="x" y="y" z="value"/>'
              '</OGRVRTLayer></OGRVRTDataSource>\n')
PY

# Where the catchment lies.
place_sections='[output_list]
0
[coordinates]
36.5
-84.2
-90
0'

# The sections that switch every sub-model off.
tail_sections='[landuse_table]
0
[soil_table]
0
[substance_transport]
0
[region_transition_distance]
1000
[precipitation_correction]
0
0.5
1.0
0.0
1.0
0.0
[RegionalSuperposition]
0
60
[radiation_correction]
0
60
[evapotranspiration]
0
60
[snow_model]
0
60
[interception_model]
0
60
[soil_model]
0
60
[infiltration_model]
0
60
[routing_model]
0
60
[special_output]
0
60'

cat > setup.ctl <<CTL
[output_interval]
24
0
0
0
WriteAsciiGrids = 1

$place_sections
[meteo_data_count]
0
[meteo_names]
[zone_grid]
zones.asc
[elevation_model]
grid.asc
[standard_grids]
1
grid.asc copy fillcode = 0 writecode = 1 outname = copy.asc
[variable_grids]
0
[model_time]
1
1
1
2000
1
1
1
2000
$tail_sections
CTL

# One interpolated variable over `steps` hourly steps with weight $2.
idw_control() {
    steps=$1
    cat <<CTL
[output_interval]
24
0
0
0
$place_sections
[meteo_data_count]
1
[meteo_names]
temperature
[zone_grid]
zones.asc
[elevation_model]
grid.asc
[standard_grids]
0
[variable_grids]
0
[model_time]
1
1
1
2000
$(( (steps - 1) % 24 + 1 ))
$(( (steps - 1) / 24 + 1 ))
1
2000
[temperature]
1
stations.dat
none
temperature.asc
0
1
temperature.sta 0
9999
$2
0
1e9
0
1
-1000
-1000
1000
1000
0
$tail_sections
CTL
}

# Best wall time of 3 runs of the command, in seconds.
best() {
    b=
    for i in 1 2 3; do
        s=$(date +%s.%N)
        "$@" > run.log 2>&1 || { echo "failed: $*" >&2; tail -5 run.log >&2; exit 1; }
        e=$(date +%s.%N)
        b=$(awk -v s="$s" -v e="$e" -v b="$b" 'BEGIN { t = e - s; if (b != "" && b + 0 < t) t = b; printf "%.3f", t }')
    done
    echo "$b"
}

cat_copy() { cat "$@" > cat.out; }
# shellcheck disable=SC2086
cat_same_bytes() { cat $setup_inputs > /dev/null && cat $setup_outputs > cat.out; }
# What the set-up run reads, then what it writes: cat reads and writes as many bytes.
setup_inputs="zones.asc grid.asc grid.asc"
"$korva" setup.ctl > run.log 2>&1 || { tail -5 run.log; exit 1; }
setup_outputs=$(ls copy.asc zones.\$* grid.\$* 2>/dev/null | tr '\n' ' ')
read_bytes=$(cat $setup_inputs | wc -c)
written_bytes=$(cat $setup_outputs | wc -c)
echo "set-up run: reads $read_bytes bytes ($setup_inputs), writes $written_bytes bytes ($setup_outputs)"
cat_same=$(best cat_same_bytes)
cat_grid=$(best cat_copy grid.asc)
echo "cat of the same bytes: $cat_same s; cat copying grid.asc: $cat_grid s"
for threads in 1 16; do
    export OMP_NUM_THREADS=$threads GDAL_NUM_THREADS=$threads
    korva_setup=$(best "$korva" setup.ctl)
    translate=$(best gdal_translate -q -of AAIGrid grid.asc translated.asc)
    # gdal_translate copies one grid; its time for the run's bytes at the same rate.
    translate_bytes=$(cat grid.asc translated.asc | wc -c)
    echo "threads $threads: korva set-up run $korva_setup s; gdal_translate $translate s for $translate_bytes bytes:" \
        "$(echo "$korva_setup $cat_same $translate $translate_bytes $read_bytes $written_bytes" |
            awk '{g = $3 * ($5 + $6) / $4; printf "%.2f x cat of the same bytes, %.1f x faster than gdal_translate on the same bytes (%.2f s)", $1 / $2, g / $1, g}')"
done

steps=${KORVA_IDW_STEPS:-8}
for power in 2 1.5; do
    idw_control 1 "$power" > idw1.ctl
    idw_control $((steps + 1)) "$power" > idwk.ctl
    for threads in 1 16; do
        export OMP_NUM_THREADS=$threads GDAL_NUM_THREADS=$threads
        one=$(best "$korva" idw1.ctl)
        more=$(best "$korva" idwk.ctl)
        gdal=$(best gdal_grid -q -a invdist:power=$power:smoothing=0.0 -txe -50 199950 -tye -50 199950 \
            -outsize 2000 2000 -ot Float64 -of GTiff -l stations stations.vrt gdal.tif)
        echo "power $power, threads $threads: korva $(echo "$more $one $steps" | awk '{printf "%.3f", ($1 - $2) / $3}') s per step," \
            "gdal_grid $gdal s:" \
            "$(echo "$more $one $steps $gdal" | awk '{t = ($1 - $2) / $3; printf "%.2f ns per pair against %.2f, korva %.1f x faster", t * 1e9 / 8e8, $4 * 1e9 / 8e8, $4 / t}')"
    done
done
uptime
echo "$cpu_start $(cpu_times)" |
    awk '{ busy = $3 - $1; steal = $4 - $2; printf "steal: %.1f %% of the CPU time the runs asked for\n", 100 * steal / (busy + steal) }'
