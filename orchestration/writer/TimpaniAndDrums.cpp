// The timpani and drum step of the chord loop by style (timpani strokes,
// march figures, the film and trailer drum patterns) and the re-pitching of
// the timpani onto its four drums after the line passes.

#include "model/libbase/PartCatalogue.h"
#include "orchestration/writer/PartWriterHelpers.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/PercussionNotes.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Adds percussion for one chord at a time, appending notes to the part lists in the shared writer
// state. writeTimpaniAndDrums looks up the style's drum roles, and its switch then picks single
// strokes, a fixed march bar or a seeded pattern. Timpani pitches come from the tuning held in
// that state, so a chord with no matching drum gets no stroke. repitchTimpani needs no chord: it
// works on whole note lists and a tuning, and it may drop notes.
constexpr int trumpetPart = 5;

// On the drum of the chord's root, else its fifth, else its third.
void addTimpaniNote (PartWriterState& s, const ChordContext& c, int start, int length, int velocity)
{
    // A negative result means that none of the three tones has a drum, so the stroke is left out
    // rather than played at a wrong pitch.
    const int drum = tunedDrumFor (s.timpani, c.tones.root, c.tones.fifth, c.tones.third);
    if (drum >= 0)
        writeNote (s, timpaniPart, drum, start, length, velocity);
}

bool isTriadTone (const ChordContext& c, int pc)
{
    return pc == c.tones.root || pc == c.tones.third || pc == c.tones.fifth;
}

// The Viennese trumpet on the local tonic, else the dominant, when the chord holds it.
void addVienneseTrumpet (PartWriterState& s, const ChordContext& c)
{
    if ((size_t) trumpetPart >= s.parts.size())
        return;
    // A trumpet note already starting on this tick wins; without this test the part would get two
    // attacks at once.
    for (const auto& n : s.parts[(size_t) trumpetPart])
        if (n.start == c.start)
            return;
    // A plan without sections has no key change to add, so the home key serves as the tonic.
    const int offset = s.plan.sections.empty() ? 0 : s.plan.sections[(size_t) c.section].keyOffset;
    const int tonic = pitchClassOf (s.key + offset);
    // Seven semitones up, wrapped to a pitch class: tonic 9 gives 16, which becomes 4.
    const int dominant = pitchClassOf (tonic + 7);
    // The tonic wins when the chord holds both; -1 means neither is a triad tone and nothing is
    // written.
    const int pc = isTriadTone (c, tonic) ? tonic : (isTriadTone (c, dominant) ? dominant : -1);
    if (pc >= 0)
        writeNote (s, trumpetPart, nearestPitchOfClass (pc, 67, 58, 79), c.start, 240, c.loud ? 88 : 72);
}

// Fixed ticks for 480 per quarter; the chord loop's clipping cuts it to the chord.
void marchDrumFigure (PartWriterState& s, const PercussionRoles& roles, int start)
{
    // Kicks fall on quarters one and three (ticks 0 and 960), the first one stronger.
    addPercussionNote (s.parts, s.percussion, roles.kick, 1, start, 120, 100);
    addPercussionNote (s.parts, s.percussion, roles.kick, 0, start + 960, 120, 92);
    for (int i = 0; i < 8; ++i)
    {
        // Eight eighth notes: i = 2 and 6 land on ticks 480 and 1440, quarters two and four, and
        // take technique 3. Odd i are the weaker offbeats, and i = 0 and 4 are the strongest at
        // 95.
        const int technique = (i == 2 || i == 6) ? 3 : (i % 2 != 0 ? 2 : 1);
        const int velocity = technique == 3 ? 78 : (technique == 2 ? 70 : 95);
        addPercussionNote (s.parts, s.percussion, roles.snare, technique, start + 240 * i, 100, velocity);
    }
}

bool contains (const std::vector<int>& values, int v)
{
    return std::find (values.begin(), values.end(), v) != values.end();
}

// Seeded strokes over the sixteenths of the chord's bar: the same section,
// bar parity and step always give the same pattern.
void drumPatternOfChord (PartWriterState& s, const ChordContext& c, int kick, int snare, int cymbal, int technique,
                         int velocity)
{
    const Metre m = sectionMeterAtBar (s.plan, s.melody, c.bar);
    const int num = m.numerator;
    const int den = m.denominator;
    const int sixteenth = std::max (1, s.ppq / 4);
    // A 4/4 bar of 1920 ticks at 480 per quarter gives 1920 / 120 = 16 steps. Both max calls keep
    // a tiny ppq or bar length from causing a division by zero or an empty loop.
    const int steps = std::max (1, barLengthAt (s.barMap, c.bar) / sixteenth);
    const auto onsets = onsetGridForBar (num, den);
    std::vector<int> groupStarts;
    int eighths = 0;
    // The metre is counted in eighths, so 3/4 and 6/8 both ask for 6 pulses.
    for (int g : groupPulses (num * 8 / std::max (1, den)))
    {
        // Steps are sixteenths, hence the doubling: groups of 3 + 3 eighths start at steps 0 and
        // 6.
        groupStarts.push_back (eighths * 2);
        eighths += g;
    }
    // Section 2, bar 5 gives 14 + 1 + 1 = 16. The factor 7 exceeds the two parity values, so
    // neighbouring sections do not share a seed.
    const uint32_t seed = (uint32_t) c.section * 7u + (uint32_t) (c.bar % 2) + 1u;
    // Level 1 thins the snare and cymbal only; the kick chances stay as they are.
    const double lift = c.level == 1 ? 0.7 : 1.0;
    const int lastOnset = onsets.back();
    const int64_t barStart = barStartTick (s.barMap, c.bar);

    for (int j = 0; j < steps; ++j)
    {
        const int64_t tick = barStart + (int64_t) j * sixteenth;
        // Steps count from the bar, not the chord, so chords sharing a bar each fill in their own
        // slice of one pattern. The end is exclusive: a step on the boundary belongs to the next
        // chord.
        if (tick < c.start || tick >= c.end)
            continue;
        const int accent = accentForStep (j, num, den);
        const bool odd = j % 2 != 0;
        const bool onset = contains (onsets, j);

        // The 0.15 remains for even steps that start no group; other steps replace it below.
        double kickChance = 0.15;
        if (j == 0)
            kickChance = 1.0;
        else if (contains (groupStarts, j))
            kickChance = 0.75;
        else if (odd)
            kickChance = 0.0;

        // The 0.55 remains for even steps off the onset grid. Onsets are tested before odd steps,
        // so an odd onset keeps 0.75. In the last bar of every four, odd steps from the last onset
        // on rise from 0.15 to 0.8 as a fill.
        double snareChance = 0.55 * lift;
        if (j == 0)
            snareChance = 0.95 * lift;
        else if (onset)
            snareChance = 0.75 * lift;
        else if (odd)
            snareChance = (c.bar % 4 == 3 && j >= lastOnset ? 0.8 : 0.15) * lift;

        const double cymbalChance = (j == 0 || onset) ? 0.95 : (odd ? 0.55 : 0.85);

        const auto step = (uint32_t) j;
        // The second argument (1, 2 or 3) gives each instrument its own draw on the same step. A
        // negative instrument number silences that voice.
        if (kick >= 0 && kickChance > hashNoise (seed, 1, step))
            addPercussionNote (s.parts, s.percussion, kick, j == 0 ? 1 : 0, (int) tick, 2 * sixteenth,
                               std::clamp (velocity + accent + 4, 30, 127));
        if (snare >= 0 && snareChance > hashNoise (seed, 2, step))
            addPercussionNote (s.parts, s.percussion, snare, accent >= 5 ? 1 : (odd ? 2 : 0), (int) tick, sixteenth,
                               std::clamp (velocity + accent, 30, 127));
        // Cymbals sit 8 below the base velocity and are capped at 70 when the chord is not loud:
        // 88 with accent 0 gives 80, then 70.
        if (cymbal >= 0 && technique <= 4 && cymbalChance * lift > hashNoise (seed, 3, step))
            addPercussionNote (s.parts, s.percussion, cymbal, technique, (int) tick, sixteenth,
                               std::max (30, std::min (velocity - 8 + accent, c.loud ? 127 : 70)));
    }
}
} // namespace

void writeTimpaniAndDrums (PartWriterState& s, const ChordContext& c)
{
    const auto roles = percussionRolesFor (s.style, percussionSetForStyle (s.style));
    const bool sounding = c.level >= 1;
    switch (s.style)
    {
    case 1:
        // Bars count from zero, so only the last two of every eight play.
        if (!c.barStart || (c.bar % 8 != 6 && c.bar % 8 != 7))
            return;
        addTimpaniNote (s, c, c.start, 240, 88);
        if (sounding)
            addVienneseTrumpet (s, c);
        return;
    case 4:
        if (c.barStart && c.edge)
            addTimpaniNote (s, c, c.start, 240, 92);
        // Not tied to the bar start: the pattern picks the steps inside each chord, so later
        // chords in the bar must call it too.
        if (sounding)
            drumPatternOfChord (s, c, roles.kick, roles.snare, roles.extra, 2, c.loud ? 96 : 88);
        return;
    case 7:
        if (c.barStart && c.loud)
            addTimpaniNote (s, c, c.start, 240, 84);
        return;
    case 8:
        if (c.barStart)
        {
            addTimpaniNote (s, c, c.start, 240, 100);
            addRolledPercussionNote (s.parts, s.percussion, roles.cymbal, c.start, 480, c.loud ? 90 : 70, s.ppq);
        }
        if (sounding)
            drumPatternOfChord (s, c, roles.kick, roles.snare, roles.extra, 0, c.loud ? 100 : 92);
        return;
    case 9:
        if (!c.barStart)
            return;
        addTimpaniNote (s, c, c.start, 240, 92);
        marchDrumFigure (s, roles, c.start);
        return;
    case 10:
        // Listed on its own so that this style does not fall into the default strokes.
        return;
    case 11:
        if (!c.barStart)
            return;
        addTimpaniNote (s, c, c.start, 200, 86);
        addPercussionNote (s.parts, s.percussion, roles.kick, 0, c.start, 120, 92);
        // Snare on quarters two and four at 480 ticks per quarter, against the kick on one.
        addPercussionNote (s.parts, s.percussion, roles.snare, 2, c.start + 480, 110, 80);
        addPercussionNote (s.parts, s.percussion, roles.snare, 3, c.start + 1440, 110, 84);
        return;
    case 22:
        if (c.barStart)
            marchDrumFigure (s, roles, c.start);
        return;
    default:
        if (!c.barStart)
            return;
        if (c.edge)
            addTimpaniNote (s, c, c.start, 240, 90);
        // The timpani stroke above depends on the edge alone; this kick needs a sounding level and
        // a style that is not popular.
        if (!isPopularStyle (s.style) && sounding)
            addPercussionNote (s.parts, s.percussion, roles.kick, 1, c.start, 120, 110);
        return;
    }
}

void repitchTimpani (std::vector<NoteList>& parts, const std::array<int, 4>& tuning)
{
    if ((size_t) timpaniPart >= parts.size())
        return;
    auto& notes = parts[(size_t) timpaniPart];
    NoteList kept;
    kept.reserve (notes.size());
    for (auto n : notes)
    {
        const int pc = pitchClassOf (n.pitch);
        // The same class is passed as root, fifth and third, so the search cannot move the note to
        // another chord tone; a class without a drum gives a negative pitch and the note is
        // dropped.
        n.pitch = tunedDrumFor (tuning, pc, pc, pc);
        if (n.pitch >= 0)
            kept.push_back (n);
    }
    notes = std::move (kept);
}
