#!/usr/bin/env bash
# Drives the standalone program's "Melodía base" and "Recetas" tabs as a user
# does, on a virtual display of its own: tonic D, "Dorico", 3/4 and "Generar
# base"; "Segundo tema" and back; a drag from the roll onto a GTK 3 drop
# target, whose URI must name "melodia_base.mid" and whose notes mido reads;
# a recipe saved under a typed name, "Cargar" after a style change, the
# recipe still there after a restart, "Borrar", and gone after a restart.
# Then both tabs in both languages at 680x800 and 560x620.
# Usage: scripts/base_recipes_scenario.sh [output folder]   (default: build/screenshots/base-recipes)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/standalone_session.sh

app=${CANTABEL_APP:-$PWD/build/Cantabel_artefacts/Release/Standalone/Cantabel}
out=$(realpath -m "${1:-build/screenshots/base-recipes}")
mkdir -p "$out"
[ -x "$app" ] || { echo "build the program first: $app"; exit 1; }

export LANG=es_ES.UTF-8 LANGUAGE= LC_ALL=

# A region of the view (x y w h; the view starts 74 pixels below the editor's top) cut out as $1.
shoot_region() { import -window root -crop "${4}x${5}+$((ex + $2))+$((ey + 74 + $3))" +repage "$work/$1.png"; }
at_view() { xdotool mousemove $((ex + $1)) $((ey + 74 + $2)); }
click_view() { at_view "$1" "$2"; xdotool click 1; sleep 0.4; }
rest() { xdotool mousemove $((ex + ew / 2)) $((ey + 40)); sleep 0.6; }
# Opens the combo box at ($1, $2) and moves its highlight by $3 ("Down" or "Up") $4 times.
choose() {
  click_view "$1" "$2"
  sleep 0.3
  for ((i = 0; i < $4; i++)); do xdotool key "$3"; sleep 0.05; done
  xdotool key Return
  sleep 0.4
}
recipes_file() { find "$HOME" -name 'recipes.cantabelrec' 2>/dev/null | head -1; }

# The tabs' x positions: clicks along the bar, each change of the bar is the next tab.
find_tabs() {
  # From "Orquestar": a new session opens on the tab the last one closed on.
  xdotool mousemove $((ex + 20)) $((ey + 59)) click 1
  sleep 0.6
  walk_tab_bar 3 "the tabs were not found"
  xdotool mousemove $((ex + 20)) $((ey + 59)) click 1
  sleep 0.4
}
tab() { xdotool mousemove $((ex + tab_x[$1])) $((ey + 59)) click 1; sleep 0.6; rest; }
orchestrate_tab() { xdotool mousemove $((ex + 20)) $((ey + 59)) click 1; sleep 0.6; rest; }

start_app
sleep 2
read_geometry
[ "$ew" -eq 680 ] || fail "the window is not 680 wide: $ew"
find_tabs

# "Melodía base": tonic D, "Dorico", 3/4, "Generar base".
tab 0
shoot_editor 1-base-start
choose 68 65 Down 2
choose 392 65 Down 5
choose 557 151 Up 1
shoot_region status-before 10 326 660 22
shoot_region roll-empty 20 430 640 276
click_view 340 304
rest
shoot_editor 2-base-generated
shoot_region status-after 10 326 660 22
shoot_region roll-main 20 430 640 276
differs status-before status-after || fail "Generar base wrote no status"
differs roll-empty roll-main || fail "the roll stayed empty"

# "Segundo tema" shows another line; "Tema principal" brings the melody back.
choose 100 411 Down 1
rest
shoot_editor 3-second-theme
shoot_region roll-second 20 430 640 276
differs roll-main roll-second || fail "Segundo tema showed the same line"
choose 100 411 Up 1
rest
shoot_region roll-back 20 430 640 276
shoot_editor 3-main-again
differs roll-second roll-back || fail "Tema principal did not bring the melody back"

# A drag from the roll's empty top right onto a drop target to the right of the window.
drag_base_melody_to_drop_target $((ex + 600)) $((ey + 74 + 492))
/usr/bin/python3 - "$path" >"$work/mido.txt" <<'PY'
import mido, sys
f = mido.MidiFile(sys.argv[1])
notes = [m for t in f.tracks for m in t if m.type == "note_on" and m.velocity > 0]
metre = [m for t in f.tracks for m in t if m.type == "time_signature"]
print(len(notes), "%d/%d" % (metre[0].numerator, metre[0].denominator) if metre else "-")
PY
read -r notes metre <"$work/mido.txt"
echo "mido reads $notes notes in $metre"
[ "$notes" -gt 0 ] || fail "mido reads no notes"
[ "$metre" = "3/4" ] || fail "the file's metre is $metre, not 3/4"
rest
shoot_editor 4-dragged

# "Recetas": a recipe saved under a typed name.
tab 2
shoot_editor 5-recipes-empty
click_view 375 119
xdotool key ctrl+a
xdotool type --delay 5 "Mi receta"
click_view 100 152
rest
shoot_editor 6-recipe-saved
grep -q 'Mi receta' "$(recipes_file)" || fail "the recipes file does not hold the recipe"
choose 340 51 Down 1
rest
shoot_editor 7-recipe-chosen

# A style change in "Orquestar", then "Cargar".
orchestrate_tab
choose 60 65 Down 3
rest
shoot_editor 8-style-changed
header_geometry
shoot_region undo-before $((undo_x - 60)) -64 120 24
tab 2
choose 340 51 Down 1
click_view 264 152
rest
shoot_editor 9-recipe-loaded
shoot_region undo-after $((undo_x - 60)) -64 120 24
differs undo-before undo-after || fail "the header's undo button did not change after Cargar"
close_app

# Still there after a restart; "Borrar"; gone after another.
start_app
sleep 2
read_geometry
find_tabs
tab 2
choose 340 51 Down 1
rest
shoot_editor 10-after-restart
click_view 586 152
rest
shoot_editor 11-deleted
grep -q 'Mi receta' "$(recipes_file)" && fail "the recipes file still holds the recipe"
close_app
start_app
sleep 2
read_geometry
find_tabs
tab 2
shoot_editor 12-gone-after-restart

# Both tabs at both sizes in both languages.
shoot_sizes() {
  for size in "680 800" "560 620"; do
    set -- $size
    xdotool windowsize "$win" $(($1 + 8)) $(($2 + 34)); sleep 1; read_geometry
    find_tabs
    tab 0; shoot_editor "13-$lang-base-$1x$2"
    tab 2; shoot_editor "13-$lang-recipes-$1x$2"
  done
}
lang=es
shoot_sizes
restart_in_language en
read_geometry
lang=en
shoot_sizes
close_app
echo "pictures in $out"
