# Sourced by the scripts that drive the standalone program's window (after
# `set -euo pipefail`): they re-run on a virtual display of their own, with
# HOME and the XDG folders in a temporary folder. start_app needs $app.

if [ -z "${CANTABEL_OWN_DISPLAY:-}" ]; then
  # A display of its own: clicks must not land on another program's window.
  CANTABEL_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1400x1100x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pid=""
# What every scenario starts from: $app (CANTABEL_APP or the release build),
# $out (the first argument or build/screenshots/NAME, made) and Spanish.
begin_scenario() {
  app=${CANTABEL_APP:-$PWD/build/Cantabel_artefacts/Release/Standalone/Cantabel}
  out=$(realpath -m "${2:-build/screenshots/$1}")
  mkdir -p "$out"
  [ -x "$app" ] || { echo "build the program first: $app"; exit 1; }
  export LANG=es_ES.UTF-8 LANGUAGE= LC_ALL=
}

cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"

fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && tail -20 "$work/app.log"; exit 1; }

# A test build of the program writes where its components lie into this
# file when asked: one "id x y w h" line (screen pixels) per showing component.
export CANTABEL_BOUNDS_FILE=$work/bounds.txt

# Asks the program for its components' bounds; false when no answer came within 5 s.
read_bounds() {
  rm -f "$CANTABEL_BOUNDS_FILE"
  : >"$CANTABEL_BOUNDS_FILE.request"
  for _ in $(seq 1 100); do
    [ -f "$CANTABEL_BOUNDS_FILE" ] && return 0
    sleep 0.05
  done
  return 1
}

# The showing component with ID $1 (the $2-th of that ID, default the
# first): sets bx, by, bw, bh (screen) and its centre cx, cy.
bounds() {
  local line
  read_bounds || fail "the program wrote no component bounds (a build without the tests?)"
  line=$(awk -v id="$1" -v n="${2:-1}" '$1 == id && ++k == n { print; exit }' "$CANTABEL_BOUNDS_FILE")
  [ -n "$line" ] || fail "no component '$1' on screen"
  read -r _ bx by bw bh <<<"$line"
  cx=$((bx + bw / 2))
  cy=$((by + bh / 2))
}

# Clicks the centre of the component named as for bounds.
click_on() { bounds "$@"; xdotool mousemove $cx $cy click 1; }
# Moves the pointer to the centre of the component named as for bounds.
point_at() { bounds "$@"; xdotool mousemove $cx $cy; }
# The component $2 (the $3-th of that ID) photographed as $work/$1.png.
shoot_component() { bounds "$2" "${3:-1}"; shoot_box "$1" $bx $by $bw $bh; }
# The screen box x y w h ($2..$5) photographed as $work/$1.png.
shoot_box() { import -window root -crop "${4}x${5}+${2}+${3}" +repage "$work/$1.png"; }

# The editor (read_geometry first) photographed as $out/$1.png.
shoot_editor() { import -window root -crop "${ew}x${eh}+${ex}+${ey}" +repage "$out/$1.png"; }
# Whether the pictures $work/$1.png and $work/$2.png differ in more than 20 pixels.
differs() { local d; d=$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true); [ "${d%%.*}" -gt 20 ]; }

# Starts the program and waits up to 15 s for its window ($win).
start_app() {
  "$app" >"$work/app.log" 2>&1 &
  pid=$!
  win=""
  for _ in $(seq 1 150); do
    win=$(xdotool search --onlyvisible --name '^Cantabel$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
    sleep 0.1
  done
  [ -n "$win" ] || fail "no window within 15 s"
}

# The window (X, Y, WIDTH, HEIGHT) and the editor inside it (ex, ey, ew, eh).
# A build without the tests tells no bounds: its editor is taken to sit
# inside a 4-pixel border below a 26-pixel title bar.
read_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  if read_bounds && grep -q '^editor ' "$CANTABEL_BOUNDS_FILE"; then
    bounds editor
    ex=$bx ey=$by ew=$bw eh=$bh
  else
    ex=$((X + 4)) ey=$((Y + 30)) ew=$((WIDTH - 8)) eh=$((HEIGHT - 34))
  fi
}

# Clicks the close button of the title bar and waits up to 15 s for the
# program to end.
close_app() {
  click_on window.close
  for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then fail "the close button did not end the program"; fi
  wait "$pid" || true
  pid=""
}

# Opens the project $1 through "Proyecto…" > "Cargar proyecto…": the path is
# typed into the dialog's file field, then "Open". With $2, a picture of the
# dialog before "Open" goes there.
open_project_through_dialog() {
  click_on projectMenu
  sleep 0.7
  xdotool key Down Down Return
  answer_dialog 'Cargar proyecto' "$1" "${2:-}"
}

# Starts the program, opens the project $1 through its dialog, presses
# "Generar" and photographs the editor as 1-generated. Needs the caller's rest.
open_project_and_generate() {
  start_app
  sleep 2
  read_geometry
  open_project_through_dialog "$1"
  rest
  click_on generate
  sleep 1.5
  rest
  shoot_editor 1-generated
}

# A jack server of this run's own, paced like a sound card (jackd's dummy
# driver), as ALSA's default through its jack plug-in: the program's audio
# callbacks then come at the pace of a real device.
start_paced_audio() {
  command -v jackd >/dev/null || fail "jackd is missing: scripts/deps.sh installs it"
  export JACK_DEFAULT_SERVER=cantabel-scenario-$$ JACK_NO_AUDIO_RESERVATION=1
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 512 >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  trap 'kill $jack_pid 2>/dev/null || true; cleanup' EXIT
  cat >"$HOME/.asoundrc" <<'ALSA'
pcm.!default {
  type plug
  slave.pcm "jackout"
}
pcm.jackout {
  type jack
  playback_ports { 0 system:playback_1 1 system:playback_2 }
}
ALSA
  sleep 1
  kill -0 $jack_pid 2>/dev/null || { cat "$work/jackd.log"; fail "jackd did not start"; }
}

# Answers the file dialog: the path $2 typed into its file field, then its
# action button ("Open" or "Save"). $1 names the dialog for messages. With
# $3, a picture of the window before the press goes there; with $4, one of
# the dialog as it opened. Needs read_geometry.
answer_dialog() {
  sleep 1
  if [ -n "${4:-}" ]; then import -window root -crop "${ew}x${eh}+${ex}+${ey}" +repage "$4"; fi
  read_bounds && grep -q '^dialog.filename ' "$CANTABEL_BOUNDS_FILE" || fail "no file dialog for $1"
  click_on dialog.filename
  xdotool key ctrl+a
  xdotool type --delay 5 "$2"
  sleep 0.4
  if [ -n "${3:-}" ]; then import -window root -crop "${ew}x${eh}+${ex}+${ey}" +repage "$3"; fi
  click_on dialog.ok
  sleep 1
}

# Drags from the screen point ($1, $2) onto a GTK 3 drop target to the right
# of the window (read_geometry first) and checks that the target got
# "melodia_base.mid"; sets path to the dropped file.
drag_base_melody_to_drop_target() {
  local target_x=$((X + WIDTH + 40)) target_y=$((Y + 200)) drop_pid uri step
  /usr/bin/python3 tests/standalone/drop_target.py $target_x $target_y >"$work/dropped.txt" 2>"$work/drop.log" &
  drop_pid=$!
  # A loaded machine starts GTK slowly: wait up to 15 s for the target.
  for _ in $(seq 1 150); do
    xdotool search --onlyvisible --name '^destino$' >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 0.5
  # Under load the first drag can start too late for the target to see it: one more try.
  for _ in 1 2; do
    xdotool mousemove "$1" "$2" mousedown 1
    for step in 10 20 40 80 160; do xdotool mousemove $(($1 + step)) "$2"; sleep 0.05; done
    for step in 1 2 3 4 5 6; do
      xdotool mousemove $((target_x + 20 * step)) $((target_y + 20 * step)); sleep 0.1
    done
    xdotool mouseup 1
    for _ in $(seq 1 100); do
      [ -s "$work/dropped.txt" ] && break
      sleep 0.1
    done
    [ -s "$work/dropped.txt" ] && break
  done
  kill $drop_pid 2>/dev/null || true
  uri=$(head -1 "$work/dropped.txt")
  echo "dropped: $uri"
  case "$uri" in file://*/melodia_base.mid) ;; *) fail "the drop target got no melodia_base.mid: '$uri'" ;; esac
  path=$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(urllib.parse.urlparse(sys.argv[1]).path))' "$uri")
}

# Closes the program, writes $1 ("es", "en" or "auto") to its language file
# and starts it again.
restart_in_language() {
  close_app
  local lang_file=$XDG_CONFIG_HOME/Cantabel/idioma.txt
  mkdir -p "$(dirname "$lang_file")"
  printf '%s' "$1" >"$lang_file"
  start_app
  sleep 2
}

# Brings tab $1 of the tab bar below the header to the front (0 is
# "Orquestar"); fails when the bar has no such tab.
show_tab() { click_on "mainTabs.tab$1"; sleep 0.4; }
