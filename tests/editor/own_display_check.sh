#!/bin/bash
# Runs a focus-dependent window test alone on a display of its own. Without a
# window manager Xvfb now and then moves the keyboard focus away mid-typing, so
# a failed run is tried again (up to three runs); a skip or failure in the last
# run fails the check.
set -u
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
  xvfb-run -a -s "-screen 0 1600x1200x24" "$@" >"$log" 2>&1
  rc=$?
  if [ $rc -eq 0 ] && ! grep -qE "SKIPPED|FAILED" "$log"; then
    cat "$log"
    [ $attempt -gt 1 ] && echo "(passed on run $attempt)"
    exit 0
  fi
  echo "run $attempt did not pass:"
  grep -E "^\[  (FAILED|SKIPPED) |Failure$|^\.\./" "$log" | sed 's/^/  /'
done
cat "$log"
exit 1
