#!/bin/bash
# Runs a command on a display of its own with a window manager (openbox)
# framing the windows, as a desktop does; the other checks run without one.
# The manager now and then takes a click for itself while it focuses the
# window, so a failed run is tried again (up to three runs).
set -u
command -v openbox >/dev/null || { echo "openbox is missing (scripts/deps.sh installs it)"; exit 1; }
for attempt in 1 2 3; do
  xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    for i in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
    "$@"
    rc=$?
    kill $wm
    exit $rc
  ' run "$@" && { [ $attempt -gt 1 ] && echo "(passed on run $attempt)"; exit 0; }
  echo "run $attempt did not pass"
done
exit 1
