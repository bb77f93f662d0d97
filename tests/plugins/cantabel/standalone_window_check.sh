#!/usr/bin/env bash
# Starts the standalone program on its own virtual display, checks that its
# window opens and stays up, resizes it, picks a tab, closes it with the
# window's close button, and checks that the next start brings back the
# same size and tab. Usage: standalone_window_check.sh <Cantabel executable>
set -euo pipefail
app=$(realpath "$1")
if [ -z "${CANTABEL_OWN_DISPLAY:-}" ]; then
  # A display of its own: clicks must not land on another test's window.
  CANTABEL_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1400x1100x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"

fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && tail -20 "$work/app.log"; exit 1; }

start_app() {
  "$app" >"$work/app.log" 2>&1 &
  pid=$!
  win=""
  for _ in $(seq 1 150); do
    win=$(xdotool search --onlyvisible --name '^Cantabel$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
    sleep 0.1
  done
  [ -n "$win" ] || fail "no window within 15 s"
}

# The window's frame: a 4-pixel border and the title bar above the editor.
read_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  ex=$((X + 4))
  ey=$((Y + 30))
}

start_app
sleep 4
kill -0 "$pid" 2>/dev/null || fail "the program did not stay up"
read_geometry
[ "$WIDTH" -eq 688 ] && [ "$HEIGHT" -eq 834 ] || fail "first window ${WIDTH}x${HEIGHT}, expected the 680x800 editor"

xdotool windowsize "$win" 908 734
sleep 1
read_geometry
[ "$WIDTH" -eq 908 ] && [ "$HEIGHT" -eq 734 ] || fail "resize gave ${WIDTH}x${HEIGHT}"
# "Recetas", the fourth tab.
xdotool mousemove $((ex + 260)) $((ey + 59)) click 1
sleep 1
import -window root -crop "900x30+${ex}+$((ey + 44))" +repage "$work/tabs-before.png"

# The close button at the right of the title bar.
xdotool mousemove $((X + WIDTH - 21)) $((Y + 16)) click 1
for _ in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fail "the close button did not end the program"; fi
wait "$pid" || true
pid=""
[ -f "$HOME/.config/Cantabel.settings" ] || fail "no settings file after closing"

start_app
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the second start did not stay up"
read_geometry
[ "$WIDTH" -eq 908 ] && [ "$HEIGHT" -eq 734 ] || fail "restart gave ${WIDTH}x${HEIGHT}, expected 908x734"
import -window root -crop "900x30+${ex}+$((ey + 44))" +repage "$work/tabs-after.png"
differing=$(compare -metric AE "$work/tabs-before.png" "$work/tabs-after.png" null: 2>&1 || true)
# Another front tab moves its gold bar and face: hundreds of pixels.
[ "${differing%%.*}" -le 40 ] 2>/dev/null || fail "the tab bar differs after the restart ($differing pixels): another tab is open"

echo "standalone window: opened, stayed up, kept 900x700 and its tab across a restart"
