#!/usr/bin/env python3
"""Code and data a key touches at a pseudo-terminal, traced by valgrind's lackey.

The editor runs under valgrind --tool=lackey --trace-mem=yes in an 80x25 pseudo-terminal made
by the peer harness (its PtyChild, environment and files), keys are sent one at a time, each
answered before the next, and the trace is cut into keys at the program's waits for input (each
entry of epoll_wait). For the keys named, it prints the distinct 64-byte lines and 4 KiB pages
of code run and of data read or written, and the functions whose code lines are most (with
--data, also the functions that first touched the most lines of data):

    python3 bench/pty_footprint.py build/host/edit down 40 30 35
    python3 bench/pty_footprint.py build/host/edit type 60 50

down: cursor-downs from the top of the 2,730-line file (from the 23rd on, each scrolls); type:
the typing workload's text into the 4-line file; move: 20 cursor-downs and 20 cursor-ups in turn.
The arguments after the number of keys are the keys looked at (0 is the wait before the first).
At this machine a line of code run for the first time since the last key costs far more than
an instruction or a line of data (docs/performance.md), so this is the figure to cut.
--harness gives the harness's folder (default ../shared/peerbench beside the checkout).
"""
import argparse
import bisect
import collections
import os
import subprocess
import sys
import tempfile


def keys_for(workloads, work, n):
    if work == 'down':
        return [b'\x18'] * n
    if work == 'move':
        return (([b'\x18'] * 20 + [b'\x05'] * 20) * (n // 40 + 1))[:n]
    text = '\n'.join(workloads.PROSE)
    return [b'\r' if ch == '\n' else ch.encode() for ch in text[:n]]


def trace(peerbench, workloads, edit, work, n, out):
    home = tempfile.mkdtemp(prefix='pty_footprint')
    name = 'NOTES.TXT' if work == 'type' else 'BIG.TXT'
    lines = ['one', 'two', 'three', 'four'] if work == 'type' else workloads.big_lines()
    with open(os.path.join(home, name), 'wb') as f:
        f.write(workloads.encode(lines, b'\r\n'))
    argv = ['valgrind', '--tool=lackey', '--trace-mem=yes', '--log-file=' + out, edit, name]
    child = peerbench.PtyChild(argv, peerbench.make_env(home), home)
    child.settle(60.0, 2.0, 120.0)
    for key in keys_for(workloads, work, n):
        child.write(key)
        child.settle(10.0, 0.2, 60.0)
    # ^K X and Enter save the typed text under its name; ^K Q leaves an unchanged one.
    for key in ([b'\x0b', b'X', b'\r'] if work == 'type' else [b'\x0b', b'Q']):
        child.write(key)
        child.settle(10.0, 0.3, 60.0)
    child.finish(120.0)


def symbols(edit):
    out = subprocess.check_output(['nm', '-C', '--defined-only', '-S', edit], text=True)
    table = []
    for line in out.splitlines():
        parts = line.split(' ', 3)
        if len(parts) == 4 and parts[2] in 'tTwWiI':
            table.append((int(parts[0], 16), int(parts[1], 16), parts[3]))
    table.sort()
    return table


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('edit')
    parser.add_argument('work', choices=['down', 'type', 'move'])
    parser.add_argument('n', type=int)
    parser.add_argument('keys', type=int, nargs='+')
    parser.add_argument('--harness', default=os.path.join(here, '..', '..', 'shared', 'peerbench'))
    parser.add_argument('--top', type=int, default=12)
    parser.add_argument('--data', action='store_true',
                        help='also give the data lines by the function that first touched them')
    args = parser.parse_args()
    sys.path.insert(0, os.path.abspath(args.harness))
    import peerbench
    import workloads
    edit = os.path.abspath(args.edit)
    table = symbols(edit)
    starts = [s[0] for s in table]
    marker = next(s[0] for s in table if s[2] == 'epoll_wait')
    header = subprocess.check_output(['readelf', '-h', edit], text=True)
    entry = int(next(l for l in header.splitlines() if 'Entry' in l).split()[-1], 16)
    wanted = set(args.keys)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, 'lackey.out')
        trace(peerbench, workloads, edit, args.work, args.n, out)
        base, key = None, -1
        code = collections.defaultdict(set)
        data = collections.defaultdict(dict)
        last = 0
        with open(out) as f:
            for line in f:
                if line[0] == '=' or ',' not in line:
                    continue
                address = int(line[3:].split(',')[0], 16)
                if line[0] == 'I':
                    if base is None:
                        base = address - entry
                    if address - base == marker:
                        key += 1
                    last = address - base
                    if key in wanted:
                        code[key].add(last >> 6)
                elif key in wanted:
                    data[key].setdefault(address >> 6, last)
    for k in args.keys:
        c, d = code[k], data[k]
        print('key %d: code %d lines on %d pages, data %d lines on %d pages'
              % (k, len(c), len({x >> 6 for x in c}), len(d), len({x >> 6 for x in d})))
        by_function = collections.Counter()
        for x in c:
            i = bisect.bisect_right(starts, x << 6) - 1
            by_function[table[i][2].split('(')[0] if i >= 0 else '?'] += 1
        for name, count in by_function.most_common(args.top):
            print('  %4d  %s' % (count, name))
        if args.data:
            by_first = collections.Counter()
            for first in d.values():
                i = bisect.bisect_right(starts, first) - 1
                by_first[table[i][2].split('(')[0] if i >= 0 else '?'] += 1
            print('  data lines by the function that first touched them in the key:')
            for name, count in by_first.most_common(args.top):
                print('  %4d  %s' % (count, name))


if __name__ == '__main__':
    main()
