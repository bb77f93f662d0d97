#!/usr/bin/env bash
# Ardour's own VST3 scanner indexes the bundle as a DAW would, in a cache of
# its own: the plug-in must be listed with its name, vendor, category,
# version and stereo buses. Usage: ardour_scan_check.sh <scanner> <bundle>
set -euo pipefail
scanner=$1
bundle=$(realpath "$2")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" HOME="$home" XDG_CACHE_HOME="$home/cache" \
  timeout 120 "$scanner" -f "$bundle"
cache=$(find "$home/cache" -name '*.v3i' | head -1)
[ -n "$cache" ] || { echo "FAIL: the scanner wrote no cache entry"; exit 1; }
cat "$cache"
for expected in 'name="Cantabel Master"' 'vendor="Nivora"' 'category="Fx|Fx Mastering"' 'version="1.8.4"' \
                'n_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="0"'; do
  grep -qF "$expected" "$cache" || { echo "FAIL: no $expected in the scanner's entry"; exit 1; }
done
echo "Ardour's VST3 scanner lists Cantabel Master"
