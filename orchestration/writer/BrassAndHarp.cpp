// Trumpets and trombones on every chord by style, the film horns, the jazz
// band's close brass and the harp's chord arpeggio.

#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartWriterHelpers.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/WindWriting.h"

#include <algorithm>

namespace
{
constexpr int horns = 4, trumpets = 5, trombones = 6, harp = 9;

bool hasHarpArpeggio (Style style)
{
    return style == 0 || style == 2 || style == 3 || (style >= 12 && style <= 22);
}

// The trumpets take the top of the chord's voicing, moved into 58 to 82, and the trombones the low
// pitch class near 52. Both hold for the whole chord, and loudness changes only the velocity.
void writeOpenBrass (PartWriterState& s, const ChordContext& c)
{
    const auto loudOr = [&c] (int loud, int other) { return c.loud ? loud : other; };
    writeNote (s, trumpets, foldIntoRange (c.voicing.top, 58, 82), c.start, c.length, loudOr (100, 80));
    writeNote (s, trombones, nearestPitchOfClass (c.lowPc, 52, 40, 64), c.start, c.length, loudOr (100, 78));
}
// A beat of trumpet fifth and trombone root at the loud bars' starts.
void writeLoudBarBrass (PartWriterState& s, const ChordContext& c, int trumpetTarget, int trumpetLow, int velocity)
{
    // A chord that begins inside a bar gets nothing, even in a loud bar. The notes last a fixed
    // 480 ticks whatever the chord's length.
    if (!c.loud || !c.barStart)
        return;
    writeNote (s, trumpets, nearestPitchOfClass (c.tones.fifth, trumpetTarget, trumpetLow, 80), c.start, 480, velocity);
    writeNote (s, trombones, nearestPitchOfClass (c.tones.root, 50, 40, 62), c.start, 480, velocity);
}
} // namespace

// The chord is split into four equal steps whose targets rise by 4 semitones from 60. A triad
// repeats its root on the fourth step: C major gives 60, 64, 67, 72.
void writeHarpArpeggio (PartWriterState& s, const ChordContext& c)
{
    const auto& t = c.tones;
    const int tones[4] = { t.root, t.third, t.fifth, t.seventh };
    const int k = c.chord.seventh ? 4 : 3;
    // A chord shorter than 4 ticks has a step of 0, so its four notes start together, each one
    // tick long.
    const int quarter = c.length / 4;
    for (int i = 0; i < 4; ++i)
        writeNote (s, harp, nearestPitchOfClass (tones[i % k], 60 + 4 * i, 40, 88), c.start + i * quarter,
                   std::max (1, quarter), 70);
}

void writeCloseBrass (PartWriterState& s, const ChordContext& c)
{
    const auto& t = c.tones;
    // The trumpets stay under the lowest melody note that overlaps the chord, and at 82 or below
    // in any case.
    int ceiling = 84;
    for (const auto& m : s.parts[(size_t) melodyGuidePart])
        if (m.start < c.end && (int64_t) m.start + m.length > c.start)
            ceiling = std::min (ceiling, m.pitch - 1);
    const NoteList& melody = s.parts[(size_t) melodyGuidePart];
    const int t1 = chordToneBelowClear (t, c.chord, melody, s.ppq, std::min (ceiling, 82), 62);
    int t2 = -1;
    if (t1 >= 0)
    {
        writeNote (s, trumpets, t1, c.start, c.length, 96);
        // The second trumpet is sought at least two semitones under the first, and is tried only
        // when the first was found.
        t2 = chordToneBelowClear (t, c.chord, melody, s.ppq, t1 - 2, 58);
        if (t2 >= 0)
            writeNote (s, trumpets, t2, c.start, c.length, 92);
    }

    int upper = nearestPitchOfClass (c.chord.seventh ? t.seventh : t.fifth, 57, 52, 64);
    int lower = nearestPitchOfClass (t.third, 50, 43, 58);
    // The third has to start out below the upper trombone. Since upper is at least 52, a third at
    // or above it is still at least 40 after the octave drop.
    if (lower >= upper)
        lower -= 12;
    // The trombones' spacing follows the trumpets' so the voicing stays even.
    const int gap = t1 >= 0 && t2 >= 0 ? t1 - t2 : 0;
    // The trombones' upward moves stop below the second trumpet when it plays, and at 67
    // otherwise.
    const int limit = t2 >= 0 ? std::min (67, t2 - 1) : 67;
    // The third drops an octave if it stays at 40 or above; else the upper note rises, or the
    // third leaps over it. With 55 and 52 under trumpets 5 apart, the third goes to 40. When no
    // move fits, the closer spacing stays.
    if (upper - lower < gap)
    {
        if (lower - 12 >= 40)
            lower -= 12;
        else if (upper + 12 <= limit)
            upper += 12;
        else if (lower + 12 <= limit && lower + 12 - upper >= gap)
            lower += 12;
    }
    writeNote (s, trombones, upper, c.start, c.length, 94);
    writeNote (s, trombones, lower, c.start, c.length, 92);
}

// Chooses the brass by style number, then adds the harp independently of that choice. Styles
// without a case of their own get the open brass in loud bars only, so in their quiet bars the
// harp may be the one part written here.
void writeBrassAndHarpArpeggio (PartWriterState& s, const ChordContext& c)
{
    const auto& t = c.tones;
    const auto loudOr = [&c] (int loud, int other) { return c.loud ? loud : other; };
    // The trombones' lowest note is 40: the windows below reach no lower.
    switch (s.style)
    {
    case 1:
        break;
    case 4:
        writeNote (s, horns, nearestPitchOfClass (t.fifth, 62, 45, 72), c.start, c.length, 80);
        // With bars counted from 0 this picks bars 3, 7, 11 and so on, the last of each group of
        // four. Loud bars add the trumpets and trombones elsewhere too.
        if (c.bar % 4 == 3 || c.loud)
        {
            writeNote (s, trumpets, nearestPitchOfClass (t.fifth, 70, 58, 82), c.start, c.length, loudOr (95, 85));
            writeNote (s, trombones, nearestPitchOfClass (t.root, 52, 40, 64), c.start, c.length, loudOr (95, 84));
        }
        break;
    case 5:
    case 6:
    case 7:
        writeLoudBarBrass (s, c, 70, 58, 82);
        break;
    case 8:
        writeNote (s, trumpets, foldIntoRange (c.voicing.top, 56, 82), c.start, c.length, loudOr (102, 88));
        writeNote (s, trombones, nearestPitchOfClass (c.lowPc, 50, 40, 62), c.start, c.length, loudOr (102, 88));
        break;
    case 9:
        writeNote (s, trumpets, nearestPitchOfClass (t.fifth, 68, 56, 82), c.start, c.length, loudOr (100, 88));
        // The trombones release halfway through the chord while the trumpets hold it; the floor of
        // 1 keeps a one-tick chord from giving a note of length 0.
        writeNote (s, trombones, nearestPitchOfClass (t.root, 50, 40, 62), c.start, std::max (1, c.length / 2),
                   loudOr (98, 86));
        break;
    case 10:
    case 11:
        writeLoudBarBrass (s, c, 68, 56, 80);
        break;
    case 17:
        if (c.loud)
            writeCloseBrass (s, c);
        break;
    case 2:
    case 22:
        writeOpenBrass (s, c);
        break;
    default:
        if (c.loud)
            writeOpenBrass (s, c);
        break;
    }
    if (hasHarpArpeggio (s.style))
        writeHarpArpeggio (s, c);
}
