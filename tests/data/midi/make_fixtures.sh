#!/usr/bin/env bash
# Rebuilds the MIDI import fixtures and their midicsv dumps, which the tests
# read as the independent account of every note.
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 make_fixtures.py
for f in impares_960 smpte25; do csvmidi -z "$f.csv" "$f.mid"; done
for f in acordes_tipo0 pistas_bateria sin_notas impares_960 smpte25 cancion_bateria solo_bateria capas_largas tema_desarrollo; do midicsv "$f.mid" "$f.dump.csv"; done
