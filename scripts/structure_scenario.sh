#!/usr/bin/env bash
# Drives the standalone program's "Estructura" tab as a user does, on a
# virtual display of its own: opens tests/data/project/melodia_importada.cantabelproj
# through "Proyecto…", presses "Generar", goes to "Estructura", presses "+"
# three times on the first row, "Añadir sección", "Aplicar y orquestar" and
# "Volver a la forma predefinida", photographing every step. It fails when
# the header's undo button, the rows or the summary do not change as they should.
# Usage: scripts/structure_scenario.sh [output folder]   (default: build/screenshots/structure)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/standalone_session.sh

app=${CANTABEL_APP:-$PWD/build/Cantabel_artefacts/Release/Standalone/Cantabel}
out=$(realpath -m "${1:-build/screenshots/structure}")
project=$PWD/tests/data/project/melodia_importada.cantabelproj
mkdir -p "$out"
[ -x "$app" ] || { echo "build the program first: $app"; exit 1; }

export LANG=es_ES.UTF-8 LANGUAGE= LC_ALL=

# A region of the editor (x y w h) cut out as $1.
shoot_region() { import -window root -crop "${4}x${5}+$((ex + $2))+$((ey + $3))" +repage "$work/$1.png"; }
rest() { xdotool mousemove $((ex + ew / 2)) $((ey + 40)); sleep 0.6; }

open_project_and_generate "$project"

# "Estructura" is the third tab.
walk_tab_bar 2 "the Estructura tab was not found"
rest
shoot_editor 2-structure

# The view's geometry (below the 44-pixel header and the 30-pixel tab bar).
vx=0; vy=74; vw=$ew; vh=$((eh - 74))
eval "$(/usr/bin/python3 - "$vw" "$vh" <<'PY'
import sys
W, H = int(sys.argv[1]), int(sys.argv[2])
vpw = W - 16 - 20                  # the viewport inside the group
a = max(vpw - 8 - 24, 0)
if a > 995:
    bars = (a - 900, a - 808)
else:
    s = min(max((a - 70) / 550.0, 0.6), 1.0)
    w = lambda n: max(14, int(n * s))
    d = a - (w(104) + w(170) + w(84) + w(70) + w(92))
    name = d - 30 if d - 30 > 40 else 40
    bars = (name + 6, name + 6 + w(92))
k = max((bars[1] - bars[0]) // 4, 14)
print("plus_x=%d plus_y=%d" % (18 + 12 + bars[1] - k + k // 2, 6 + 24 + 18 + 2 + 7 + 11))
row = W - 16
apply_w = int(0.32 * row); rest1 = row - apply_w - 6
revert_w = int(0.48 * rest1); rest2 = rest1 - revert_w - 6
add_w = int(0.4 * rest2)
y = H - 6 - 15
print("apply_x=%d revert_x=%d add_x=%d buttons_y=%d" % (8 + apply_w // 2, 8 + apply_w + 6 + revert_w // 2,
      8 + apply_w + 6 + revert_w + 6 + add_w // 2, y))
print("summary_y=%d" % (H - 6 - 30 - 4 - 20))
PY
)"
at_view() { xdotool mousemove $((ex + vx + $1)) $((ey + vy + $2)); }

shoot_region undo-before $((undo_x - 26)) 10 52 24
shoot_region summary-before 8 $((vy + summary_y)) $((ew - 16)) 20
for _ in 1 2 3; do
  at_view $plus_x $plus_y; xdotool click 1
  sleep 0.4
done
rest
shoot_editor 3-plus-three-times
shoot_region undo-after-plus $((undo_x - 26)) 10 52 24
shoot_region summary-after-plus 8 $((vy + summary_y)) $((ew - 16)) 20
differs undo-before undo-after-plus || fail "the header's undo button did not change after +"
differs summary-before summary-after-plus || fail "the summary did not count the new bars"

at_view $add_x $buttons_y; xdotool click 1
sleep 0.8
rest
shoot_editor 4-section-added
shoot_region summary-after-add 8 $((vy + summary_y)) $((ew - 16)) 20
differs summary-after-plus summary-after-add || fail "Añadir sección added nothing"

shoot_region rows-before-apply 8 $((vy + 50)) $((ew - 16)) 300
at_view $apply_x $buttons_y; xdotool click 1
sleep 2
rest
shoot_editor 5-applied
shoot_region rows-after-apply 8 $((vy + 50)) $((ew - 16)) 300
differs rows-before-apply rows-after-apply || fail "Aplicar y orquestar showed no chords"

at_view $revert_x $buttons_y; xdotool click 1
sleep 1
rest
shoot_editor 6-reverted
shoot_region summary-after-revert 8 $((vy + summary_y)) $((ew - 16)) 20
differs summary-after-add summary-after-revert || fail "the template form did not come back"

close_app
echo "pictures in $out"
