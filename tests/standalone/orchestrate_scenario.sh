#!/usr/bin/env bash
# Drives the standalone program's "Orquestar" tab as a user does, on a
# virtual display of its own: opens tests/data/project/melodia_importada.cantabelproj
# through "Proyecto…" > "Cargar proyecto…" (the path typed into the dialog's
# file field, then "Open"), presses "Generar" twice and photographs every step.
# At 560x620 the wheel scrolls the left column. It fails when the header's undo button or the A/B button does not change
# as the steps should make them.
# Usage: tests/standalone/orchestrate_scenario.sh [output folder]   (default: build/screenshots/orchestrate)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/standalone/standalone_session.sh

begin_scenario orchestrate "$@"
project=$PWD/tests/data/project/melodia_importada.cantabelproj

start_app
sleep 2
read_geometry

shoot_editor 1-start
shoot_component ab-start ab
shoot_component undo-start undo

open_project_through_dialog "$project" "$out/2-dialog.png"
xdotool mousemove $((ex + ew / 2)) $((ey + eh - 5))
sleep 0.5
shoot_editor 3-loaded

click_on generate
sleep 1.5
xdotool mousemove $((ex + ew / 2)) $((ey + eh - 5))
sleep 0.5
shoot_editor 4-generated
shoot_component ab-first ab
shoot_component undo-first undo
differs undo-start undo-first || fail "the undo button did not change after Generar"

click_on generate
sleep 1.5
xdotool mousemove $((ex + ew / 2)) $((ey + eh - 5))
sleep 0.5
shoot_editor 5-generated-again
shoot_component ab-second ab
differs ab-first ab-second || fail "A/B is not enabled after the second generation"

# At the smallest window the left column scrolls above the status line.
xdotool windowsize "$win" $((560 + 8)) $((620 + 34))
sleep 1
read_geometry
shoot_editor 6-small
# The foot of the left column, 200 pixels high, before and after the wheel,
# turned over the column's left margin (over a slider it would move the slider).
bounds leftColumn
foot="240x200+$((bx - ex))+$((by + bh - 200 - ey))"
xdotool mousemove $((bx + 4)) $cy
xdotool click --repeat 6 --delay 60 5
sleep 0.5
shoot_editor 7-small-scrolled
convert "$out/7-small-scrolled.png" -crop "$foot" +repage "$work/foot-top.png"
convert "$out/6-small.png" -crop "$foot" +repage "$work/foot-before.png"
differs foot-before foot-top || fail "the left column did not scroll"

close_app
echo "pictures in $out"
