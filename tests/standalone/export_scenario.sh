#!/usr/bin/env bash
# Drives the standalone program's "Exportación" tab as a user does, on a
# virtual display of its own: opens tests/data/project/melodia_importada.cantabelproj
# through "Proyecto…", presses "Generar", goes to "Exportación", chooses
# "Violines I", presses "Poner C-1…G-1" and the split toggle, "Guardar como
# texto", saves the key map through its dialog, changes a key and loads the
# map back, photographing every step. It fails when the summary, the table,
# the guide file, the status line or the key field do not change as they should.
# Usage: tests/standalone/export_scenario.sh [output folder]   (default: build/screenshots/export)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/standalone/standalone_session.sh

begin_scenario export "$@"
project=$PWD/tests/data/project/melodia_importada.cantabelproj

mkdir -p "$HOME/Documents"

rest() { xdotool mousemove $((ex + ew / 2)) $((ey + 30)); sleep 0.6; }

open_project_and_generate "$project"

show_tab 4
rest
shoot_editor 2-export

# "Violines I": the part box takes the focus, the arrows walk the score order.
shoot_component keys-before techniqueList
click_on exportPart
sleep 0.5
xdotool key Escape
sleep 0.3
for _ in 1 2 3 4 5; do xdotool key Down; sleep 0.2; done
rest
shoot_editor 3-violins
shoot_component keys-violins techniqueList
shoot_component sentence-before exportSummary
# The violins' rows come after the woodwinds and brass: the wheel brings them up.
point_at exportTable
for _ in 1 2 3; do xdotool click 5; sleep 0.1; done
rest
shoot_component table-before exportTable

click_on defaultKeys
sleep 0.6
rest
shoot_editor 4-default-keys
for _ in 1 2 3 4 5 6 7 8 9 10; do
  shoot_component keys-default techniqueList
  shoot_component table-default exportTable
  differs keys-violins keys-default && differs table-before table-default && break
  sleep 0.5
done
differs keys-violins keys-default || fail "Poner C-1…G-1 set no keys"
differs table-before table-default || fail "the Keyswitches column did not change"
# The summary is rebuilt by the view's timer: a loaded machine takes longer.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  shoot_component sentence-default exportSummary
  differs sentence-before sentence-default && break
  sleep 0.5
done
differs sentence-before sentence-default || fail "the summary sentence did not count the keyswitches"

click_on split
sleep 0.6
rest
shoot_editor 5-split
shoot_component sentence-split exportSummary
differs sentence-before sentence-split || fail "the summary sentence did not change with the split"

# The guide, CR LF.
click_on saveGuide
sleep 0.6
guide=$HOME/Documents/bounce.txt
[ -f "$guide" ] || fail "no bounce.txt in $HOME/Documents"
file "$guide" | grep -q "CRLF" || fail "bounce.txt is not CRLF: $(file "$guide")"

# The key map saved, a key changed, the map loaded back.
map=$work/mapa_violines.txt
shoot_component status-before exportStatus
click_on saveKeyMap
answer_dialog 6 "$map" "$out/6-dialog-typed.png" "$out/6-dialog.png"
sleep 0.5
[ -f "$map" ] || fail "the key map was not written"
grep -q "C-1" "$map" || fail "the key map holds no C-1"
shoot_component keys-saved techniqueList

click_on techniqueKey
xdotool key ctrl+a
xdotool type --delay 20 "D0"
xdotool key Return
sleep 0.5
rest
shoot_editor 7-key-changed
shoot_component keys-changed techniqueList
differs keys-saved keys-changed || fail "the typed key did not show"

shoot_component status-before-load exportStatus
click_on loadKeyMap
answer_dialog 8 "$map" "$out/8-dialog-typed.png" "$out/8-dialog.png"
sleep 0.8
rest
shoot_editor 9-map-loaded
shoot_component keys-loaded techniqueList
shoot_component status-loaded exportStatus
differs status-before-load status-loaded || fail "the status line did not report the load"
if differs keys-saved keys-loaded; then fail "the loaded map did not bring the old key back"; fi

# The next generation's "orquesta.mid" carries the violins' keyswitches ahead of their notes.
midi=$HOME/Documents/Cantabel/orquesta.mid
rm -f "$midi"
show_tab 0
sleep 0.2
rest
click_on generate
for _ in $(seq 1 100); do [ -s "$midi" ] && break; sleep 0.1; done
sleep 0.5
[ -s "$midi" ] || fail "no orquesta.mid after Generar"
/usr/bin/python3 - "$midi" <<'PY' || fail "orquesta.mid has no keyswitches ahead of the violins"
import mido, sys
f = mido.MidiFile(sys.argv[1])
keys, notes = [], []
for track in f.tracks:
    name = next((m.name for m in track if m.type == "track_name"), "")
    if not name.startswith("Violines I") or name.startswith("Violines II"):
        continue
    t = 0
    for m in track:
        t += m.time
        if m.type == "note_on" and m.velocity > 0:
            (keys if 12 <= m.note <= 19 else notes).append(t)
print("violin keyswitches", len(keys), "notes", len(notes))
sys.exit(0 if keys and notes and min(keys) <= min(notes) else 1)
PY

close_app
echo "pictures in $out"
