#!/usr/bin/env bash
# The window as a user sees it, under Xvfb: keys typed with xdotool, the window taken with
# import, compared pixel for pixel with --png of the same keys run headless. Only the cursor's
# cell may differ, and there every pixel of the cursor's shape is inverted. Then after a resize
# (the picture at the whole scale that fits, centred), at --scale 2, and SIGTERM ending the run
# with the changed text rescued.
#   bash window_xvfb_test.sh EDIT      (run inside xvfb-run)
set -euo pipefail
edit=$1
work=$(mktemp -d)
trap 'st=$?; { kill "${pid:-}" 2>/dev/null && wait "$pid" 2>/dev/null; } || true; [ -n "${KEEP:-}" ] || rm -rf "$work"; exit $st' EXIT
cd "$work"
mkdir drive ref
printf 'first line\r\nsecond line\r\n' >drive/A.TXT
cp drive/A.TXT ref/A.TXT

# The keys, as xdotool types them and as the key script names them.
# xdotool's type takes every word after it as text: one call a step.
type_keys() {
  xdotool type 'Hello, window!'
  xdotool key Return Down End
  xdotool type ' more'
  xdotool key shift+Up F1 Escape Home
}
printf 'Hello, window!<CR><Down><End> more<S-Up><Help><Esc><Home>' >keys
(cd ref && "$edit" --keys ../keys --png ../ref.png A.TXT) || [ $? = 124 ]

fail() { echo "FAIL: $*"; exit 1; }

# Differing pixels of two pictures: how many, and the box that holds them (WxH+X+Y).
diff_count() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
diff_box() { convert "$1" "$2" -compose difference -composite -trim -format '%w %h %X %Y\n' info: 2>/dev/null; }

# The window's picture equals want.png at scale s, but for one cursor cell fully inverted.
# Polls (up to a minute) until the window has taken every key.
check_window() {
  local id=$1 s=$2 want=$3 crop=$4 tries=0 count box
  while :; do
    import -window "$id" shot_full.png
    convert shot_full.png -crop "$crop" +repage shot.png
    count=$(diff_count "$want" shot.png)
    if [ "$count" = $((144 * s * s)) ] || [ "$count" = $((16 * s * s)) ]; then break; fi
    tries=$((tries + 1))
    [ $tries -lt 300 ] || fail "window differs from --png in $count pixels (scale $s)"
    sleep 0.2
  done
  read -r w h x y < <(diff_box "$want" shot.png)
  [ "$w" = $((8 * s)) ] || fail "difference $w wide, not one cell"
  [ $((h % (2 * s))) = 0 ] && [ "$h" -le $((18 * s)) ] || fail "difference $h high, not one cell"
  [ $((x % (8 * s))) = 0 ] || fail "difference at x $x, not on a cell"
  # Inverted: the shot's pixels there are the picture's in white's complement.
  convert "$want" -crop "${w}x${h}+${x}+${y}" -negate want_cell.png
  convert shot.png -crop "${w}x${h}+${x}+${y}" shot_cell.png
  [ "$(diff_count want_cell.png shot_cell.png)" = 0 ] || fail "the cursor cell is not inverted"
}

wait_window() {
  local id=
  for _ in $(seq 100); do
    id=$(xdotool search --name '^A.TXT - edit$' 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window"
  echo "$id"
}

# --- scale 1, typed keys
cd drive
"$edit" --window --scale 1 A.TXT 2>../stderr &
pid=$!
cd ..
id=$(wait_window)
xdotool windowmove "$id" 0 0
xdotool windowfocus --sync "$id"
type_keys
check_window "$id" 1 ref.png 640x450+0+0
echo "ok scale 1"

# --- resized: the largest whole scale that fits, centred on black
xdotool windowmove "$id" 0 0
xdotool windowsize "$id" 1400 1000
convert ref.png -scale 200% ref2.png
check_window "$id" 2 ref2.png 1280x900+60+50
[ "$(convert shot_full.png -crop 60x1000+0+0 -format '%[fx:maxima]' info:)" = 0 ] ||
  fail "the border is not black"
echo "ok resized"

# --- SIGTERM: exit 35, the changed text rescued and said on standard error
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 35 ] || fail "SIGTERM: status $status"
grep -q 'stopped by SIGTERM; the changed text is saved in' stderr || fail "no rescue report"
ls drive/A.TXT.save >/dev/null 2>&1 || ls drive/*.save >/dev/null 2>&1 || fail "no rescue file"
echo "ok SIGTERM"

# --- scale 2 from the start: every pixel doubled
printf 'first line\r\nsecond line\r\n' >drive/A.TXT
rm -f drive/*.save
cd drive
"$edit" --window --scale 2 A.TXT 2>../stderr &
pid=$!
cd ..
id=$(wait_window)
xdotool windowmove "$id" 0 0
xdotool windowfocus --sync "$id"
type_keys
check_window "$id" 2 ref2.png 1280x900+0+0
echo "ok scale 2"
