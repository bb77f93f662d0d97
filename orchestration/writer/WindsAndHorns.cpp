// Flutes, oboes, bassoons and horns (and in a few styles trumpets and
// trombones) on every chord, by style.

#include "orchestration/writer/PartWriterHelpers.h"
#include "orchestration/writer/PartWriterStages.h"
#include "orchestration/writer/WindWriting.h"

namespace
{
// Writes the wind and brass notes for one chord, choosing pitches either near a target inside a
// range or by folding a voice of the chord's voicing into one. Most styles are plain cases in
// writeWindsAndHorns that depend only on the current chord. Style 1 goes to writeViennese, which
// also relies on the horn pedal memory kept in the shared state between calls. Chords must
// therefore arrive in time order, or a held pedal cannot be tied on.
constexpr int flutes = 0, oboes = 1, bassoons = 3, horns = 4, trumpets = 5, trombones = 6;

// Writes the Viennese horn pedal (or ties the last one over this chord) and
// returns its pitch class; -1 when the chord has none.
int writeHornPedal (PartWriterState& s, const ChordContext& c)
{
    HornPedalMemory& memory = s.hornPedal;
    // A chord without length would leave the pedal notes empty: the clipping
    // that drops the other parts' notes never reaches them.
    if (c.level == 0 || c.length < 1)
    {
        // Forgetting the class breaks the tie, so the next chord that can carry a pedal attacks it
        // afresh.
        memory.pitchClass = -1;
        return -1;
    }
    const int k = sectionTonicAtBar (s.plan, s.key, c.bar);
    // The old pedal counts as continuing only if it ended exactly where this chord starts; a gap
    // forces a new attack.
    const bool continues = memory.pitchClass >= 0 && memory.endTick == c.start;
    int pedal = -1;
    // The held class is tried first, then the local tonic, then its dominant. With 7 held over a
    // chord of 0, 4 and 7, the pedal stays on 7 although the tonic 0 would fit too.
    for (int candidate : { continues ? memory.pitchClass : -1, k, pitchClassOf (k + 7) })
        if (candidate >= 0 && isChordMember (c.chord, candidate))
        {
            pedal = candidate;
            break;
        }
    if (pedal < 0)
    {
        memory.pitchClass = -1;
        return -1;
    }

    auto& part = s.parts[(size_t) horns];
    const size_t at = (size_t) memory.firstNoteIndex;
    // The remembered index is trusted only if the note there still has the pedal's class and still
    // ends at the remembered tick, since the part may have changed since it was stored.
    const auto heldThere = [&] (size_t i)
    {
        return i < part.size() && pitchClassOf (part[i].pitch) == pedal &&
               (int64_t) part[i].start + part[i].length == memory.endTick;
    };
    // The index is checked for a negative value before heldThere uses it, and both octave notes
    // must pass.
    if (continues && pedal == memory.pitchClass && memory.firstNoteIndex >= 0 && heldThere (at) && heldThere (at + 1))
    {
        // Tying lengthens the existing notes: 960 ticks plus a 960-tick chord become one note of
        // 1920. The velocity stays that of the first attack, even if loudness changes.
        part[at].length += c.length;
        part[at + 1].length += c.length;
    }
    else
    {
        const int h = nearestPitchOfClass (pedal, 53, 45, 60);
        // Taken before the two writes, so it points at the lower note, with its octave expected
        // right after it at index + 1.
        memory.firstNoteIndex = (int) part.size();
        // Class 0 near 53 gives 48, and the second horn doubles it at 60.
        writeNote (s, horns, h, c.start, c.length, c.loud ? 84 : 66);
        writeNote (s, horns, h + 12, c.start, c.length, c.loud ? 84 : 66);
        // The next chord's clipping would cut the pedal at this chord's end.
        if ((size_t) horns < s.chordNoteCounts.size())
            s.chordNoteCounts[(size_t) horns] = part.size();
    }
    memory.pitchClass = pedal;
    // Kept for tied and new pedals alike. heldThere compares it with start + length, so the
    // chord's length must equal its end minus its start.
    memory.endTick = c.end;
    // Loud chords add the pedal two octaves above the lower horn: 48 becomes 72. This oboe note is
    // attacked again on each loud chord, even while the horns are tied.
    if (c.loud)
        writeNote (s, oboes, foldIntoRange (nearestPitchOfClass (pedal, 53, 45, 60) + 24, 60, 88), c.start, c.length,
                   74);
    return pedal;
}

void writeViennese (PartWriterState& s, const ChordContext& c)
{
    const auto& t = c.tones;
    const int u = topPitchClass (s.style, c.chord, c.tones);
    // Called before any bar test because the pedal memory has to be updated on every chord.
    const int pedal = writeHornPedal (s, c);
    // The short woodwind notes come only at the start of every second bar.
    if (c.bar % 2 == 0 && c.barStart)
    {
        writeNote (s, bassoons, nearestPitchOfClass (t.root, 50, 36, 62), c.start, 480, 62);
        // At level 0 writeHornPedal returns without writing, so the horns get one short note here
        // instead.
        if (c.level == 0)
        {
            const int tonic = sectionTonicAtBar (s.plan, s.key, c.bar);
            // Takes the first of third, fifth and root that lies 0, 4 or 7 semitones above the
            // local tonic. With tonic 0 and a chord of 7, 11 and 2, the third (11) and fifth (2)
            // fail and the root 7 is written. If none fits, the horns rest.
            for (int pc : { t.third, t.fifth, t.root })
            {
                const int above = pitchClassOf (pc - tonic);
                if (above == 0 || above == 4 || above == 7)
                {
                    writeNote (s, horns, nearestPitchOfClass (pc, 62, 45, 72), c.start, 480, 60);
                    break;
                }
            }
        }
        writeNote (s, flutes, nearestPitchOfClass (u, 80, 70, 90), c.start, 480, 68);
        // A loud chord with a pedal already has its oboe note from writeHornPedal, so this one
        // would double the part.
        if (!c.loud || pedal < 0)
            writeNote (s, oboes, nearestPitchOfClass (t.fifth, 76, 65, 88), c.start, 480, 64);
    }
    if (c.loud && c.barStart)
    {
        // Without a pedal the trumpets rest, while the trombones still play the root.
        if (pedal >= 0)
            writeNote (s, trumpets, nearestPitchOfClass (pedal, 70, 58, 82), c.start, 480, 85);
        writeNote (s, trombones, nearestPitchOfClass (t.root, 52, 40, 64), c.start, 480, 84);
    }
}
} // namespace

// Adds one chord's wind and brass notes for the style. Cases that test barStart leave later chords
// in the bar without those notes; the others write on each chord. Lengths are either the chord's
// own or fixed ticks.
void writeWindsAndHorns (PartWriterState& s, const ChordContext& c)
{
    const auto& t = c.tones;
    const auto& v = c.voicing;
    const int u = topPitchClass (s.style, c.chord, c.tones);
    const auto loudOr = [&c] (int loud, int other) { return c.loud ? loud : other; };
    switch (s.style)
    {
    case 1:
        writeViennese (s, c);
        break;
    case 5:
        // The two branches exclude each other: loud bars get flutes and trumpets, other bars only
        // a bassoon root.
        if (c.loud && c.barStart)
        {
            writeNote (s, flutes, nearestPitchOfClass (u, 82, 70, 92), c.start, 480, 80);
            writeNote (s, trumpets, nearestPitchOfClass (t.fifth, 70, 58, 80), c.start, 480, 80);
        }
        else if (c.barStart)
            writeNote (s, bassoons, nearestPitchOfClass (t.root, 50, 38, 60), c.start, 480, 62);
        break;
    case 6:
        if (c.barStart && c.level > 0)
        {
            writeNote (s, flutes, nearestPitchOfClass (u, 80, 70, 90), c.start, 480, 70);
            writeNote (s, bassoons, nearestPitchOfClass (t.root, 52, 40, 64), c.start, 240, 66);
        }
        // Separate from the test above, so on a loud bar the trumpets join the flutes and bassoons
        // rather than replace them.
        if (c.loud && c.barStart)
            writeNote (s, trumpets, nearestPitchOfClass (t.fifth, 70, 58, 80), c.start, 480, 82);
        break;
    case 7:
        if (c.loud && c.barStart)
        {
            writeNote (s, flutes, nearestPitchOfClass (u, 82, 72, 92), c.start, c.length, 78);
            writeNote (s, horns, nearestPitchOfClass (t.third, 60, 46, 70), c.start, c.length, 74);
        }
        else if (c.barStart && c.level > 0)
            writeNote (s, flutes, nearestPitchOfClass (u, 80, 70, 90), c.start, 480, 66);
        break;
    case 8:
        // The bassoons' lowest note is 36, not the 34 a wider window would reach.
        if (!c.loud)
            writeNote (s, bassoons, nearestPitchOfClass (c.lowPc, 48, 36, 60), c.start, c.length, 80);
        // Follows the voicing's middle voice, moved into the horns' range, while the flutes place
        // the top pitch class on their own.
        writeNote (s, horns, foldIntoRange (v.middle, 44, 72), c.start, c.length, loudOr (96, 82));
        writeNote (s, flutes, nearestPitchOfClass (u, 82, 70, 94), c.start, c.length, loudOr (98, 78));
        writeNote (s, oboes, placeDoublingVoice (v, c.chord, t, 64, 90), c.start, c.length, loudOr (96, 76));
        break;
    case 9:
        // Flutes and trumpets share the top pitch class around different centres: class 0 gives 84
        // and 72, an octave apart.
        writeNote (s, flutes, nearestPitchOfClass (u, 80, 68, 90), c.start, c.length, loudOr (96, 84));
        writeNote (s, trumpets, nearestPitchOfClass (u, 72, 58, 84), c.start, c.length, loudOr (98, 86));
        writeNote (s, bassoons, nearestPitchOfClass (t.root, 50, 38, 62), c.start, 420, 72);
        writeNote (s, horns, nearestPitchOfClass (t.third, 60, 46, 70), c.start, c.length, loudOr (92, 78));
        break;
    case 10:
        if (c.level == 0)
            break;
        // Only the horns carry on through later chords of the bar; flutes and oboes enter on its
        // first chord.
        if (c.barStart)
        {
            writeNote (s, flutes, nearestPitchOfClass (u, 78, 68, 88), c.start, c.length, 66);
            // An octave above the voicing's top voice, then folded into range: a top of 76 gives
            // 88, which exceeds 84 and has to come down.
            writeNote (s, oboes, foldIntoRange (v.top + 12, 62, 84), c.start, c.length, 62);
        }
        writeNote (s, horns, foldIntoRange (v.middle, 46, 70), c.start, c.length, 64);
        break;
    case 11:
        // Fixed short lengths keep these notes detached on long chords.
        writeNote (s, flutes, nearestPitchOfClass (u, 82, 72, 92), c.start, 360, 76);
        writeNote (s, oboes, nearestPitchOfClass (t.fifth, 77, 65, 88), c.start, 360, 74);
        writeNote (s, bassoons, nearestPitchOfClass (t.root, 52, 40, 64), c.start, 240, 72);
        if (c.loud)
            writeNote (s, trumpets, nearestPitchOfClass (t.fifth, 70, 58, 82), c.start, 480, 86);
        break;
    default:
        // Any style without a case of its own plays on every chord, with bassoons and horns
        // following the voicing's bass and middle voices for the chord's full length.
        writeNote (s, bassoons, foldIntoRange (v.bass, 36, 62), c.start, c.length, loudOr (95, 70));
        writeNote (s, horns, foldIntoRange (v.middle, 45, 72), c.start, c.length, loudOr (95, 70));
        writeNote (s, flutes, nearestPitchOfClass (u, 82, 70, 94), c.start, c.length, loudOr (95, 75));
        writeNote (s, oboes, placeDoublingVoice (v, c.chord, t, 65, 90), c.start, c.length, loudOr (90, 70));
        break;
    }
}
