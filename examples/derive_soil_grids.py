#!/usr/bin/env python3
"""Derives the soil-model grids of the example catchment from its DEM,
zone, land-use and soil grids (see README.md, "Soil model grids"):

  topo_index.asc   topographic index ln(a / tan b), a the D8 upslope area per
                   unit contour length (m), tan b the D8 slope (at least 0.001)
  flow_times.asc   travel time of direct flow to the sub-basin outlet along the
                   D8 path, seconds: 0.1 m/s on hillslopes, 1 m/s in channels
                   (cells draining 1 km2 or more)
  ksat.asc         saturated hydraulic conductivity of the soil type, m/s
  nfk.asc          available soil moisture of the soil type, mm
  root_depth.asc   summer root depth of the land use, m

Run it in this folder: python3 derive_soil_grids.py
"""
import math

CELL = 100.0
NODATA = -9999
KSAT = {1: 5.0e-6, 2: 1.5e-5, 3: 4.0e-5}     # [soil_table] of jacksboro.ctl
NFK = {1: 200.0, 2: 150.0, 3: 100.0}         # usable field capacity of 1 m of soil
ROOT = {1: 1.2, 2: 0.4, 3: 0.8, 4: 0.3}      # RootDepth of [landuse_table] in summer
CHANNEL_CELLS = 100


def read(name):
    with open(name) as f:
        header = [f.readline() for _ in range(6)]
        rows = [[float(v) for v in line.split()] for line in f if line.strip()]
    return header, rows


def write(name, header, rows, form):
    with open(name, "w") as f:
        f.writelines(header)
        for row in rows:
            f.write(" ".join(form(v) if v != NODATA else "-9999" for v in row) + "\n")


header, dem = read("dem.asc")
_, zones = read("zones.asc")
_, soils = read("soils.asc")
_, landuse = read("landuse.asc")
nr, nc = len(dem), len(dem[0])
inside = lambda r, c: 0 <= r < nr and 0 <= c < nc and zones[r][c] != NODATA

# D8 steepest descent inside the catchment; the outlet cell drains out.
target = {}
slope = {}
for r in range(nr):
    for c in range(nc):
        if not inside(r, c):
            continue
        best, drop_best = None, 0.0
        for dr in (-1, 0, 1):
            for dc in (-1, 0, 1):
                if (dr or dc) and 0 <= r + dr < nr and 0 <= c + dc < nc:
                    dist = CELL * math.hypot(dr, dc)
                    drop = (dem[r][c] - dem[r + dr][c + dc]) / dist
                    if drop > drop_best:
                        best, drop_best = (r + dr, c + dc), drop
        target[(r, c)] = best if best and inside(*best) else None
        slope[(r, c)] = max(drop_best, 0.001)

# Upslope cells: visit cells from the highest down.
accumulation = {cell: 1.0 for cell in target}
for cell in sorted(target, key=lambda rc: -dem[rc[0]][rc[1]]):
    down = target[cell]
    if down:
        accumulation[down] += accumulation[cell]

topo = [[NODATA] * nc for _ in range(nr)]
times = [[NODATA] * nc for _ in range(nr)]
ksat = [[NODATA] * nc for _ in range(nr)]
nfk = [[NODATA] * nc for _ in range(nr)]
root = [[NODATA] * nc for _ in range(nr)]
for (r, c) in target:
    a = accumulation[(r, c)] * CELL * CELL / CELL
    topo[r][c] = math.log(a / slope[(r, c)])
    # walk down until the path leaves the sub-basin
    seconds, here = 0.0, (r, c)
    while True:
        down = target[here]
        speed = 1.0 if accumulation[here] >= CHANNEL_CELLS else 0.1
        step = CELL * (math.hypot(down[0] - here[0], down[1] - here[1]) if down else 1.0)
        seconds += step / speed
        if not down or zones[down[0]][down[1]] != zones[r][c]:
            break
        here = down
    times[r][c] = seconds
    ksat[r][c] = KSAT[int(soils[r][c])]
    nfk[r][c] = NFK[int(soils[r][c])]
    root[r][c] = ROOT[int(landuse[r][c])]

write("topo_index.asc", header, topo, lambda v: "%.3f" % v)
write("flow_times.asc", header, times, lambda v: "%.0f" % v)
write("ksat.asc", header, ksat, lambda v: "%.1e" % v)
write("nfk.asc", header, nfk, lambda v: "%.0f" % v)
write("root_depth.asc", header, root, lambda v: "%.1f" % v)
