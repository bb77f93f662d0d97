/*
 * Turns the chord list into held blocks of notes plus a chord name at the start of each. Equal
 * chords that touch or overlap are first joined into one span, which then yields a bass note, the
 * chord tones and a text.
 */
#include "export/ChordTrack.h"

#include "orchestration/score/ChordSymbol.h"

#include <algorithm>

namespace
{
int pitchClass (int value)
{
    return ((value % 12) + 12) % 12;
}

bool sameBlock (const Chord& a, const Chord& b)
{
    // The dominant flag is compared together with minor because either one alone selects the
    // 10-semitone seventh.
    return pitchClass (a.root) == pitchClass (b.root) && a.minor == b.minor && a.seventh == b.seventh &&
           a.kind == b.kind && (a.minor || a.dominant) == (b.minor || b.dominant) && a.bass == b.bass;
}

const char* bassName (int pc)
{
    static const char* names[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    return names[pc];
}
} // namespace

ChordTrack chordTrackEvents (const ChordList& chords)
{
    ChordTrack track;
    for (size_t i = 0; i < chords.size();)
    {
        const auto& c = chords[i];
        const int64_t start = c.start;
        int64_t end = start + (int64_t) c.length;
        size_t next = i + 1;
        // A gap ends the block; the later end is kept, so a short overlapped chord cannot shorten
        // it.
        while (next < chords.size() && sameBlock (chords[next], c) && (int64_t) chords[next].start <= end)
        {
            end = std::max (end, (int64_t) chords[next].start + chords[next].length);
            ++next;
        }
        i = next;
        // A block that would end past the tick range cannot be written.
        if (end <= start || end > INT32_MAX)
            continue;

        const int r = pitchClass (c.root);
        const int bass = c.bass < 0 ? r : pitchClass (c.bass);
        // Kinds 2 and 3 replace the third. A dominant seventh on G has r = 7 and base 48, so its
        // tones are 55, 59, 62 and 65 over bass 43.
        std::vector<int> intervals{ 0, c.kind == 2 ? 2 : c.kind == 3 ? 5 : c.minor ? 3 : 4, 7 };
        if (c.seventh)
            intervals.push_back (c.minor || c.dominant ? 10 : 11);
        if (c.kind == 1 || c.kind == 5)
            intervals.push_back (14);
        if (c.kind == 5)
            intervals.push_back (21);

        const auto length = (int32_t) (end - start);
        const auto blockNote = [&] (int pitch) { return Note{ pitch, (int32_t) start, length, 64, 0, 0 }; };
        track.notes.push_back (blockNote (36 + bass));
        // Keeps the root between 53 and 64 whatever the key.
        const int base = r <= 4 ? 60 : 48;
        for (const int interval : intervals)
            track.notes.push_back (blockNote (interval + r + base));

        auto text = chordSymbol (c);
        if (bass != r)
            text += std::string ("/") + bassName (bass);
        track.texts.push_back ({ (int32_t) start, text });
    }
    return track;
}
