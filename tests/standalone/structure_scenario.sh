#!/usr/bin/env bash
# Drives the standalone program's "Estructura" tab as a user does, on a
# virtual display of its own: opens tests/data/project/melodia_importada.cantabelproj
# through "Proyecto…", presses "Generar", goes to "Estructura", presses "+"
# three times on the first row, "Añadir sección", "Aplicar y orquestar" and
# "Volver a la forma predefinida", photographing every step. It fails when
# the header's undo button, the rows or the summary do not change as they should.
# Usage: tests/standalone/structure_scenario.sh [output folder]   (default: build/screenshots/structure)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/standalone/standalone_session.sh

begin_scenario structure "$@"
project=$PWD/tests/data/project/melodia_importada.cantabelproj

rest() { xdotool mousemove $((ex + ew / 2)) $((ey + 40)); sleep 0.6; }

open_project_and_generate "$project"

show_tab 2
rest
shoot_editor 2-structure

# The list of sections, the rows shown in its first 300 pixels.
shoot_rows() { bounds listaSecciones; shoot_box "$1" $bx $by $bw $((bh < 300 ? bh : 300)); }

shoot_component undo-before undo
shoot_component summary-before structureSummary
for _ in 1 2 3; do
  click_on barsPlus
  sleep 0.4
done
rest
shoot_editor 3-plus-three-times
shoot_component undo-after-plus undo
shoot_component summary-after-plus structureSummary
differs undo-before undo-after-plus || fail "the header's undo button did not change after +"
differs summary-before summary-after-plus || fail "the summary did not count the new bars"

click_on addSection
sleep 0.8
rest
shoot_editor 4-section-added
shoot_component summary-after-add structureSummary
differs summary-after-plus summary-after-add || fail "Añadir sección added nothing"

shoot_rows rows-before-apply
click_on applyStructure
sleep 2
rest
shoot_editor 5-applied
shoot_rows rows-after-apply
differs rows-before-apply rows-after-apply || fail "Aplicar y orquestar showed no chords"

click_on revertStructure
sleep 1
rest
shoot_editor 6-reverted
shoot_component summary-after-revert structureSummary
differs summary-after-add summary-after-revert || fail "the template form did not come back"

close_app
echo "pictures in $out"
