#!/usr/bin/env bash
# Drives the standalone program's "Orquestar" tab as a user does, on a
# virtual display of its own: opens tests/data/project/melodia_importada.cantabelproj
# through "Proyecto…" > "Cargar proyecto…" (the path typed into the dialog's
# file field, then "Open"), presses "Generar" twice and photographs every step.
# At 560x620 the wheel scrolls the left column. It fails when the header's undo button or the A/B button does not change
# as the steps should make them.
# Usage: scripts/orchestrate_scenario.sh [output folder]   (default: build/screenshots/orchestrate)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/standalone_session.sh

app=${CANTABEL_APP:-$PWD/build/Cantabel_artefacts/Release/Standalone/Cantabel}
out=$(realpath -m "${1:-build/screenshots/orchestrate}")
project=$PWD/tests/data/project/melodia_importada.cantabelproj
mkdir -p "$out"
[ -x "$app" ] || { echo "build the program first: $app"; exit 1; }

export LANG=es_ES.UTF-8 LANGUAGE= LC_ALL=

# The header button centred at editor x $2 (52 or more wide), cut out as $1.
shoot_header_button() { import -window root -crop "52x24+$((ex + $2 - 26))+$((ey + 10))" +repage "$work/$1.png"; }

start_app
sleep 2
read_geometry
header_geometry

shoot_editor 1-start
shoot_header_button ab-start $ab_x
shoot_header_button undo-start $undo_x

open_project_through_dialog "$project" "$out/2-dialog.png"
xdotool mousemove $((ex + ew / 2)) $((ey + eh - 5))
sleep 0.5
shoot_editor 3-loaded

xdotool mousemove $gen_x $gen_y click 1
sleep 1.5
xdotool mousemove $((ex + ew / 2)) $((ey + eh - 5))
sleep 0.5
shoot_editor 4-generated
shoot_header_button ab-first $ab_x
shoot_header_button undo-first $undo_x
differs undo-start undo-first || fail "the undo button did not change after Generar"

xdotool mousemove $gen_x $gen_y click 1
sleep 1.5
xdotool mousemove $((ex + ew / 2)) $((ey + eh - 5))
sleep 0.5
shoot_editor 5-generated-again
shoot_header_button ab-second $ab_x
differs ab-first ab-second || fail "A/B is not enabled after the second generation"

# At the smallest window the left column scrolls above the status line.
xdotool windowsize "$win" $((560 + 8)) $((620 + 34))
sleep 1
read_geometry
shoot_editor 6-small
xdotool mousemove $((ex + 100)) $((ey + 300)) click --repeat 6 --delay 60 5
sleep 0.5
shoot_editor 7-small-scrolled
import -window root -crop "240x200+$((ex + 10))+$((ey + eh - 210))" +repage "$work/foot-top.png"
cp "$out/6-small.png" "$work/before.png"
convert "$work/before.png" -crop "240x200+10+$((eh - 210))" +repage "$work/foot-before.png"
differs foot-before foot-top || fail "the left column did not scroll"

close_app
echo "pictures in $out"
