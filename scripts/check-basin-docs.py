#!/usr/bin/python3
"""Runs the guide docs/new-basin.md on the example's own data and on a
made-up basin, and the control file of docs/minimal-control-file.md on
what it makes; compares the example's results with the example's inputs.

    check-basin-docs.py [KORVA_BINARY] [--keep]

The guide's blocks (```sh in bash, ```python in one interpreter; a block
whose info string says "not run" is skipped) run in order in an empty
folder whose source/ holds the example's dem.asc, dem.prj, landuse.asc,
soils.asc and precipitation.dat. Then:

- the elevation model, land-use and soil grids it writes are the example's;
- the areas drained at the gauges agree with the example's routing section
  and the sub-basins with examples/zones.asc, within the tolerances of the
  flat valley floor that the guide's last section names;
- the routing descriptions it prints connect the sub-basins as the
  example's do, and the station file it writes holds the example's values;
- the minimal control file runs to exit code 0 in a copy of examples/
  (after its blocks made the daily station files), writes a
  routed-discharge table of every sub-basin and day, logs no level-0 or
  level-1 entry, and its water-balance block finds evapotranspiration and a
  runoff ratio between 0.1 and 0.9;
- the same control file, with the routing of the guide, runs on the grids
  the guide made and compares its outlet with an observed-discharge file.

Then the guide runs again, every block twice, on the basin of
synthetic_basin.py, whose first block (and gauge list) the check writes in
place of the example's ("your basin" blocks), and:

- the DEM is kept cell by cell, the gauges drain the cells that the
  basin's construction puts above them (within 1 %), and every grid the
  guide makes holds a value at every cell of the catchment;
- a soil code without a class stops step 7 naming that code, and a failing
  GRASS or GDAL command stops with the tool's own message;
- the minimal control file, set to this basin and to daily steps as its
  checklist says, runs to exit code 0 with no level-0 or level-1 entry in
  its diagnostics file, an evapotranspiration above 0 and a runoff ratio
  between 0.1 and 0.9.

Exit code 0 when every check holds, 1 otherwise.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback

import numpy as np
import pandas as pd
from osgeo import gdal

import synthetic_basin as basin
from doc_blocks import fenced_blocks

gdal.UseExceptions()
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, 'examples')
DOCS = os.path.join(ROOT, 'docs')

# The areas of the example's routing section: drained at each gauge, km².
PUBLISHED = {1: 12.08, 2: 33.71, 3: 23.59, 4: 85.30, 5: 107.68, 6: 120.29, 7: 157.59}
# How far the guide's tools may differ from the example's (relative): the
# flats of the valley floor send sub-basin 3's water and the confluence of
# 3 and 4 other ways (new-basin.md, "How this guide is tested").
DRAINED_TOLERANCE = {1: 0.02, 2: 0.005, 3: 0.07, 4: 0.13, 5: 0.005, 6: 0.005, 7: 0.005}
ZONE_TOLERANCE = {1: 0.02, 2: 0.01, 3: 0.07, 6: 0.01, 7: 0.01}
# The example's routing: tributary -> the sub-basin it drains into.
TOPOLOGY = {1: 2, 2: 4, 3: 4, 4: 5, 5: 6, 6: 7}

failures = []


def check(condition, what):
    print(('  ok    ' if condition else '  FAIL  ') + what)
    if not condition:
        failures.append(what)


def blocks(path, languages):
    """(line, info, code) of the fenced blocks whose first info word is one of languages."""
    with open(path) as f:
        return fenced_blocks(f.read(), languages)


def grid(path):
    dataset = gdal.Open(path)
    band = dataset.GetRasterBand(1)
    values = band.ReadAsArray().astype(float)
    values[values == band.GetNoDataValue()] = np.nan
    return values


def run_guide(folder, sources, your_basin=None, twice=False):
    """Runs the guide's blocks in folder, whose source/ gets the files of
    sources (path -> name); your_basin, if given, replaces the guide's
    "your basin" blocks (the gauge list is then among the sources). twice:
    every block runs a second time right after the first."""
    os.makedirs(os.path.join(folder, 'source'))
    for path, name in sources.items():
        shutil.copy(path, os.path.join(folder, 'source', name))
    # GRASS keeps its settings under HOME: one of the check's own, so that a
    # run without HOME (or with one that cannot be written) works too and
    # leaves nothing behind.
    os.makedirs(os.path.join(folder, 'home'))
    os.environ['HOME'] = os.path.join(folder, 'home')
    scope = {'__name__': '__main__'}
    os.chdir(folder)
    for line, info, code in blocks(os.path.join(DOCS, 'new-basin.md'), ('sh', 'python')):
        if 'not run' in info:
            continue
        language = info.split()[0]
        if your_basin is not None and 'your basin' in info:
            if language != 'python':
                continue
            code = your_basin
        print(f'check-basin-docs: block at line {line} of docs/new-basin.md')
        for _ in range(2 if twice else 1):
            if not run_block('new-basin.md', line, language, code, scope):
                return None
    return scope


def run_block(document, line, language, code, scope):
    """Runs one block of a document of docs/ (Python in `scope`); False, and
    a failed check, when it fails."""
    try:
        if language == 'sh':
            subprocess.run(['bash', '-euo', 'pipefail', '-c', code], check=True)
        else:
            exec(compile(code, f'docs/{document}, block at line {line}', 'exec'), scope)
        return True
    except Exception:
        traceback.print_exc()
        check(False, f'the block at line {line} of docs/{document} runs')
        return False


def compare_with_example(folder):
    print('check-basin-docs: what the guide made against the example')
    for name in ('dem.asc', 'landuse.asc', 'soils.asc'):
        made, example = grid(os.path.join(folder, name)), grid(os.path.join(EXAMPLES, name))
        same = made.shape == example.shape and np.allclose(made, example, atol=0.051, equal_nan=True)
        check(same, f'{name} is the example\'s, cell by cell')
    header = open(os.path.join(folder, 'zones.asc')).read().split()[:12]
    example_header = open(os.path.join(EXAMPLES, 'zones.asc')).read().split()[:12]
    check([float(v) for v in header[1::2]] == [float(v) for v in example_header[1::2]],
          'zones.asc has the geometry of the example\'s zone grid')

    accumulation = grid(os.path.join(folder, 'accumulation.tif'))
    gauges = {}
    for line in open(os.path.join(folder, 'source', 'gauges.csv')).read().split('\n')[1:]:
        if line:
            code, x, y, _ = line.split(',')
            gauges[int(code)] = (int((4067700 - float(y)) // 100), int((float(x) - 739400) // 100))
    for code, (row, col) in sorted(gauges.items()):
        drained = accumulation[row, col] * 0.01
        error = abs(drained - PUBLISHED[code]) / PUBLISHED[code]
        check(error <= DRAINED_TOLERANCE[code],
              f'gauge {code} drains {drained:.2f} km2, the example\'s routing {PUBLISHED[code]:.2f} km2 '
              f'({100 * error:.1f} %, at most {100 * DRAINED_TOLERANCE[code]:.1f} %)')

    zones, example = grid(os.path.join(folder, 'zones.asc')), grid(os.path.join(EXAMPLES, 'zones.asc'))
    area = lambda z, code: np.sum(z == code) * 0.01
    for code, tolerance in sorted(ZONE_TOLERANCE.items()):
        error = abs(area(zones, code) - area(example, code)) / area(example, code)
        check(error <= tolerance, f'sub-basin {code}: {area(zones, code):.2f} km2 against the example\'s '
                                  f'{area(example, code):.2f} ({100 * error:.1f} %, at most {100 * tolerance:.0f} %)')
    both = area(zones, 4) + area(zones, 5)
    example_both = area(example, 4) + area(example, 5)
    check(abs(both - example_both) / example_both <= 0.04,
          f'sub-basins 4 and 5 together: {both:.2f} km2 against {example_both:.2f}')
    inside = ~np.isnan(example)
    agree = np.mean(zones[inside] == example[inside])
    check(agree >= 0.9, f'{100 * agree:.1f} % of the example\'s catchment cells get its sub-basin code')
    check(abs(np.sum(~np.isnan(zones)) - np.sum(inside)) <= 0.005 * np.sum(inside),
          'the catchment is the example\'s within 0.5 %')

    routing = open(os.path.join(folder, 'routing.txt')).read()
    pairs, tg = {}, None
    for line in routing.split('\n'):
        if line.startswith('TG'):
            tg = int(line.split()[1])
            area_tg = float(re.search(r'AE=([0-9.]+)', line).group(1))
            check(abs(area_tg - accumulation[gauges[tg]] * 0.01) < 0.006, f'AE of TG {tg} is the area at its gauge')
        elif line.strip().startswith('OL'):
            code = int(line.split()[1])
            pairs[code] = tg
            area_ol = float(re.search(r'A=([0-9.]+)\)', line).group(1))
            check(abs(area_ol - accumulation[gauges[code]] * 0.01) < 0.006, f'A of OL {code} is the area at its gauge')
            length = float(re.search(r'L=([0-9.]+)', line).group(1))
            check(length > 0, f'OL {code} has a channel length ({length:.0f} m)')
    check(pairs == TOPOLOGY, f'the routing connects the sub-basins as the example\'s: {pairs}')

    times = grid(os.path.join(folder, 'flow_times.asc'))
    check(np.all(np.isfinite(times[~np.isnan(zones)])) and 0 < np.nanmax(times) < 24 * 3600,
          f'every catchment cell has a flow time, the longest {np.nanmax(times) / 3600:.1f} h')
    index = grid(os.path.join(folder, 'topo_index.asc'))
    holes = np.sum(~np.isnan(zones) & np.isnan(index))
    check(holes < 0.01 * np.sum(~np.isnan(zones)), f'the topographic index has {holes} holes')

    written = np.loadtxt(os.path.join(folder, 'precipitation.dat'), skiprows=5)
    original = np.loadtxt(os.path.join(EXAMPLES, 'precipitation.dat'), skiprows=5)
    original[original == -99999] = -99999
    check(written.shape == original.shape and np.allclose(written, original),
          'the station file written from pandas holds the example\'s records')
    head = [open(os.path.join(folder, 'precipitation.dat')).read().split('\n')[i].split() for i in range(1, 4)]
    example_head = [open(os.path.join(EXAMPLES, 'precipitation.dat')).read().split('\n')[i].split() for i in range(1, 4)]
    check([[float(v) for v in h[4:]] for h in head] == [[float(v) for v in h[4:]] for h in example_head],
          'its header holds the stations\' altitudes and coordinates')


def routed_table(path):
    lines = open(path).read().split('\n')
    end = next((i for i, line in enumerate(lines) if i > 2 and line.startswith('---')), len(lines))
    header = lines[0].split('\t')
    rows = [line.split('\t') for line in lines[3:end] if line]
    return header, np.array([[float(v) for v in row[4:]] for row in rows]), lines[end:]


def run_minimal_blocks(folder, before):
    """The Python blocks of docs/minimal-control-file.md, in one interpreter
    per folder: those that say "before the run" (the daily station files)
    or the others; False when one fails."""
    scope = SCOPES.setdefault(folder, {'__name__': '__main__'})
    os.chdir(folder)
    for line, info, code in blocks(os.path.join(DOCS, 'minimal-control-file.md'), ('python',)):
        if ('before the run' in info) != before or 'not run' in info:
            continue
        if not run_block('minimal-control-file.md', line, 'python', code, scope):
            return False
    return True


SCOPES = {}


def run_minimal(binary, folder, routing=None, observed=None):
    control = blocks(os.path.join(DOCS, 'minimal-control-file.md'), ('ctl',))[0][2]
    if not os.path.exists(os.path.join(folder, 'temperature.dat')):
        shutil.copy(os.path.join(EXAMPLES, 'temperature.dat'), folder)
    if not run_minimal_blocks(folder, before=True):
        return None
    if routing:
        first = control.index('\nTG ') + 1
        end = control.index('\n\n', first)
        control = control[:first] + routing.rstrip('\n') + control[end:]
    with open(os.path.join(folder, 'minimal.ctl'), 'w') as f:
        f.write(control)
    if observed is not None:
        with open(os.path.join(folder, 'qobs.dat'), 'w') as f:
            f.write('observed discharge, m3/s\nYY MM DD HH Q7\n')
            for (y, m, d, h), q in observed:
                f.write(f'{y} {m} {d} {h} {q:.4f}\n')
    run = subprocess.run([binary, 'minimal.ctl', '-diagfile:minimal_diag.xml'], cwd=folder,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(run.returncode == 0, f'the minimal control file runs to exit code 0 in {os.path.basename(folder)}')
    if run.returncode != 0:
        print(run.stdout[-3000:])
        return None
    header, values, tail = routed_table(os.path.join(folder, 'routed_discharge.stat'))
    check(header[4:] == [f'"{c}"' for c in range(1, 8)], 'routed_discharge.stat has a column per sub-basin')
    check(values.shape == (31, 7), f'it has a row per day of January ({values.shape[0]})')
    check(bool(np.all(np.isfinite(values)) and np.all(values >= 0) and values[:, 6].max() > 0),
          f'its discharges are finite, not negative, at the outlet up to {values[:, 6].max():.2f} m3/s')
    warnings = [line for line in run.stdout.split('\n') if line.startswith(('WARNING', 'ERROR'))]
    check(not warnings, f'the run logs no WARNING or ERROR {warnings[:3]}')
    diagnostics = open(os.path.join(folder, 'minimal_diag.xml')).read()
    check('level="0"' not in diagnostics and 'level="1"' not in diagnostics,
          'its diagnostics hold no level-0 or level-1 entry')
    if not run_minimal_blocks(folder, before=False):
        return None
    balance = SCOPES[folder].get('balance', {})
    check(balance.get('real ET', 0) > 0 and 0.1 < balance.get('runoff', 0) / balance['precipitation'] < 0.9,
          f'its water balance has evapotranspiration and a runoff ratio between 0.1 and 0.9: {balance}')
    return values, tail

# The sub-model sections, whose second line is the time interval in minutes.
SUB_MODELS = ('RegionalSuperposition', 'radiation_correction', 'evapotranspiration', 'snow_model',
              'interception_model', 'soil_model', 'infiltration_model', 'routing_model', 'special_output')


def section(lines, name):
    """Index of the first value line of section [name] and of the line after its last."""
    first = next(i for i, line in enumerate(lines) if line.strip() == f'[{name}]') + 1
    end = next((i for i in range(first, len(lines)) if not lines[i].strip() or lines[i].startswith('[')),
               len(lines))
    return first, end


def set_values(lines, name, values):
    """The first words of the section's lines from its first on, each line's comment kept."""
    first, _ = section(lines, name)
    for i, value in enumerate(values):
        words = lines[first + i].split(None, 1)
        lines[first + i] = f'{value}' + (f'  {words[1]}' if len(words) > 1 else '')


def for_synthetic_basin(control, guide, stations):
    """The minimal control file set to the synthetic basin, as the guide's
    step 10 says (its soil table, land-use codes, routing, period and place),
    and to daily steps as the checklist of docs/minimal-control-file.md says."""
    lines = control.split('\n')
    set_values(lines, 'coordinates', (basin.LATITUDE, basin.LONGITUDE, basin.MERIDIAN))
    set_values(lines, 'model_time', (24, 1, 1, basin.YEARS[0], 24, 31, 12, basin.YEARS[-1]))
    for name in SUB_MODELS:
        if any(line.strip() == f'[{name}]' for line in lines):
            first, end = section(lines, name)
            if end - first >= 2:
                set_values(lines, name, (lines[first].split()[0], 1440))
    first, end = section(lines, 'soil_table')
    lines[first:end] = open(os.path.join(guide, 'soil_table.txt')).read().rstrip('\n').split('\n')
    # The land-use entries take the map's codes, in the order of the classes.
    first, end = section(lines, 'landuse_table')
    entries = [i for i in range(first + 1, end) if re.match(r'\d+\s+\S+\s*\{', lines[i])]
    for i, code in zip(entries, basin.LANDUSE):
        lines[i] = re.sub(r'^\d+', str(code), lines[i])
    control = '\n'.join(lines)
    control = re.sub(r'(\.sta\w*\s+)4024\b', r'\g<1>4001', control)  # a daily table counts steps
    first = control.index('\nTG ') + 1
    control = control[:first] + open(os.path.join(guide, 'routing.txt')).read().rstrip('\n') \
        + control[control.index('\n\n', first):]

    # The station files under the names of the variables' blocks.
    lines = control.split('\n')
    first, _ = section(lines, 'meteo_data_count')
    count = int(lines[first].split()[0])
    first, _ = section(lines, 'meteo_names')
    for name in [lines[first + i].split()[0] for i in range(count)]:
        block, _ = section(lines, name)
        path = os.path.join(guide, lines[block + 1].split()[0])
        if name == 'precipitation':
            if os.path.abspath(path) != os.path.join(guide, 'precipitation.dat'):
                shutil.copy(os.path.join(guide, 'precipitation.dat'), path)
        else:
            check(name == 'temperature', f'the control file interpolates precipitation and temperature ({name})')
            stations.write(path, name)
    return control


def table_total(path):
    """The catchment's total of a statistics table over the run (mm): each
    sub-basin's sum weighted with its share of line 3."""
    lines = [line.split('\t') for line in open(path).read().split('\n') if line]
    shares = np.array([float(v) for v in lines[2][4:-1]])
    values = np.array([[float(v) for v in line[4:-1]] for line in lines[3:] if line[0].strip().isdigit()])
    return float(values.sum(axis=0) @ shares / shares.sum())


class SyntheticStations:
    """Writes the synthetic basin's temperature file with the guide's own writer."""

    def __init__(self, scope):
        self.days, _, self.temperature = basin.station_series()
        self.write_station_file = scope['write_station_file']
        places = basin.station_places()
        self.columns = [f'P{k}' for k in range(len(places))]
        self.places = pd.DataFrame(places, columns=['altitude', 'x', 'y'], index=self.columns)

    def write(self, path, name):
        end = self.days + pd.Timedelta(days=1)  # a day's record is stamped with its end
        values = pd.DataFrame(self.temperature, index=end, columns=self.columns)
        self.write_station_file(path, f'daily {name}, degrees C', values, self.places)


def check_synthetic(binary, folder):
    print('check-basin-docs: the guide on the synthetic basin, every block twice')
    source = os.path.join(folder, 'made')
    os.makedirs(source)
    basin.write_sources(source)
    sources = {os.path.join(source, name): name
               for name in ('dem.asc', 'landuse.asc', 'soils.asc', 'gauges.csv', 'precipitation.dat')}
    scope = run_guide(folder, sources, basin.your_basin(), twice=True)
    if scope is None:
        return

    catchment = basin.catchment_mask()
    dem = grid(os.path.join(folder, 'dem.asc'))
    header = open(os.path.join(folder, 'dem.asc')).read().split()[:12]
    check([float(v) for v in header[5:10:2]] == [basin.WEST, basin.SOUTH, basin.CELL]
          and np.array_equal(np.isnan(dem), ~catchment)
          and np.allclose(dem[catchment], basin.elevation()[catchment]),
          f'dem.asc is the clipped DEM cell by cell, its corner at {header[5]} {header[7]}')
    accumulation = grid(os.path.join(folder, 'accumulation.tif'))
    zones = grid(os.path.join(folder, 'zones.asc'))
    above = {}
    for code, row in basin.GAUGES.items():
        above[code] = basin.cells_above(row)
        drained = accumulation[row, basin.RIVER]
        check(abs(drained - above[code]) <= 0.01 * above[code],
              f'gauge {code} drains {drained:.0f} cells, {above[code]} by construction')
    inner, outlet = sorted(basin.GAUGES, key=lambda code: basin.GAUGES[code])
    for code, cells in ((inner, above[inner]), (outlet, above[outlet] - above[inner])):
        found = np.sum(zones == code)
        check(abs(found - cells) <= 0.01 * cells, f'sub-basin {code}: {found} cells, {cells} by construction')
    check(np.array_equal(~np.isnan(zones), catchment), 'the zone grid covers the catchment and nothing else')
    for name in ('soils.asc', 'landuse.asc', 'topo_index.asc', 'flow_times.asc', 'ksat.asc', 'nfk.asc',
                 'root_depth.asc'):
        empty = catchment & np.isnan(grid(os.path.join(folder, name)))
        if name == 'topo_index.asc':  # the outlet, a sink, has no slope: a hole that fillcode 1 fills
            empty[basin.OUTLET_ROW, basin.RIVER] = False
        check(not empty.any(), f'{name} holds a value at every catchment cell ({np.sum(empty)} without)')
    soils = grid(os.path.join(folder, 'soils.asc'))
    check(set(np.unique(soils[catchment]).astype(int)) == set(basin.SOILS),
          'soils.asc holds the soil map\'s own codes')

    print('check-basin-docs: a code without a class, a failing GRASS and GDAL command')
    step7 = next((line, code) for line, info, code in blocks(os.path.join(DOCS, 'new-basin.md'), ('python',))
                 if 'soil_table.txt' in code)
    classes = scope['soil_classes']
    scope['soil_classes'] = {code: value for code, value in classes.items() if code != 310}
    try:
        exec(step7[1], scope)
        message = ''
    except ValueError as error:
        message = str(error)
    scope['soil_classes'] = classes
    cells = int(np.sum(catchment & (soils == 310)))
    check('[310]' in message and f'310: {cells}' in message,
          f'step 7 stops, naming the code without a class and its {cells} cells: "{message}"')
    for what, command, expected in (
            ('GRASS', lambda: scope['gis']('r.water.outlet', 'input=no_such_map', 'output=x', 'coordinates=0,0'),
             'Raster map <no_such_map> not found'),
            ('GDAL', lambda: scope['onto_grid']('source/no_such_map.asc', 'x.tif', 'near'),
             'no_such_map.asc')):
        try:
            command()
            message = ''
        except RuntimeError as error:
            message = str(error)
        check(expected in message, f'a failing {what} command stops with its own message: "{expected}"')

    print('check-basin-docs: the minimal control file on the synthetic basin, daily')
    control = for_synthetic_basin(blocks(os.path.join(DOCS, 'minimal-control-file.md'), ('ctl',))[0][2],
                                  folder, SyntheticStations(scope))
    with open(os.path.join(folder, 'minimal.ctl'), 'w') as f:
        f.write(control)
    days, precipitation, _ = basin.station_series()
    with open(os.path.join(folder, 'qobs.dat'), 'w') as f:
        f.write('observed discharge, m3/s\nYY MM DD HH Q7\n')
        flow = 0.0  # m3/s: 40 % of the precipitation through a linear store of ten days
        for day, p in zip(days, precipitation.mean(axis=1)):
            flow = 0.9 * flow + 0.1 * 0.4 * p / 1000 * above[outlet] * basin.CELL ** 2 / 86400
            f.write(f'{day.year} {day.month} {day.day} 24 {flow:.4f}\n')
    run = subprocess.run([binary, 'minimal.ctl', '-diagfile:minimal_diag.xml'], cwd=folder,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(run.returncode == 0, f'it runs to exit code 0 (exit code {run.returncode})')
    diagnostics = open(os.path.join(folder, 'minimal_diag.xml')).read() \
        if os.path.exists(os.path.join(folder, 'minimal_diag.xml')) else ''
    serious = re.findall(r'<line level="([01])" description= "(.*?)"/>', diagnostics, re.S)
    check(bool(diagnostics) and not serious,
          f'its diagnostics file holds no level-0 or level-1 entry {[text[:120] for _, text in serious[:3]]}')
    if run.returncode != 0:
        print(run.stdout[-3000:])
        return
    lines = control.split('\n')
    first, end = section(lines, 'evapotranspiration')
    tables = [lines[i].split() for i in range(first, end) if lines[i].split()[0].endswith('.stat')]
    on = lines[first].split()[0] != '0' and len(tables) >= 2 and tables[1][1] != '0'
    real = table_total(os.path.join(folder, tables[1][0])) if on else 0.0
    check(real > 0, f'the real evapotranspiration is above 0: {real:.1f} mm')
    first, end = section(lines, 'precipitation')
    rain = table_total(os.path.join(folder, lines[first + 6].split()[0]))
    runoff_table = next(line.split()[0] for line in lines if line.startswith('qg.stat'))
    runoff = table_total(os.path.join(folder, runoff_table))
    check(0.1 < runoff / rain < 0.9, f'the runoff ratio is {runoff:.0f} / {rain:.0f} mm = {runoff / rain:.2f}')


def main():
    arguments = [a for a in sys.argv[1:] if a != '--keep']
    binary = os.path.abspath(arguments[0] if arguments else os.path.join(ROOT, 'build', 'app', 'korva'))
    folder = tempfile.mkdtemp(prefix='korva-basin-docs.')
    try:
        guide = os.path.join(folder, 'guide')
        os.makedirs(guide)
        sources = {os.path.join(EXAMPLES, name): name
                   for name in ('dem.asc', 'dem.prj', 'landuse.asc', 'soils.asc', 'precipitation.dat')}
        if run_guide(guide, sources) is not None:
            compare_with_example(guide)

        print('check-basin-docs: the minimal control file in a copy of examples/')
        example = os.path.join(folder, 'example')
        shutil.copytree(EXAMPLES, example)
        result = run_minimal(binary, example)

        if result is not None and os.path.exists(os.path.join(guide, 'routing.txt')):
            print('check-basin-docs: the minimal control file on the grids of the guide')
            dates = [(2005, 1, 1 + s, 24) for s in range(31)]
            observed = list(zip(dates, result[0][:, 6]))
            made = run_minimal(binary, guide, open(os.path.join(guide, 'routing.txt')).read(), observed)
            if made is not None:
                fit = [line.split('\t') for line in made[1] if line.startswith('LIN. R-SQUARE')]
                value = float(fit[0][2 + 6]) if fit else float('nan')
                check(bool(fit) and -10 < value < 1,
                      f'the outlet is compared with the observed file: R-square {value:.3f}')

        check_synthetic(binary, os.path.join(folder, 'synthetic'))
    finally:
        os.chdir(ROOT)
        if '--keep' in sys.argv:
            print(f'check-basin-docs: the runs are in {folder}')
        else:
            shutil.rmtree(folder, ignore_errors=True)
    print(f'check-basin-docs: {len(failures)} checks failed' if failures else 'check-basin-docs: every check holds')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
