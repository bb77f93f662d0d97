"""Checks a generation report against the files of the same generation.

  report_check.py piece MIDI REPORT PROJECT [--english]
      the part lines, bar count, length, four criteria and part gains of the
      report against "orquesta.mid" (read by mido) and the saved project;
  report_check.py foreground PLAIN SHAPED TRACK BAR DB
      the expression (CC11) of the named track in SHAPED against PLAIN: in
      the bar raised by DB, lround(v * 10^(DB/40)) held at 127, elsewhere v,
      except the half beats before bar lines where it glides.

Prints one line per failed check and exits 1 when any failed. Run with the
system python3 (mido)."""
import math
import re
import sys
import xml.etree.ElementTree as ET

import mido

from midi_notes import metre_map, seconds_at, tempo_map, track_contents

# Gains of the instrument table before the texture factor; None: the brass
# rule on the clarity score.
TABLE_GAINS = [0.74, 0.74, 0.74, 0.74, None, None, None, 0.62, 0.62, 0.70, 0.88, 0.88, 0.88, 0.82, 0.82,
               1.25] + [0.72] * 29
TEXTURE_FACTORS = {"air": 1.12, "balanced": 1.0, "tutti": 0.82}
GUIDE = 16

# Fixed texts of the report that English replaces.
SPANISH = ["Estilo: ", "Tonalidad base", " mayor\n", " menor\n", "Forma: ", "Tempo indicado", " compases",
           "Plantilla: ", "completa (", "del genero", "Plan de desarrollo", "tema literal", "contour invertido",
           "secuencia", "retrogrado", "ritmo original", "fragmentacion", "ritmo mixto", "modo paralelo",
           " partes", "Calidad orquestal", "(claridad", ", densidad", ", registro", ", polifonia", ", familias",
           ", textura", "Material propio", " capas, ", "reincorporadas", "no se usan", "Peso del proyecto",
           "Puntuacion por criterio", "equilibrio registro", "cobertura", "articulacion", "notas  ",
           "FUERA DE RANGO", "registro estrecho", "dinamica plana", "registro global", "sin notas", "Avisos",
           "poca claridad", "carga la", "en la calma", "la melodia choca", "por encima de la melodia",
           "polifonia alta", "polifonia baja", "poco contraste", "desequilibrio", "familias incompletas",
           "cobertura baja", " en solo: "]

failures = []


def fail(text):
    failures.append(text)


def track_name(track):
    # Names may be written in UTF-8 or Latin-1; mido reads the bytes as Latin-1.
    raw = track.name.encode("latin-1")
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return track.name


def read_tracks(path):
    """(file, part tracks as (name, notes, controllers)) with absolute ticks."""
    mid = mido.MidiFile(path)
    tracks = []
    for track in mid.tracks[1:]:
        notes, controls, _, _ = track_contents(track)
        tracks.append((track_name(track), [(n[0], n[3], n[4]) for n in notes], controls))
    return mid, tracks


def bar_starts(mid, metres, bars):
    """The start ticks of bars 0..bars (the last one is the end of the piece)."""
    starts, tick, num, den = [], 0, 4, 4
    pending = list(metres)
    while len(starts) <= bars:
        while pending and pending[0][0] <= tick:
            _, num, den = pending.pop(0)
        starts.append(tick)
        tick += mid.ticks_per_beat * num * 4 // den
    return starts


def criteria_bars(report):
    """The eight percentages of the criteria chart, in chart order."""
    lines = report.split("\n")
    for i, line in enumerate(lines):
        if line == "REDIVIVI":
            values = [re.search(r"  (\d+)%$", l) for l in lines[i + 2:i + 10]]
            if all(values):
                return [int(v.group(1)) for v in values]
    fail("no criteria chart")
    return None


def within_point(what, value, shown):
    if abs(int(math.floor(100.0 * value + 0.5)) - shown) > 1:
        fail("%s: recomputed %.4f, report %d%%" % (what, value, shown))


def check_piece(midi_path, report_path, project_path, english):
    report = open(report_path, encoding="utf-8").read()
    root = ET.parse(project_path).getroot()
    style = int(root.get("style"))
    records = [r for r in root.get("formaObra", "").split(";") if r]
    bars = sum(max(1, int(r.split("|")[-9])) for r in records)
    mid, tracks = read_tracks(midi_path)
    # Tracks come in score order; the project names every part.
    names = {p.get("name"): int(p.get("index")) for p in root.findall("Part")}
    parts = [None] * 45
    for track in tracks:
        if track[0] in names:
            parts[names[track[0]]] = track
    if any(t is None for t in parts):
        fail("parts without a track: %s" % [i for i, t in enumerate(parts) if t is None])
        return

    # Part lines: count, pitch span, velocity span, as mido reads the track.
    if not english:
        for part, (name, notes, _) in enumerate(parts):
            if not notes:
                continue
            pitches = [n[1] for n in notes]
            velocities = [n[2] for n in notes]
            pattern = r"\n  %s *%d +notas  %d-%d  vel %d-%d" % (re.escape(name), len(notes), min(pitches),
                                                                max(pitches), min(velocities), max(velocities))
            if not re.search(pattern, report):
                fail("part line of %s: expected %d notes %d-%d vel %d-%d" % (
                    name, len(notes), min(pitches), max(pitches), min(velocities), max(velocities)))

    # "N compases (~m:ss)": the plan's bars and the file's time at their end.
    length = re.search(r"BPM, (\d+) [^(]*\(~(\d+):(\d\d)\)", report)
    if not length:
        fail("no tempo line")
    else:
        if int(length.group(1)) != bars:
            fail("bars: report %s, plan %d" % (length.group(1), bars))
        end = bar_starts(mid, metre_map(mid), bars)[bars]
        shown = int(length.group(2)) * 60 + int(length.group(3))
        actual = seconds_at(mid, tempo_map(mid), end)
        if abs(shown - actual) > 1.0:
            fail("length: report %d s, file %.2f s at tick %d" % (shown, actual, end))

    # Coverage, density, register balance and polyphony from the part tracks.
    lists = len(parts)
    all_notes = [n for _, notes, _ in parts for n in notes]
    playing = sum(1 for _, notes, _ in parts if notes)
    pairs = {(n[0], n[1] % 12) for part, (_, notes, _) in enumerate(parts) if part != GUIDE for n in notes}
    registers = [any(n[1] <= 51 for n in all_notes), any(52 <= n[1] <= 75 for n in all_notes),
                 any(n[1] >= 76 for n in all_notes)]
    poly_target = 12.7 if style == 10 else (37.0 if style == 8 else 22.1)
    density_target = 0.45 if style == 10 else (1.05 if style == 8 else 0.75)
    density = max(0.0, min(1.0, 1.0 - abs(len(all_notes) / (bars * lists) - density_target)))
    polyphony = max(0.0, min(1.0, 1.0 - abs(len(pairs) / bars - poly_target) / 18.0))
    register = 0.25 * sum(registers) + (0.25 if all(registers) else 0.0)
    chart = criteria_bars(report)
    if chart:
        within_point("cobertura", playing / lists, chart[3])
        within_point("densidad", density, chart[1])
        within_point("registro", register, chart[2])
        within_point("polifonia", polyphony, chart[6])
    quality = re.search(r"(\d+)% \(\S+ (\d+)%, \S+ (\d+)%, \S+ (\d+)%, \S+ (\d+)%, \S+ (\d+)%, \S+ (\d+)%, \S+ (\w+)\)",
                        report)
    if not quality:
        fail("no quality line")
        return
    within_point("densidad (quality line)", density, int(quality.group(3)))
    within_point("registro (quality line)", register, int(quality.group(4)))
    within_point("polifonia (quality line)", polyphony, int(quality.group(6)))

    # Automatic texture: the part gains follow the report's texture label.
    factor = TEXTURE_FACTORS.get(quality.group(8))
    if factor is None:
        fail("texture label %s" % quality.group(8))
    elif root.get("textureTarget") == "-1":
        gains = {int(p.get("index")): float(p.get("gain")) for p in root.findall("Part")}
        for part, gain in enumerate(TABLE_GAINS):
            if gain is not None and abs(gains.get(part, -1.0) - gain * factor) > 1e-6:
                fail("gain of part %d: %s, expected %.6f" % (part, gains.get(part), gain * factor))

    if english:
        for text in SPANISH:
            if text in report:
                fail("Spanish text left: %r" % text)


def check_foreground(plain_path, shaped_path, name, bar, db):
    plain_mid, plain = read_tracks(plain_path)
    _, shaped = read_tracks(shaped_path)
    found = [i for i, t in enumerate(plain) if t[0] == name]
    if not found:
        fail("no track named %s" % name)
        return
    part = found[0]
    before = [c for c in plain[part][2] if c[1] == 11]
    after = [c for c in shaped[part][2] if c[1] == 11]
    if not before:
        fail("no expression events in %s" % name)
    if [c[0] for c in before] != [c[0] for c in after]:
        fail("expression ticks differ")
        return
    starts = bar_starts(plain_mid, metre_map(plain_mid), bar + 1)
    half = max(plain_mid.ticks_per_beat // 2, 1)
    raised = 0
    for (tick, _, v), (_, _, w) in zip(before, after):
        gliding = any(start - half < tick < start for start in (starts[bar], starts[bar + 1]))
        if gliding:
            continue
        inside = starts[bar] <= tick < starts[bar + 1]
        expected = min(127, int(math.floor(v * 10 ** (db / 40.0) + 0.5))) if inside else v
        raised += inside
        if w != expected:
            fail("CC11 at %d: %d became %d, expected %d" % (tick, v, w, expected))
    if raised == 0:
        fail("no expression event inside bar %d" % bar)
    for index, ((_, plain_notes, plain_cc), (_, shaped_notes, shaped_cc)) in enumerate(zip(plain, shaped)):
        if plain_notes != shaped_notes or (index != part and plain_cc != shaped_cc):
            fail("track %d changed" % index)


def main(argv):
    if len(argv) >= 5 and argv[1] == "piece":
        check_piece(argv[2], argv[3], argv[4], "--english" in argv[5:])
    elif len(argv) == 7 and argv[1] == "foreground":
        check_foreground(argv[2], argv[3], argv[4], int(argv[5]), float(argv[6]))
    else:
        print(__doc__)
        return 2
    for text in failures:
        print(text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
