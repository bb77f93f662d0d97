#!/usr/bin/env bash
# Ardour 7's own VST3 scanner must index the bundle as the instrument it is.
# Usage: ardour_scan_check.sh <bundle.vst3>
set -euo pipefail
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  echo "no Ardour 7 scanner (scripts/deps.sh installs ardour)"
  exit 77
fi
bundle=$(realpath "$1")
home=$(mktemp -d /tmp/mirelune-ardour-XXXXXX)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$bundle" > "$home/scan.log" 2>&1 || { cat "$home/scan.log"; exit 1; }
cache=$(find "$home/.cache/ardour7" -name '*.v3i' | head -n 1)
[ -n "$cache" ] || { echo "no cache file written"; cat "$home/scan.log"; exit 1; }
cat "$cache"
for want in 'name="Mirelune"' 'vendor="Nivora"' 'category="Instrument|Synth"' 'version="1.0.1"' \
            'n_inputs="0"' 'n_outputs="2"' 'n_midi_inputs="1"' 'n_midi_outputs="0"'; do
  grep -qF "$want" "$cache" || { echo "missing $want"; exit 1; }
done
echo "Ardour lists Mirelune"
