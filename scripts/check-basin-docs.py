#!/usr/bin/python3
"""Runs the guide docs/new-basin.md on the example's own data and on a
made-up basin, and the control file of docs/minimal-control-file.md on
what it makes; compares the example's results with the example's inputs.

    check-basin-docs.py [KORVA_BINARY] [--keep]

The guide's blocks (```sh in bash, ```python in one interpreter; a block
whose info string says "not run" is skipped) run in order in an empty
folder whose source/ holds the example's dem.asc, dem.prj, landuse.asc,
soils.asc, precipitation.dat and temperature.dat and a copy of
docs/minimal-control-file.md, with KORVA_BINARY's folder first on the PATH
(step 10 runs `korva`). Then:

- the elevation model, land-use and soil grids it writes are the example's;
- the areas drained at the gauges agree with the example's routing section
  and the sub-basins with examples/zones.asc, within the tolerances of the
  flat valley floor that the guide's last section names;
- the routing descriptions it prints connect the sub-basins as the
  example's do, and the station file it writes holds the example's values;
- the first run that step 10 wrote and ran logs no level-0, 1 or 2 entry,
  lists the smallest and the largest sub-basin code, takes Tkorr from the
  mean topographic index, names every gauge as not compared (the example
  has no observed discharge), cuts its channels into the sub-channels of
  its wq_table files, writes only tables that docs/output-files.md names,
  begins with comments of its own period, holds the HAMON factors of
  "0. Your basin" and closes its water balance to below 1 % of the
  precipitation;
- the minimal control file runs to exit code 0 in a copy of examples/
  (after its blocks made the daily station files), writes a
  routed-discharge table of every sub-basin and day, logs no level-0 or
  level-1 entry, and its water-balance block finds evapotranspiration and a
  runoff ratio between 0.1 and 0.9; its fit of HAMON's factors prints the
  line for "0. Your basin" and multiplies given factors in a second round;
- the same control file, with the routing of the guide, runs on the grids
  the guide made and compares its outlet with an observed-discharge file.

Then the guide runs again, every block twice, on the basin of
synthetic_basin.py (soils by texture only, daily records only, the outlet
observed), whose first block (and gauge list) the check writes in place of
the example's ("your basin" blocks), and:

- the DEM is kept cell by cell, the gauges drain the cells that the
  basin's construction puts above them (within 1 %), every grid the guide
  makes holds a value at every cell of the catchment, and ksat.asc and
  nfk.asc hold the class values to 1e-6 of each;
- the pedotransfer functions give the published table of Saxton and
  Rawls (2006) and a horizon computed here by hand; the sub-channel count
  gives Korva's on channels whose counts its tables show;
- one table of cases: texture classes at the borders of the triangle, and
  the gauges that step 10 finds and compares in small observed files (by
  title, number or code; exactly three values above 0, all 0, hourly
  records that end inside a day);
- a soil code without a class stops step 7 naming that code, a dense
  horizon stops it with the way on, and a failing GRASS or GDAL command
  stops with the tool's own message;
- the first run, wholly written by step 10, runs as on the example and
  compares the outlet (its shift-0 fit is not the 1.0000 of an uncompared
  sub-basin) through the column that "0. Your basin" names, names the
  other gauge as not compared before the run with the file's titles, has an
  evapotranspiration above 0, a runoff ratio between 0.1 and 0.9, a base
  flow, and the stations' potential evapotranspiration in its table.

Exit code 0 when every check holds, 1 otherwise.
"""
import contextlib
import glob
import io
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
    printed = io.StringIO()
    try:
        if language == 'sh':
            subprocess.run(['bash', '-euo', 'pipefail', '-c', code], check=True)
        else:
            with contextlib.redirect_stdout(printed):
                exec(compile(code, f'docs/{document}, block at line {line}', 'exec'), scope)
        return True
    except Exception:
        traceback.print_exc()
        check(False, f'the block at line {line} of docs/{document} runs')
        return False
    finally:
        # What a block prints, by folder: step 10 names the gauges it will not compare.
        sys.stdout.write(printed.getvalue())
        OUTPUT[os.getcwd()] = OUTPUT.get(os.getcwd(), '') + printed.getvalue()


OUTPUT = {}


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

def section(lines, name):
    """Index of the first value line of section [name] and of the line after its last."""
    first = next(i for i, line in enumerate(lines) if line.strip() == f'[{name}]') + 1
    end = next((i for i in range(first, len(lines)) if not lines[i].strip() or lines[i].startswith('[')),
               len(lines))
    return first, end


def table_total(path):
    """The catchment's total of a statistics table over the run (mm): each
    sub-basin's sum weighted with its share of line 3."""
    lines = [line.split('\t') for line in open(path).read().split('\n') if line]
    shares = np.array([float(v) for v in lines[2][4:-1]])
    values = np.array([[float(v) for v in line[4:-1]] for line in lines[3:] if line[0].strip().isdigit()])
    return float(values.sum(axis=0) @ shares / shares.sum())


# Saxton and Rawls (2006), Table 3: texture classes at 2.5 % organic matter and
# their normal density: sand and clay %, then the published wilting point,
# field capacity and saturation (vol. %, whole numbers), saturated
# conductivity (mm/h, one decimal) and normal density (g/cm3, two decimals).
PUBLISHED_TEXTURES = {
    'sand': (88, 5, 5, 10, 46, 108.1, 1.43), 'loamy sand': (80, 5, 5, 12, 46, 96.7, 1.43),
    'sandy loam': (65, 10, 8, 18, 45, 50.3, 1.46), 'loam': (40, 20, 14, 28, 46, 15.5, 1.43),
    'silt loam': (20, 15, 11, 31, 48, 16.1, 1.38), 'silt': (10, 5, 6, 30, 48, 22.0, 1.38),
    'sandy clay loam': (60, 25, 17, 27, 43, 11.3, 1.50), 'clay loam': (30, 35, 22, 36, 48, 4.3, 1.39),
    'silty clay loam': (10, 35, 22, 38, 51, 5.7, 1.30), 'silty clay': (10, 45, 27, 41, 52, 3.7, 1.26),
    'sandy clay': (50, 40, 25, 36, 44, 1.4, 1.47), 'clay': (25, 50, 30, 42, 50, 1.1, 1.33)}


def check_pedotransfer(scope):
    """The guide's pedotransfer functions against the published table and a
    horizon computed here by hand from the published equations."""
    print('check-basin-docs: the pedotransfer functions of step 7')
    saxton_rawls, texture_class = scope['saxton_rawls'], scope['texture_class']
    for name, (sand, clay, wilting, capacity, saturation, ksat, normal) in PUBLISHED_TEXTURES.items():
        w, f, s, k, factor = saxton_rawls(clay, sand, None, 2.5)
        found = (round(100 * w), round(100 * f), round(100 * s), round(k, 1), round((1 - s) * 2.65, 2))
        check(found == (wilting, capacity, saturation, ksat, normal) and factor == 1
              and texture_class(clay, sand) == name,
              f'{name} ({sand} % sand, {clay} % clay): {found} as Saxton and Rawls\' Table 3, '
              f'texture class {texture_class(clay, sand)}')
    # Points well inside the classes of the USDA texture triangle: clay, sand.
    inside = {(3, 90): 'sand', (8, 80): 'loamy sand', (5, 60): 'sandy loam', (15, 58): 'sandy loam',
              (25, 30): 'loam', (25, 10): 'silt loam', (10, 5): 'silt', (30, 52): 'sandy clay loam',
              (36, 30): 'clay loam', (36, 8): 'silty clay loam', (38, 55): 'sandy clay',
              (45, 5): 'silty clay', (60, 20): 'clay'}
    found = {point: texture_class(*point) for point in inside}
    check(found == inside, f'the texture classes of {len(inside)} points inside the triangle\'s classes '
                           f'(others: { {p: c for p, c in found.items() if c != inside[p]} })')
    # Loam, 40 % sand, 20 % clay, 2.5 % organic matter, 1.60 g/cm3, by hand:
    # theta1500t = -0.0096 + 0.0974 + 0.015 + 0.005 - 0.0065 + 0.00544 + 0.031 = 0.13774,
    #   theta1500 = 0.13774 + 0.14 * 0.13774 - 0.02 = 0.137024;
    # theta33t = -0.1004 + 0.039 + 0.0275 + 0.006 - 0.0135 + 0.03616 + 0.299 = 0.29376,
    #   theta33 = 0.29376 + 1.283 * 0.0862949 - 0.374 * 0.29376 - 0.015 = 0.279610;
    # thetaS-33t = 0.1112 + 0.0068 + 0.055 - 0.018 - 0.0135 - 0.04672 + 0.078 = 0.17278,
    #   thetaS-33 = 0.17278 + 0.636 * 0.17278 - 0.107 = 0.175668;
    # thetaS = 0.279610 + 0.175668 - 0.0388 + 0.043 = 0.459478, normal density
    #   (1 - 0.459478) * 2.65 = 1.432383, density factor 1.60 / 1.432383 = 1.117020;
    # at 1.60: thetaS = 1 - 1.60 / 2.65 = 0.396226,
    #   theta33 = 0.279610 - 0.2 * (0.459478 - 0.396226) = 0.266960;
    # B = ln(1500 / 33) / ln(0.266960 / 0.137024) = 3.816713 / 0.666945 = 5.722681,
    #   Ksat = 1930 * 0.129267 ** (3 - 1 / 5.722681) = 1930 * 0.129267 ** 2.825257 = 5.9604 mm/h.
    found = saxton_rawls(20, 40, 1.60, 2.5)
    expected = (0.137024, 0.266960, 0.396226, 5.9604, 1.117020)
    check(np.allclose(found, expected, rtol=2e-4, atol=0),
          f'loam at 1.60 g/cm3: {np.round(found, 6).tolist()} as by hand {list(expected)}')

    # A class of two horizons: means weighted by thickness, the harmonic mean
    # of the conductivities, the available water summed over the root zone.
    top, sub = saxton_rawls(20, 40, 1.35, 3.0), saxton_rawls(24, 38, 1.55, 0.8)
    capacity, saturation, ksat, suction, layers = scope['soil_values'](
        1, 'two_horizons', [(0.3, 20, 40, 1.35, 3.0), (1.2, 24, 38, 1.55, 0.8)])
    by_hand = (100 * (0.3 * top[1] + 0.9 * sub[1]) / 1.2, 100 * (0.3 * top[2] + 0.9 * sub[2]) / 1.2,
               1.2 / (0.3 / top[3] + 0.9 / sub[3]) / 3.6e6, 88.9)  # both loam: 8.89 cm of suction
    check(np.allclose((capacity, saturation, ksat, suction), by_hand, rtol=1e-12),
          f'two horizons: field capacity {capacity:.2f} %, saturation {saturation:.2f} %, ksat {ksat:.4g} m/s, '
          f'suction {suction:.1f} mm as by hand')
    root_zone = scope['root_zone_mm']
    for depth, water in ((0.2, 0.2 * (top[1] - top[0])), (0.8, 0.3 * (top[1] - top[0]) + 0.5 * (sub[1] - sub[0])),
                         (2.0, 0.3 * (top[1] - top[0]) + 0.9 * (sub[1] - sub[0]))):
        check(abs(root_zone(layers, depth) - 1000 * water) < 1e-9,
              f'root zone of {depth} m: {root_zone(layers, depth):.1f} mm of available soil moisture')
    messages = io.StringIO()
    with contextlib.redirect_stdout(messages):
        scope['soil_values'](2, 'organic', [(0.5, 65, 20, 1.0, 9.0)])
    check('clay % 65' in messages.getvalue() and 'organic matter % 9' in messages.getvalue(),
          f'a horizon outside the range is named: "{messages.getvalue().strip()}"')
    try:
        scope['soil_values'](3, 'compacted', [(0.5, 50, 25, 1.9)])
        message = ''
    except ValueError as error:
        message = str(error)
    check('soil class 3 (compacted), horizon 1: the bulk density 1.9' in message,
          f'a density without drainable pores stops: "{message}"')


def check_cases(scope):
    """One table of cases of the guide's Python: texture classes at the
    borders of the USDA triangle, and the gauges that step 10 finds in an
    observed file and compares, as Korva does (three values above 0 or
    more), with the days it makes of hourly records."""
    print('check-basin-docs: texture classes and gauges, case by case')
    texture_class, by_day = scope['texture_class'], scope['by_day']
    days = pd.date_range('2001-01-02', periods=6, freq='D')  # daily stamps: the end of each day

    def gauges(values, title='Q30', named=None, hourly=False):
        """(the gauges compared, gauge 30's column and count of values, the
        lines of gauges not found) of an observed file with one column."""
        start = pd.Timestamp('2001-01-01 01:00') if hourly else days[0]
        index = pd.date_range(start, periods=len(values), freq='h' if hourly else 'D')
        flows = scope['observed_days'](pd.DataFrame({title: values}, index=index), days)
        columns, counts, compared, lost = scope['gauge_columns'](flows, [12, 30], named or {}, 'qobs.dat')
        return compared, columns.get(30), counts.get(30), [line for line in lost if line.startswith('gauge 30')]

    nan = np.nan
    hours = pd.date_range('2001-01-01 01:00', periods=3 * 24 + 12, freq='h')  # three days and a half
    not_found = ['gauge 30: no column titled Q_31 in qobs.dat, whose titles are Q_30(column_1)']
    cases = [
        ('texture_class(10, 10): 80 % silt, 10 % clay', lambda: texture_class(10, 10), 'silt'),
        ('texture_class(12, 8): 80 % silt, 12 % clay', lambda: texture_class(12, 8), 'silt loam'),
        ('texture_class(11, 10): 79 % silt', lambda: texture_class(11, 10), 'silt loam'),
        ('exactly 3 values above 0, the others 0 or none',
         lambda: gauges([0, 1.2, nan, 0.8, 0, 2.0]), ([30], 1, 3, [])),
        ('2 values above 0', lambda: gauges([0, 1.2, nan, 0.8, 0, -9999]), ([], 1, 2, [])),
        ('every value 0', lambda: gauges([0.0] * 6), ([], 1, 0, [])),
        ('a column titled with the code alone', lambda: gauges([1.0] * 6, title='30'), ([30], 1, 6, [])),
        ('hourly records that end inside a day: that day has no value',
         lambda: gauges([1.0] * len(hours), hourly=True), ([30], 1, 3, [])),
        ('a column named by its title in observed_columns',
         lambda: gauges([1.0] * 6, 'Q_30(column_1)', {30: 'Q_30(column_1)'}), ([30], 1, 6, [])),
        ('a column named by its number', lambda: gauges([1.0] * 6, 'Q_30(column_1)', {30: 1}), ([30], 1, 6, [])),
        ('a column by the default title that the file does not have',
         lambda: gauges([1.0] * 6, 'Q_30(column_1)')[:3], ([], None, None)),
        ('a named title that the file does not have', lambda: gauges([1.0] * 6, 'Q_30(column_1)', {30: 'Q_31'}),
         ([], None, None, not_found)),
        ('a column number beyond the file\'s',
         lambda: gauges([1.0] * 6, 'Q_30(column_1)', {30: 2})[:3], ([], None, None)),
        ('hourly precipitation that ends inside a day, summed to days',
         lambda: by_day(pd.DataFrame({'P': [1.0] * len(hours)}, index=hours), 'sum')['P'].tolist()[:4],
         [24.0, 24.0, 24.0, nan]),
    ]
    for what, case, expected in cases:
        try:
            found = case()
        except Exception as error:  # a fault of the guide's code fails its case, not the check
            found = f'{type(error).__name__}: {error}'
        check(repr(found) == repr(expected), f'{what}: {found!r}, {expected!r} expected')


def check_first_run(folder, scope, compared):
    """The run that the guide's step 10 wrote and ran: its control file, its
    diagnostics, the gauges compared, the water balance, the storage
    constants and the tables that output-files.md names."""
    name = os.path.basename(folder)
    print(f'check-basin-docs: the first run of the guide ({name})')
    diagnostics = open(os.path.join(folder, 'basin_diag.xml')).read()
    serious = re.findall(r'<line level="([012])" description= "(.*?)"/>', diagnostics, re.S)
    check('Korva finished' in diagnostics and not serious,
          f'its diagnostics file holds no level-0, 1 or 2 entry {[text[:120] for _, text in serious[:3]]}')
    lines = open(os.path.join(folder, 'basin.ctl')).read().split('\n')
    first, _ = section(lines, 'soil_model')
    codes = sorted(g['code'] for g in scope['gauges'])
    check(lines[first + 29].split('#')[0].split() == [str(codes[0]), str(codes[-1])],
          f'the soil model lists the sub-basin codes {codes[0]} and {codes[-1]}: {lines[first + 29]}')
    index = grid(os.path.join(folder, 'topo_index.asc'))
    mean = np.nanmean(index[~np.isnan(grid(os.path.join(folder, 'zones.asc')))])
    tkorr = [float(v) for v in lines[first + 31].split('#')[0].split()]
    check(np.allclose(tkorr, 1e-7 * np.exp(mean - 7.63), rtol=1e-5),
          f'Tkorr {tkorr[0]:.4g} = 1e-7 e^({mean:.3f} - 7.63)')

    header, values, tail = routed_table(os.path.join(folder, 'routed_discharge.stat'))
    shift_0 = [line.split('\t') for line in tail if line.split('\t')[1:2] == ['0']]
    for code in codes:
        column = header.index(f'"{code}"') - 4
        fit = [row[2 + column] for row in shift_0]
        if code in compared:
            check(len(fit) == 4 and fit != ['1.0000'] * 4, f'gauge {code} is compared: shift-0 fit {fit}')
        else:
            check(fit in (['1.0000'] * 4, []), f'gauge {code} is not compared: shift-0 fit {fit}')
    uncompared = [code for code in codes if code not in compared]
    named = [re.findall(r'gauge (\d+)', line.split(';')[0]) for line in OUTPUT.get(folder, '').split('\n')
             if line.startswith('NOT COMPARED')]
    check(all(sorted(map(int, gauges)) == uncompared for gauges in named) and bool(named) == bool(uncompared),
          f'step 10 names the gauges the run does not compare before the run: {uncompared}')

    # The water balance that step 10 prints closes on the storage tables of the run.
    balance = scope.get('balance', {})
    share = abs(balance.get('residual', np.inf)) / balance.get('precipitation', np.nan)
    check(share < 0.01 and balance['storage change'] != 0,
          f'the water balance of step 10 closes: residual {100 * share:.2f} % of the precipitation {balance}')
    # The written file's comments and HAMON's factors are the run's.
    head = ' '.join(line for line in lines if line.startswith('#'))
    first_day = '%d-%02d-%02d' % scope['stamp'](scope['start'])[:3]
    check(first_day in head and scope['gauge_file'] in head and 'January 2005' not in head,
          f'basin.ctl begins with comments of this run: {head}')
    first, _ = section(lines, 'evapotranspiration')
    factors = [float(v) for v in lines[first + 3].split('#')[0].split()]
    check(factors == [float(f) for f in scope['hamon_factors']],
          f'the fourth line of [evapotranspiration] holds hamon_factors: {lines[first + 3]}')

    rain = table_total(os.path.join(folder, 'precipitation.sta'))
    real = table_total(os.path.join(folder, 'etr.stat'))
    runoff = table_total(os.path.join(folder, 'qg.stat'))
    base = table_total(os.path.join(folder, 'qb.stat'))
    check(real > 0 and 0.1 < runoff / rain < 0.9 and 0 < base < runoff,
          f'evapotranspiration {real:.0f} mm, runoff {runoff:.0f} of {rain:.0f} mm ({runoff / rain:.2f}), '
          f'base flow {base:.0f} mm')

    # The sub-channels that step 10 computed are those of Korva's w-q tables.
    channels = {code: at_step for code, _, at_step, _ in scope['channels']}
    tables = {}
    for path in glob.glob(os.path.join(folder, 'wq_table.*')):
        text = open(path).read()
        code = int(re.search(r'channel of subbasin (\d+) to', text).group(1))
        tables[code] = int(re.search(r'number of sub-channels\s*:\s*(\d+)', text).group(1))
    check(tables == channels, f'the daily sub-channels of step 10 are those of the run\'s wq_table files: {tables}')

    tables = {os.path.basename(p) for p in glob.glob(os.path.join(folder, '*.sta*'))}
    named = documented_tables()
    check(tables <= named, f'docs/output-files.md names every table of the run: {sorted(tables - named)} not')


def documented_tables():
    """The tables of the minimal control file's run that docs/output-files.md names."""
    text = open(os.path.join(DOCS, 'output-files.md')).read()
    part = text.split('\n## What a run of the minimal control file writes\n', 1)[1].split('\n## ', 1)[0]
    return set(re.findall(r'`([\w.]+\.sta\w*)`', part))


def check_sub_channels(scope):
    """Step 10's count of sub-channels on channels whose counts are known."""
    count = scope['sub_channels']
    # The channel of docs/minimal-control-file.md ("From hourly to daily
    # steps"): 100 km, 5000 km2; the w-q table that Korva writes for it has
    # the flow times 85.65 h at 1 l/s/km2 and 12.84 h at 2000 (on the flood
    # plains), so ceil(72.81 / 1) = 73 sub-channels of an hour and
    # ceil(72.81 / 24) = 4 of a day; the channel of Korva's own w-q table
    # test: 9 of an hour.
    long = dict(km=2, kf=20, Bm=77.8, Bf=778, hb=3.78, Mm=30, Mf=15, I=0.001, L=100000, A=5000)
    short = dict(km=1, kf=10, Bm=5, Bf=50, hb=1.5, Mm=25, Mf=15, I=0.001, L=5000, A=50)
    times = scope['channel_flow_times'](long, 1, 2000, 20)
    found = (count(long, 60, 1, 2000, 20), count(long, 1440, 1, 2000, 20), count(short, 60, 1, 2000, 20))
    check(found == (73, 4, 9) and round(times[-1], 2) == 85.65 and round(times[0], 2) == 12.84,
          f'sub-channels: {found} (73, 4, 9), flow times {times[-1]:.1f} and {times[0]:.1f} h')


def check_synthetic(binary, folder):
    print('check-basin-docs: the guide on the synthetic basin, every block twice')
    source = os.path.join(folder, 'made')
    os.makedirs(source)
    basin.write_sources(source)
    sources = {os.path.join(source, name): name
               for name in ('dem.asc', 'landuse.asc', 'soils.asc', 'gauges.csv', 'rain.dat',
                            'temperature.dat', 'pet.dat', 'qobs.dat')}
    sources[os.path.join(DOCS, 'minimal-control-file.md')] = 'minimal-control-file.md'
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
    for name in ('soils.asc', 'landuse.asc', 'topo_index.asc', 'flow_times.asc', 'ksat.asc', 'nfk.asc'):
        empty = catchment & np.isnan(grid(os.path.join(folder, name)))
        if name == 'topo_index.asc':  # the outlet, a sink, has no slope: a hole that fillcode 1 fills
            empty[basin.OUTLET_ROW, basin.RIVER] = False
        check(not empty.any(), f'{name} holds a value at every catchment cell ({np.sum(empty)} without)')
    check(not os.path.exists(os.path.join(folder, 'root_depth.asc')),
          'the guide writes no root-depth grid beside the land-use table\'s')
    soils = grid(os.path.join(folder, 'soils.asc'))
    check(set(np.unique(soils[catchment]).astype(int)) == set(basin.SOILS),
          'soils.asc holds the soil map\'s own codes')

    # The conductivity and the available soil moisture of every cell are its
    # class's, to 1e-6 of the value: the texture's through the root depth of
    # the cell's land use.
    types = scope['soil_types']
    landuse = grid(os.path.join(folder, 'landuse.asc'))
    depths = {code: depth for code, (_, depth) in scope['landuse_classes'].items()}
    ksat, nfk = grid(os.path.join(folder, 'ksat.asc')), grid(os.path.join(folder, 'nfk.asc'))
    cells = list(zip(*np.nonzero(catchment)))
    ksat_error = max(abs(ksat[c] / types[int(soils[c])][3] - 1) for c in cells)
    nfk_error = max(abs(nfk[c] / scope['root_zone_mm'](types[int(soils[c])][5], depths[int(landuse[c])]) - 1)
                    for c in cells)
    check(ksat_error <= 1e-6 and nfk_error <= 1e-6,
          f'ksat.asc and nfk.asc hold the class values to {ksat_error:.1e} and {nfk_error:.1e} of each '
          f'({", ".join(f"{types[code][3]:.4g}" for code in sorted(types))} m/s)')
    check(len({round(types[code][3], 12) for code in types}) == 3 and all(
          len(scope['soil_classes'][code]) == 2 for code in types), 'the soil classes are given by texture alone')

    print('check-basin-docs: a code without a class, a failing GRASS and GDAL command')
    step7 = next((line, code) for line, info, code in blocks(os.path.join(DOCS, 'new-basin.md'), ('python',))
                 if 'soil_table.txt' in code)
    scope['soil_types'] = {code: value for code, value in types.items() if code != 310}
    try:
        exec(step7[1], scope)
        message = ''
    except ValueError as error:
        message = str(error)
    scope['soil_types'] = types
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

    # A dense clay subsoil (50 % clay, 25 % sand, 1.75 g/cm3; the normal
    # density of that texture is 1.33, Saxton and Rawls' Table 3) stops step
    # 7 with the way on; its density as None, the first of them, runs.
    texture_block = next(code for _, _, code in blocks(os.path.join(DOCS, 'new-basin.md'), ('python',))
                         if 'def saxton_rawls' in code)
    classes = scope['soil_classes']
    messages = []
    for density in (1.75, None):
        scope['soil_classes'] = {**classes, 20: ('valley_loam', [(0.3, 20, 40, 1.35, 3.0), (1.2, 50, 25, density)])}
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                exec(texture_block, scope)
            messages.append('')
        except ValueError as error:
            messages.append(str(error))
    scope['soil_classes'], scope['soil_types'] = classes, types
    check(messages[0].startswith('soil class 20 (valley_loam), horizon 2: the bulk density 1.75 g/cm3 leaves no pores')
          and "as None, the texture's normal density of 1.33 g/cm3, or the class by its hydraulic values" in messages[0]
          and messages[1] == '', f'a dense horizon stops step 7 with the way on, which runs: {messages}')

    named = [line for line in OUTPUT.get(folder, '').split('\n') if line.startswith(f'gauge {inner}: no column')]
    check(bool(named) and all(line.endswith(f'whose titles are {basin.OBSERVED_TITLE}') for line in named),
          f'step 10 names the gauge without a column with the titles of the observed file: {named[:1]}')

    check_pedotransfer(scope)
    check_cases(scope)
    check_sub_channels(scope)
    check_first_run(folder, scope, [outlet])
    # The channel from gauge 12 to 30 (4 km; Bm=7.2, Bf=72, hb=1.15,
    # I=0.008): Korva's w-q table for it has 5 sub-channels at hourly steps
    # (flow times 4.78 and 0.58 h), 1 at daily ones, so the hourly km=2,
    # kf=20 of step 8 become 2 * 5 * 60 / (1 * 1440) and ten times that.
    routing = open(os.path.join(folder, 'basin.ctl')).read()
    km = re.search(r'OL 12 \(km=([0-9.]+), kf=([0-9.]+)', routing)
    check(km is not None and np.allclose([float(km.group(1)), float(km.group(2))], [10 / 24, 100 / 24], rtol=1e-3),
          f'the channel of sub-basin 12 keeps its storage at daily steps: {km.group(0) if km else routing[-400:]}')
    # The stations' potential evapotranspiration, interpolated: between the
    # totals of the lowest and the highest station.
    _, _, _, evapotranspiration = basin.station_series()
    totals = evapotranspiration.sum(axis=0)
    pet = table_total(os.path.join(folder, 'pet_stations.sta'))
    rows = sum(1 for line in open(os.path.join(folder, 'pet_stations.sta')) if line[:1].isdigit())
    check(totals.min() <= pet <= totals.max() and rows == len(evapotranspiration),
          f'pet_stations.sta holds the stations\' potential evapotranspiration, a row a day ({rows}): '
          f'{pet:.0f} mm ({totals.min():.0f} to {totals.max():.0f})')


def main():
    arguments = [a for a in sys.argv[1:] if a != '--keep']
    binary = os.path.abspath(arguments[0] if arguments else os.path.join(ROOT, 'build', 'app', 'korva'))
    # Step 10 of the guide runs `korva` from the PATH.
    os.environ['PATH'] = os.path.dirname(binary) + os.pathsep + os.environ.get('PATH', '')
    folder = tempfile.mkdtemp(prefix='korva-basin-docs.')
    try:
        guide = os.path.join(folder, 'guide')
        os.makedirs(guide)
        sources = {os.path.join(EXAMPLES, name): name
                   for name in ('dem.asc', 'dem.prj', 'landuse.asc', 'soils.asc', 'precipitation.dat',
                                'temperature.dat')}
        sources[os.path.join(DOCS, 'minimal-control-file.md')] = 'minimal-control-file.md'
        scope = run_guide(guide, sources)
        if scope is not None:
            compare_with_example(guide)
            check_first_run(guide, scope, [])

        print('check-basin-docs: the minimal control file in a copy of examples/')
        example = os.path.join(folder, 'example')
        shutil.copytree(EXAMPLES, example)
        result = run_minimal(binary, example)

        if result is not None and os.path.exists(os.path.join(guide, 'routing.txt')):
            print('check-basin-docs: the minimal control file on the grids of the guide')
            dates = [(2005, 1, 1 + s, 24) for s in range(31)]
            observed = list(zip(dates, result[0][:, 6]))
            made = run_minimal(binary, guide, open(os.path.join(guide, 'routing.txt')).read(), observed)
            # The fit of HAMON's factors prints the line for "0. Your basin":
            # HAMON's January times 0.8, the months without days 1.
            fit = [line for line in OUTPUT.get(guide, '').split('\n') if line.startswith('hamon_factors = ')]
            fitted = {}
            if fit:
                exec(fit[-1], fitted)
            check(fitted.get('hamon_factors') == [0.8] + [1.0] * 11,
                  f'the fit of HAMON\'s factors prints the line for "0. Your basin": {fit[-1:]}')
            # A second round multiplies the factors of the first run.
            fitting = SCOPES.get(guide, {})
            if 'fitted_hamon_factors' in fitting:
                again = fitting['fitted_hamon_factors'](0.8 * fitting['hamon'], fitting['hamon'], [0.5] * 12)
                check(again == [0.4] + [0.5] * 11, f'a second round of the fit: {again}')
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
