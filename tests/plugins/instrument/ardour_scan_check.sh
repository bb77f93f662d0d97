#!/usr/bin/env bash
# Ardour 7's own VST3 scanner must index the bundle as the plug-in it is: every
# expected attribute (name="...", category="...", ...) in its cache entry.
# Usage: ardour_scan_check.sh <bundle.vst3> <attribute>...
set -euo pipefail
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  echo "no Ardour 7 scanner (scripts/deps.sh installs ardour)"
  exit 77
fi
bundle=$(realpath "$1")
shift
home=$(mktemp -d /tmp/plugin-ardour-XXXXXX)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$bundle" > "$home/scan.log" 2>&1 || { cat "$home/scan.log"; exit 1; }
cache=$(find "$home/.cache/ardour7" -name '*.v3i' | head -n 1)
[ -n "$cache" ] || { echo "no cache file written"; cat "$home/scan.log"; exit 1; }
cat "$cache"
for want in "$@"; do
  grep -qF "$want" "$cache" || { echo "missing $want"; exit 1; }
done
echo "Ardour lists $(basename "$bundle" .vst3)"
