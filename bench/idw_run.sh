#!/bin/sh
# One run of the whole korva binary with one interpolated variable (method 1,
# weight 2, 200 stations) on a 2000 x 2000 grid of 100 m cells for 24 hourly
# steps, at 1 and 16 threads. The grids and the station file are made in a
# temporary folder; the coordinate and relative-area grids are given as
# standard grids. Prints the wall time of each run.
#
#     bench/idw_run.sh build/app/korva
set -e
korva=$(realpath "${1:-build/app/korva}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
python3 - <<'PY'
import random
n, cell = 2000, 100.0
head = f"ncols {n}\nnrows {n}\nxllcorner 0\nyllcorner 0\ncellsize {cell:g}\nnodata_value -9999\n"
def grid(name, value):
    with open(name, "w") as out:
        out.write(head)
        for r in range(n):
            out.write(" ".join(value(r, c) for c in range(n)) + "\n")
grid("zones.asc", lambda r, c: "1")
grid("dem.asc", lambda r, c: "500")
xs = [str(int(c * cell)) for c in range(n)]
grid("coordx.asc", lambda r, c: xs[c])
grid("coordy.asc", lambda r, c: str(int((n - 1 - r) * cell)))
rng = random.Random(200)
stations = 200
with open("stations.dat", "w") as out:
    out.write("bench\nH - - -" + " 500" * stations + "\n")
    out.write("X - - -" + "".join(f" {rng.uniform(0, n * cell):.1f}" for _ in range(stations)) + "\n")
    out.write("Y - - -" + "".join(f" {rng.uniform(0, n * cell):.1f}" for _ in range(stations)) + "\n")
    out.write("YY MM DD HH names\n")
    for h in range(1, 25):
        out.write(f"2000 1 1 {h}" + "".join(f" {rng.uniform(-5, 25):.2f}" for _ in range(stations)) + "\n")
PY
cat > run.ctl <<'CTL'
[output_interval]
24
0
0
0
[output_list]
0
[coordinates]
36.5
-84.2
-90
0
[meteo_data_count]
1
[meteo_names]
temperature
[zone_grid]
zones.asc
[elevation_model]
dem.asc
[standard_grids]
3
coordx.asc CoordX fillcode = 0
coordy.asc CoordY fillcode = 0
rca.asc RelCellArea fillcode = 0 readcode = 0 defaultValue = 1
[variable_grids]
0
[model_time]
1
1
1
2000
24
1
1
2000
[temperature]
1
stations.dat
none
temperature.asc
0
1
temperature.sta 2001
9999
2
0
1e9
0
1
-1000
-1000
1000
1000
0
[landuse_table]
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
60
CTL
for threads in 1 16; do
    start=$(date +%s.%N)
    OMP_NUM_THREADS=$threads "$korva" run.ctl > run.log 2>&1 || { tail -20 run.log; exit 1; }
    end=$(date +%s.%N)
    echo "threads $threads: $(echo "$end - $start" | bc) s for 24 steps (set-up included)"
done
tail -2 temperature.sta
