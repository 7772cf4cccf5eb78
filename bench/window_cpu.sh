#!/usr/bin/env bash
# The window's cost, measured as a user runs it: under Xvfb (no window manager) at --scale 1,
# N keys typed with xdotool into one line, the CPU the program took (utime + stime from
# /proc/PID/stat, over every thread) for them; the time from the launch to the first frame (the
# window found by xdotool search); and the CPU over 10 s with no key. Then the terminal front
# end on the same keys (tmux send-keys, one key a call, the same pause between).
#   bash bench/window_cpu.sh EDIT [N]       (needs Xvfb, xdotool, tmux)
set -euo pipefail
edit=$(realpath "$1")
keys=${2:-2000}
work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1200x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill "${pid:-}" "$xvfb" 2>/dev/null; tmux -L winbench kill-server 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1
cd "$work"
printf 'first line\r\n' >A.TXT
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
ms() { awk -v t="$1" -v hz="$hz" -v n="$2" 'BEGIN { printf "%.3f", t * 1000 / hz / n }'; }
# Waits until the process has taken no CPU for half a second: the keys are all drawn.
settle() {
  local before after
  after=$(ticks "$1")
  while :; do
    before=$after
    sleep 0.5
    after=$(ticks "$1")
    [ "$after" != "$before" ] || break
  done
}

start=$(date +%s%N)
"$edit" --window --scale 1 A.TXT 2>"$work/err" &
pid=$!
until id=$(xdotool search --name '^A.TXT - edit$' 2>/dev/null | head -1) && [ -n "$id" ]; do
  kill -0 "$pid" 2>/dev/null || { cat "$work/err"; exit 1; }
  sleep 0.01
done
echo "window start-up to the first frame: $((($(date +%s%N) - start) / 1000000)) ms"
settle "$pid"
t0=$(ticks "$pid")
sleep 10
echo "window idle CPU over 10 s: $(($(ticks "$pid") - t0)) ticks"
xdotool windowfocus --sync "$id" 2>/dev/null || true
t0=$(ticks "$pid")
xdotool type --window "$id" --delay 5 "$(head -c "$keys" /dev/zero | tr '\0' x)"
settle "$pid"
t1=$(ticks "$pid")
echo "window CPU per key: $(ms $((t1 - t0)) "$keys") ms ($((t1 - t0)) ticks for $keys keys)"
kill "$pid"
wait "$pid" 2>/dev/null || true
unset pid

tmux -L winbench -f /dev/null new-session -d -x 80 -y 25 "$edit A.TXT"
sleep 1
tpid=$(tmux -L winbench list-panes -F '#{pane_pid}')
settle "$tpid"
t0=$(ticks "$tpid")
for _ in $(seq "$keys"); do
  tmux -L winbench send-keys x
  sleep 0.005
done
settle "$tpid"
t1=$(ticks "$tpid")
echo "terminal CPU per key: $(ms $((t1 - t0)) "$keys") ms ($((t1 - t0)) ticks for $keys keys)"
