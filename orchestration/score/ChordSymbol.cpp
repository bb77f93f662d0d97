/*
 * Builds a chord name from its root, then quality and extension. Suspended, diminished and
 * augmented chords return early, because their suffixes replace the usual minor and seventh marks
 * built up at the end.
 */
#include "orchestration/score/ChordSymbol.h"

std::string chordSymbol (const Chord& c)
{
    static constexpr const char* roots[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    std::string s = roots[chordRootPitchClass (c)];

    if (c.kind == 2 || c.kind == 3)
    {
        if (c.seventh)
            s += (c.dominant || c.minor) ? "7" : "maj7";
        return s + (c.kind == 2 ? "sus2" : "sus4");
    }
    if (c.fifthInterval == 6 && c.minor)
        return s + (c.seventh ? (c.seventhInterval == 9 ? "dim7" : "m7b5") : "dim");
    if (c.fifthInterval == 8 && !c.minor)
        return s + (c.seventh ? "7#5" : "aug");

    if (c.minor)
        s += "m";
    if (c.seventh)
    {
        const char* plain = c.kind == 5 ? "13" : "7";
        // An explicit interval of 11 means a major seventh; a negative one leaves the choice to
        // the minor and dominant flags.
        if (c.seventhInterval == 11)
            s += c.minor ? "(maj7)" : "maj7";
        else if (c.seventhInterval >= 0)
            s += plain;
        else
            s += (c.minor || c.dominant) ? plain : "maj7";
    }
    if (c.kind == 1)
        s += "add9";
    else if (c.kind == 4)
        s += "b9";
    return s;
}
