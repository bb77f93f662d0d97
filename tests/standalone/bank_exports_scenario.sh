#!/usr/bin/env bash
# Drives the sound bank, the download and the exports of "Orquestar" in the
# standalone program as a user does, on a virtual display of its own, with a
# paced audio device (the WAV render follows the audio callbacks) and a
# loopback download server that trickles its archive:
# "Banco…" with TimGM6mb.sf2 typed into the dialog; "Descargar sonidos" shot
# while the bar runs and once installed; a melody imported and "Generar";
# "Stems MIDI…" as notas.txt (mido reads notas.mid); "Reaper…" (luac5.4 -p
# accepts the script); "Audio WAV…" shot mid-render (soxi: the piece plus
# 3 s); the project saved, the program restarted and the project loaded
# (the report shows again). Both sizes in both languages.
# Usage: tests/standalone/bank_exports_scenario.sh [output folder]   (default: build/screenshots/bank-exports)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/standalone/standalone_session.sh

begin_scenario bank-exports "$@"
melody=$PWD/tests/data/midi/pistas_bateria.mid
timgm=/usr/share/sounds/sf2/TimGM6mb.sf2
rm -f "$out"/notas.* "$out"/orquesta*.wav "$out"/obra.* "$out"/orchestra_reaper.lua
[ -f "$timgm" ] || fail "TimGM6mb.sf2 is missing: scripts/deps.sh installs it"

unset MIRELUNE_SIN_DESCARGADOS
start_paced_audio

# The maker's bank as a loopback server gives it: one SFZ preset over a
# second of noise, so the archive takes a few seconds at 4 KiB every 40 ms.
served=$work/served
mkdir -p "$served" "$work/bank/Cuerdas" "$work/bank/Muestras"
sox -n -r 44100 -b 16 "$work/bank/Muestras/La4.wav" synth 1.5 whitenoise vol 0.3
printf '<region> sample=../Muestras/La4.wav pitch_keycenter=69\n' >"$work/bank/Cuerdas/violines.sfz"
/usr/bin/python3 tests/data/download/make_zip.py "$served/bank.zip" \
  "Cuerdas/violines.sfz=$work/bank/Cuerdas/violines.sfz" "Muestras/La4.wav=$work/bank/Muestras/La4.wav"
/usr/bin/python3 tests/data/download/bank_server.py "$served" >"$work/port.txt" &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true; kill $jack_pid 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 1 50); do [ -s "$work/port.txt" ] && break; sleep 0.1; done
port=$(head -1 "$work/port.txt")
sha=$(sha256sum "$served/bank.zip" | cut -d' ' -f1)
size=$(stat -c %s "$served/bank.zip")
# The catalogue, with the archive sent in 4 KiB pieces $1 ms apart.
catalogue() {
  printf '{"bancos": [{"id": "nivora-orquesta", "version": 1, "url": "http://127.0.0.1:%s/slow/bank.zip?ms=%s", "carpeta": "Nivora Orquesta", "sha256": "%s", "bytes": %s}]}' \
    "$port" "$1" "$sha" "$size" >"$served/bancos.json"
}
catalogue 120
export NIVORA_CATALOGO=http://127.0.0.1:$port/files/bancos.json

rest() { xdotool mousemove $((ex + ew / 2)) $((ey + eh - 5)); sleep 0.5; }
status_shot() { shoot_component "$1" status; }
# The bank button's row and the download button's below it, where they lie
# before the first download (the bar takes the bank button's place).
bank_row_shot() { shoot_box "$1" $row_x $row_y $row_w $row_h; }
bank_button() { click_on bank; }
download_button() { click_on download; }
# The hint line of "Llevar al DAW", where it lies before the render's bar takes its place.
hint_shot() { shoot_box "$1" $hint_x $hint_y $hint_w $hint_h; }
# The report's text, less the scroll bars along its right and bottom edges.
report_shot() { bounds report; shoot_box "$1" $bx $by $((bw - 12)) $((bh - 12)); cp "$work/$1.png" "$out/$1.png"; }

start_app
sleep 2
read_geometry
[ "$ew" -eq 680 ] || fail "the window is not 680 wide: $ew"
bounds bank
row_x=$bx row_y=$by row_w=$bw
bounds download
row_h=$((by + bh - row_y))
bounds dawHint
hint_x=$bx hint_y=$by hint_w=$bw hint_h=$bh
shoot_editor 1-start

# "Banco…" with TimGM6mb.sf2.
status_shot status-start
bank_button
answer_dialog 'Elige un banco de sonido' "$timgm" "$out/2-bank-dialog.png"
sleep 1
rest
shoot_editor 3-bank-loaded
status_shot status-bank
differs status-start status-bank || fail "no status after loading the bank"

# "Descargar sonidos": the bar takes the bank button's place while it runs.
bank_row_shot row-before
download_button
sleep 1.2
bank_row_shot row-downloading
shoot_editor 4-downloading
differs row-before row-downloading || fail "the bar did not take the bank button's place"
installed=$XDG_DATA_HOME/Mirelune/Bancos/Nivora\ Orquesta
for _ in $(seq 1 300); do [ -f "$installed/.instalado" ] && break; sleep 0.1; done
[ -f "$installed/.instalado" ] || fail "the download did not install the bank"
sleep 1.5
rest
shoot_editor 5-installed
bank_row_shot row-after
differs row-downloading row-after || fail "the bank row did not come back after the download"

# A melody through "Importar .mid", then "Generar".
click_on importMelody
answer_dialog 'Importar melodia' "$melody"
rest
click_on generate
sleep 2
rest
shoot_editor 6-generated

# "Stems MIDI…" as notas.txt writes notas.mid.
click_on stems
answer_dialog 'Guardar stems' "$out/notas.txt"
rest
[ -f "$out/notas.mid" ] || fail "no notas.mid"
[ ! -e "$out/notas.txt" ] || fail "notas.txt was written"
notes=$(/usr/bin/python3 -c 'import mido, sys; print(sum(1 for t in mido.MidiFile(sys.argv[1]).tracks for m in t if m.type == "note_on" and m.velocity > 0))' "$out/notas.mid")
echo "mido reads $notes notes in notas.mid"
[ "$notes" -gt 12 ] || fail "mido reads only $notes notes"
shoot_editor 7-stems

# Again: notas.mid exists now, so the program asks; "Reemplazar" writes it.
touch -d 2000-01-01 "$out/notas.mid"
click_on stems
answer_dialog 'Guardar stems' "$out/notas.txt"
shoot_editor 7-stems-replace-asked
click_on alert.button0
sleep 1
rest
[ "$(stat -c %Y "$out/notas.mid")" -gt 1000000000 ] && [ "$(date -r "$out/notas.mid" +%Y)" != 2000 ] ||
  fail "Reemplazar did not write notas.mid"

# "Reaper…": the script beside orquesta.mid.
click_on reaper
sleep 1
rest
shoot_editor 8-reaper
script=$(find "$HOME" -name orchestra_reaper.lua | head -1)
[ -n "$script" ] || fail "no orchestra_reaper.lua"
luac5.4 -p "$script" || fail "luac5.4 rejects $script"
cp "$script" "$out/orchestra_reaper.lua"

# "Audio WAV…": the hint line turns into the bar while it renders.
hint_shot hint-before
click_on wav
answer_dialog 'Audio WAV' "$out/orquesta.wav"
sleep 1
hint_shot hint-rendering
shoot_editor 9-rendering
differs hint-before hint-rendering || fail "no bar in place of the hint while rendering"
xdotool windowsize "$win" $((560 + 8)) $((620 + 34)); sleep 1; read_geometry
shoot_editor 9-rendering-560x620
xdotool windowsize "$win" $((680 + 8)) $((800 + 34)); sleep 1; read_geometry
for _ in $(seq 1 900); do
  hint_shot hint-now
  differs hint-before hint-now || break
  sleep 0.2
done
differs hint-before hint-now && fail "the render did not end within three minutes"
rest
shoot_editor 10-rendered
seconds=$(soxi -D "$out/orquesta.wav")
piece=$(/usr/bin/python3 - "$out/notas.mid" <<'PY'
import mido, sys
end = now = 0.0
for message in mido.MidiFile(sys.argv[1]):
    now += message.time
    if message.type in ("note_on", "note_off"):
        end = now
print(end)
PY
)
echo "the WAV lasts $seconds s, the piece $piece s"
/usr/bin/python3 -c "import sys; sys.exit(0 if abs(float('$seconds') - float('$piece') - 3.0) < 0.3 else 1)" ||
  fail "the WAV is not the piece plus 3 s"

# The project saved through "Proyecto…" > "Guardar proyecto…".
click_on projectMenu
sleep 0.7
xdotool key Down Return
answer_dialog 'Guardar proyecto' "$out/obra"
[ -f "$out/obra.cantabelproj" ] || fail "no obra.cantabelproj"
report_shot report-saved

# Both sizes in Spanish, with a download under way.
shoot_sizes() {
  # Slower, so that the pictures catch it.
  catalogue 400
  xdotool windowsize "$win" $((680 + 8)) $((800 + 34)); sleep 0.6; read_geometry
  download_button
  sleep 1.2
  rest
  shoot_editor "11-$1-680x800-downloading"
  xdotool windowsize "$win" $((560 + 8)) $((620 + 34)); sleep 0.6; read_geometry; rest
  shoot_editor "11-$1-560x620-downloading"
  xdotool windowsize "$win" $((680 + 8)) $((800 + 34)); sleep 0.6; read_geometry
  # "Cancelar descarga".
  download_button
  sleep 1
  rest
  shoot_editor "12-$1-680x800-cancelled"
}
shoot_sizes es
close_app

# Restarted in English without the state the wrapper kept: the project
# loaded shows the same report.
find "$HOME" -name '*.settings' -delete
mkdir -p "$XDG_CONFIG_HOME/Cantabel"
printf en >"$XDG_CONFIG_HOME/Cantabel/idioma.txt"
start_app
sleep 2
xdotool windowsize "$win" $((680 + 8)) $((800 + 34)); sleep 1; read_geometry
report_shot report-restarted
open_project_through_dialog "$out/obra.cantabelproj"
rest
report_shot report-loaded
shoot_editor 13-en-loaded
differs report-restarted report-loaded || fail "loading the project changed no report"
# The report is kept as it was written, so it reads the same in English.
differs report-saved report-loaded && fail "the loaded project shows another report"
click_on wav
answer_dialog 'WAV audio' "$out/orquesta-en.wav"
sleep 1
shoot_editor 14-en-680x800-rendering
xdotool windowsize "$win" $((560 + 8)) $((620 + 34)); sleep 1; read_geometry; rest
shoot_editor 14-en-560x620-rendering
shoot_sizes en
close_app
echo "pictures in $out"
