#!/usr/bin/env bash
# Drives the standalone program's "Exportación" tab as a user does, on a
# virtual display of its own: opens tests/data/project/melodia_importada.cantabelproj
# through "Proyecto…", presses "Generar", goes to "Exportación", chooses
# "Violines I", presses "Poner C-1…G-1" and the split toggle, "Guardar como
# texto", saves the key map through its dialog, changes a key and loads the
# map back, photographing every step. It fails when the summary, the table,
# the guide file, the status line or the key field do not change as they should.
# Usage: scripts/export_scenario.sh [output folder]   (default: build/screenshots/export)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/standalone_session.sh

app=${CANTABEL_APP:-$PWD/build/Cantabel_artefacts/Release/Standalone/Cantabel}
out=$(realpath -m "${1:-build/screenshots/export}")
project=$PWD/tests/data/project/melodia_importada.cantabelproj
mkdir -p "$out"
[ -x "$app" ] || { echo "build the program first: $app"; exit 1; }

export LANG=es_ES.UTF-8 LANGUAGE= LC_ALL=
mkdir -p "$HOME/Documents"

# A region of the view (x y w h) cut out as $1.
shoot_region() { import -window root -crop "${4}x${5}+$((ex + vx + $2))+$((ey + vy + $3))" +repage "$work/$1.png"; }
rest() { xdotool mousemove $((ex + ew / 2)) $((ey + 30)); sleep 0.6; }
at_view() { xdotool mousemove $((ex + vx + $1)) $((ey + vy + $2)); }

open_project_and_generate "$project"

# "Exportación" is the fifth tab.
walk_tab_bar 4 "the Exportación tab was not found"
rest
shoot_editor 2-export

# The view's geometry (below the 44-pixel header and the 30-pixel tab bar).
vx=0; vy=74; vw=$ew; vh=$((eh - 74))
eval "$(/usr/bin/python3 - "$vw" "$vh" <<'PY'
import sys
W, H = int(sys.argv[1]) - 20, int(sys.argv[2]) - 20
summary = min(H, max(110, H // 3))
options = 270 if W < 620 else 189
instrument = H - summary - options - 12
if instrument < 190:
    sys.exit("the view scrolls at this size")
cw = W - 20
rows = 6 if W < 620 else 3
y = 34 + rows * 27                      # the keyswitch row
print("map_y=%d save_map_x=%d load_map_x=%d" % (y + 27 + 11, 20 + min(cw // 4, 120) + 75,
      20 + min(cw // 4, 120) + 150 + 4 + 75))
print("status_y=%d status_w=%d" % (y + 54, cw))
print("split_x=%d split_y=%d" % (30, 34 + 11))
iy = 10 + options + 6
print("part_x=%d part_y=%d" % (60, iy + 22 + 11))
top = iy + 22 + 22 + 10
bottom = iy + instrument - 10
tw = min(cw, cw // 2 - 8)
per = max(1, (bottom - top - 54) // 22)
shown = min(8, per)
print("key_x=%d key_y=%d" % (20 + tw - 10 - 22, top + 24 + 11))
print("keys_x=%d keys_y=%d keys_w=%d keys_h=%d" % (20, top + 24, tw, shown * 22))
print("default_x=%d default_y=%d" % (20 + 80, top + 24 + shown * 22 + 6 + 12))
sy = 10 + H - summary
print("guide_x=%d guide_y=%d" % (10 + W - 10 - min(W // 3, 150) // 2, sy + 3 + 10))
print("sentence_y=%d table_y=%d table_h=%d" % (sy + 24, sy + 24 + min((summary - 32) // 2, 64) + 4,
      summary - 32 - min((summary - 32) // 2, 64) - 4))
PY
)"

# "Violines I": the part box takes the focus, the arrows walk the score order.
shoot_region keys-before $keys_x $keys_y $keys_w $keys_h
at_view $part_x $part_y; xdotool click 1
sleep 0.5
xdotool key Escape
sleep 0.3
for _ in 1 2 3 4 5; do xdotool key Down; sleep 0.2; done
rest
shoot_editor 3-violins
shoot_region keys-violins $keys_x $keys_y $keys_w $keys_h
shoot_region sentence-before 20 $sentence_y $((vw - 40)) 14
# The violins' rows come after the woodwinds and brass: the wheel brings them up.
at_view $((vw / 2)) $((table_y + table_h / 2))
for _ in 1 2 3; do xdotool click 5; sleep 0.1; done
rest
shoot_region table-before 20 $table_y $((vw - 40)) $table_h

at_view $default_x $default_y; xdotool click 1
sleep 0.6
rest
shoot_editor 4-default-keys
for _ in 1 2 3 4 5 6 7 8 9 10; do
  shoot_region keys-default $keys_x $keys_y $keys_w $keys_h
  shoot_region table-default 20 $table_y $((vw - 40)) $table_h
  differs keys-violins keys-default && differs table-before table-default && break
  sleep 0.5
done
differs keys-violins keys-default || fail "Poner C-1…G-1 set no keys"
differs table-before table-default || fail "the Keyswitches column did not change"
# The summary is rebuilt by the view's timer: a loaded machine takes longer.
for _ in 1 2 3 4 5 6 7 8 9 10; do
  shoot_region sentence-default 20 $sentence_y $((vw - 40)) 14
  differs sentence-before sentence-default && break
  sleep 0.5
done
differs sentence-before sentence-default || fail "the summary sentence did not count the keyswitches"

at_view $split_x $split_y; xdotool click 1
sleep 0.6
rest
shoot_editor 5-split
shoot_region sentence-split 20 $sentence_y $((vw - 40)) 14
differs sentence-before sentence-split || fail "the summary sentence did not change with the split"

# The guide, CR LF.
at_view $guide_x $guide_y; xdotool click 1
sleep 0.6
guide=$HOME/Documents/bounce.txt
[ -f "$guide" ] || fail "no bounce.txt in $HOME/Documents"
file "$guide" | grep -q "CRLF" || fail "bounce.txt is not CRLF: $(file "$guide")"

# The key map saved, a key changed, the map loaded back.
map=$work/mapa_violines.txt
shoot_region status-before 20 $status_y $status_w 22
at_view $save_map_x $map_y; xdotool click 1
answer_dialog 6 "$map" "$out/6-dialog-typed.png" "$out/6-dialog.png"
sleep 0.5
[ -f "$map" ] || fail "the key map was not written"
grep -q "C-1" "$map" || fail "the key map holds no C-1"
shoot_region keys-saved $keys_x $keys_y $keys_w $keys_h

at_view $key_x $key_y; xdotool click 1
xdotool key ctrl+a
xdotool type --delay 20 "D0"
xdotool key Return
sleep 0.5
rest
shoot_editor 7-key-changed
shoot_region keys-changed $keys_x $keys_y $keys_w $keys_h
differs keys-saved keys-changed || fail "the typed key did not show"

shoot_region status-before-load 20 $status_y $status_w 22
at_view $load_map_x $map_y; xdotool click 1
answer_dialog 8 "$map" "$out/8-dialog-typed.png" "$out/8-dialog.png"
sleep 0.8
rest
shoot_editor 9-map-loaded
shoot_region keys-loaded $keys_x $keys_y $keys_w $keys_h
shoot_region status-loaded 20 $status_y $status_w 22
differs status-before-load status-loaded || fail "the status line did not report the load"
if differs keys-saved keys-loaded; then fail "the loaded map did not bring the old key back"; fi

# The next generation's "orquesta.mid" carries the violins' keyswitches ahead of their notes.
midi=$HOME/Documents/Cantabel/orquesta.mid
rm -f "$midi"
xdotool mousemove $((ex + 20)) $((ey + 59)) click 1
sleep 0.6
rest
xdotool mousemove $gen_x $gen_y click 1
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
