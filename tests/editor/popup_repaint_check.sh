#!/bin/bash
# The standalone program on the current display, in Spanish at its first
# size: the language box, the style box, the variation box, Estructura's
# tempo box and the recipes list opened and their current item chosen again
# with real clicks, and the project menu's first item chosen. None of it
# changes what is drawn where the list was, so that part of the screen must
# match the picture taken before the list opened; a list left painted fails.
# Usage: popup_repaint_check.sh <standalone program>  (SHOTS=folder keeps failing pictures)
set -euo pipefail
app=$1
here=$(cd "$(dirname "$0")" && pwd)
# The caller gives the display (bare, or with a window manager).
export CANTABEL_OWN_DISPLAY=1
source "$here/../standalone/standalone_session.sh"
export LANG=es_ES.UTF-8 LANGUAGE= LC_ALL=

start_app
sleep 2
read_geometry

# Differing pixels of one area between two screen pictures.
differing() { compare -metric AE -fuzz 8% -extract "$3" "$1" "$2" null: 2>&1 | cut -d' ' -f1 || true; }

failed=0
# Clicks the window point ($1, $2) and waits $3 seconds.
click() {
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep "$3"
}
# name, box x, box y, the list's area (w x h + x + y), then how the list is
# closed: "click <y>" chooses the item at that y, "key <name>" presses a key;
# all from the window's corner.
check() {
  local name=$1 bx=$2 by=$3 area=$4 how=$5 at=$6
  local w=${area%%x*} rest=${area#*x}
  local h=${rest%%+*} ax=${rest#*+}
  local ay=${ax#*+}
  ax=${ax%%+*}
  local screen_area="${w}x${h}+$((X + ax))+$((Y + ay))"
  import -window root "$work/$name-before.png"
  click "$bx" "$by" 0.8
  import -window root "$work/$name-open.png"
  if [ "$how" = click ]; then click "$bx" "$at" 1.2; else xdotool key "$at"; sleep 1.2; fi
  import -window root "$work/$name-after.png"
  local opened closed
  opened=$(differing "$work/$name-before.png" "$work/$name-open.png" "$screen_area")
  closed=$(differing "$work/$name-before.png" "$work/$name-after.png" "$screen_area")
  echo "$name: list drawn over $opened pixels, $closed left after it closed (area $screen_area)"
  if [ -n "${SHOTS:-}" ]; then cp "$work/$name-open.png" "$work/$name-after.png" "$SHOTS/"; fi
  if [ "${opened:-0}" -lt $((w * h / 8)) ]; then echo "  the list did not open"; failed=1; fi
  if [ "${closed:-0}" -gt $((w * h / 50)) ]; then
    echo "  the closed list stays on the screen"
    failed=1
  fi
}

# The language box at the header's right end ("automático" is its first item),
# its list below it inside the window.
check idioma $((WIDTH - 80)) 52 "110x60+$((WIDTH - 130))+72" click $((52 + 30))
# The style box; its current item is the fifth of the list that opens below it.
check estilo 90 168 "150x400+30+190" click 292

# A melody, a piece and its variations, so that the variation box opens;
# the second of four is the one made active.
click 91 456 0.5
answer_dialog 'Importar' "$(cd "$here/.." && pwd)/data/midi/tema_desarrollo.mid"
click 88 556 2
click 248 589 4
check variacion 94 589 "150x90+20+606" click 640

# Estructura: the first section's tempo box, "auto" the first of its list.
click 178 89 0.8
check tempo 322 172 "90x340+290+188" click 199

# Recetas: the piece kept as a named recipe, then the list opened and the
# recipe, its only item, chosen again.
click 241 89 0.8
click 380 222 0.3
xdotool type --delay 5 "prueba"
click 104 256 1
check recetas 340 154 "300x20+30+172" click 180

# The project menu below its button: "Guardar proyecto…" opens its dialog
# over the view, below the header where the menu was. The session's exit
# ends the program with its dialog open.
check proyecto 484 52 "110x36+460+70" click 76
exit $failed
