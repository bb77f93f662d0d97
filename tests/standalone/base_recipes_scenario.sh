#!/usr/bin/env bash
# Drives the standalone program's "Melodía base" and "Recetas" tabs as a user
# does, on a virtual display of its own: tonic D, "Dorico", 3/4 and "Generar
# base"; "Segundo tema" and back; a drag from the roll onto a GTK 3 drop
# target, whose URI must name "melodia_base.mid" and whose notes mido reads;
# a recipe saved under a typed name, "Cargar" after a style change, the
# recipe still there after a restart, "Borrar", and gone after a restart.
# Then both tabs in both languages at 680x800 and 560x620.
# Usage: tests/standalone/base_recipes_scenario.sh [output folder]   (default: build/screenshots/base-recipes)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/standalone/standalone_session.sh

begin_scenario base-recipes "$@"

rest() { xdotool mousemove $((ex + ew / 2)) $((ey + 40)); sleep 0.6; }
click() { click_on "$1"; sleep 0.4; }
# Opens the combo box $1 and moves its highlight by $2 ("Down" or "Up") $3 times.
choose() {
  click "$1"
  sleep 0.3
  for ((i = 0; i < $3; i++)); do xdotool key "$2"; sleep 0.05; done
  xdotool key Return
  sleep 0.4
}
recipes_file() { find "$HOME" -name 'recipes.cantabelrec' 2>/dev/null | head -1; }
# Tab $1 to the front: 0 "Orquestar", 1 "Melodía base", 3 "Recetas".
tab() { show_tab "$1"; sleep 0.2; rest; }

start_app
sleep 2
read_geometry
[ "$ew" -eq 680 ] || fail "the window is not 680 wide: $ew"

# "Melodía base": tonic D, "Dorico", 3/4, "Generar base".
tab 1
shoot_editor 1-base-start
choose tonic Down 2
choose scale Down 5
choose metre Up 1
shoot_component status-before status
shoot_component roll-empty roll
click generateBase
rest
shoot_editor 2-base-generated
shoot_component status-after status
shoot_component roll-main roll
differs status-before status-after || fail "Generar base wrote no status"
differs roll-empty roll-main || fail "the roll stayed empty"

# "Segundo tema" shows another line; "Tema principal" brings the melody back.
choose theme Down 1
rest
shoot_editor 3-second-theme
shoot_component roll-second roll
differs roll-main roll-second || fail "Segundo tema showed the same line"
choose theme Up 1
rest
shoot_component roll-back roll
shoot_editor 3-main-again
differs roll-second roll-back || fail "Tema principal did not bring the melody back"

# A drag from the roll's empty top right onto a drop target to the right of the window.
bounds roll
drag_base_melody_to_drop_target $((bx + bw - 40)) $((by + 62))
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
tab 3
shoot_editor 5-recipes-empty
click recipeName
xdotool key ctrl+a
xdotool type --delay 5 "Mi receta"
click saveRecipe
rest
shoot_editor 6-recipe-saved
grep -q 'Mi receta' "$(recipes_file)" || fail "the recipes file does not hold the recipe"
choose recipeList Down 1
rest
shoot_editor 7-recipe-chosen

# A style change in "Orquestar", then "Cargar".
tab 0
choose style Down 3
rest
shoot_editor 8-style-changed
shoot_component undo-before undo
tab 3
choose recipeList Down 1
click loadRecipe
rest
shoot_editor 9-recipe-loaded
shoot_component undo-after undo
differs undo-before undo-after || fail "the header's undo button did not change after Cargar"
close_app

# Still there after a restart; "Borrar"; gone after another.
start_app
sleep 2
read_geometry
tab 3
choose recipeList Down 1
rest
shoot_editor 10-after-restart
click deleteRecipe
rest
shoot_editor 11-deleted
grep -q 'Mi receta' "$(recipes_file)" && fail "the recipes file still holds the recipe"
close_app
start_app
sleep 2
read_geometry
tab 3
shoot_editor 12-gone-after-restart

# Both tabs at both sizes in both languages.
shoot_sizes() {
  for size in "680 800" "560 620"; do
    set -- $size
    xdotool windowsize "$win" $(($1 + 8)) $(($2 + 34)); sleep 1; read_geometry
        tab 1; shoot_editor "13-$lang-base-$1x$2"
    tab 3; shoot_editor "13-$lang-recipes-$1x$2"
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
