#!/usr/bin/env bash
# Photographs the standalone program's main window as a user meets it, on a
# virtual display of its own: every tab and the header at 680x800, 1380x800
# and 560x620, first in Spanish; then the language box is switched to English by
# hand, the window closed with its close button and opened again, and the
# same pictures are taken in English. Last, with a meter peer standing for
# six tracks in calibration states 0..5 on this user's meter block, the tabs
# are taken again in English and Spanish (tab5, "Equilibrio", shows every
# state's pill).
# Usage: scripts/screenshots.sh [output folder]   (default: build/screenshots/standalone)
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/standalone/standalone_session.sh

begin_scenario standalone "$@"
peer=${CANTABEL_METER_PEER:-$(dirname "$app")/../../../tools/meterpeer/cantabel_meterpeer}

shoot_window() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"; }

# Clicks along the tab bar from left to right; every click that brings a new
# tab to the front gives one picture.
shoot_tabs() {
  local prefix=$1 last="" n=0 x
  for ((x = 20; x < ew - 10 && n < 6; x += 25)); do
    xdotool mousemove $((ex + x)) $((ey + 59)) click 1
    sleep 0.5
    import -window root -crop "${ew}x30+${ex}+$((ey + 44))" +repage "$work/bar.png"
    if [ -n "$last" ]; then
      local d
      d=$(compare -metric AE "$last" "$work/bar.png" null: 2>&1 || true)
      [ "${d%%.*}" -le 200 ] && continue
    fi
    cp "$work/bar.png" "$work/last-bar.png"
    last=$work/last-bar.png
    shoot_window "$out/$prefix-tab$n.png"
    n=$((n + 1))
  done
  echo "$prefix: $n tabs"
}

shoot_sizes() {
  local lang=$1 size w h
  for size in 680x800 1380x800 560x620; do
    w=${size%x*}
    h=${size#*x}
    # At the screen's corner, so that the widest size stays on the screen.
    xdotool windowmove "$win" 0 0
    xdotool windowsize "$win" $((w + 8)) $((h + 34))
    sleep 1
    read_geometry
    [ "$ew" -eq "$w" ] && [ "$eh" -eq "$h" ] || echo "warning: editor is ${ew}x${eh}, wanted $size"
    import -window root -crop "${ew}x44+${ex}+${ey}" +repage "$out/$lang-$size-header.png"
    shoot_tabs "$lang-$size"
  done
}

# One peer process holds six live meter slots on the tracks at the top of
# the balance table (Piccolo, Flautas, Oboes, Corno inglés, Clarinetes, Saxo
# alto), one slot per calibration state.
peer_slots=()
start_peers() {
  mkfifo "$work/peer.in"
  "$peer" "/CantabelRuduvuzes13-$(id -u)" <"$work/peer.in" >"$work/peer.out" 2>&1 &
  peer_pid=$!
  exec 7>"$work/peer.in"
  local tracks=(19 0 1 18 2 36) state slot base
  for state in 0 1 2 3 4 5; do
    echo claim >&7
    sleep 0.3
    slot=$(grep '^slot ' "$work/peer.out" | tail -1 | cut -d' ' -f2)
    [ -n "$slot" ] && [ "$slot" -ge 0 ] || fail "the meter peer found no free slot"
    peer_slots+=("$slot")
    base=$((64 + 7688 * slot))
    echo "set $((base + 8)) i ${tracks[$state]}" >&7
    echo "set $((base + 16)) i $state" >&7
    echo "set $((base + 24)) f -18.4" >&7
    [ "$state" -ne 4 ] || echo "set $((base + 20)) f -21" >&7
  done
  echo "beatevery 100" >&7
}
stop_peers() {
  local slot
  for slot in "${peer_slots[@]}"; do echo "release $slot" >&7; done
  echo quit >&7
  exec 7>&-
  wait "$peer_pid" || true
}

start_app
sleep 2
read_geometry
shoot_sizes es

# The project menu and the language box, opened as a user opens them, over
# the first tab, whose status line shows the language hint.
xdotool mousemove $((ex + 20)) $((ey + 59)) click 1
sleep 0.5
box=$((ew / 5)); [ $box -gt 158 ] && box=158; [ $box -lt 120 ] && box=120
right=$((ew - box))
xdotool mousemove $((ex + right - 104 + 43)) $((ey + 22)) click 1
sleep 0.7
import -window root -crop "420x160+$((ex + ew - 420))+${ey}" +repage "$out/es-project-menu.png"
xdotool key Escape
sleep 0.3
xdotool mousemove $((ex + right - 10 + box / 2)) $((ey + 22)) click 1
sleep 0.7
import -window root -crop "420x160+$((ex + ew - 420))+${ey}" +repage "$out/es-language-menu.png"
# The third item, "Language: English".
xdotool mousemove $((ex + right - 10 + box / 2)) $((ey + 22 + 3 + 22 * 3)) click 1
sleep 0.5
choice=$(cat "$XDG_CONFIG_HOME/Cantabel/idioma.txt" 2>/dev/null || true)
echo "language file after choosing English: '$choice'"
sleep 1
shoot_window "$out/es-after-choosing-english.png"
close_app

start_app
sleep 2
read_geometry
echo "reopened at ${ew}x${eh}"
shoot_sizes en

if [ -x "$peer" ]; then
  start_peers
  sleep 1
  shoot_sizes en-peers
  close_app
  printf 'es' >"$XDG_CONFIG_HOME/Cantabel/idioma.txt"
  start_app
  sleep 2
  read_geometry
  shoot_sizes es-peers
  stop_peers
else
  echo "no meter peer at $peer: no pictures with meters"
fi
close_app
echo "pictures in $out"
