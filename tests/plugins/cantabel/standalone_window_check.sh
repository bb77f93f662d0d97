#!/usr/bin/env bash
# Starts the standalone program on its own virtual display, checks that its
# window opens and stays up, resizes it, picks a tab, closes it with the
# window's close button, and checks that the next start brings back the
# same size and tab. Usage: standalone_window_check.sh <Cantabel executable>
set -euo pipefail
app=$(realpath "$1")
source "$(dirname "$(realpath "$0")")/../../standalone/standalone_session.sh"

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

close_app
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
