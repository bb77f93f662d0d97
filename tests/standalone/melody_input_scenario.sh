#!/usr/bin/env bash
# Drives the melody input and playback of "Orquestar" in the standalone
# program as a user does, on a virtual display of its own, with a paced audio
# device (jackd's dummy driver, reached through ALSA's jack plug-in):
# "Importar .mid" with a path typed into the dialog's file field and "Open";
# "Editar base" and a click in the roll's grid; "Tocar" in the roll, shot
# twice a second apart; the wheel over the roll; a drag from the roll onto a
# GTK 3 drop target, whose URI must name "melodia_base.mid" and whose notes
# mido reads. Then the view in both languages at 680x800 and 560x620.
# Usage: tests/standalone/melody_input_scenario.sh [output folder]   (default: build/screenshots/melody-input)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/standalone/standalone_session.sh

begin_scenario melody-input "$@"
melody=$PWD/tests/data/midi/pistas_bateria.mid

start_paced_audio

rest() { xdotool mousemove $((ex + ew / 2)) $((ey + eh - 5)); sleep 0.5; }
status_shot() { shoot_component "$1" status; }
# The roll's grid (gx, gy, gw, gh, screen): the roll less its 52-pixel key
# strip at the left and its transport and ruler, 44 pixels, at the top.
grid_bounds() {
  bounds roll
  gx=$((bx + 52)) gy=$((by + 44)) gw=$((bw - 52)) gh=$((bh - 44))
}
shoot_grid() { grid_bounds; shoot_box "$1" $gx $gy $gw $gh; }
shoot_keys() { grid_bounds; shoot_box "$1" $bx $gy 52 $gh; }

start_app
sleep 2
read_geometry
[ "$ew" -eq 680 ] || fail "the window is not 680 wide: $ew"
shoot_editor 1-start

# "Importar .mid"; the dialog's shots named after $1.
import_melody() {
  status_shot status-start
  click_on importMelody
  answer_dialog 'Importar .mid' "$melody" "$out/$1-dialog-typed.png" "$out/$1-dialog.png"
  rest
  shoot_editor "$1-imported"
  status_shot status-imported
  differs status-start status-imported || fail "no status after the import"
}
import_melody 2

# "Editar base", then a click in the grid's top left, where the melody has no note.
click_on editBase
rest
shoot_grid roll-before
grid_bounds
xdotool mousemove $((gx + 20)) $((gy + 13)) click 1
rest
shoot_editor 4-note-added
shoot_grid roll-after
differs roll-before roll-after || fail "the click added no note"

# "Tocar" in the roll's header: the play line moves while jack runs.
click_on rollPlay
sleep 0.5
shoot_grid play-1
sleep 1
shoot_grid play-2
shoot_editor 5-playing
differs play-1 play-2 || fail "the play line did not move in a second"
# "Parar".
click_on rollStop
rest

# The wheel over the roll moves the pitch window (the key strip's labels).
shoot_keys keys-before
grid_bounds
xdotool mousemove $((gx + gw / 2)) $((gy + gh / 2)) click 4
rest
shoot_keys keys-after
shoot_editor 6-wheel
differs keys-before keys-after || fail "the wheel did not move the pitch window"

# A drag from the roll onto a drop target to the right of the window.
grid_bounds
drag_base_melody_to_drop_target $((gx + gw * 4 / 5)) $((gy + gh * 2 / 3))
notes=$(/usr/bin/python3 -c 'import mido, sys; print(sum(1 for t in mido.MidiFile(sys.argv[1]).tracks for m in t if m.type == "note_on" and m.velocity > 0))' "$path")
echo "mido reads $notes notes"
[ "$notes" -eq 13 ] || fail "mido reads $notes notes, not the 12 imported and the one drawn"
rest
shoot_editor 7-dropped

# Both sizes in both languages.
shoot_sizes() {
  xdotool windowsize "$win" $((680 + 8)) $((800 + 34)); sleep 1; read_geometry; rest
  shoot_editor "8-$1-680x800"
  xdotool windowsize "$win" $((560 + 8)) $((620 + 34)); sleep 1; read_geometry; rest
  shoot_editor "8-$1-560x620"
}
shoot_sizes es
restart_in_language en
xdotool windowsize "$win" $((680 + 8)) $((800 + 34)); sleep 1; read_geometry
import_melody 9-en
click_on editBase
shoot_sizes en
close_app
echo "pictures in $out"
