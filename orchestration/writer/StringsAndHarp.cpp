// The string section and the harp under one chord, a texture per style.

#include "form/FormFitting.h"
#include "form/ScaleType.h"
#include "orchestration/writer/PartWriterHelpers.h"
#include "orchestration/writer/PartWriterStages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
constexpr int harp = 9, violinsI = 11, violinsII = 12, violas = 13, cellos = 14, basses = 15;

// Halves and thirds of a chord of a few ticks would be empty notes.
void put (PartWriterState& s, int part, int pitch, int start, int length, int velocity)
{
    writeNote (s, part, pitch, start, std::max (1, length), velocity);
}

void overChord (PartWriterState& s, const ChordContext& c, int part, int pitch, int velocity)
{
    put (s, part, pitch, c.start, c.length, velocity);
}

// count notes every `every` ticks from the chord's start; the clipping takes
// those past its end.
void repeated (PartWriterState& s, const ChordContext& c, int part, int pitch, int every, int count, int length,
               int velocity)
{
    // Callers pass a fixed count that fills 1920 ticks, such as 4 times 480 or 8 times 240; a
    // longer chord is silent in this part after the last note.
    for (int i = 0; i < count; ++i)
        put (s, part, pitch, c.start + i * every, length, velocity);
}

bool bassIsSet (const ChordContext& c)
{
    return chordBassPitchClass (c.chord) >= 0;
}

int sixteenthOf (const PartWriterState& s)
{
    return std::max (1, s.ppq / 4);
}

void blockTexture (PartWriterState& s, const ChordContext& c)
{
    const auto& v = c.voicing;
    // The basses double the cellos an octave lower as long as neither is folded: a voicing bass of
    // 48 gives 36 and 48.
    overChord (s, c, basses, foldIntoRange (v.bass - 12, 28, 50), 95);
    overChord (s, c, cellos, foldIntoRange (v.bass, 36, 62), 90);
    overChord (s, c, violas, foldIntoRange (v.middle, 48, 74), 85);
    overChord (s, c, violinsII, foldIntoRange (v.top, 55, 80), 85);
    // The first violins take the style's top pitch class instead of the voicing's top, which the
    // second violins already hold.
    overChord (s, c, violinsI, nearestPitchOfClass (topPitchClass (s.style, c.chord, c.tones), 74, 62, 88), 88);
}

void viennese (PartWriterState& s, const ChordContext& c)
{
    const auto& t = c.tones;
    overChord (s, c, violinsI, nearestPitchOfClass (t.root, 74, 62, 88), 88);
    const int alberti[] = { t.root, t.fifth, t.third, t.fifth };
    // A chord shorter than 240 ticks still gets one note of the figure.
    const int steps = std::max (1, c.length / 240);
    for (int i = 0; i < steps; ++i)
    {
        const int pc = alberti[i % 4];
        const int at = c.start + i * 240;
        put (s, violinsII, nearestPitchOfClass (pc, 65, 55, 81), at, 210, 78);
        put (s, violas, nearestPitchOfClass (pc, 60, 50, 74), at, 210, 76);
        // The harp plays the same tones as the inner strings, but its target swings between 64 and
        // 68.
        put (s, harp, nearestPitchOfClass (pc, i % 2 == 1 ? 68 : 64, 45, 88), at, 210, 66);
    }
    // The bass stops after half the chord or 420 ticks, whichever is shorter, so it does not ring
    // under the whole figure.
    const int bassLength = std::min (c.length / 2, 420);
    put (s, cellos, nearestPitchOfClass (c.lowPc, 50, 36, 60), c.start, bassLength, 88);
    put (s, basses, nearestPitchOfClass (c.lowPc, 38, 28, 48), c.start, bassLength, 90);
}

// The ostinato degree: the chord tone nearest the last one, kept inside
// degrees 0..4 where it can be.
int ostinatoDegreeFor (const ChordContext& c, int base, const std::vector<int>& scale, int previous)
{
    // Without a chord tone among the degrees tried, the line stays where it was.
    int best = previous;
    int bestCost = std::numeric_limits<int>::max();
    for (int e = -2; e <= 6; ++e)
    {
        const int pc = pitchClassOf (scaleDegreePitch (base, scale, e));
        if (pc != c.tones.root && pc != c.tones.third && pc != c.tones.fifth)
            continue;
        // Leaving 0..4 costs as much as two steps. With previous degree 1, a chord tone at 0 costs
        // 1, one at 3 costs 2, and one at -2 costs 5.
        const int cost = (e < 0 || e > 4 ? 2 : 0) + std::abs (previous - e);
        if (cost < bestCost)
        {
            // Degrees are tried upwards and only a lower cost replaces the best, so of two equally
            // near tones the lower one is taken.
            bestCost = cost;
            best = e;
        }
    }
    return best;
}

void filmOstinato (PartWriterState& s, const ChordContext& c)
{
    // One row per pattern, one column per sixteenth of a four-step cell; the entries are scale
    // degrees relative to the cell's own degree.
    static constexpr int offsets[6][4] = { { 0, -1, 0, -2 }, { 0, 1, 2, 1 },   { 0, -1, -2, -1 },
                                           { 0, 0, 1, 0 },   { 0, 0, -1, -1 }, { 0, 0, 1, 1 } };
    const int b = c.bar;
    const int tonic = sectionTonicAtBar (s.plan, s.key, b);
    // Keeps the base pitch at 66 or below: tonic 7 would give 67 and so becomes 55, while tonic 6
    // stays at 66.
    const int base = tonic + 60 > 66 ? tonic + 48 : tonic + 60;
    const std::vector<int> scale = scaleIntervals (sectionMode (s.plan, c.section, s.melody.scale));
    const int sixteenth = sixteenthOf (s);
    const int steps = std::max (1, barLengthAt (s.barMap, b) / sixteenth);
    const Metre metre = sectionMeterAtBar (s.plan, s.melody, b);
    const auto onsets = onsetGridForBar (metre.numerator, metre.denominator);
    const int barStart = barStartTick (s.barMap, b);
    // Three quarters of the distance between notes. At level 0 only every second sixteenth sounds,
    // so the note is twice as long: 180 instead of 90 ticks at 480 per quarter.
    const int violinLength = std::max (1, 3 * (c.level == 0 ? 2 * sixteenth : sixteenth) / 4);

    // A reference into the writer's state: the degree reached here is where the next chord's
    // ostinato starts, so chords have to be written in order.
    int& d = s.ostinatoDegree;
    int pattern = 0, cellStart = 0;
    bool skip = false;
    for (int k = 0; k < steps; ++k)
    {
        const int64_t tick = (int64_t) barStart + (int64_t) k * sixteenth;
        if (tick >= c.end)
            break;
        if (tick < c.start)
            continue;
        const int t = (int) tick;
        // A new cell begins on each onset of the bar and also where the chord enters, so a chord
        // change between onsets picks its degree at once.
        if (std::find (onsets.begin(), onsets.end(), k) != onsets.end() || t == c.start)
        {
            d = ostinatoDegreeFor (c, base, scale, d);
            // The key for the pattern choice. Within a section, bars 0, 2, 4 and 6 share key 0 and
            // bars 1 and 5 share key 1, so their figures come back; the fourth bar of a phrase has
            // a key of its own, 1000 for bar 3 and 1001 for bar 7.
            const uint32_t x = b % 4 == 3 ? (uint32_t) (b / 4 + 1000) : (uint32_t) (b % 2);
            const double r = hashNoise ((uint32_t) c.section, x, (uint32_t) k);
            // The lower half of the noise range selects rows 3 to 5, the upper half rows 0 to 2:
            // 0.3 gives 1 + 3 = 4, and 0.9 gives 2.
            pattern = r < 0.5 ? (int) (r * 6) % 3 + 3 : (int) ((r - 0.5) * 6) % 3;
            // Near the top of the range a rising pattern is exchanged for its falling counterpart:
            // from degree 4, pattern 1 would climb to 6, while pattern 2 descends to 2. The next
            // test does the reverse at the bottom.
            if (d > 3 && (pattern == 1 || pattern == 5))
                pattern = pattern == 1 ? 2 : 4;
            if (d < 1 && (pattern == 2 || pattern == 4))
                pattern = pattern == 2 ? 1 : 5;
            double whole = 0.0;
            // Takes a second decision from the same noise value through the fraction of r * 13:
            // 0.4 gives 5.2, whose fraction 0.2 leaves out the cell's second note; 0.3 gives 3.9
            // and keeps it.
            skip = std::modf (r * 13, &whole) < 0.25;
            cellStart = k;
        }
        // Wraps around, so a cell longer than four sixteenths repeats its pattern until the next
        // onset.
        const int i = (k - cellStart) % 4;
        if ((skip && i == 1) || (c.level == 0 && i % 2 == 1))
            continue;
        const int velocity = accentedVelocity (84, accentForStep (k, metre.numerator, metre.denominator));
        const int figure = foldIntoRange (scaleDegreePitch (base, scale, d + offsets[pattern][i]), 58, 84);
        put (s, violinsII, figure, t, violinLength, velocity);

        // The violas follow the figure on the first two steps of a cell and rest on the cell's
        // degree for the other two, an octave below before folding.
        const int held = i > 1 ? foldIntoRange (scaleDegreePitch (base, scale, d), 58, 84) : figure;
        const int viola = foldIntoRange (held - 12, 52, 76);
        // Density follows the level: each sounding step when loud, the even steps at level 1, and
        // a single note of up to four sixteenths per cell at level 0.
        if (c.loud || (c.level == 1 && i % 2 == 0))
            put (s, violas, viola, t, c.loud ? violinLength : 3 * sixteenth / 2, velocity - 2);
        else if (c.level == 0 && i == 0)
            put (s, violas, viola, t, std::min (c.end - t, 4 * sixteenth), velocity - 8);
    }
}

void film (PartWriterState& s, const ChordContext& c)
{
    overChord (s, c, violinsI, nearestPitchOfClass (c.tones.root, 74, 62, 88), 90);
    filmOstinato (s, c);

    // The pulse needs a level above 0 and a chord that does not set its own bass; otherwise cellos
    // and basses take the single notes of the other branch.
    if (c.level > 0 && !bassIsSet (c))
    {
        const int pulse = std::max (1, s.ppq / 2);
        const int pulseLength = std::max (1, pulse / 2);
        const int sixteenth = sixteenthOf (s);
        const Metre metre = sectionMeterAtBar (s.plan, s.melody, c.bar);
        const int cello = nearestPitchOfClass (c.lowPc, 48, 36, 58);
        // Drawn once per chord, so the interval above the cello stays the same through all its
        // pulses: a fifth when the noise is below 0.35, else an octave.
        const bool fifth = hashNoise ((uint32_t) c.bar, 7, (uint32_t) c.tones.root) < 0.35;
        for (int64_t t = c.start; t < c.end; t += pulse)
        {
            const int tick = (int) t;
            // Measured from the bar that holds the tick, not from the chord's bar, so the accents
            // stay in place when a chord runs over a bar line.
            const int step = (tick - barStartTick (s.barMap, barIndexAtTick (s.barMap, tick))) / sixteenth;
            const int velocity =
                std::clamp (accentedVelocity (88, accentForStep (step, metre.numerator, metre.denominator)), 30, 118);
            put (s, cellos, cello, tick, pulseLength, velocity);
            put (s, cellos, cello + (fifth ? 7 : 12), tick, pulseLength, std::max (30, velocity - 6));
            put (s, basses, nearestPitchOfClass (c.lowPc, 36, 28, 48), tick, pulseLength, velocity);
        }
    }
    else
    {
        const int cello = nearestPitchOfClass (c.lowPc, 48, 36, 58);
        // A bass set by the chord is held throughout; without one, which here means level 0, the
        // cellos leave after half the chord.
        put (s, cellos, cello, c.start, bassIsSet (c) ? c.length : c.length / 2, 92);
        overChord (s, c, basses, nearestPitchOfClass (c.lowPc, 36, 28, 48), 95);
        const bool inFirstSection = !s.plan.sections.empty() && c.bar < s.plan.sections.front().bars;
        // Adds a fifth above a held bass, but only in the plan's first section and only where the
        // lowest pitch class is the bass the chord asks for.
        if (bassIsSet (c) && chordBassPitchClass (c.chord) == c.lowPc && inFirstSection)
            overChord (s, c, cellos, cello + 7, 84);
    }
    repeated (s, c, harp, nearestPitchOfClass (c.tones.root, 55, 45, 70), 480, 4, 400, 72);
}

// A pitch of the next chord's bass for the walk to aim at.
int walkGoal (const PartWriterState& s, const ChordContext& c, int from)
{
    // The last chord has nothing to lead to, so the walk aims at its own first note.
    if (c.index + 1 >= s.voicings.size())
        return from;
    return nearestPitchOfClass (pitchClassOf (s.voicings[c.index + 1].bass), from, 36, 60);
}

void walkingBass (PartWriterState& s, const ChordContext& c)
{
    static const std::vector<int> major{ 0, 2, 4, 5, 7, 9, 11 }, minor{ 0, 2, 3, 5, 7, 8, 10 };
    const int tonic = sectionTonicAtBar (s.plan, s.key, c.bar);
    const auto& scale = isMinorScale (sectionMode (s.plan, c.section, s.melody.scale)) ? minor : major;
    const int first = nearestPitchOfClass (c.lowPc, 50, 36, 60);
    const int goal = walkGoal (s, c, first);
    // The walk moves in steps of two quarter notes; a chord shorter than that gets just its first
    // note.
    const int half = 2 * s.ppq;
    const int n = std::max (1, c.length / half);
    int previous = first;
    for (int j = 0; j < n; ++j)
    {
        int pitch = first;
        if (j > 0)
        {
            // A straight line from the first note to the goal: from 48 to 55 in two steps, the
            // second note aims at 51.5.
            const double aim = first + (double) (goal - first) * j / n;
            double bestCost = std::numeric_limits<double>::max();
            // The note repeats if no candidate in reach passes the tests below.
            pitch = previous;
            // Steps are limited to four semitones and to the window 36..60, so a distant goal may
            // not be reached before the chord ends.
            for (int p = std::max (36, previous - 4); p <= std::min (60, previous + 4); ++p)
            {
                if (p == previous || !isRootOrScaleTone (scale, c.chord, tonic, p))
                    continue;
                // No minor-third leap onto or off the leading tone.
                const bool leadingTone = pitchClassOf (p - tonic) == 11 || pitchClassOf (previous - tonic) == 11;
                if (std::abs (p - previous) == 3 && leadingTone)
                    continue;
                // Nearness to the aim weighs more than a small step. From 48 with aim 51.5, pitch
                // 52 costs 0.5 + 1.2 = 1.7 and 50 costs 1.5 + 0.6 = 2.1, so 52 wins if both are
                // allowed.
                const double cost = std::abs (p - aim) + 0.3 * std::abs (p - previous);
                if (cost < bestCost)
                {
                    bestCost = cost;
                    pitch = p;
                }
            }
        }
        // The last note absorbs the remainder: 2400 ticks in steps of 960 give two notes, the
        // second spanning 1440.
        const int span = j == n - 1 ? c.length - half * j : half;
        put (s, cellos, pitch, c.start + j * half, span * 9 / 10, j == 0 ? 88 : 80);
        // The next step is searched from the pitch just written, so each choice limits the
        // following one.
        previous = pitch;
    }
}

void fugue (PartWriterState& s, const ChordContext& c)
{
    const auto& t = c.tones;
    const int q = c.bar % 4;
    const int upper[] = { t.root, t.third, t.fifth };
    // The first violins change chord tone by bar: root, third, fifth, then the root again in the
    // fourth bar.
    overChord (s, c, violinsI, nearestPitchOfClass (upper[q % 3], 72, 62, 86), 90);
    // Odd bars give the fifth to the second violins and the root to the violas; even bars use root
    // and third.
    overChord (s, c, violinsII, nearestPitchOfClass (q % 2 == 1 ? t.fifth : t.root, 65, 55, 80), 84);
    overChord (s, c, violas, nearestPitchOfClass (q % 2 == 1 ? t.root : t.third, 58, 48, 72), 84);
    walkingBass (s, c);
    put (s, basses, nearestPitchOfClass (c.lowPc, 38, 28, 48), c.start, c.length / 2, 90);
    const int quarter = c.length / 4;
    const int arpeggio[][2] = { { c.lowPc, 60 }, { t.third, 63 }, { t.fifth, 66 }, { t.root, 69 } };
    // Multiplying before dividing keeps rounding from adding up: a chord of 10 ticks starts its
    // notes at 0, 2, 5 and 7.
    for (int i = 0; i < 4; ++i)
        put (s, harp, nearestPitchOfClass (arpeggio[i][0], arpeggio[i][1], 45, 84), c.start + i * c.length / 4, quarter,
             68);
}

// Upper strings on the off-beats from half a beat in.
void offBeats (PartWriterState& s, const ChordContext& c, int lowII, int highII, int lowViola, int highViola,
               int length, int velocity)
{
    const int beat = std::max (1, s.ppq);
    // A chord no longer than half a beat gets no stroke at all. The beats are counted from the
    // chord's start, not from the bar.
    for (int64_t t = (int64_t) c.start + s.ppq / 2; t < c.end; t += beat)
    {
        put (s, violinsII, foldIntoRange (c.voicing.top, lowII, highII), (int) t, length, velocity);
        put (s, violas, foldIntoRange (c.voicing.middle, lowViola, highViola), (int) t, length, velocity);
    }
}

void neoclassical (PartWriterState& s, const ChordContext& c)
{
    overChord (s, c, violinsI, nearestPitchOfClass (c.tones.root, 74, 64, 88), 86);
    // Three eighths of a beat, 180 ticks at 480 per quarter, which ends before the next beat
    // begins.
    offBeats (s, c, 56, 80, 50, 74, s.ppq * 3 / 8, 74);
    const int bassLength = std::min (c.length / 2, 360);
    put (s, cellos, nearestPitchOfClass (c.lowPc, 50, 36, 60), c.start, bassLength, 86);
    put (s, basses, nearestPitchOfClass (c.lowPc, 38, 28, 48), c.start, bassLength, 88);
    put (s, harp, nearestPitchOfClass (c.tones.third, 62, 48, 80), c.start, 360, 64);
}

void minimalist (PartWriterState& s, const ChordContext& c)
{
    overChord (s, c, violinsI, nearestPitchOfClass (c.tones.root, 74, 64, 88), 80);
    repeated (s, c, harp, nearestPitchOfClass (c.tones.root, 67, 55, 84), 240, 8, 200, 70);
    overChord (s, c, violas, foldIntoRange (c.voicing.middle, 52, 74), 76);
    overChord (s, c, cellos, nearestPitchOfClass (c.lowPc, 48, 36, 58), 80);
    overChord (s, c, basses, nearestPitchOfClass (c.lowPc, 36, 28, 48), 82);
    const int second = foldIntoRange (c.voicing.top, 58, 82);
    // The second violins grow with the level: silent at 0, half the chord at 1, the whole chord
    // when loud.
    if (c.loud)
        overChord (s, c, violinsII, second, 80);
    else if (c.level == 1)
        put (s, violinsII, second, c.start, c.length / 2, 72);
}

// The trailer's closing build: the second half of the last loud section.
bool inClosingBuild (const FormPlan& plan, const ChordContext& c)
{
    int last = -1, first = 0, lastFirst = 0;
    // The loop header adds up the bars of the sections passed, so inside the body first is the bar
    // where section i starts.
    for (size_t i = 0; i < plan.sections.size(); first += plan.sections[i++].bars)
        if (plan.sections[i].level > 1)
        {
            last = (int) i;
            lastFirst = first;
        }
    // Testing last >= 0 comes before the indexing and guards a plan without a loud section. If the
    // last loud section starts at bar 16 and has 8 bars, the build begins at bar 20.
    return c.loud && last >= 0 && c.section == last && c.bar - lastFirst >= plan.sections[(size_t) last].bars / 2;
}

void trailer (PartWriterState& s, const ChordContext& c)
{
    const auto& t = c.tones;
    overChord (s, c, violinsI, nearestPitchOfClass (t.root, 74, 62, 86), 92);
    // Sixteenths in the closing build, eighths at other levels above 0, quarters at level 0. The
    // lower bound of 1 also keeps the loop below from standing still.
    const int step = std::max (1, inClosingBuild (s.plan, c) ? s.ppq / 4 : c.level > 0 ? s.ppq / 2 : s.ppq);
    const int length = std::max (1, step * 11 / 12);
    const Metre metre = sectionMeterAtBar (s.plan, s.melody, c.bar);
    const int barStart = barStartTick (s.barMap, c.bar);
    int i = 0;
    for (int64_t tick = c.start; tick < c.end; tick += step, ++i)
    {
        // Counted from the chord's start, so each chord begins its alternation on the root,
        // wherever it enters the bar.
        const int pc = i % 2 == 0 ? t.root : t.fifth;
        const int accent =
            accentForStep (((int) tick - barStart) / sixteenthOf (s), metre.numerator, metre.denominator);
        // The floor of 40 keeps weakly accented steps audible.
        const int velocity = std::max (40, accentedVelocity (88, accent));
        put (s, violinsII, nearestPitchOfClass (pc, 65, 56, 82), (int) tick, length, velocity);
        put (s, violas, nearestPitchOfClass (pc, 58, 50, 74), (int) tick, length, velocity);
    }
    // Windows start at the instruments' lowest notes.
    overChord (s, c, cellos, nearestPitchOfClass (c.lowPc, 45, 36, 55), 100);
    overChord (s, c, basses, nearestPitchOfClass (c.lowPc, 35, 28, 45), 102);
    repeated (s, c, harp, nearestPitchOfClass (t.root, 50, 40, 65), 480, 4, 420, 76);
}

void march (PartWriterState& s, const ChordContext& c)
{
    const auto& t = c.tones;
    overChord (s, c, violinsI, nearestPitchOfClass (t.root, 72, 62, 86), 92);
    const int cello = nearestPitchOfClass (c.lowPc, 48, 36, 58);
    put (s, cellos, cello, c.start, 420, 96);
    // Over 1920 ticks the cellos strike at 0 and 960, and the inner strings answer at 480 and
    // 1440. These places scale with the chord, while the note lengths are fixed and depend on the
    // clipping in short chords.
    put (s, cellos, cello, c.start + c.length / 2, 420, 92);
    put (s, basses, nearestPitchOfClass (c.lowPc, 36, 28, 48), c.start, 420, 96);
    put (s, violinsII, nearestPitchOfClass (t.third, 64, 55, 78), c.start + c.length / 4, 300, 80);
    put (s, violas, nearestPitchOfClass (t.third, 59, 50, 72), c.start + 3 * c.length / 4, 300, 80);
    put (s, harp, nearestPitchOfClass (t.root, 55, 45, 70), c.start, 400, 70);
}

void nocturne (PartWriterState& s, const ChordContext& c)
{
    const auto& t = c.tones;
    overChord (s, c, violinsI, nearestPitchOfClass (t.root, 72, 62, 86), 72);
    // The inner strings hold the voicing's own top and middle, while the outer parts are placed
    // from the root and the lowest pitch class.
    overChord (s, c, violinsII, foldIntoRange (c.voicing.top, 56, 78), 68);
    overChord (s, c, violas, foldIntoRange (c.voicing.middle, 50, 72), 68);
    overChord (s, c, cellos, nearestPitchOfClass (c.lowPc, 48, 36, 58), 70);
    overChord (s, c, basses, nearestPitchOfClass (c.lowPc, 36, 28, 48), 70);
    const int tones[] = { t.root, t.third, t.fifth };
    // The three notes divide the chord evenly, so the arpeggio slows down under a longer chord;
    // put() gives a chord of under three ticks notes of one tick.
    for (int i = 0; i < 3; ++i)
        put (s, harp, nearestPitchOfClass (tones[i], 62, 48, 80), c.start + i * c.length / 3, c.length / 3, 60);
}

void scherzo (PartWriterState& s, const ChordContext& c)
{
    put (s, violinsI, nearestPitchOfClass (c.tones.root, 76, 64, 90), c.start, 360, 86);
    // Short strokes of a third of a beat, 160 ticks at 480 per quarter, placed between the cello
    // notes that repeated() sets every 480 ticks.
    offBeats (s, c, 57, 82, 51, 75, s.ppq / 3, 80);
    repeated (s, c, cellos, nearestPitchOfClass (c.lowPc, 50, 36, 58), 480, 4, 200, 86);
    put (s, basses, nearestPitchOfClass (c.lowPc, 38, 28, 48), c.start, 360, 88);
    put (s, harp, nearestPitchOfClass (c.tones.third, 63, 50, 80), c.start, 300, 66);
}
} // namespace

void writeStringsAndHarp (PartWriterState& state, const ChordContext& chord)
{
    // One texture per chord, chosen by style alone; each writes its parts directly, so running two
    // for the same chord would stack their notes.
    switch (state.style)
    {
    case 0:
        return; // the chorale writes the strings
    case 1:
        viennese (state, chord);
        return;
    case 4:
        film (state, chord);
        return;
    case 5:
        fugue (state, chord);
        return;
    case 6:
        neoclassical (state, chord);
        return;
    case 7:
        minimalist (state, chord);
        return;
    case 8:
        trailer (state, chord);
        return;
    case 9:
        march (state, chord);
        return;
    case 10:
        nocturne (state, chord);
        return;
    case 11:
        scherzo (state, chord);
        return;
    // Takes in the band styles and styles 2, 3 and 12, which get sustained chords without a harp.
    default:
        blockTexture (state, chord);
        return;
    }
}
