#!/usr/bin/env bash
# Drives the standalone program as a user who saves a piece and comes back to
# it, on a virtual display of its own: a melody imported and "Generar", the
# long and short notes split in "Exportación", then "Stems MIDI…" and
# "Reaper…" (orquesta.mid, orquesta_sin_melodia.mid, the script, the track
# map and the readme); the project saved, the program closed and started
# again, the project opened and the same exports made. It fails when any
# exported file differs byte for byte from the one made before saving.
# Usage: tests/standalone/reopen_exports_scenario.sh [output folder]   (default: build/screenshots/reopen-exports)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/standalone/standalone_session.sh

begin_scenario reopen-exports "$@"
melody=$PWD/tests/data/midi/pistas_bateria.mid

exports=$HOME/Documents/Cantabel
files="orquesta.mid orquesta_sin_melodia.mid orchestra_reaper.lua daw_map.csv LEEME.txt"

rest() { xdotool mousemove $((ex + ew / 2)) $((ey + eh - 5)); sleep 0.5; }

# "Stems MIDI…" into $1/stems.mid, then "Reaper…", and the export folder's
# files copied beside it.
export_into() {
  mkdir -p "$1"
  rm -f "$exports"/*
  click_on stems
  answer_dialog 'Guardar stems' "$1/stems.mid"
  rest
  [ -f "$1/stems.mid" ] || fail "no stems.mid in $1"
  click_on reaper
  sleep 1.5
  rest
  local f
  for f in $files; do
    [ -f "$exports/$f" ] || fail "no $f after Reaper…"
    cp "$exports/$f" "$1/$f"
  done
}

start_app
sleep 2
xdotool windowsize "$win" $((680 + 8)) $((800 + 34)); sleep 1
read_geometry

# A melody through "Importar .mid", then "Generar".
click_on importMelody
answer_dialog 'Importar melodia' "$melody"
rest
click_on generate
sleep 2
rest
shoot_editor 1-generated

# "Separar notas largas y cortas": the first toggle of "Exportación", the
# fifth tab; then back to "Orquestar".
show_tab 4
click_on split
sleep 0.8
rest
shoot_editor 2-split
show_tab 0
sleep 0.8
rest

export_into "$work/before"
shoot_editor 3-exported
tracks=$(/usr/bin/python3 -c 'import mido, sys; print(len(mido.MidiFile(sys.argv[1]).tracks))' "$work/before/orquesta.mid")
long_short=$(grep -c '(corto)' "$work/before/daw_map.csv" || true)
echo "orquesta.mid holds $tracks tracks, $long_short of them short-note tracks"
[ "$long_short" -gt 0 ] || fail "the split gave no short-note tracks"

# The project saved through "Proyecto…" > "Guardar proyecto…".
click_on projectMenu
sleep 0.7
xdotool key Down Return
answer_dialog 'Guardar proyecto' "$work/obra"
[ -f "$work/obra.cantabelproj" ] || fail "no obra.cantabelproj"
close_app

# Started again without the state the wrapper kept: the project alone
# brings the piece back.
find "$HOME" -name '*.settings' -delete
start_app
sleep 2
xdotool windowsize "$win" $((680 + 8)) $((800 + 34)); sleep 1
read_geometry
open_project_through_dialog "$work/obra.cantabelproj"
rest
shoot_editor 4-opened

export_into "$work/after"
shoot_editor 5-exported-again
close_app

status=0
for f in stems.mid $files; do
  if cmp -s "$work/before/$f" "$work/after/$f"; then
    echo "same: $f"
  else
    echo "DIFFERS: $f"
    cp "$work/before/$f" "$out/before-$f"
    cp "$work/after/$f" "$out/after-$f"
    status=1
  fi
done
# An independent reading of the split file, track by track.
/usr/bin/python3 - "$work/before/orquesta.mid" "$work/after/orquesta.mid" <<'PY' || status=1
import mido, sys
def notes(path):
    out = []
    for track in mido.MidiFile(path).tracks:
        now, found = 0, []
        for m in track:
            now += m.time
            if m.type == "note_on" and m.velocity > 0:
                found.append((now, m.note))
        out.append(found)
    return out
a, b = notes(sys.argv[1]), notes(sys.argv[2])
moved = sum(1 for x, y in zip(a, b) if x != y) + abs(len(a) - len(b))
print("mido: %d of %d tracks differ" % (moved, len(a)))
sys.exit(1 if moved else 0)
PY
[ $status -eq 0 ] || fail "the exports after opening the project differ (copies in $out)"
echo "pictures in $out"
