# Sourced by the scripts that drive the standalone program's window (after
# `set -euo pipefail`): they re-run on a virtual display of their own, with
# HOME and the XDG folders in a temporary folder. start_app needs $app.

if [ -z "${CANTABEL_OWN_DISPLAY:-}" ]; then
  # A display of its own: clicks must not land on another program's window.
  CANTABEL_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1400x1100x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"

fail() { echo "FAIL: $*"; [ -f "$work/app.log" ] && tail -20 "$work/app.log"; exit 1; }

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

# The window (X, Y, WIDTH, HEIGHT) and the editor inside it (ex, ey, ew, eh):
# a 4-pixel border, and a 26-pixel title bar above the editor.
read_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  ex=$((X + 4))
  ey=$((Y + 30))
  ew=$((WIDTH - 8))
  eh=$((HEIGHT - 34))
}

# Clicks the close button at the right of the title bar and waits up to 15 s
# for the program to end.
close_app() {
  xdotool mousemove $((X + WIDTH - 21)) $((Y + 16)) click 1
  for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then fail "the close button did not end the program"; fi
  wait "$pid" || true
  pid=""
}
