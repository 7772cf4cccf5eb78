#!/bin/sh
# Long random editing sessions typed into edit at real terminals (tmux, 80 by 25) under each
# terminal type of the differential test, the pane compared with the program's own screen after
# every batch of keys. Usage: tests/tools/terminal_soak.sh [KEYS [SESSIONS [BUILD]]]
# (default 3000 keys, 10 sessions per terminal type, build/). Exit status 0 when all showed right.
keys=${1:-3000}
sessions=${2:-10}
build=${3:-build}
exec env EDIT_SOAK_KEYS="$keys" EDIT_SOAK_SEEDS="$sessions" \
  "$build/tests/host_tests" --gtest_filter='Terms/TerminalDifferential.*'
