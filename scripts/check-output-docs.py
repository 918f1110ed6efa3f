#!/usr/bin/python3
"""Runs the Python examples of docs/output-files.md on the outputs of a
fresh run of the example catchment.

    check-output-docs.py [KORVA_BINARY] [--keep]

The run is the example's control file with its period cut to January 2005
(the examples read what January's outputs hold) and with an observed
discharge for sub-basin 7, so that the routed-discharge table ends with the
goodness-of-fit block that the example itself does not write, and with the
"[special_output]" block of docs/control-file.md in place of the example's
(off), whose file must have the header lines that docs/output-files.md
describes and be read by its read_routing_table. The examples
are run in the order of the document in one interpreter, in the run folder:
the first block and those whose info string says "before the run" (the
one that writes the observed-discharge file) before the run, the others
after it; a block whose info string says "not run" is skipped. The fit
must then compare sub-basin 7. Exit code 0 when every example runs, 1
otherwise.

A second run of the same control file compares the outlet with its own
discharge of the first run delayed by a few steps: the best shift of the
goodness of fit, read with the document's read_goodness_of_fit, must be
that number, positive, as the document states the sign.
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import traceback

from doc_blocks import fenced_blocks

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(ROOT, 'examples')


def replaced(text, old, new):
    if old not in text:
        sys.exit(f'check-output-docs: "{old.strip()}" not found in the example control file')
    return text.replace(old, new, 1)


def special_output_block():
    """The example block of the "[special_output]" section of docs/control-file.md."""
    with open(os.path.join(ROOT, 'docs', 'control-file.md')) as f:
        section = f.read().split('\n## [special_output]\n', 1)[1].split('\n## ', 1)[0]
    return section.split('```\n', 2)[1]


def prepare(folder):
    for name in os.listdir(EXAMPLES):
        if name.endswith(('.asc', '.dat', '.prj')):
            shutil.copy(os.path.join(EXAMPLES, name), folder)
    with open(os.path.join(EXAMPLES, 'jacksboro.ctl')) as f:
        control = f.read()
    control = replaced(control, '31    # end day\n3     # end month\n', '31    # end day\n1     # end month\n')
    control = replaced(control, '0       # column descriptors: none\n', '1       # column descriptors\n7 1\n')
    control = replaced(control, '[special_output]\n0\n$time\n', special_output_block())
    with open(os.path.join(folder, 'jacksboro.ctl'), 'w') as f:
        f.write(control)


def give_grids_their_reference(folder):
    # As scripts/run-example.sh does.
    reference = os.path.join(folder, 'zones.prj')
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        with open(path, 'rb') as f:
            is_grid = f.read(5) == b'ncols'
        prj = os.path.join(folder, os.path.splitext(name)[0] + '.prj')
        if is_grid and not os.path.exists(prj):
            shutil.copy(reference, prj)


def examples(document):
    """(line, info string, code) of every Python block."""
    return fenced_blocks(document, ('python',))


def check_special_output(scope):
    """The header lines of the special-output file against the block that wrote it; 0 or 1 failure."""
    block = special_output_block()
    name = re.search(r'filename =([^;]*);', block).group(1).split()[0]  # a text value is its first word
    header = re.search(r'header =([^;]*);', block).group(1).split()[0]
    with open('zones.asc') as f:
        geometry = dict((key, float(value)) for key, value in (f.readline().split() for _ in range(5)))
    by_cell, by_coordinates = ['YY', 'MM', 'DD', 'HH'], ['YY', 'MM', 'DD', 'HH']
    for symbol, xs, ys in re.findall(r'Symbol = (\S+); Xcoords = ([^;]*); Ycoords = ([^;]*);', block):
        for x, y in zip(xs.split(), ys.split()):
            column = math.ceil((float(x) - geometry['xllcorner']) / geometry['cellsize'])
            row = int(geometry['nrows'] - math.floor((float(y) - geometry['yllcorner']) / geometry['cellsize']))
            by_cell.append(f'{symbol}/{column}/{row}')
            by_coordinates.append(f'{symbol}/{float(x):g}/{float(y):g}')
    expected = ['\t'.join(by_cell), header, '\t'.join(by_coordinates)]
    with open(name) as f:
        lines = f.read().split('\n')
    table = scope['read_routing_table'](name)
    problems = []
    if lines[:3] != expected:
        problems.append(f'its header lines are {lines[:3]}, not {expected}')
    if len(by_cell) == 4 or list(table.columns) != by_cell[4:]:
        problems.append(f'read_routing_table gives the columns {list(table.columns)}')
    if len(table) != 31 * 24 or (table == -9999).any().any():
        problems.append(f'it holds {len(table)} rows, or -9999 at a point of the block')
    for problem in problems:
        print(f'check-output-docs: the special output {name} of docs/control-file.md: {problem}')
    return 1 if problems else 0


# The steps by which the check's observation lags the simulation: the
# simulation runs that many steps ahead, so its best fit is at +EARLY.
EARLY = 3


def check_best_shift(binary, scope):
    """Runs the example again against its own outlet discharge delayed by
    EARLY steps, and reads the best shift with the document's functions;
    0 or 1 failure."""
    simulated = scope['read_statistics']('routed_discharge.stat')['7']
    scope['write_observed']('qobs.dat', simulated.shift(EARLY).bfill().rename('Q7'))
    run = subprocess.run([binary, 'jacksboro.ctl', '-diagfile:shifted_diag.xml'],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    fit = scope['read_goodness_of_fit']('routed_discharge.stat') if run.returncode == 0 else None
    nse = fit.loc['lin. r-square', '7'] if fit is not None else None
    if nse is None or nse.idxmax() != EARLY or nse.max() < 0.99:
        print(f'check-output-docs: a simulation {EARLY} steps ahead of the observation does not have its '
              f'best fit at +{EARLY}: {None if nse is None else nse.to_dict()}')
        return 1
    print(f'check-output-docs: a simulation {EARLY} steps ahead has its best fit at {nse.idxmax():+d} '
          f'(R-square {nse.max():.4f})')
    return 0


def main():
    arguments = [a for a in sys.argv[1:] if a != '--keep']
    binary = os.path.abspath(arguments[0] if arguments else os.path.join(ROOT, 'build', 'app', 'korva'))
    folder = tempfile.mkdtemp(prefix='korva-output-docs.')
    try:
        prepare(folder)
        with open(os.path.join(ROOT, 'docs', 'output-files.md')) as f:
            blocks = examples(f.read())
        os.chdir(folder)
        scope, failed, skipped = {'__name__': '__main__'}, 0, 0
        before = [b for i, b in enumerate(blocks) if i == 0 or 'before the run' in b[1]]
        for line, info, code in before:
            exec(compile(code, f'docs/output-files.md, example at line {line}', 'exec'), scope)
        run = subprocess.run([binary, 'jacksboro.ctl', '-diagfile:example_diag.xml'], cwd=folder,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(run.stdout[-3000:])
            print(f'check-output-docs: the example run ended with {run.returncode}')
            return 1
        give_grids_their_reference(folder)
        for line, info, code in blocks:
            if 'not run' in info:
                skipped += 1
                continue
            if (line, info, code) in before:
                continue
            try:
                exec(compile(code, f'docs/output-files.md, example at line {line}', 'exec'), scope)
            except Exception:
                failed += 1
                print(f'check-output-docs: the example at line {line} of docs/output-files.md fails:')
                traceback.print_exc()
        failed += check_special_output(scope)
        with open('routed_discharge.stat') as f:
            shift0 = next((line.split('\t') for line in f if line.startswith('LIN. R-SQUARE')), None)
        if shift0 is None or float(shift0[2 + 6]) == 1:
            failed += 1
            print('check-output-docs: the observed discharge written by the document is not compared')
        failed += check_best_shift(binary, scope)
        print(f'check-output-docs: {len(blocks) - skipped - failed} examples of docs/output-files.md ran, '
              f'{failed} failed, {skipped} not run')
        return 1 if failed else 0
    finally:
        os.chdir(ROOT)
        if '--keep' in sys.argv:
            print(f'check-output-docs: the run is in {folder}')
        else:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
