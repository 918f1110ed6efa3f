"""A small made-up basin for check-basin-docs.py, unlike the example in
every way the guide docs/new-basin.md has to handle: a DEM clipped to the
catchment (nodata outside, its own nodata value, no .prj, the reference
only an EPSG code), kept as the run's grid with a lower-left corner off
the multiples of the cell size; soil and land-use codes that are not 1 to
n, the soils given by the texture of their horizons only; two nested gauges
whose codes are not those of the example, the outer one with observed
discharge in a column titled by neither code; two years of daily station
records only (precipitation, temperature, potential evapotranspiration);
HAMON's monthly factors other than 1.

The catchment is a V-shaped valley: the river runs down the middle column
from the top row to the outlet in the bottom row, and the ground rises by
the same height per cell across the valley as along it. The lowest and the
steepest neighbour of a cell off the river are then both the diagonal one
towards the river and down the valley, and a river cell's is the next one
down, so a cell d columns off the river at row r joins it at row r + d.
The catchment is the set of cells that reach the outlet row that way, and
the cells above a river gauge at row g are those with r + d <= g.
"""
import numpy as np
import pandas as pd

CELL = 500.0
WEST, SOUTH = 3973369.0, 2810113.0   # lower-left corner, m: not multiples of CELL
REFERENCE = 'EPSG:3035'
LATITUDE, LONGITUDE, MERIDIAN = 48.36, 5.44, 15  # the catchment's centre; local standard time UTC+1
OUTLET_ROW = 20                      # rows 0..20, columns 0..40, the river in column 20
RIVER = OUTLET_ROW
ROWS, COLS = OUTLET_ROW + 1, 2 * OUTLET_ROW + 1
DROP = 4.0                           # m per cell, across and along the valley
DEM_NODATA = -32768
MAP_NODATA = -1
GAUGES = {12: 12, 30: OUTLET_ROW}    # code: row on the river
# The soils by the texture of their horizons: bottom depth (m), clay %,
# sand %, bulk density (g/cm3; None: the normal one), organic matter %.
SOILS = {20: ('valley_loam', [(0.3, 20, 40, 1.35, 3.0), (1.2, 24, 38, 1.55, 0.8)]),
         310: ('slope_silt_loam', [(0.25, 15, 20, None), (0.9, 18, 18, 1.45, 0.5)]),
         1151: ('ridge_sand', [(0.2, 5, 80, 1.40, 2.0), (0.6, 6, 85, 1.60, 0.3)])}
LANDUSE = (41, 52, 90, 95)           # forest, grassland, cropland, settlement
YEARS = (2001, 2002)
# The outlet's column of the observed file, titled as a data provider might
# title it: neither 30 nor Q30, so that only "0. Your basin" finds it.
OBSERVED_TITLE = 'Q_30(column_1)'
# HAMON's monthly factors of "0. Your basin", other than 1.
HAMON_FACTORS = [0.7, 0.75, 0.8, 0.9, 1.0, 1.1, 1.15, 1.1, 1.0, 0.9, 0.8, 0.7]


def in_catchment(row, col):
    return row + abs(col - RIVER) <= OUTLET_ROW


def cells_above(gauge_row):
    """The cells that drain through a river cell of row gauge_row, itself included."""
    return sum(1 for r in range(ROWS) for c in range(COLS)
               if in_catchment(r, c) and r + abs(c - RIVER) <= gauge_row)


def centre(row, col):
    return WEST + (col + 0.5) * CELL, SOUTH + (ROWS - row - 0.5) * CELL


def catchment_mask():
    return np.array([[in_catchment(r, c) for c in range(COLS)] for r in range(ROWS)])


def elevation():
    rows, cols = np.mgrid[0:ROWS, 0:COLS]
    return 300.0 + DROP * (np.abs(cols - RIVER) + (OUTLET_ROW - rows))


def soil_codes():
    """20 on the valley floor, 310 on the slopes, 1151 on the ridges."""
    distance = np.abs(np.mgrid[0:ROWS, 0:COLS][1] - RIVER)
    return np.where(distance <= 2, 20, np.where(distance <= 9, 310, 1151))


def landuse_codes():
    """Bands down the valley, and one settlement at the outlet."""
    rows = np.mgrid[0:ROWS, 0:COLS][0]
    codes = np.where(rows < 6, 41, np.where(rows < 14, 52, 90))
    codes[OUTLET_ROW - 1:, RIVER - 1:RIVER + 2] = 95
    return codes


def write_grid(path, values, nodata, form):
    mask = catchment_mask()
    with open(path, 'w') as f:
        f.write(f'ncols {COLS}\nnrows {ROWS}\nxllcorner {WEST:.1f}\nyllcorner {SOUTH:.1f}\n'
                f'cellsize {CELL:.1f}\nNODATA_value {nodata}\n')
        for r in range(ROWS):
            f.write(' '.join(form(values[r, c]) if mask[r, c] else str(nodata) for c in range(COLS)) + '\n')


def write_station_file(path, title, values):
    days, _, _, _ = station_series()
    stations = station_places()
    with open(path, 'w') as f:
        f.write(title + '\n')
        for i, key in enumerate(('altitude', 'x', 'y')):
            f.write(f'{key} - - - ' + ' '.join(f'{s[i]:.1f}' for s in stations) + '\n')
        f.write('YY MM DD HH ' + ' '.join(f'P{k}' for k in range(len(stations))) + '\n')
        for day, row in zip(days, values):
            f.write(f'{day.year} {day.month} {day.day} 24 ' + ' '.join(f'{v:.1f}' for v in row) + '\n')


def observed_discharge():
    """The outlet's made-up daily discharge, m3/s: 40 % of the precipitation
    through a linear store of ten days; NaN on a few days without a record."""
    days, precipitation, _, _ = station_series()
    flow, flows = 0.0, []
    for p in precipitation.mean(axis=1):
        flow = 0.9 * flow + 0.1 * 0.4 * p / 1000 * cells_above(OUTLET_ROW) * CELL ** 2 / 86400
        flows.append(flow)
    flows = np.array(flows)
    flows[[40, 41, 300]] = np.nan
    return days, flows


def write_sources(folder):
    """source/dem.asc, landuse.asc, soils.asc (no .prj), gauges.csv, the daily
    station files rain.dat, temperature.dat and pet.dat, and the
    outlet's observed discharge qobs.dat."""
    write_grid(f'{folder}/dem.asc', elevation(), DEM_NODATA, lambda v: f'{v:.1f}')
    write_grid(f'{folder}/soils.asc', soil_codes(), MAP_NODATA, str)
    write_grid(f'{folder}/landuse.asc', landuse_codes(), MAP_NODATA, str)
    with open(f'{folder}/gauges.csv', 'w') as f:
        f.write('code,x,y,published_km2\n')
        for code, row in GAUGES.items():
            x, y = centre(row, RIVER)
            f.write(f'{code},{x:.1f},{y:.1f},{cells_above(row) * CELL * CELL / 1e6:.2f}\n')
    _, precipitation, temperature, evapotranspiration = station_series()
    write_station_file(f'{folder}/rain.dat', 'daily precipitation, mm', precipitation)
    write_station_file(f'{folder}/temperature.dat', 'daily mean air temperature, degrees C', temperature)
    write_station_file(f'{folder}/pet.dat', 'daily potential evapotranspiration, mm', evapotranspiration)
    days, flows = observed_discharge()
    with open(f'{folder}/qobs.dat', 'w') as f:
        f.write(f'observed discharge, m3/s\nYY MM DD HH {OBSERVED_TITLE}\n')
        for day, q in zip(days, flows):
            f.write(f'{day.year} {day.month} {day.day} 24 {-9999 if np.isnan(q) else q:.4f}\n')


def station_places():
    """(altitude, x, y) of three stations in the catchment."""
    z = elevation()
    return [(z[r, c], *centre(r, c)) for r, c in ((3, 14), (9, 24), (17, 20))]


def station_series():
    """The days and, per day and station, precipitation (mm), temperature
    (degrees C) and potential evapotranspiration (mm)."""
    days = pd.date_range(f'{YEARS[0]}-01-01', f'{YEARS[-1]}-12-31', freq='D')
    random = np.random.default_rng(57)
    wet = random.random(len(days)) < 0.45
    amount = np.where(wet, random.exponential(6.0, len(days)), 0.0)
    precipitation = np.round(np.outer(amount, (1.1, 1.0, 0.9)), 1)
    season = 8.0 + 10.0 * np.sin(2 * np.pi * (days.dayofyear.to_numpy() - 110) / 365.25)
    altitudes = np.array([s[0] for s in station_places()])
    temperature = season[:, None] - 0.0065 * (altitudes - 300.0) + random.normal(0, 2.0, (len(days), 1))
    evapotranspiration = np.maximum(0.0, 1.5 + 1.4 * np.sin(2 * np.pi * (days.dayofyear.to_numpy() - 110) / 365.25))
    return days, precipitation, np.round(temperature, 1), np.round(np.outer(evapotranspiration, (0.95, 1.0, 1.05)), 1)


def your_basin():
    """The first block of the guide, written for this basin."""
    kinds = ('forest', 'grassland', 'cropland', 'settlement')
    landuse = {code: (kind, depth) for code, kind, depth in zip(LANDUSE, kinds, (1.2, 0.4, 0.8, 0.3))}
    stations = {'precipitation': 'source/rain.dat', 'temperature': 'source/temperature.dat',
                'potential_evapotranspiration': 'source/pet.dat'}
    return (f"reference = {REFERENCE!r}\nextent = None\ncell = None\nnodata = -9999\nclipped = True\n"
            f"dem_file, landuse_file, soil_file = 'source/dem.asc', 'source/landuse.asc', 'source/soils.asc'\n"
            f"gauge_file = 'source/gauges.csv'\nsoil_classes = {SOILS!r}\nlanduse_classes = {landuse!r}\n"
            f"stations = {stations!r}\nobserved_file = 'source/qobs.dat'\n"
            f"observed_columns = {{{max(GAUGES)}: {OBSERVED_TITLE!r}}}\nhamon_factors = {HAMON_FACTORS!r}\n"
            f"period = None\n"
            f"meridian = {MERIDIAN}\ntemplate = 'source/minimal-control-file.md'\n")
