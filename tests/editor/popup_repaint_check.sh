#!/bin/bash
# The standalone program on the current display: the language box and the
# style box opened and their current item chosen again with real clicks. The
# choice changes nothing, so the screen where the list was must match the
# picture taken before the list opened; a list left painted fails.
set -u
app=$1
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
"$app" >"$work/app.log" 2>&1 &
pid=$!
win=""
for _ in $(seq 1 150); do
  win=$(xdotool search --onlyvisible --name '^Cantabel$' 2>/dev/null | head -1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no window within 15 s"; exit 1; }
sleep 2
eval "$(xdotool getwindowgeometry --shell "$win")"

# Differing pixels of one area between two screen pictures.
differing() { compare -metric AE -fuzz 8% -extract "$3" "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

failed=0
# name, box x, box y, the current item's y, the list's area (w x h + x + y), all from the window's corner
check() {
  local name=$1 bx=$2 by=$3 iy=$4 area=$5
  local w=${area%%x*} rest=${area#*x}
  local h=${rest%%+*} ax=${rest#*+}
  local ay=${ax#*+}
  ax=${ax%%+*}
  local screen_area="${w}x${h}+$((X + ax))+$((Y + ay))"
  import -window root "$work/$name-before.png"
  xdotool mousemove $((X + bx)) $((Y + by)) click 1
  sleep 0.8
  import -window root "$work/$name-open.png"
  xdotool mousemove $((X + bx)) $((Y + iy)) click 1
  sleep 1.2
  import -window root "$work/$name-after.png"
  local opened closed
  opened=$(differing "$work/$name-before.png" "$work/$name-open.png" "$screen_area")
  closed=$(differing "$work/$name-before.png" "$work/$name-after.png" "$screen_area")
  echo "$name: list drawn over $opened pixels, $closed left after the choice (area $screen_area)"
  if [ "${opened:-0}" -lt $((w * h / 4)) ]; then echo "  the list did not open"; failed=1; fi
  if [ "${closed:-0}" -gt $((w * h / 50)) ]; then
    echo "  the closed list stays on the screen"
    [ -n "${SHOTS:-}" ] && cp "$work/$name-after.png" "$SHOTS/popup-$name-after.png"
    failed=1
  fi
}
# The language box at the header's right end ("automático" is its first item),
# its list below it inside the window.
check idioma $((WIDTH - 80)) 52 $((52 + 30)) "110x60+$((WIDTH - 130))+72"
# The style box; its current item is the fifth of the list that opens below it.
check estilo 90 168 292 "150x400+30+190"
kill $pid
exit $failed
