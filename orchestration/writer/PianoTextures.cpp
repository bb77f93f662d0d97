// The piano's figure under one chord, by style. The fixed offsets of the
// band styles assume a 4/4 bar at 480 ticks per quarter note.

#include "orchestration/writer/PartWriterHelpers.h"
#include "orchestration/writer/PartWriterStages.h"

#include <algorithm>
#include <initializer_list>

namespace
{
constexpr int piano = 10;

// What the figures below share for one chord. It holds references to the writer's state and the
// chord, so it must not outlive the call that builds it.
struct PianoChord
{
    PartWriterState& state;
    const ChordContext& c;
    int root, third, fifth, seventh; // seventh: a minor seventh when the chord has none
    // Both change every four bars and vary the figures from phrase to phrase: bar 9 lies in phrase
    // 2, which gives parity 0 and third 2.
    int phraseParity, phraseThird;
    bool shortChord;

    // Every piano note: nothing at or past the chord's end, cut to it.
    void add (int pc, int target, int low, int high, int start, int length, int velocity) const
    {
        // Figures with fixed offsets rely on this test to lose the notes a short chord has no room
        // for. Past it at least one tick remains, so the shortened length stays positive.
        if (length <= 0 || start >= c.end)
            return;
        writeNote (state, piano, nearestPitchOfClass (pc, target, low, high), start, std::min (length, c.end - start),
                   velocity);
    }

    void block (std::initializer_list<int> pcs, int target, int low, int high, int start, int length,
                int velocity) const
    {
        for (int pc : pcs)
            add (pc, target, low, high, start, length, velocity);
    }
};

void romanticArpeggio (const PianoChord& p)
{
    const auto& c = p.c;
    if (c.level == 0)
    {
        p.block ({ p.root, p.third, p.fifth }, 60, 48, 72, c.start, c.length, 50);
        return;
    }
    const int pattern[] = { p.root, p.fifth, p.root, p.third, p.fifth, p.root, p.third, p.fifth };
    const int step = c.loud ? 120 : 240;
    for (int m = 0; m < c.length / step; ++m)
    {
        const int j = m % 8;
        // Odd phrases read the pattern backwards. The target pitch follows the index, 45 up to 73
        // in steps of 4, so the arpeggio falls instead of rising.
        const int index = p.phraseParity == 1 ? 7 - j : j;
        // The notes outlast their step, 160 ticks over 120 or 280 over 240, so neighbours overlap;
        // add() cuts the last one at the chord's end.
        p.add (pattern[index], 45 + 4 * index, 36, 84, c.start + m * step, c.loud ? 160 : 280, m % 4 == 0 ? 62 : 54);
    }
}

void impressionist (const PianoChord& p)
{
    const auto& c = p.c;
    const int ninth = pitchClassOf (p.root + 2);
    const int half = c.length / 2;
    // The target climbs with the phrase: 60, 65, then 70 before it starts over.
    p.block ({ p.root, p.third, p.fifth, ninth }, (p.phraseThird + 12) * 5, 48, 88, c.start, half, 48);
    // True in odd bars: the second half then repeats the chord higher and without its root.
    if (c.bar % 4 % 2 == 1)
        p.block ({ p.third, p.fifth, ninth }, 72 + 5 * p.phraseThird, 60, 96, c.start + half, half, 42);
}

void filmPulse (const PianoChord& p)
{
    const auto& c = p.c;
    if (c.level == 0 || p.shortChord)
        return;
    const int even[] = { p.root, p.fifth, p.third, p.fifth }, odd[] = { p.root, p.third, p.fifth, p.root };
    const int* cycle = p.phraseParity == 0 ? even : odd;
    for (int m = 0; m < c.length / 240; ++m)
        p.add (cycle[m % 4], p.phraseThird == 2 ? 64 : 76, 55, 96, c.start + m * 240, 200, 58);
}

void minimalistCycle (const PianoChord& p)
{
    const auto& c = p.c;
    if (p.shortChord)
        return;
    const int cycle[] = { p.root, p.fifth, p.third, p.fifth };
    const int notes = c.bar % 4 + 2; // a cycle of 2 to 5 notes
    // The second modulo maps a fifth note back to the root. In bar 3 the cycle is root, fifth,
    // third, fifth, root, so two roots meet where it repeats.
    for (int m = 0; m < c.length / 240; ++m)
        p.add (cycle[m % notes % 4], 72, 60, 88, c.start + m * 240, 200, 56);
}

void nocturneAccompaniment (const PianoChord& p)
{
    const auto& c = p.c;
    if (p.shortChord)
        return;
    const int tones[] = { p.root, p.third, p.fifth };
    static constexpr int even[] = { 0, 2, 1, 2, 0, 2 }, odd[] = { 0, 2, 0, 1, 2, 1 };
    const int* order = p.phraseParity == 0 ? even : odd;
    // The target follows m % 3 (48, 55, 62) while the tone follows the six-step order, so register
    // and harmony vary independently.
    for (int m = 0; m < c.length / 240; ++m)
        p.add (tones[order[m % 6]], 48 + 7 * (m % 3), 36, 67, c.start + m * 240, 300, m == 0 ? 60 : 52);
    if (c.bar % 4 == 0)
        p.block ({ p.third, p.fifth, p.root }, 70, 60, 84, c.start, c.length, 48);
}

void bandChords (const PianoChord& p)
{
    const auto& c = p.c;
    for (int n = 0; n < c.length / 480; ++n)
    {
        // In odd phrases every second chord comes 240 ticks late: over 1920 ticks the chords start
        // at 0, 720, 960 and 1680.
        const int push = p.phraseParity == 1 && n % 2 == 1 ? 240 : 0;
        p.block ({ p.root, p.third, p.fifth }, 62, 52, 76, c.start + 480 * n + push, 360, 62);
    }
    p.add (p.root, 40, 33, 52, c.start, c.length / 2, 64);
}

void jazzComping (const PianoChord& p)
{
    const auto& c = p.c;
    // The second attack comes one and a half beats in; add() drops it when the chord lasts 720
    // ticks or less.
    for (int at : { c.start, c.start + 720 })
    {
        p.add (p.third, 60, 52, 70, at, 240, 58);
        p.add (p.seventh, 64, 55, 74, at, 240, 56);
        if (c.chord.kind == 5)
        {
            p.add (chordAddedTone (c.chord), 67, 62, 76, at, 240, 52);
            p.add (chordThirteenthPitchClass (c.chord), 71, 65, 80, at, 240, 52);
        }
    }
}

void funkStabs (const PianoChord& p)
{
    // The stabs fall halfway between the beats, leaving the beats themselves free.
    for (int offset : { 240, 720, 1200, 1680 })
        p.block ({ p.third, p.seventh }, 64, 56, 76, p.c.start + offset, 110, 64);
}

void montuno (const PianoChord& p)
{
    static constexpr int offsets[] = { 0, 360, 720, 1080, 1440, 1680 };
    const int tones[] = { p.root, p.fifth, p.third, p.fifth, p.root, p.third };
    for (int i = 0; i < 6; ++i)
    {
        const int at = p.c.start + offsets[i];
        // Target and window of the second note are both 12 higher, so the pair is always an exact
        // octave.
        p.add (tones[i], 67, 58, 80, at, 200, 60);
        p.add (tones[i], 79, 70, 92, at, 200, 54);
    }
}
} // namespace

void writePianoTexture (PartWriterState& state, const ChordContext& chord)
{
    const auto& t = chord.tones;
    // The values fill the struct by position, so their order must follow its fields. Without a
    // written seventh, root 7 gives (7 + 10) mod 12 = 5.
    const PianoChord p{ state,
                        chord,
                        t.root,
                        t.third,
                        t.fifth,
                        chord.chord.seventh ? t.seventh : pitchClassOf (t.root + 10),
                        chord.bar / 4 % 2,
                        chord.bar / 4 % 3,
                        chord.length < 240 };
    switch (state.style)
    {
    case 2:
    case 12:
        romanticArpeggio (p);
        return;
    case 3:
        impressionist (p);
        return;
    case 4:
        filmPulse (p);
        return;
    case 7:
        minimalistCycle (p);
        return;
    case 10:
        nocturneAccompaniment (p);
        return;
    case 15:
    case 16:
    case 19:
        bandChords (p);
        return;
    case 17:
    case 18:
        jazzComping (p);
        return;
    case 20:
        funkStabs (p);
        return;
    case 21:
        montuno (p);
        return;
    default:
        return; // no piano in the other styles
    }
}
