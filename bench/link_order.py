#!/usr/bin/env python3
"""Writes host/link_order.txt: the edit program's functions in the order the linker lays them out.

The program runs under callgrind at a pseudo-terminal (as bench/pty_instructions.py runs it) over
the workloads: cursor-downs at the bottom, typing and a save, cursor moves, pages, and a start
and exit. The functions run for each key come first, the most costly a key first; then every
other function run at all (start-up, the save, the exit), the most costly first. Functions
never run follow in the linker's own order. So the code a session touches lies together: fewer
pages of the program are read in and kept resident, and fewer are touched a key.

    python3 bench/link_order.py build/host/edit

Run it on a build of the same configuration whose code changed much; names it lists that are
gone are passed over by the linker, new functions fall among the ones never run.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

import pty_instructions

RUNS = [('down', 50, 250), ('type', 100, 500), ('move', 40, 440), ('page', 20, 100)]


def self_costs(path):
    """Instructions by function (mangled name) in one callgrind output."""
    out = subprocess.run(['callgrind_annotate', '--inclusive=no', '--threshold=100',
                          '--show-percs=no', '--auto=no', path], capture_output=True, text=True,
                         check=True).stdout
    costs = {}
    for line in out.splitlines():
        m = re.match(r'\s*([\d,]+)\s+(\S.*)', line)
        if m and ':' in m.group(2) and not m.group(2).startswith('=>'):
            name = m.group(2).split(':', 1)[1].split(' [')[0].strip()
            if name.startswith(('0x', '(')):  # no symbol, or callgrind's own entries
                continue
            costs[name] = costs.get(name, 0) + int(m.group(1).replace(',', ''))
    return costs


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('edit')
    parser.add_argument('--harness', default=os.path.join(here, '..', '..', 'shared', 'peerbench'))
    parser.add_argument('--output', default=os.path.join(here, '..', 'host', 'link_order.txt'))
    args = parser.parse_args()
    sys.path.insert(0, os.path.abspath(args.harness))
    import peerbench
    import workloads
    edit = os.path.abspath(args.edit)
    out_dir = tempfile.mkdtemp(prefix='link_order')
    per_key, once = {}, {}
    for work, n1, n2 in RUNS:
        runs = []
        for n in (n1, n2):
            pty_instructions.run(peerbench, workloads, edit, work, n, out_dir, ['--demangle=no'])
            runs.append(self_costs(os.path.join(out_dir, 'callgrind.%s.%d.out' % (work, n))))
        for name in set(runs[0]) | set(runs[1]):
            a_key = (runs[1].get(name, 0) - runs[0].get(name, 0)) / (n2 - n1)
            if a_key >= 1:
                per_key[name] = max(per_key.get(name, 0), a_key)
            once[name] = once.get(name, 0) + runs[1].get(name, 0)
    order = sorted(per_key, key=lambda k: -per_key[k])
    order += sorted((k for k in once if k not in per_key), key=lambda k: -once[k])
    with open(args.output, 'w') as f:
        f.write(''.join(name + '\n' for name in order))
    print('%s: %d functions run a key, %d more run at all'
          % (args.output, len(per_key), len(order) - len(per_key)))


if __name__ == '__main__':
    main()
