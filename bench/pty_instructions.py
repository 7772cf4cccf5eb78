#!/usr/bin/env python3
"""Instructions a key at a pseudo-terminal, counted by callgrind.

The editor runs under valgrind --tool=callgrind in an 80x25 pseudo-terminal made by the peer
harness (its PtyChild, with the harness's environment and files), keys are sent one at a time,
each answered before the next, and the editor quits. Two runs of different length are made and
subtracted, so that start-up and exit cancel:

    python3 bench/pty_instructions.py build/host/edit down 50 250
    python3 bench/pty_instructions.py build/host/edit type 100 500
    python3 bench/pty_instructions.py build/host/edit move 40 440
    python3 bench/pty_instructions.py build/host/edit page 20 100
    python3 bench/pty_instructions.py build/host/edit start

down: cursor-downs from the top of the 2,730-line file (from the 23rd on, each scrolls);
type: the typing workload's text into the 4-line file, then a save; move: 20 cursor-downs and
20 cursor-ups in turn, without scrolling; page: pages down (^C) from the top of the
2,730-line file; start: exec to exit on the 2,730-line file, no key.
--harness gives the harness's folder (default ../shared/peerbench beside the checkout).
"""
import argparse
import os
import re
import sys
import tempfile

QUIET = 0.03  # the output is settled after this long silent (valgrind is slow)


def keys_for(workloads, work, n):
    if work == 'down':
        return [b'\x18'] * n
    if work == 'type':
        text = '\n'.join(workloads.PROSE)
        return [b'\r' if ch == '\n' else ch.encode() for ch in text[:n]]
    if work == 'move':
        return (([b'\x18'] * 20 + [b'\x05'] * 20) * (n // 40 + 1))[:n]
    if work == 'page':
        return [b'\x03'] * n
    return []


def run(peerbench, workloads, edit, work, n, out_dir, valgrind_options=()):
    home = tempfile.mkdtemp(prefix='pty_instructions')
    name = 'NOTES.TXT' if work == 'type' else 'BIG.TXT'
    lines = ['one', 'two', 'three', 'four'] if work == 'type' else workloads.big_lines()
    with open(os.path.join(home, name), 'wb') as f:
        f.write(workloads.encode(lines, b'\r\n'))
    out = os.path.join(out_dir, 'callgrind.%s.%d.out' % (work, n))
    argv = (['valgrind', '--tool=callgrind', '--callgrind-out-file=' + out] + list(valgrind_options) +
            [edit, name])
    child = peerbench.PtyChild(argv, peerbench.make_env(home), home)
    child.settle(30.0, 1.0, 60.0)
    for key in keys_for(workloads, work, n):
        child.write(key)
        child.settle(5.0, QUIET, 30.0)
    # ^K X and Enter save the typed text under its name; ^K Q leaves an unchanged one.
    for key in ([b'\x0b', b'X', b'\r'] if work == 'type' else [b'\x0b', b'Q']):
        child.write(key)
        child.settle(5.0, 0.1, 30.0)
    child.finish(60.0)
    with open(out) as f:
        for line in f:
            m = re.match(r'(summary|totals): (\d+)', line)
            if m:
                return int(m.group(2))
    raise SystemExit('no total in ' + out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('edit')
    parser.add_argument('work', choices=['down', 'type', 'move', 'page', 'start'])
    parser.add_argument('n1', type=int, nargs='?', default=0)
    parser.add_argument('n2', type=int, nargs='?', default=0)
    parser.add_argument('--harness', default=os.path.join(here, '..', '..', 'shared', 'peerbench'))
    parser.add_argument('--out', default=tempfile.gettempdir())
    args = parser.parse_args()
    sys.path.insert(0, os.path.abspath(args.harness))
    import peerbench
    import workloads
    edit = os.path.abspath(args.edit)
    if args.work == 'start':
        print('exec to exit: %d instructions' % run(peerbench, workloads, edit, 'down', 0, args.out))
        return
    if args.n2 <= args.n1:
        raise SystemExit('give two run lengths, the second longer')
    a = run(peerbench, workloads, edit, args.work, args.n1, args.out)
    b = run(peerbench, workloads, edit, args.work, args.n2, args.out)
    print('%s: %d keys %d, %d keys %d instructions: %.0f a key'
          % (args.work, args.n1, a, args.n2, b, (b - a) / (args.n2 - args.n1)))


if __name__ == '__main__':
    main()
