/*
 * Adds a four-note chromatic line under or over stretches of unchanged harmony. The chord list is
 * walked once, split into runs that keep one root and mode. A run must pass tests of style,
 * length, intensity and a hash draw before its line is built, checked against the melody and
 * written over whatever the target part had there. The target part is put back in start order
 * once, after the last run.
 */
#include "form/SectionRoles.h"
#include "model/Hash.h"
#include "orchestration/passes/NoteEdits.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PartsBarsSections.h"
#include "orchestration/writer/PitchPlacement.h"

#include <algorithm>

namespace
{
double clicheProbability (Style style)
{
    switch (style)
    {
    case 4:
    case 10:
        return 0.5;
    case 17:
        return 0.3;
    case 15:
    case 16:
    case 18:
        return 0.25;
    default:
        return 0.0;
    }
}

int clichePart (Style style)
{
    if (style == 17)
        return 6;
    if (style == 4 || style == 10)
        return 13;
    const auto ensemble = styleEnsembleParts (style);
    for (int p : { 10, 22, 39 })
        if (std::find (ensemble.begin(), ensemble.end(), p) != ensemble.end())
            return p;
    return -1;
}

bool rubsAgainstMelody (const NoteList& melody, const NoteList& line)
{
    for (const auto& l : line)
        for (const auto& m : melody)
            if (m.start < (int64_t) l.start + l.length && (int64_t) m.start + m.length > l.start)
            {
                const int d = pitchClassOf (m.pitch - l.pitch);
                if (d == 1 || d == 11)
                    return true;
            }
    return false;
}
} // namespace

void writeLineCliche (std::vector<NoteList>& parts, const ChordList& chords, const BarMap& barMap, const FormPlan& plan,
                      Style style, int ppq)
{
    const double probability = clicheProbability (style);
    const int target = clichePart (style);
    if (probability <= 0.0 || chords.empty() || barMap.barStarts.size() < 2 || target < 0 ||
        (size_t) target >= parts.size() || (size_t) melodyGuidePart >= parts.size())
        return;
    const bool fourths = style >= 15 && style <= 18;
    const auto intensity = formIntensityCurve (plan, style);
    const int centre = style == 17 ? 57 : 64, second = style == 17 ? 54 : 61;
    const int low = style == 17 ? 50 : 55, high = style == 17 ? 65 : 72;
    const NoteList& melody = parts[(size_t) melodyGuidePart];

    for (size_t i = 0; i < chords.size();)
    {
        const Chord& first = chords[i];
        size_t next = i + 1;
        while (next < chords.size() && chordRootPitchClass (chords[next]) == chordRootPitchClass (first) &&
               chords[next].minor == first.minor)
            ++next;
        const int64_t runStart = first.start;
        const int64_t runEnd = (int64_t) chords[next - 1].start + chords[next - 1].length;
        // Advancing here, before the tests below, lets each continue go on to the next run instead
        // of repeating this one.
        i = next;

        // The next run's root lies a fourth up, as from C (0) to F (5).
        const bool toFourth = next < chords.size() &&
                              pitchClassOf (chordRootPitchClass (chords[next]) - chordRootPitchClass (first)) == 5;
        if (!first.minor && !(fourths && !first.dominant && !first.applied && toFourth))
            continue;
        const int32_t bar = barIndexAtTick (barMap, first.start);
        const int64_t barLength = barMap.barLengths.empty() ? 1920 : barLengthAt (barMap, bar);
        const double barIntensity = (size_t) bar < intensity.size() ? intensity[(size_t) bar] : 0.5;
        if (runEnd - runStart < (style == 17 ? 1 : 2) * barLength || barIntensity >= 0.6 || first.planned)
            continue;

        // The draw depends only on the run's start and root, so the same chords give the same
        // choice each time. A probability of 0.25 accepts 0 to 249.
        const uint32_t m =
            hashMix32 ((uint32_t) runStart * 31u + (uint32_t) chordRootPitchClass (first) * 7u + 3u) % 1000u;
        if (m >= (uint32_t) (probability * 1000.0))
            continue;
        // The same draw picks the direction: odd values climb from the fifth, others fall from the
        // root. From 69 a falling line runs 69, 68, 67, 66.
        const bool rising = first.minor && fourths && (m % 2) == 1;
        const int startClass = pitchClassOf (chordRootPitchClass (first) + (rising ? 7 : 0));
        const int s = nearestPitchOfClass (startClass, rising ? second : centre, low, high);
        const int64_t o = (runEnd - runStart) / 4;
        if (o < ppq)
            continue;
        NoteList line;
        for (int j = 0; j < 4; ++j)
        {
            const int64_t start = runStart + j * o;
            // The last note takes the division's remainder, so the line ends exactly with the run.
            const int64_t length = j == 3 ? runEnd - start : o;
            line.push_back (
                { rising ? s + j : s - j, (int32_t) start, (int32_t) length, 66, target, articulationAuto });
        }
        // Tested before the window is cleared, so a rejected line leaves the part as it was.
        if (rubsAgainstMelody (melody, line))
            continue;
        clearPartWindow (parts, target, (int32_t) runStart, (int32_t) runEnd);
        auto& notes = parts[(size_t) target];
        notes.insert (notes.end(), line.begin(), line.end());
    }
    sortByStart (parts[(size_t) target]);
}
